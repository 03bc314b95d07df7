// The PDF workspace with real documents: opening an A4 document of N pages until every page is
// dithered for a 100 x 150 mm label (ms to the first page shown dithered, ms to all, peak resident
// memory beyond the start, the longest gap of a 5 ms timer on the UI loop while it runs), beside
// rendering the same pages alone; and cutting 10 pages of 24-up label sheets into 240 labels, beside the grey
// conversion and PNG encoding of the same labels alone.
#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "bench_label_sheet.h"
#include "bench_support.h"
#include "norvo_picture/dithers/pdf_utils.h"
#include "norvo_picture/utils/np_logger.h"
#include "quillet_pro_pc/pages/image/pdf_state.h"

namespace {

using namespace qp;

QTemporaryDir* gDir = nullptr;

// A4 pages of 24 labels 70 x 36 mm, each framed with two lines of text.
QString sheetPdf(int pages) {
    const double mm = 72.0 / 25.4, w = 70 * mm, h = 36 * mm;
    const double left = (595 - 3 * w) / 2, top = (842 - 8 * h) / 2;
    return bench::labelSheetPdf(
        gDir->filePath(QStringLiteral("24-up labels 70 x 36 mm on A4 %1.pdf").arg(pages)), pages, 3, 8, 9,
        [=](int i, int j) { return QRectF(left + i * w + 2, top + j * h + 2, w - 4, h - 4); }, QMarginsF(8, 6, 8, 6));
}

// Runs the event loop until `done`, sleeping while nothing happens (the stall probe's ticks wake it).
void spinUntil(const std::function<bool()>& done) {
    QTimer wake;
    wake.start(5);
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

// The longest gap between the ticks of a 5 ms timer while it runs.
struct StallProbe {
    QTimer timer;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    StallProbe() {
        timer.setInterval(5);
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const qint64 now = clock.elapsed();
            longest = std::max(longest, now - last);
            last = now;
        });
        clock.start();
        timer.start();
    }
};

std::shared_ptr<PdfState> freshState() {
    PdfSessionManager::resetInstance();
    PdfDitherSettings settings(PictureDitherSettingsDy::defaultSettings(CanvasGeometry::rectangle({100, 150})), true,
                               RotateOptions::counterClockwise90);
    return PdfSessionManager::instance().create(PdfStateConfig::make(settings));
}

void BM_PdfPagesDithered(benchmark::State& state) {
    const int pages = int(state.range(0));
    const QString path = sheetPdf(pages);
    const double baselineMb = bench::startResidentPeak();
    double firstMs = 0, allMs = 0, stallMs = 0;
    for (auto _ : state) {
        auto pdf = freshState();
        PdfFile file = PdfFile::fromPath(path);
        file.name = QStringLiteral("doc.pdf");  // opened as plain pages, not cut
        pdf->addOrGetPdfFile(file);
        StallProbe probe;
        QElapsedTimer timer;
        timer.start();
        auto opening = pdf->prepareEditSessionForPdfFiles({0}, {});
        spinUntil([&] { return !pdf->isEmpty() && pdf->itemAt(0).currentResult(); });
        firstMs += double(timer.elapsed());
        spinUntil([&] {
            return opening.isReady() && pdf->printList().size() == pages &&
                   ImageContentItemListExt::isProcessFinish(pdf->printList());
        });
        allMs += double(timer.elapsed());
        stallMs = std::max(stallMs, double(probe.longest));
        QCoro::waitFor(PdfSessionManager::instance().dispose());
    }
    const double n = double(state.iterations());
    state.counters["first_page_ms"] = firstMs / n;
    state.counters["all_pages_ms"] = allMs / n;
    state.counters["peak_MB"] = bench::residentPeakMb() - baselineMb;
    state.counters["longest_ui_gap_ms"] = stallMs;
}

void BM_PdfPagesRenderBaseline(benchmark::State& state) {
    const QString path = sheetPdf(int(state.range(0)));
    for (auto _ : state) {
        PdfUtils pdf(path, nullptr);
        benchmark::DoNotOptimize(QCoro::waitFor(pdf.renderAllPdfPages()));
        QCoro::waitFor(pdf.dispose());
    }
}

QList<QByteArray> renderedPages(int pages) {
    PdfUtils pdf(sheetPdf(pages), nullptr);
    QList<QByteArray> bytes;
    for (const NpPdfPage& page : QCoro::waitFor(pdf.renderAllPdfPages())) {
        bytes << page.image.fileBytes;
    }
    QCoro::waitFor(pdf.dispose());
    return bytes;
}

void BM_CutSheetsIntoLabels(benchmark::State& state) {
    const QList<QByteArray> pages = renderedPages(int(state.range(0)));
    qint64 labels = 0;
    for (auto _ : state) {
        std::vector<QCoro::Task<QList<QByteArray>>> cuts;
        for (const QByteArray& page : pages) {
            cuts.push_back(PdfLabelCut::processFnskuImage(page, FnskuType::fnsku_24_up_labels_70_x_36_mm_on_A4));
        }
        labels = 0;
        for (auto& cut : cuts) {
            labels += QCoro::waitFor(std::move(cut)).size();
        }
    }
    state.counters["labels"] = double(labels);
}

// The same pages decoded to grey and 24 label-sized regions each encoded as PNG, on one thread.
void BM_CutSheetsGreyAndPngBaseline(benchmark::State& state) {
    const QList<QByteArray> pages = renderedPages(int(state.range(0)));
    for (auto _ : state) {
        for (const QByteArray& page : pages) {
            const cv::Mat raw(1, int(page.size()), CV_8UC1, const_cast<char*>(page.constData()));
            cv::Mat decoded = cv::imdecode(raw, cv::IMREAD_UNCHANGED);
            cv::Mat grey;
            if (decoded.channels() == 1) {
                grey = decoded;
            } else {
                cv::cvtColor(decoded, grey, decoded.channels() == 4 ? cv::COLOR_BGRA2GRAY : cv::COLOR_BGR2GRAY);
            }
            const int w = grey.cols / 3, h = grey.rows / 8;
            for (int i = 0; i < 3; ++i) {
                for (int j = 0; j < 8; ++j) {
                    std::vector<uchar> png;
                    cv::imencode(".png", grey(cv::Rect(i * w, j * h, w, h)).clone(), png);
                    benchmark::DoNotOptimize(png.data());
                }
            }
        }
    }
}

BENCHMARK(BM_PdfPagesDithered)->Arg(10)->Arg(20)->Arg(100)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PdfPagesRenderBaseline)
    ->Arg(10)
    ->Arg(20)
    ->Arg(100)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_CutSheetsIntoLabels)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CutSheetsGreyAndPngBaseline)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);  // QPdfWriter needs fonts for the sheets' text
    qp::pdfHelperOptions().program = QStringLiteral(QP_RUNNER_EXE);
    qp::NPLogger::setLevel(qp::NPLogger::Level::warning);
    QTemporaryDir dir;
    gDir = &dir;
    return qp::bench::benchmarkMain(argc, argv);
}
