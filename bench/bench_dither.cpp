// Every dithering algorithm (its core routine) on an A4 page at 300 dpi (2480 x 3508 dots), both as a photo-like
// page and as a text label; the error-diffusion kernels beside a plain Floyd-Steinberg loop (the textbook
// serial kernel, the floor to compare them with); the adaptive-integral pixel work and the dot packing.
// Run it pinned to one core (taskset -c N) for the one-core figures, unpinned for all cores.
#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>

#include <QCoreApplication>
#include <QThreadPool>
#include <cstdint>
#include <cstring>
#include <opencv2/imgproc.hpp>
#include <random>
#include <vector>

#include "bench_pages.h"
#include "bench_support.h"
#include "norvo_picture/dithers/artistic_filters.h"
#include "norvo_picture/dithers/color_error_diffusion.h"
#include "norvo_picture/dithers/dither_serializable_util.h"
#include "norvo_picture/dithers/error_diffusion.h"
#include "norvo_picture/dithers/threshold_filters.h"
#include "norvo_picture/utils/binary_util.h"
#include "norvo_picture/utils/np_logger.h"

namespace {

using namespace qp;

constexpr const char* kPageNames[] = {"photo", "text"};

const cv::Mat& pageGray(int index) {
    static const cv::Mat photo = bench::photoPage(bench::kA4Width, bench::kA4Height);
    static const cv::Mat text = bench::textLabelPage(bench::kA4Width, bench::kA4Height);
    return index == 0 ? photo : text;
}

std::vector<uint8_t> pageBytes(int index) {
    const cv::Mat& m = pageGray(index);
    return std::vector<uint8_t>(m.datastart, m.dataend);
}

void setRate(benchmark::State& state, int index) {
    const double pixels = double(bench::kA4Width) * bench::kA4Height;
    state.counters["MPix/s"] = benchmark::Counter(pixels / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.SetLabel(kPageNames[index]);
}

// Textbook Floyd-Steinberg: threshold, error 7/16 right, 3/16, 5/16 and 1/16 below, one pass in place.
void floydSteinberg(uint8_t* px, int width, int height, std::vector<int>& errors) {
    errors.assign(2 * (size_t(width) + 2), 0);
    int* current = errors.data() + 1;
    int* below = current + width + 2;
    for (int y = 0; y < height; ++y) {
        uint8_t* row = px + size_t(y) * size_t(width);
        for (int x = 0; x < width; ++x) {
            const int v = row[x] + current[x];
            const int out = v >= 128 ? 255 : 0;
            const int e = v - out;
            row[x] = static_cast<uint8_t>(out);
            current[x + 1] += e * 7 / 16;
            below[x - 1] += e * 3 / 16;
            below[x] += e * 5 / 16;
            below[x + 1] += e / 16;
        }
        std::swap(current, below);
        std::fill_n(below - 1, width + 2, 0);
    }
}

void BM_FloydSteinbergFloor(benchmark::State& state) {
    const int index = int(state.range(0));
    const std::vector<uint8_t> bytes = pageBytes(index);
    std::vector<uint8_t> work(bytes.size());
    std::vector<int> errors;
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(work.data(), bytes.data(), bytes.size());
        state.ResumeTiming();
        floydSteinberg(work.data(), bench::kA4Width, bench::kA4Height, errors);
        benchmark::DoNotOptimize(work.data());
    }
    setRate(state, index);
}

// The engine alone; the fresh copy of the page each call diffuses is made outside the timing.
void BM_ErrorDiffusion(benchmark::State& state, IErrorDiffusion (*kernel)()) {
    const int index = int(state.range(0));
    const IErrorDiffusion k = kernel();
    const std::vector<uint8_t> bytes = pageBytes(index);
    std::vector<uint8_t> work;
    for (auto _ : state) {
        state.PauseTiming();
        work.resize(bytes.size());
        std::memcpy(work.data(), bytes.data(), bytes.size());
        state.ResumeTiming();
        work = k.diffuseImage(std::move(work), bench::kA4Width, bench::kA4Height, 128);
        benchmark::DoNotOptimize(work.data());
    }
    setRate(state, index);
}

void BM_ColorFloydSteinberg(benchmark::State& state) {
    const int index = int(state.range(0));
    cv::Mat bgr;
    cv::cvtColor(pageGray(index), bgr, cv::COLOR_GRAY2BGR);
    const std::vector<uint8_t> bytes(bgr.datastart, bgr.dataend);
    const auto engine = ColorFloydSteinbergDither().diffusion();
    std::vector<uint8_t> work;
    for (auto _ : state) {
        state.PauseTiming();
        work.resize(bytes.size());
        std::memcpy(work.data(), bytes.data(), bytes.size());
        state.ResumeTiming();
        work = engine.diffuseImage(std::move(work), bench::kA4Width, bench::kA4Height, 3);
        benchmark::DoNotOptimize(work.data());
    }
    setRate(state, index);
}

void BM_AdaptiveIntegral(benchmark::State& state) {
    const int index = int(state.range(0));
    const cv::Mat& m = pageGray(index);
    for (auto _ : state) {
        auto out = AdaptiveIntegralDither::binarize(m.data, m.cols, m.rows, 0.125, 15);
        benchmark::DoNotOptimize(out.data());
    }
    setRate(state, index);
}

void BM_DotPacking(benchmark::State& state) {
    const int index = int(state.range(0));
    cv::Mat mono;
    cv::threshold(pageGray(index), mono, 128, 255, cv::THRESH_BINARY);
    for (auto _ : state) {
        QByteArray out = BinaryUtil::binaryPotsBytesWithMat(mono);
        benchmark::DoNotOptimize(out.data());
    }
    setRate(state, index);
}

// The serial pixel walks of the document and region dithers alone (their masks made beforehand): each
// pixel takes the error its left and upper neighbours left, so no core can share this part; it is the floor
// of those two algorithms with all cores.
void BM_DocumentOptimizedWalk(benchmark::State& state) {
    const int index = int(state.range(0));
    const cv::Mat& g = pageGray(index);
    const DocumentOptimizedDither alg;
    const cv::Mat e = DocumentOptimizedDither::edges(g);
    const cv::Mat text =
        DocumentOptimizedDither::textMask(DocumentOptimizedDither::localVariance(g), e, alg.detectionSensitivity);
    const cv::Mat lines =
        DocumentOptimizedDither::lineMask(DocumentOptimizedDither::lineResponse(g), e, alg.lineStrength);
    for (auto _ : state) {
        cv::Mat out = alg.walk(g, text, lines);
        benchmark::DoNotOptimize(out.data);
    }
    setRate(state, index);
}

void BM_RegionAdaptiveWalk(benchmark::State& state) {
    const int index = int(state.range(0));
    const cv::Mat& g = pageGray(index);
    const RegionAdaptiveDither alg;
    const cv::Mat text = RegionAdaptiveDither::textMask(g, alg.textDetection);
    for (auto _ : state) {
        cv::Mat out = alg.walk(g, text);
        benchmark::DoNotOptimize(out.data);
    }
    setRate(state, index);
}

// OpenCV's bilateral filter alone, as the structure-preserving dither calls it with its default detail level
// (sigma colour 50, sigma space 15: a 45 x 45 window): the floor of that algorithm, since no other way of
// working it out gives the same single-precision sums bit for bit.
void BM_BilateralFloor(benchmark::State& state) {
    const int index = int(state.range(0));
    const cv::Mat& g = pageGray(index);
    cv::Mat out;
    for (auto _ : state) {
        cv::bilateralFilter(g, out, -1, 50.0, 15);
        benchmark::DoNotOptimize(out.data);
    }
    setRate(state, index);
}

// The picture each algorithm gets: grey, or the grey page as BGR for the sketch and the colour filters.
cv::Mat inputFor(DitherTypes type, int index) {
    const cv::Mat& gray = pageGray(index);
    if (type == DitherTypes::sketch ||
        DitherTypesExt::value(type) >= DitherTypesExt::value(DitherTypes::colorfulOriginal)) {
        cv::Mat bgr;
        cv::cvtColor(gray, bgr, cv::COLOR_GRAY2BGR);
        return bgr;
    }
    return gray;
}

// A whole core routine through its asynchronous entry. The CPU column counts every thread of the process
// (the worker and OpenCV's own), the time column is wall time. One untimed run first, so no case pays for
// starting the worker threads or for the order the cases run in.
void BM_CoreRoutine(benchmark::State& state, DitherTypes type) {
    const int index = int(state.range(0));
    auto alg = DitherSerializableUtil::create(type);
    if (auto* squares = dynamic_cast<RandomSquareFilter*>(alg.get())) {
        squares->randomIndex = [rng = std::mt19937(5)](int n) mutable { return int(rng() % uint32_t(n)); };
    }
    const cv::Mat input = inputFor(type, index);
    QCoro::waitFor(alg->getImageFilterResultFromOriMat(input));
    for (auto _ : state) {
        ImageAfterDither r = QCoro::waitFor(alg->getImageFilterResultFromOriMat(input));
        benchmark::DoNotOptimize(r.mat().data);
    }
    setRate(state, index);
}

#define QP_PAGES ->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()

BENCHMARK(BM_FloydSteinbergFloor) QP_PAGES;
BENCHMARK_CAPTURE(BM_ErrorDiffusion, floydSteinberg, &BaseErrorDiffusionDither::floydSteinbergKernel) QP_PAGES;
BENCHMARK_CAPTURE(BM_ErrorDiffusion, atkinson, &BaseErrorDiffusionDither::atkinsonKernel) QP_PAGES;
BENCHMARK_CAPTURE(BM_ErrorDiffusion, burks, &BaseErrorDiffusionDither::burksKernel) QP_PAGES;
BENCHMARK_CAPTURE(BM_ErrorDiffusion, sierraLite, &BaseErrorDiffusionDither::sierraLiteKernel) QP_PAGES;
BENCHMARK_CAPTURE(BM_ErrorDiffusion, sierra2D, &BaseErrorDiffusionDither::sierra2DKernel) QP_PAGES;
BENCHMARK_CAPTURE(BM_ErrorDiffusion, sierra3D, &BaseErrorDiffusionDither::sierra3DKernel) QP_PAGES;
BENCHMARK_CAPTURE(BM_ErrorDiffusion, stucki, &BaseErrorDiffusionDither::stuckiKernel) QP_PAGES;
BENCHMARK_CAPTURE(BM_ErrorDiffusion, jarvisJudiceNinke, &BaseErrorDiffusionDither::jarvisJudiceNinkeKernel) QP_PAGES;
BENCHMARK(BM_ColorFloydSteinberg) QP_PAGES;
BENCHMARK(BM_AdaptiveIntegral) QP_PAGES;
BENCHMARK(BM_DotPacking) QP_PAGES;
BENCHMARK(BM_DocumentOptimizedWalk) QP_PAGES;
BENCHMARK(BM_RegionAdaptiveWalk) QP_PAGES;
BENCHMARK(BM_BilateralFloor) QP_PAGES->MeasureProcessCPUTime();

// Every algorithm of the catalogue through its core routine.
void registerCoreRoutines() {
    for (const auto& entry : kDitherTypeTable) {
        const std::string name = "BM_CoreRoutine/" + std::string(entry.name);
        benchmark::RegisterBenchmark(name.c_str(), BM_CoreRoutine, entry.type) QP_PAGES->MeasureProcessCPUTime();
    }
}
}  // namespace

int main(int argc, char** argv) {
    const bool tuned = qp::bench::applyAllocatorSettings();
    QCoreApplication app(argc, argv);
    // Worker threads stay for the whole run instead of ending after 30 idle seconds.
    QThreadPool::globalInstance()->setExpiryTimeout(-1);
    qp::NPLogger::setLevel(qp::NPLogger::Level::warning);
    registerCoreRoutines();
    return qp::bench::runBenchmarks(argc, argv, tuned);
}
