// Rendering every page of a PDF to PNG pictures: milliseconds per page and peak resident memory,
// for 10 and 100 A4 pages (1413 x 2000 pixels each). The pages are rendered in the PDF helper
// process; the peak is the application's own, which should not grow with the page count apart from
// the PNG bytes.
#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QThreadPool>

#include "bench_label_sheet.h"
#include "bench_support.h"
#include "norvo_printer/dithers/pdf_utils.h"
#include "norvo_printer/utils/np_logger.h"

namespace {

using namespace qp;

QTemporaryDir* gDir = nullptr;

// An A4 label sheet per page: 3 x 7 framed labels with two lines of text each.
QString sheetPdf(int pages) {
    return bench::labelSheetPdf(
        gDir->filePath(QStringLiteral("sheets_%1.pdf").arg(pages)), pages, 3, 7, 11,
        [](int i, int j) { return QRectF(22.5 + i * 187, 32 + j * 114, 176, 104); }, QMarginsF(8, 8, 8, 8));
}

void BM_RenderAllPages(benchmark::State& state) {
    const int pages = int(state.range(0));
    const QString path = sheetPdf(pages);
    constexpr double kBitmapMb = 1413.0 * 2000 * 4 / (1024 * 1024);
    const int workers = QThreadPool::globalInstance()->maxThreadCount();

    const double baselineMb = bench::startResidentPeak();
    double pngMb = 0;
    qint64 totalMs = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        {
            PdfUtils pdf(path, nullptr);
            const QList<NpPdfPage> rendered = QCoro::waitFor(pdf.renderAllPdfPages());
            totalMs += timer.elapsed();
            qint64 bytes = 0;
            for (const NpPdfPage& page : rendered) {
                bytes += page.image.fileBytes.size();
            }
            pngMb = double(bytes) / (1024 * 1024);
            QCoro::waitFor(pdf.dispose());
        }
    }
    const double peakMb = bench::residentPeakMb() - baselineMb;
    const double beyondPngMb = peakMb - pngMb;
    state.counters["ms_per_page"] = double(totalMs) / (double(state.iterations()) * pages);
    state.counters["peak_MB"] = peakMb;
    state.counters["png_MB"] = pngMb;
    state.counters["peak_beyond_png_MB"] = beyondPngMb;
    state.counters["bitmaps_per_worker"] = beyondPngMb / kBitmapMb / workers;
    state.counters["workers"] = workers;
}

BENCHMARK(BM_RenderAllPages)->Arg(10)->Arg(100)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);  // QPdfWriter needs fonts for the sheets' text
    // The pages are rendered in the PDF helper mode of the executable the build makes.
    qp::pdfHelperOptions().program = QStringLiteral(QP_RUNNER_EXE);
    qp::NPLogger::setLevel(qp::NPLogger::Level::warning);
    QTemporaryDir dir;
    gDir = &dir;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
