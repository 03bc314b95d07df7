// A print job on a scripted TSPL printer: the real session (PrinterCommands) over the FakePrinter
// connector as the SDK's current session, a manual clock for every wait of the runner, and pages
// made from pictures drawn here.
#pragma once

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "fluxon_component/timing/timer_source.h"
#include "norvo_picture/dithers/cv_image_utils.h"
#include "norvo_printer/isa/tspl.h"
#include "norvo_printer/norvo_printer.h"
#include "norvo_printer/printer_info_template/local_support_printer.h"
#include "quillet_pro_pc/printing/print_job_runner.h"
#include "quillet_pro_pc/utils/logger/app_logger.h"
#include "support/event_loop.h"
#include "support/fake_printer.h"

namespace qp::test {

// A model template's device on USB; `edit` changes the template first.
inline PrinterDeviceModelPtr printDevice(const std::function<void(BasePrinterInfoTemplate&)>& edit = {},
                                         std::vector<ConnectType> types = {ConnectType::macLibusb}) {
    BasePrinterInfoTemplate t = LocalSupportPrinterExt::templateOf(LocalSupportPrinter::LM01);
    t.isas = {DeviceISA::TSPL};
    t.canzip = false;
    if (edit) {
        edit(t);
    }
    return std::make_shared<PrinterDeviceModel>(PrinterDeviceModel{
        .printerInfoTemplate = std::make_shared<const BasePrinterInfoTemplate>(t), .availableConnectTypes = types});
}

// A PNG of w × h with a black rectangle whose left edge is at `mark` (so pages differ).
inline QByteArray pagePicture(int w, int h, int mark) {
    cv::Mat m(h, w, CV_8UC1, cv::Scalar(255));
    cv::rectangle(m, cv::Rect(mark, h / 4, std::max(1, w / 5), h / 2), cv::Scalar(0), cv::FILLED);
    return CvImageUtils::pngBytesSync(m);
}

// A printable page of a picture laid on a w × h mm label.
inline std::shared_ptr<IpImageItem> pictureItem(double wMm = 50, double hMm = 30, int mark = 8, int dpi = 8,
                                                QPointF offsetMm = {}) {
    IpImageItem::Source s;
    s.image = NpFileImage{pagePicture(int(wMm * dpi), int(hMm * dpi), mark), int(wMm * dpi), int(hMm * dpi)};
    s.geometry.width = wMm;
    s.geometry.height = hMm;
    s.printParams = ImagePrintItemParams{QSizeF(wMm, hMm), offsetMm, 0};
    s.dpi = dpi;
    return std::make_shared<IpImageItem>(std::move(s));
}

// A label's picture item at `origin` (mm) of `size` (mm): `edited` is dithered with `alg`; `panel`, when
// given, is the picture panel's own dithered result.
inline DrawAttributeItem labelPictureItem(const cv::Mat& edited, std::shared_ptr<DitherAlg> alg, QPointF origin,
                                          QSizeF size, std::optional<cv::Mat> panel = std::nullopt) {
    DrawAttributeItem picture;
    picture.id = QStringLiteral("p");
    picture.origin = origin;
    picture.size = size;
    EditAndFilterModel model;
    model.editedImageModel = NpFileImage{CvImageUtils::pngBytesSync(edited), edited.cols, edited.rows};
    model.oriImageModel = model.editedImageModel;
    if (panel) {
        model.afterDitherImageModel = NpFileImage{CvImageUtils::pngBytesSync(*panel), panel->cols, panel->rows};
    }
    model.ditherAlg = std::move(alg);
    picture.pictureItem = VEKPictureItem{model};
    return picture;
}

// The dots of one "BITMAP x,y,bytes,rows,0,<data>" command (1 bits printed).
inline QImage tsplBitmapDots(const QByteArray& command) {
    const QList<QByteArray> head = command.mid(7).split(',');
    const int bytesPerRow = head.value(2).toInt();
    const int rows = head.value(3).toInt();
    qsizetype at = 0;
    for (int commas = 0; commas < 5; ++commas) {
        at = command.indexOf(',', at) + 1;
    }
    QImage dots(bytesPerRow * 8, rows, QImage::Format_Grayscale8);
    dots.fill(255);
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < bytesPerRow * 8; ++x) {
            const auto byte = static_cast<uint8_t>(command.at(at + y * bytesPerRow + x / 8));
            if (byte & (0x80 >> (x % 8))) {
                dots.setPixel(x, y, 0);
            }
        }
    }
    return dots;
}

inline PrinterSetting labelSetting(double w = 50, double h = 30) {
    return PrinterSetting{.speed = 4, .density = 8, .paperType = PaperType::gap, .paperWidth = w, .paperHeight = h};
}

class PrintJobFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QP_TEST_LOGS")) {
            AppLogger::resetForTesting(std::nullopt, [](LogLevel, const QString&) {});
            NPLogger::setLevel(NPLogger::Level::error);
        }
        PrintJobRunner::randomSource() = [] { return 0.5; };
        printer.setResponder([](const QByteArray&) { return FakeReply{{QByteArray("\r\n")}}; });
        printer.answerStatus(TSPL().getPrinterStatus_CMD(), {0x00});
        connectSession(printDevice());
    }
    void TearDown() override {
        if (runner) {
            runner->closeAndDelete();
            runner.clear();
        }
        for (int i = 0; i < 50; ++i) {
            clock.advance(1000);
            settle();
        }
        if (auto s = NorvoPrinter::printerCommands()) {
            s->cancelBackgroundTask();
        }
        NorvoPrinter::printerCommands().reset();
        PrintJobRunner::randomSource() = [] { return 0.5; };
        // A short window in which the dropped session's last queued events run (nothing tells when the
        // last of them has).
        spinFor(std::chrono::milliseconds(20));
        AppLogger::resetForTesting();
        NPLogger::setLevel(NPLogger::Level::all);
    }

    void connectSession(PrinterDeviceModelPtr device) {
        NorvoPrinter::printerCommands() = PrinterCommands::create(&printer, std::move(device), false);
    }

    static void settle() {
        for (int i = 0; i < 20; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        }
    }
    // Runs the job, moving the manual clock 20 ms at a time, until `done` or the real limit.
    bool runUntil(const std::function<bool()>& done, int stepMs = 20,
                  std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        QDeadlineTimer deadline(limit);
        while (!done()) {
            if (deadline.hasExpired()) {
                return false;
            }
            settle();
            if (done()) {
                return true;
            }
            clock.advance(stepMs);
        }
        return true;
    }

    void start(std::vector<PrintTaskModel> tasks, bool saveImage = false) {
        runner = new PrintJobRunner(std::move(tasks), saveImage);
        QObject::connect(runner, &PrintJobRunner::stateChanged,
                         [this](const PrintProgressState& s) { states.push_back(s); });
    }
    std::vector<PrintTaskModel> tasksOf(const std::vector<IpBaseItemPtr>& items) {
        std::vector<PrintTaskModel> out;
        for (const auto& item : items) {
            out.push_back(PrintTaskModel{labelSetting(), PDirectionType::d0, item});
        }
        return out;
    }

    bool hasType(PrintProgressStateType type) const {
        return std::any_of(states.begin(), states.end(), [&](const PrintProgressState& s) {
            return s.kind == PrintProgressState::Kind::update && s.stateType == type;
        });
    }
    int count(PrintProgressState::Kind kind) const {
        return int(
            std::count_if(states.begin(), states.end(), [&](const PrintProgressState& s) { return s.kind == kind; }));
    }
    // Printed labels: "PRINT 1,1" commands written.
    int printedPages() const {
        int n = 0;
        for (const QByteArray& w : printer.writes) {
            n += int(w.count("PRINT 1,1"));
        }
        return n;
    }
    // The BITMAP payloads in write order.
    std::vector<QByteArray> bitmapCommands() const {
        QByteArray all;
        for (const QByteArray& w : printer.writes) {
            all += w;
        }
        std::vector<QByteArray> out;
        for (qsizetype at = all.indexOf("BITMAP "); at >= 0; at = all.indexOf("BITMAP ", at + 1)) {
            out.push_back(all.mid(at, all.indexOf("PRINT 1,1", at) - at));
        }
        return out;
    }

    ManualTimerSource clock;
    ScopedTimerSource useClock{clock};
    FakePrinter printer{ConnectType::macLibusb};
    QPointer<PrintJobRunner> runner;
    std::vector<PrintProgressState> states;
};

}  // namespace qp::test
