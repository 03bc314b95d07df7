// A PNG photo to printer bytes, the whole way: decode to grey, resize to a 4 x 6 in label at 8 dots/mm, the
// default picture dither (adaptive integral), dot packing, then a compressed TSPL job and a PWG raster page
// of the same dots. The counters give each stage's milliseconds per run and its share of the whole.
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <chrono>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "bench_pages.h"
#include "bench_support.h"
#include "norvo_picture/dithers/cv_image_utils.h"
#include "norvo_picture/dithers/image_codecs.h"
#include "norvo_picture/dithers/threshold_filters.h"
#include "norvo_picture/utils/binary_util.h"
#include "norvo_printer/isa/tspl.h"
#include "rasterpage/pwg.h"

namespace {

using namespace qp;
using Clock = std::chrono::steady_clock;

constexpr double kDotsPerMM = 8;
constexpr double kLabelWidthMm = 101.6;
constexpr double kLabelHeightMm = 152.4;

// A 2400 x 1600 colour photo (the photo page's texture tinted per channel), as PNG bytes.
const QByteArray& photoPng() {
    static const QByteArray png = [] {
        const cv::Mat gray = bench::photoPage(2400, 1600);
        cv::Mat bgr;
        cv::merge(std::vector<cv::Mat>{gray, 255 - gray, gray / 2 + 64}, bgr);
        std::vector<uchar> bytes;
        ImageCodecs::encode(".png", bgr, bytes);
        return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    }();
    return png;
}

void BM_PhotoToPrinterBytes(benchmark::State& state) {
    const QByteArray& png = photoPng();
    constexpr const char* kStages[] = {"decode", "resize", "dither", "pack", "tspl", "pwg"};
    double seconds[6] = {};
    const TSPL tspl;
    for (auto _ : state) {
        auto t = Clock::now();
        auto lap = [&t, &seconds](int stage) {
            const auto now = Clock::now();
            seconds[stage] += std::chrono::duration<double>(now - t).count();
            t = now;
        };
        const cv::Mat gray = CvImageUtils::decodeImageSync(png);
        lap(0);
        const cv::Mat sized = CvImageUtils::resizeToFitPaperSync(gray, kDotsPerMM, kLabelWidthMm, kLabelHeightMm);
        lap(1);
        const cv::Mat contiguous = sized.isContinuous() ? sized : sized.clone();
        std::vector<uint8_t> binary =
            AdaptiveIntegralDither::binarize(contiguous.data, contiguous.cols, contiguous.rows, 0.125, 15);
        const cv::Mat dots(contiguous.rows, contiguous.cols, CV_8UC1, binary.data());
        lap(2);
        const QByteArray packed = BinaryUtil::binaryPotsBytesWithMat(dots);
        lap(3);
        PrintImageRequest request;
        request.canvasWidth = request.imageWidth = dots.cols;
        request.canvasHeight = request.imageHeight = dots.rows;
        request.rasterBytes = packed;
        request.compress = true;
        request.valueReplaceUtil = ValueReplaceUtil::standard;
        request.setting = PrinterSetting{.speed = 4, .density = 8, .paperWidth = 102, .paperHeight = 152};
        const QByteArray job = tspl.buildPrintImage(request);
        benchmark::DoNotOptimize(job.data());
        lap(4);
        Pwg pwg;
        pwg.addSgray8Image(dots.data, qsizetype(dots.total()), dots.cols, 203, 203, dots.rows, dots.cols, dots.rows,
                           dots.cols);
        const QByteArray page = pwg.pages().back().encodedPageBytes();
        benchmark::DoNotOptimize(page.data());
        lap(5);
    }
    double total = 0;
    for (double s : seconds) total += s;
    for (int i = 0; i < 6; ++i) {
        state.counters[std::string(kStages[i]) + "_ms"] =
            benchmark::Counter(seconds[i] * 1e3, benchmark::Counter::kAvgIterations);
        state.counters[std::string(kStages[i]) + "_%"] = total > 0 ? 100 * seconds[i] / total : 0;
    }
}
BENCHMARK(BM_PhotoToPrinterBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return qp::bench::benchmarkMain(argc, argv); }
