// A print job of 4 x 6 in labels at 8 dots/mm (813 x 1220 dots: a heading, an address block, a Code 128
// code, a QR code and a photo) on the real TSPL session over the scripted fake printer.
// Goals: a label from its items to the TSPL bytes >= 20 labels/s on one core (the counter
// labels_per_cpu_s divides by the process's CPU time, workers included); a 1,000-row job (1,000
// distinct labels) peaks at <= 250 MB resident and within 10 % of a 100-row job; the first page's
// bytes reach the printer <= 300 ms after the job starts.
// Baseline: the same label's page dithered alone (capture, pictures and dots, no printer bytes).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThreadPool>
#include <opencv2/imgcodecs.hpp>

#include "bench_app_session.h"
#include "bench_pages.h"
#include "bench_qt_main.h"
#include "norvo_picture/dithers/cv_image_utils.h"
#include "norvo_picture/dithers/threshold_filters.h"
#include "norvo_printer/isa/tspl.h"
#include "norvo_printer/norvo_printer.h"
#include "norvo_printer/printer_info_template/local_support_printer.h"
#include "quillet_pro_pc/printing/ip_base_item.h"
#include "quillet_pro_pc/printing/print_job_runner.h"
#include "quillet_pro_pc/utils/logger/app_logger.h"
#include "support/fake_printer.h"

namespace {

using namespace qp;
using qp::test::FakePrinter;
using qp::test::FakeReply;

constexpr double kJobLabelWidthMm = 101.6;
constexpr double kJobLabelHeightMm = 152.4;

// The photo of every row: one 1200 x 800 picture (rows of a spreadsheet job share their picture).
const NpFileImage& jobPhoto() {
    static const NpFileImage photo = [] {
        const cv::Mat gray = bench::photoPage(1200, 800);
        return NpFileImage{CvImageUtils::pngBytesSync(gray), gray.cols, gray.rows, NpFileImageType::png};
    }();
    return photo;
}

// The items of row `row`: its own heading, address, codes, and the shared photo.
QList<DrawAttributeItem> jobLabelItems(int row) {
    QList<DrawAttributeItem> items;
    auto text = [&](const QString& content, double size, QPointF at, QSizeF box) {
        VEKTextItem t;
        t.content = content;
        t.textStyle.fontSize = size;
        items << ItemInit::drawAttributeItemDef(EditType::text, box, at, {.textItem = t});
    };
    text(QStringLiteral("SHIP TO  #%1").arg(row, 6, 10, QLatin1Char('0')), 6, {5, 4}, {90, 10});
    text(QStringLiteral("Customer %1\n%2 Harbour Road\nUnit %3, Riverside 40%4\n客户 %1")
             .arg(row)
             .arg(100 + row % 900)
             .arg(row % 50)
             .arg(row % 100, 2, 10, QLatin1Char('0')),
         4, {5, 16}, {90, 28});
    VEKTextItem codeText;
    codeText.content = QStringLiteral("QP%1").arg(row, 10, 10, QLatin1Char('0'));
    VEKCodeItem linear;
    linear.barCodeType = CodeEncodingType::code128;
    items << ItemInit::drawAttributeItemDef(EditType::oneCode, {90, 22}, {5, 46},
                                            {.textItem = codeText, .codeItem = linear});
    VEKTextItem qrText;
    qrText.content = QStringLiteral("https://example.com/track/%1").arg(row);
    VEKCodeItem qr;
    qr.barCodeType = CodeEncodingType::qrCode;
    items << ItemInit::drawAttributeItemDef(EditType::twoCode, {36, 36}, {5, 72}, {.textItem = qrText, .codeItem = qr});
    items << ItemInit::drawAttributeItemDef(
        EditType::picture, {50, 36}, {46, 72},
        {.pictureItem = VEKPictureItem{
             EditAndFilterModel{jobPhoto(), jobPhoto(), std::nullopt, std::make_shared<AdaptiveIntegralDither>()}}});
    text(QStringLiteral("Handle with care · row %1").arg(row), 4, {5, 114}, {90, 10});
    for (DrawAttributeItem& item : items) {
        item.selected = false;
    }
    return items;
}

std::shared_ptr<IpLabelItem> jobLabel(int row) {
    CanvasGeometry g;
    g.width = kJobLabelWidthMm;
    g.height = kJobLabelHeightMm;
    return std::make_shared<IpLabelItem>(std::make_shared<QList<DrawAttributeItem>>(jobLabelItems(row)), g);
}

PrinterSetting jobSetting() {
    return PrinterSetting{.speed = 4,
                          .density = 8,
                          .paperType = PaperType::gap,
                          .paperWidth = kJobLabelWidthMm,
                          .paperHeight = kJobLabelHeightMm};
}

// The TSPL session of a 4-inch model over the fake printer, which answers every status query
// "ready" and keeps no written bytes past the caller's count.
struct JobPrinter {
    FakePrinter printer{ConnectType::macLibusb};

    JobPrinter() {
        BasePrinterInfoTemplate t = LocalSupportPrinterExt::templateOf(LocalSupportPrinter::LM01);
        t.isas = {DeviceISA::TSPL};
        t.canzip = false;
        auto device = std::make_shared<PrinterDeviceModel>(
            PrinterDeviceModel{.printerInfoTemplate = std::make_shared<const BasePrinterInfoTemplate>(t),
                               .availableConnectTypes = {ConnectType::macLibusb}});
        printer.setResponder([](const QByteArray&) { return FakeReply{{QByteArray("\r\n")}}; });
        printer.answerStatus(TSPL().getPrinterStatus_CMD(), {0x00});
        NorvoPrinter::printerCommands() = PrinterCommands::create(&printer, std::move(device), false);
    }
    ~JobPrinter() {
        if (auto s = NorvoPrinter::printerCommands()) {
            s->cancelBackgroundTask();
        }
        NorvoPrinter::printerCommands().reset();
    }
    // Bytes written since the last call (then forgotten).
    qint64 takeWritten(bool* sawBitmap = nullptr) {
        qint64 n = 0;
        for (const QByteArray& w : printer.writes) {
            n += w.size();
            if (sawBitmap && w.contains("BITMAP ")) {
                *sawBitmap = true;
            }
        }
        printer.writes.clear();
        return n;
    }
};

double processCpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Resident high-water mark in MB; resetPeak() starts a new one from the current size.
double peakResidentMb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) {
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
        }
    }
    return 0;
}
void resetPeak() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) {
        clear.write("5");
    }
}

void quietLogs() {
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type != QtDebugMsg && type != QtInfoMsg) {
            fprintf(stderr, "%s\n", qPrintable(message));
        }
    });
    AppLogger::resetForTesting(std::nullopt, [](LogLevel, const QString&) {});
    NPLogger::setLevel(NPLogger::Level::error);
}

void BM_LabelDotsOnly(benchmark::State& state) {
    quietLogs();
    int row = 0;
    const double cpu0 = processCpuSeconds();
    for (auto _ : state) {
        auto label = jobLabel(++row);
        ImageAfterDither dots = bench::run(label->ditherResultAsync());
        benchmark::DoNotOptimize(dots);
    }
    state.counters["labels_per_cpu_s"] = double(state.iterations()) / (processCpuSeconds() - cpu0);
}
BENCHMARK(BM_LabelDotsOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

// A distinct label each time: the capture of its items, its photo dithered, the page's dots, then the
// session's TSPL bytes written to the printer.
void BM_LabelToTsplBytes(benchmark::State& state) {
    quietLogs();
    JobPrinter job;
    auto session = NorvoPrinter::printerCommands();
    int row = 0;
    qint64 bytes = 0;
    const double cpu0 = processCpuSeconds();
    for (auto _ : state) {
        auto label = jobLabel(++row);
        ImageAfterDither dots = bench::run(label->ditherResultAsync());
        ImageOnPaperSetting onPaper(QPointF(), QSizeF(kJobLabelWidthMm, kJobLabelHeightMm),
                                    std::make_shared<StandardDither>(128));
        auto progress =
            session->printSizeFitDotsBytes(std::move(dots), onPaper, jobSetting(), PrintRotateType::rotate0);
        bench::run([](Stream<ProgressInPrint> s) -> QCoro::Task<bool> {
            while (co_await s.next()) {
            }
            co_return true;
        }(std::move(progress)));
        bytes += job.takeWritten();
    }
    state.counters["labels_per_cpu_s"] = double(state.iterations()) / (processCpuSeconds() - cpu0);
    state.counters["bytes_per_label"] = double(bytes) / double(state.iterations());
}
BENCHMARK(BM_LabelToTsplBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole job through the runner: `rows` distinct labels, rendered a few ahead and sent one after
// the other. Peak resident memory is measured from the start of the job; the first page's time runs
// from the runner's start to the first BITMAP command on the printer.
void BM_PrintJob(benchmark::State& state) {
    quietLogs();
    const int rows = int(state.range(0));
    double peakMb = 0;
    double firstPageMs = 0;
    double baseMb = 0;
    for (auto _ : state) {
        state.PauseTiming();
        JobPrinter job;
        std::vector<PrintTaskModel> tasks;
        tasks.reserve(size_t(rows));
        for (int row = 1; row <= rows; ++row) {
            tasks.push_back(PrintTaskModel{jobSetting(), PDirectionType::d0, jobLabel(row)});
        }
        QCoreApplication::processEvents();
        resetPeak();
        baseMb = peakResidentMb();
        state.ResumeTiming();

        QElapsedTimer clock;
        clock.start();
        QPointer<PrintJobRunner> runner = new PrintJobRunner(std::move(tasks), false);
        bool finished = false;
        bool firstSeen = false;
        QObject::connect(runner, &PrintJobRunner::stateChanged, [&](const PrintProgressState& s) {
            finished = finished ||
                       (s.kind == PrintProgressState::Kind::update &&
                        (s.stateType == PrintProgressStateType::done || s.stateType == PrintProgressStateType::failed));
        });
        while (!finished) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            bool bitmap = false;
            job.takeWritten(&bitmap);
            if (bitmap && !firstSeen) {
                firstSeen = true;
                firstPageMs = double(clock.nsecsElapsed()) / 1e6;
            }
        }
        state.PauseTiming();
        peakMb = peakResidentMb();
        runner->closeAndDelete();
        QDeadlineTimer closing(5000);
        while (runner && !closing.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        state.ResumeTiming();
    }
    state.counters["peak_rss_mb"] = peakMb;
    state.counters["rss_at_start_mb"] = baseMb;
    state.counters["first_page_ms"] = firstPageMs;
    state.counters["labels_per_s"] =
        benchmark::Counter(double(rows) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PrintJob)
    ->ArgName("rows")
    ->Arg(100)
    ->Arg(1000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return qp::bench::runWithApplication<QApplication>(argc, argv); }
