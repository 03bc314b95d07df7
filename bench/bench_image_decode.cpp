// Decoding pictures from outside bytes: the grey decode of an RGBA PNG at the size cap (16384 x
// 8192), with its peak resident memory beside the decoded picture's own size (the goal: within
// about 1.2 times it, and under 1 GB), and beside the earlier steps, which converted a full copy of
// the picture (the baseline). Then, per format, the peak of OpenCV's decoder alone per pixel beside
// the figure the size cap charges for it (the header's bytes per pixel), which must not be lower.
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "bench_support.h"
#include "norvo_picture/dithers/cv_image_utils.h"
#include "norvo_picture/dithers/image_header.h"

namespace {

using namespace qp;

QByteArray encoded(const cv::Mat& picture, const char* extension, const std::vector<int>& params = {}) {
    std::vector<uchar> bytes;
    cv::imencode(extension, picture, bytes, params);
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

// An RGBA PNG of the largest size decoded: colour gradients, the top quarter fully transparent.
const QByteArray& pngAtCap() {
    static const QByteArray png = [] {
        cv::Mat picture(8192, 16384, CV_8UC4);
        for (int y = 0; y < picture.rows; ++y) {
            auto* p = picture.ptr<cv::Vec4b>(y);
            for (int x = 0; x < picture.cols; ++x) {
                p[x] = cv::Vec4b(uchar(x), uchar(y), uchar(x ^ y), y < picture.rows / 4 ? 0 : 255);
            }
        }
        return encoded(picture, ".png", {cv::IMWRITE_PNG_COMPRESSION, 1});
    }();
    return png;
}

void reportPeak(benchmark::State& state, double baselineMb, const cv::Mat& gray) {
    constexpr double kDecodedMb = double(CvImageUtils::kMaxDecodedBytes) / (1024 * 1024);
    const double peakMb = bench::residentPeakMb() - baselineMb;
    state.counters["decoded_MiB"] = kDecodedMb;
    state.counters["peak_MiB"] = peakMb;
    state.counters["peak_per_decoded"] = peakMb / kDecodedMb;
    state.counters["gray_MiB"] = double(gray.total()) / (1024 * 1024);
}

void BM_GreyDecodeAtCap(benchmark::State& state) {
    const QByteArray& png = pngAtCap();
    const double baselineMb = bench::startResidentPeak();
    cv::Mat gray;
    for (auto _ : state) {
        gray = cv::Mat();
        gray = CvImageUtils::decodeImageSync(png);
    }
    reportPeak(state, baselineMb, gray);
}
BENCHMARK(BM_GreyDecodeAtCap)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The earlier steps: the decoded picture, a full 8-bit copy to composite on, then the grey.
void BM_BaselineGreyDecodeAtCapWithCopy(benchmark::State& state) {
    const QByteArray& png = pngAtCap();
    const double baselineMb = bench::startResidentPeak();
    cv::Mat gray;
    for (auto _ : state) {
        gray = cv::Mat();
        const cv::Mat decoded = CvImageUtils::imdecodeChecked(png, cv::IMREAD_UNCHANGED);
        cv::Mat bgra = MatExt::ensure8UC4(decoded).clone();
        MatExt::compositeAlphaOnWhite(bgra);
        cv::cvtColor(bgra, gray, cv::COLOR_BGRA2GRAY);
    }
    reportPeak(state, baselineMb, gray);
}
BENCHMARK(BM_BaselineGreyDecodeAtCapWithCopy)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// OpenCV's decoder alone on a 2000 x 2000 picture of each kind: its peak per pixel beside the
// header's figure.
void BM_DecoderPeakPerPixel(benchmark::State& state) {
    struct Kind {
        const char* extension;
        int type;
    };
    static const Kind kinds[] = {{".png", CV_8UC4},  {".png", CV_16UC4}, {".jpg", CV_8UC3},  {".bmp", CV_8UC4},
                                 {".webp", CV_8UC4}, {".webp", CV_8UC3}, {".tif", CV_8UC4},  {".tif", CV_32FC3},
                                 {".pfm", CV_32FC3}, {".pfm", CV_32FC1}, {".hdr", CV_32FC3}, {".jp2", CV_8UC3},
                                 {".jp2", CV_16UC4}, {".ppm", CV_16UC3}, {".ras", CV_8UC3}};
    const Kind& kind = kinds[state.range(0)];
    constexpr int kSide = 2000;
    cv::Mat picture(kSide, kSide, kind.type);
    cv::randu(picture, 0, CV_MAT_DEPTH(kind.type) == CV_32F ? 1.0 : CV_MAT_DEPTH(kind.type) == CV_16U ? 65535 : 255);
    const QByteArray bytes = encoded(picture, kind.extension);
    picture.release();
    const auto header = EncodedImageHeaderReader::read(bytes);
    const double baselineMb = bench::startResidentPeak();
    for (auto _ : state) {
        benchmark::DoNotOptimize(cv::imdecode(cv::Mat(1, int(bytes.size()), CV_8UC1, const_cast<char*>(bytes.data())),
                                              cv::IMREAD_UNCHANGED));
    }
    const double peakBytesPerPixel = (bench::residentPeakMb() - baselineMb) * 1024 * 1024 / (double(kSide) * kSide);
    state.SetLabel(std::string(kind.extension) + " type " + std::to_string(kind.type));
    state.counters["peak_B_per_px"] = peakBytesPerPixel;
    state.counters["charged_B_per_px"] = header ? double(header->bytesPerPixel) : 0;
}
BENCHMARK(BM_DecoderPeakPerPixel)->DenseRange(0, 14)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) { return qp::bench::benchmarkMain(argc, argv); }
