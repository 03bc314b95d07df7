// Rendering every page of a PDF to PNG pictures: milliseconds per page and peak resident memory,
// for 10 and 100 A4 pages (1413 x 2000 pixels each). The pages are rendered in the PDF helper
// process; the peak is the application's own, which should not grow with the page count apart from
// the PNG bytes.
//
// What the helper costs: pages handed back by the helper beside the same pages rendered in this
// process by the same adapter over QtPdf (the baseline).
#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>
#include <sys/resource.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QThreadPool>
#include <deque>

#include "bench_label_sheet.h"
#include "bench_support.h"
#include "norvo_picture/dithers/local_pdf_document.h"
#include "norvo_picture/dithers/pdf_utils.h"
#include "norvo_picture/utils/np_logger.h"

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

// Processor time of this process (RUSAGE_SELF) or of its children that have ended, the helpers
// (RUSAGE_CHILDREN), in ms.
double processorMs(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}
double processorMs() { return processorMs(RUSAGE_SELF) + processorMs(RUSAGE_CHILDREN); }

// One page through the helper: its size, then its bitmap.
QCoro::Task<qint64> pageThroughHelper(std::shared_ptr<PdfDocument> document, QCoro::Task<QSizeF> measuring, int index) {
    const QSizeF points = co_await std::move(measuring);
    auto rendering = document->render(index, PdfPageRender::sizesOf(points).bitmap);
    const auto rendered = co_await std::move(rendering);
    co_return rendered.renderMs;
}

// The first N pages of a 20-page PDF: through the helper (its start, the open and its end
// included), asked for as the PDF workspace asks (every page's size at once, the bitmaps two pages
// ahead); and rendered in this process (the baseline, QtPdf's first use in the process included).
// Counters: processor time of the whole (the helper's own included) and wall time to the first page.
// Run each in a process of its own; the steady cost of a page is the difference between 20 pages and
// one, over 19.
void BM_HelperPages(benchmark::State& state) {
    const int pages = int(state.range(0));
    const QString path = sheetPdf(20);
    double cpuMs = 0, helperCpuMs = 0, firstMs = 0, renderMs = 0;
    for (auto _ : state) {
        const double cpuBefore = processorMs();
        const double helperBefore = processorMs(RUSAGE_CHILDREN);
        QElapsedTimer timer;
        timer.start();
        {
            const auto opened = QCoro::waitFor(PdfDocument::openFile(path, std::nullopt));
            if (!opened.document) {
                state.SkipWithError("the PDF did not open");
                return;
            }
            std::deque<QCoro::Task<QSizeF>> measuring;
            for (int i = 0; i < pages; ++i) {
                measuring.push_back(opened.document->pagePointSize(i));
            }
            std::deque<QCoro::Task<qint64>> ahead;
            int asked = 0;
            for (int i = 0; i < pages; ++i) {
                while (asked < pages && ahead.size() < 2) {
                    ahead.push_back(pageThroughHelper(opened.document, std::move(measuring.front()), asked++));
                    measuring.pop_front();
                }
                renderMs += double(QCoro::waitFor(std::move(ahead.front())));
                ahead.pop_front();
                if (i == 0) {
                    firstMs += double(timer.nsecsElapsed()) / 1e6;
                }
            }
        }  // the helper ends here, and its processor time is counted
        cpuMs += processorMs() - cpuBefore;
        helperCpuMs += processorMs(RUSAGE_CHILDREN) - helperBefore;
    }
    const double n = double(state.iterations());
    state.counters["cpu_ms"] = cpuMs / n;
    state.counters["helper_cpu_ms"] = helperCpuMs / n;
    state.counters["first_page_ms"] = firstMs / n;
    state.counters["helper_render_ms"] = renderMs / n;
}
BENCHMARK(BM_HelperPages)->Arg(1)->Arg(20)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_InProcessPagesBaseline(benchmark::State& state) {
    const int pages = int(state.range(0));
    const QString path = sheetPdf(20);
    double cpuMs = 0, firstMs = 0;
    for (auto _ : state) {
        const double cpuBefore = processorMs();
        QElapsedTimer timer;
        timer.start();
        const LocalPdfDocument::Opened opened = LocalPdfDocument::openFile(path, std::nullopt);
        if (!opened.document) {
            state.SkipWithError("the PDF did not open");
            return;
        }
        for (int i = 0; i < pages; ++i) {
            const QSizeF points = opened.document->pagePointSize(i);
            const QImage bitmap = opened.document->renderOnWhite(i, PdfPageRender::sizesOf(points).bitmap);
            benchmark::DoNotOptimize(bitmap.constBits());
            if (i == 0) {
                firstMs += double(timer.nsecsElapsed()) / 1e6;
            }
        }
        cpuMs += processorMs() - cpuBefore;
    }
    const double n = double(state.iterations());
    state.counters["cpu_ms"] = cpuMs / n;
    state.counters["first_page_ms"] = firstMs / n;
}
BENCHMARK(BM_InProcessPagesBaseline)->Arg(1)->Arg(20)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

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
