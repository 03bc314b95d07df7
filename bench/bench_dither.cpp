// Throughput of the dithering algorithms and of the dot packing, in megapixels per second, on an
// A4 page at 300 dpi (2480 x 3508) and at 24 dots per millimetre (5040 x 7128).
#include "norvo_printer/dithers/color_error_diffusion.h"
#include "norvo_printer/dithers/dither_serializable_util.h"
#include "norvo_printer/dithers/error_diffusion.h"
#include "norvo_printer/dithers/threshold_filters.h"
#include "norvo_printer/utils/binary_util.h"
#include "norvo_printer/utils/np_logger.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>
#include <opencv2/imgproc.hpp>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

using namespace qp;

struct Page {
    const char* name;
    int width;
    int height;
};
constexpr Page kPages[] = {{"A4_300dpi", 2480, 3508}, {"A4_24dpmm", 5040, 7128}};

// A photo-like page: smooth gradients with noise, so every algorithm has real work to do.
const cv::Mat& pageGray(int index) {
    static cv::Mat pages[2];
    cv::Mat& m = pages[index];
    if (m.empty()) {
        const Page p = kPages[index];
        m.create(p.height, p.width, CV_8UC1);
        std::mt19937 rng(7);
        for (int y = 0; y < p.height; ++y) {
            auto* row = m.ptr<uint8_t>(y);
            for (int x = 0; x < p.width; ++x) {
                const int base = (x * 255 / p.width + y * 255 / p.height) / 2;
                row[x] = static_cast<uint8_t>(std::clamp(base + int(rng() % 41) - 20, 0, 255));
            }
        }
    }
    return m;
}

std::vector<uint8_t> pageBytes(int index) {
    const cv::Mat& m = pageGray(index);
    return std::vector<uint8_t>(m.datastart, m.dataend);
}

void setRate(benchmark::State& state, int index) {
    const double pixels = double(kPages[index].width) * kPages[index].height;
    state.counters["MPix/s"] =
        benchmark::Counter(pixels / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.SetLabel(kPages[index].name);
}

// The limit of a sequential kernel: one pass that reads and writes every byte with a carried value.
void BM_PlainSequentialLoop(benchmark::State& state) {
    const int index = int(state.range(0));
    std::vector<uint8_t> bytes = pageBytes(index);
    for (auto _ : state) {
        std::vector<uint8_t> work = bytes;
        int carry = 0;
        for (auto& b : work) {
            const int v = b + carry;
            const int out = v >= 128 ? 255 : 0;
            carry = (v - out) >> 1;
            b = static_cast<uint8_t>(out);
        }
        benchmark::DoNotOptimize(work.data());
    }
    setRate(state, index);
}

void BM_ErrorDiffusion(benchmark::State& state, IErrorDiffusion (*kernel)()) {
    const int index = int(state.range(0));
    const IErrorDiffusion k = kernel();
    const std::vector<uint8_t> bytes = pageBytes(index);
    for (auto _ : state) {
        auto out = k.diffuseImage(bytes, kPages[index].width, kPages[index].height, 128);
        benchmark::DoNotOptimize(out.data());
    }
    setRate(state, index);
}

void BM_ColorFloydSteinberg(benchmark::State& state) {
    const int index = int(state.range(0));
    cv::Mat bgr;
    cv::cvtColor(pageGray(index), bgr, cv::COLOR_GRAY2BGR);
    const std::vector<uint8_t> bytes(bgr.datastart, bgr.dataend);
    const auto engine = ColorFloydSteinbergDither().diffusion();
    for (auto _ : state) {
        auto out = engine.diffuseImage(bytes, kPages[index].width, kPages[index].height, 3);
        benchmark::DoNotOptimize(out.data());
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

// A whole core routine through its asynchronous entry (worker thread included).
void BM_CoreRoutine(benchmark::State& state, DitherTypes type) {
    const int index = int(state.range(0));
    auto alg = DitherSerializableUtil::create(type);
    cv::Mat input = pageGray(index);
    if (type == DitherTypes::sketch) {
        cv::cvtColor(input, input, cv::COLOR_GRAY2BGR);
    }
    for (auto _ : state) {
        ImageAfterDither r = QCoro::waitFor(alg->getImageFilterResultFromOriMat(input));
        benchmark::DoNotOptimize(r.mat().data);
    }
    setRate(state, index);
}

#define QP_PAGES ->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(0.2)->UseRealTime()

BENCHMARK(BM_PlainSequentialLoop) QP_PAGES;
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
BENCHMARK_CAPTURE(BM_CoreRoutine, standard, DitherTypes::standard) QP_PAGES;
BENCHMARK_CAPTURE(BM_CoreRoutine, adaptiveIntegral, DitherTypes::adaptiveIntegral) QP_PAGES;
BENCHMARK_CAPTURE(BM_CoreRoutine, floydSteinberg, DitherTypes::floydSteinberg) QP_PAGES;
BENCHMARK_CAPTURE(BM_CoreRoutine, adaptiveThreshold, DitherTypes::adaptiveThreshold) QP_PAGES;
BENCHMARK_CAPTURE(BM_CoreRoutine, contour, DitherTypes::contour) QP_PAGES;
BENCHMARK_CAPTURE(BM_CoreRoutine, document, DitherTypes::document) QP_PAGES;
BENCHMARK_CAPTURE(BM_CoreRoutine, canny, DitherTypes::canny) QP_PAGES;
BENCHMARK_CAPTURE(BM_CoreRoutine, lineFilter, DitherTypes::lineFilter) QP_PAGES;
BENCHMARK_CAPTURE(BM_CoreRoutine, sketch, DitherTypes::sketch) QP_PAGES;
BENCHMARK_CAPTURE(BM_CoreRoutine, structurePreserving, DitherTypes::structurePreserving) QP_PAGES;
BENCHMARK_CAPTURE(BM_CoreRoutine, tattoo, DitherTypes::tattoo) QP_PAGES;
BENCHMARK_CAPTURE(BM_CoreRoutine, colorFloydSteinberg, DitherTypes::colorFloydSteinbergDither) QP_PAGES;

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    qp::NPLogger::setLevel(qp::NPLogger::Level::warning);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
