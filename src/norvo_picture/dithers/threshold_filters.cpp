#include "norvo_picture/dithers/threshold_filters.h"

#include <QElapsedTimer>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "fluxon_component/values/saturating_cast.h"
#include "norvo_picture/dithers/cv_image_utils.h"
#include "norvo_picture/dithers/dither_json.h"
#include "norvo_picture/dithers/error_diffusion.h"
#include "norvo_picture/dithers/image_codecs.h"
#include "norvo_picture/utils/binary_util.h"
#include "norvo_picture/utils/worker.h"

namespace qp {

namespace {

using Json = nlohmann::ordered_json;

// Runs an OpenCV routine on a worker with its own copy of the picture.
QCoro::Task<ImageAfterDither> runCv(cv::Mat mat, std::function<cv::Mat(const cv::Mat&)> work) {
    auto task1 = runOnWorker([src = mat.clone(), work = std::move(work)]() { return work(src); });
    cv::Mat out = co_await std::move(task1);
    co_return ImageAfterDither(std::move(out));
}

// The largest filter window run: OpenCV keeps as many rows as the window is tall, each as wide as
// the picture plus the window, so a stored window of millions would take that many gigabytes.
constexpr int kMaxFilterWindow = 4095;

// A stored window size OpenCV cannot run with fails here, with its name and the allowed sizes,
// instead of in an assertion inside OpenCV.
void requireOddWindow(const char* what, int size, int smallest, int largest = kMaxFilterWindow) {
    if (size % 2 == 0 || size < smallest || size > largest) {
        throw std::invalid_argument(std::string(what) + " must be an odd number from " + std::to_string(smallest) +
                                    " to " + std::to_string(largest) + ", got " + std::to_string(size));
    }
}

void requireGray8(const cv::Mat& mat, const char* who) {
    if (mat.type() != CV_8UC1) {
        throw std::invalid_argument(std::string(who) + " needs an 8-bit one-channel picture");
    }
}

}  // namespace

// --- StandardDither -----------------------------------------------------------------------------------

std::span<const DitherParamField> StandardDither::paramFields() const {
    static const DitherParamField fields[] = {
        {"threshold", "阈值", 1, 255, 128, std::nullopt, paramMember(&StandardDither::threshold)},
    };
    return fields;
}

QCoro::Task<ImageAfterDither> StandardDither::getImageFilterResultFromOriMat(cv::Mat mat) {
    return BinaryUtil::binaryAsync(std::move(mat), threshold);
}

// --- AdaptiveIntegralDither ---------------------------------------------------------------------------

std::span<const DitherParamField> AdaptiveIntegralDither::paramFields() const {
    static const DitherParamField fields[] = {
        {"at_t", "明暗度阈值", 1, 99, 15, 1, paramMember(&AdaptiveIntegralDither::at_t)},
        {"at_s_radio", "窗口长度", 0, 1, 0.125, 0.005, paramMember(&AdaptiveIntegralDither::at_s_radio)},
    };
    return fields;
}

int AdaptiveIntegralDither::windowSize(int width, double atSRadio) {
    const double s = width * atSRadio;
    if (!(s > 1)) {
        return 1;
    }
    if (s >= width) {
        return width;
    }
    return static_cast<int>(std::round(s));
}

namespace {

// Sliding window sums: 64-bit running column sums over the window's rows and one row of prefix sums,
// so the memory stays two rows of 64-bit values whatever the page size. The test
// p * count > sum * (100 - t) / 100 is evaluated exactly as p * count * 100 > sum * (100 - t).
template <typename Wide>
void integralPass(const uint8_t* px, size_t srcStride, int W, int H, int S, int atT, uint8_t* out, size_t dstStride) {
    const int h = S / 2;
    const Wide factor = Wide(100) - Wide(atT);
    std::vector<int64_t> colSum(size_t(W), 0);
    std::vector<int64_t> prefix(size_t(W) + 1, 0);
    int top = 0;      // first row inside the column sums
    int bottom = -1;  // last row inside the column sums
    for (int y = 0; y < H; ++y) {
        const int y1 = std::max(y - h, 0);
        const int y2 = std::min(y + h, H - 1);
        while (bottom < y2) {
            ++bottom;
            const uint8_t* row = px + size_t(bottom) * srcStride;
            for (int x = 0; x < W; ++x) colSum[size_t(x)] += row[x];
        }
        while (top < y1) {
            const uint8_t* row = px + size_t(top) * srcStride;
            for (int x = 0; x < W; ++x) colSum[size_t(x)] -= row[x];
            ++top;
        }
        for (int x = 0; x < W; ++x) prefix[size_t(x) + 1] = prefix[size_t(x)] + colSum[size_t(x)];
        const int64_t rows = int64_t(y2 - y1 + 1);
        const uint8_t* row = px + size_t(y) * srcStride;
        uint8_t* dst = out + size_t(y) * dstStride;
        for (int x = 0; x < W; ++x) {
            const int x1 = std::max(x - h, 0);
            const int x2 = std::min(x + h, W - 1);
            const int64_t count = int64_t(x2 - x1 + 1) * rows;
            const int64_t sum = prefix[size_t(x2) + 1] - prefix[size_t(x1)];
            const Wide lhs = Wide(row[x]) * Wide(count) * Wide(100);
            const Wide rhs = Wide(sum) * factor;
            dst[x] = lhs > rhs ? 255 : 0;
        }
    }
}

// The binarisation of `pixels` (rows `srcStride` bytes apart) written into `out` (rows `dstStride` apart).
void binarizeInto(const uint8_t* pixels, size_t srcStride, int width, int height, double atSRadio, int atT,
                  uint8_t* out, size_t dstStride) {
    if (width <= 0 || height <= 0) {
        return;
    }
    const int S = AdaptiveIntegralDither::windowSize(width, atSRadio);
    // 64-bit products suffice while |100 - t| stays small against the largest window sum.
    if (atT >= -1000000 && atT <= 1000000) {
        integralPass<int64_t>(pixels, srcStride, width, height, S, atT, out, dstStride);
    } else {
        integralPass<__int128>(pixels, srcStride, width, height, S, atT, out, dstStride);
    }
}

}  // namespace

std::vector<uint8_t> AdaptiveIntegralDither::binarize(const uint8_t* pixels, int width, int height, double atSRadio,
                                                      int atT) {
    std::vector<uint8_t> out(size_t(std::max(width, 0)) * size_t(std::max(height, 0)));
    binarizeInto(pixels, size_t(std::max(width, 0)), width, height, atSRadio, atT, out.data(),
                 size_t(std::max(width, 0)));
    return out;
}

QCoro::Task<ImageAfterDither> AdaptiveIntegralDither::getImageFilterResultFromOriMat(cv::Mat mat) {
    requireGray8(mat, "adaptive integral dither");
    const double radio = at_s_radio;
    const int t = at_t;
    // The worker reads the picture in place (it only reads it) and writes the result straight into the
    // matrix handed back: no copy of the page either way.
    auto task2 = runOnWorker([src = std::move(mat), radio, t]() {
        cv::Mat result(src.rows, src.cols, CV_8UC1);
        binarizeInto(src.data, src.step[0], src.cols, src.rows, radio, t, result.data, result.step[0]);
        return result;
    });
    cv::Mat out = co_await std::move(task2);
    co_return ImageAfterDither(std::move(out));
}

// --- AdaptiveThresholdFilter and ContourFilter ----------------------------------------------------------

std::span<const DitherParamField> AdaptiveThresholdFilter::paramFields() const {
    static const DitherParamField fields[] = {
        {"blockSize", "窗口大小", 3, 299, 11, 2, paramMember(&AdaptiveThresholdFilter::blockSize)},
        {"C", "常数C", 2, 299, 10, std::nullopt, paramMember(&AdaptiveThresholdFilter::C)},
        {"method", "Method(\n1: ADAPTIVE_THRESH_MEAN_C\n 2: ADAPTIVE_THRESH_GAUSSIAN_C)", 1, 2, 1, 1,
         paramMember(&AdaptiveThresholdFilter::method)},
    };
    return fields;
}

QCoro::Task<ImageAfterDither> AdaptiveThresholdFilter::getImageFilterResultFromOriMat(cv::Mat mat) {
    const int block = blockSize;
    const double c = C;
    const int m = method == 2 ? cv::ADAPTIVE_THRESH_GAUSSIAN_C : cv::ADAPTIVE_THRESH_MEAN_C;
    return runCv(std::move(mat), [block, c, m](const cv::Mat& src) {
        requireOddWindow("adaptive threshold block size", block, 3);
        cv::Mat out;
        cv::adaptiveThreshold(src, out, 255, m, cv::THRESH_BINARY, block, c);
        return out;
    });
}

std::span<const DitherParamField> ContourFilter::paramFields() const {
    static const DitherParamField fields[] = {
        {"blockSize", "阈值", 3, 99, 31, 2, paramMember(&ContourFilter::blockSize),
         DitherParamField::Stored::defaultWhenAbsent},
    };
    return fields;
}

// --- DocumentFilter -----------------------------------------------------------------------------------

std::span<const DitherParamField> DocumentFilter::paramFields() const {
    static const DitherParamField fields[] = {
        {"blockSize", "窗口大小", 3, 150, 11, 2, paramMember(&DocumentFilter::blockSize)},
        {"C", "常数C", 2, 100, 10, 1, paramMember(&DocumentFilter::C)},
    };
    return fields;
}

QCoro::Task<ImageAfterDither> DocumentFilter::getImageFilterResultFromOriMat(cv::Mat mat) {
    const int block = blockSize;
    const double c = C;
    return runCv(std::move(mat), [block, c](const cv::Mat& src) {
        requireOddWindow("document filter block size", block, 3);
        cv::Mat thr;
        cv::adaptiveThreshold(src, thr, 255, cv::ADAPTIVE_THRESH_MEAN_C, cv::THRESH_BINARY, block, c);
        cv::Mat eq;
        cv::equalizeHist(thr, eq);
        cv::Mat out;
        cv::morphologyEx(eq, out, cv::MORPH_OPEN, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(2, 2)));
        return out;
    });
}

// --- StructurePreservingDither -------------------------------------------------------------------------

std::span<const DitherParamField> StructurePreservingDither::paramFields() const {
    static const DitherParamField fields[] = {
        {"detailLevel", "细节级别", 0, 100, 50, std::nullopt, paramMember(&StructurePreservingDither::detailLevel),
         DitherParamField::Stored::defaultWhenAbsent},
        {"structureWeight", "结构权重", 0, 1, 0.7, std::nullopt,
         paramMember(&StructurePreservingDither::structureWeight), DitherParamField::Stored::defaultWhenAbsent},
        {"blockSize", "块大小", 3, 31, 15, std::nullopt, paramMember(&StructurePreservingDither::blockSize),
         DitherParamField::Stored::defaultWhenAbsent},
    };
    return fields;
}

void StructurePreservingDither::setParams(const DitherParamsList& params) {
    DitherAlg::setParams(params);
    if (blockSize % 2 == 0 && blockSize < INT_MAX) {
        blockSize += 1;
    }
}

cv::Mat StructurePreservingDither::process(const cv::Mat& mat, int detailLevel, double structureWeight, int blockSize) {
    requireOddWindow("structure-preserving block size", blockSize, 3);
    cv::Mat G;
    if (mat.channels() >= 2) {
        cv::cvtColor(mat, G, cv::COLOR_BGR2GRAY);
    } else {
        G = mat.clone();
    }
    cv::Mat sx, sy, ax, ay, E;
    cv::Sobel(G, sx, CV_16S, 1, 0, 3, 1, 0, cv::BORDER_REFLECT_101);
    cv::Sobel(G, sy, CV_16S, 0, 1, 3, 1, 0, cv::BORDER_REFLECT_101);
    cv::convertScaleAbs(sx, ax);
    cv::convertScaleAbs(sy, ay);
    cv::addWeighted(ax, 0.5, ay, 0.5, 0, E);
    sx.release();
    sy.release();

    cv::Mat B = G.clone();
    if (detailLevel > 0) {
        cv::Mat F, S;
        cv::bilateralFilter(G, F, -1, 100.0 - detailLevel, 15);
        cv::GaussianBlur(F, S, cv::Size(0, 0), 3, 0);
        const double g = detailLevel / 100.0 * 1.5;
        cv::addWeighted(F, 1 + g, S, -g, 0, B);
    }
    cv::Mat T;
    cv::adaptiveThreshold(B, T, 255, cv::ADAPTIVE_THRESH_GAUSSIAN_C, cv::THRESH_BINARY, blockSize,
                          8.0 - detailLevel / 20.0);
    cv::Mat out(G.rows, G.cols, CV_8UC1);
    int64_t i = 0;
    for (int y = 0; y < G.rows; ++y) {
        const uint8_t* t = T.ptr<uint8_t>(y);
        const uint8_t* e = E.ptr<uint8_t>(y);
        uint8_t* o = out.ptr<uint8_t>(y);
        for (int x = 0; x < G.cols; ++x, ++i) {
            const double m = e[x] / 255.0 * structureWeight;
            if (m > 0.3) {
                o[x] = t[x];
            } else {
                // A stored weight far outside 0..1 makes the shift any real; it saturates.
                const int delta = saturatingCast<int>(double((i % 17) - 8) * (1 - m) * 0.5);
                o[x] = static_cast<uint8_t>(std::clamp<int64_t>(int64_t(t[x]) + delta, 0, 255));
            }
        }
    }
    return out;
}

QCoro::Task<ImageAfterDither> StructurePreservingDither::getImageFilterResultFromOriMat(cv::Mat mat) {
    const int d = detailLevel;
    const double w = structureWeight;
    const int b = blockSize;
    return runCv(std::move(mat), [d, w, b](const cv::Mat& src) { return process(src, d, w, b); });
}

// --- line-art filters ---------------------------------------------------------------------------------

cv::Mat PaperSizedFilter::decodeForFilter(const QByteArray& bytes) const {
    cv::Mat gray = CvImageUtils::decodeImageSync(bytes);
    if (gray.depth() != CV_8U) {
        cv::Mat out;
        gray.convertTo(out, CV_8U, gray.depth() == CV_16U ? 1.0 / 256.0 : 1.0);
        return out;
    }
    return gray;
}

QCoro::Task<ImageAfterDither> PaperSizedFilter::getImageFilterResultFromOriMat(cv::Mat mat) {
    auto work = filterWork();
    const std::optional<QSizeF> paper = paperSize;
    const int dpm = dotsPerMM;
    // The copy the filter works on is made on the worker, not on the calling thread.
    auto task3 = runOnWorker([src = mat, work = std::move(work), paper, dpm]() {
        const cv::Mat own = src.clone();
        cv::Mat result = work(own);
        if (paper) {
            result = CvImageUtils::resizeToFitPaperSync(result, dpm, paper->width(), paper->height());
        }
        return result;
    });
    cv::Mat out = co_await std::move(task3);
    co_return ImageAfterDither(std::move(out));
}

QCoro::Task<ImageAfterDither> PaperSizedFilter::getImageDitherResult(QByteArray imageBytes, QSizeF paper, int dpm) {
    const QString name = title();
    QElapsedTimer timer;
    timer.start();
    auto task4 = runOnWorker([this, bytes = std::move(imageBytes)]() { return decodeForFilter(bytes); });
    cv::Mat decoded = co_await std::move(task4);
    paperSize = paper;
    dotsPerMM = dpm;
    auto task5 = getImageFilterResultFromOriMat(std::move(decoded));
    ImageAfterDither result = co_await std::move(task5);
    logTiming(name, timer.elapsed());
    co_return result;
}

QCoro::Task<ImageAfterDither> PaperSizedFilter::getImageDitherResultFromMat(cv::Mat mat, QSizeF paper, int dpm) {
    const QString name = title();
    QElapsedTimer timer;
    timer.start();
    paperSize = paper;
    dotsPerMM = dpm;
    auto task6 = getImageFilterResultFromOriMat(std::move(mat));
    ImageAfterDither result = co_await std::move(task6);
    logTiming(name, timer.elapsed());
    co_return result;
}

std::span<const DitherParamField> CannyFilter::paramFields() const {
    static const DitherParamField fields[] = {
        {"threshold1", "阈值1", 1, 200, 100, std::nullopt, paramMember(&CannyFilter::threshold1)},
        {"threshold2", "阈值2", 1, 300, 200, std::nullopt, paramMember(&CannyFilter::threshold2)},
    };
    return fields;
}

std::function<cv::Mat(const cv::Mat&)> CannyFilter::filterWork() const {
    const double t1 = threshold1;
    const double t2 = threshold2;
    return [t1, t2](const cv::Mat& src) {
        cv::Mat edges;
        cv::Canny(src, edges, t1, t2, 3, false);
        cv::Mat out;
        cv::bitwise_not(edges, out);
        return out;
    };
}

std::span<const DitherParamField> LineFilter::paramFields() const {
    static const DitherParamField fields[] = {
        {"threshold1", "阈值1", 1, 21, 7, 2, paramMember(&LineFilter::threshold1)},
        {"threshold2", "阈值2", 1, 21, 5, 2, paramMember(&LineFilter::threshold2)},
    };
    return fields;
}

std::function<cv::Mat(const cv::Mat&)> LineFilter::filterWork() const {
    const int window = DitherJson::truncToInt(threshold1);
    const int aperture = DitherJson::truncToInt(threshold2);
    return [window, aperture](const cv::Mat& src) {
        requireOddWindow("line filter median window", window, 1);
        requireOddWindow("line filter Laplacian aperture", aperture, 1, 31);
        cv::Mat blurred;
        cv::medianBlur(src, blurred, window);
        cv::Mat lap;
        cv::Laplacian(blurred, lap, CV_8U, aperture, 1, 0, cv::BORDER_REFLECT_101);
        cv::Mat thr;
        cv::threshold(lap, thr, 127, 255, cv::THRESH_BINARY);
        cv::Mat out;
        cv::bitwise_not(thr, out);
        return out;
    };
}

std::span<const DitherParamField> SketchFilter::paramFields() const {
    static const DitherParamField fields[] = {
        {"threshold1", "阈值1", 1, 200, 60, std::nullopt, paramMember(&SketchFilter::threshold1)},
        {"threshold2", "阈值2", 0, 1, 0.07, std::nullopt, paramMember(&SketchFilter::threshold2)},
        {"threshold3", "阈值3", 0, 0.1, 0.02, std::nullopt, paramMember(&SketchFilter::threshold3)},
        {"threshold4", "阈值4", 0, 255, 128, std::nullopt, paramMember(&SketchFilter::threshold4)},
        {"threshold5", "阈值5", 1, 200, 100, std::nullopt, paramMember(&SketchFilter::threshold5)},
        {"threshold6", "阈值6", 1, 300, 200, std::nullopt, paramMember(&SketchFilter::threshold6)},
    };
    return fields;
}

cv::Mat SketchFilter::decodeForFilter(const QByteArray& bytes) const {
    return CvImageUtils::imdecodeChecked(bytes, cv::IMREAD_COLOR);
}

namespace {

// The pencil sketch of an edge map, computed directly.
//
// The sketch routine turns its BGR input to 0..1 reals and, for the grey result, uses nothing but the first
// of its three filtering rounds: each pixel's value is the shade factor times the number of samples its
// horizontal window plus its vertical window span, where a window reaches `radius` either side in the
// "domain" coordinate (the running sum along the line of 1 + sigmaS / sigmaR * the summed channel
// differences). The later rounds and the colour result never reach the grey output. For an edge map as
// BGR (three equal channels, each 0 or 255) every per-pixel step takes one of two values, so the counts
// are found with the same real-number operations and the same window searches, at a fraction of the work
// and without any whole-page real-number copy. The final scaling to bytes and the threshold are OpenCV's
// own, applied to the table of every possible count.
class EdgeSketch {
  public:
    EdgeSketch(float sigmaS, float sigmaR, float shade) : m_shade(shade) {
        const float unit = scaledMaximum();
        const float spread = (unit + unit) + unit;  // three equal channels, each |difference| = unit
        const float k = sigmaS / sigmaR;
        m_flat = 1.0f + k * 0.0f;
        m_step = 1.0f + k * spread;
        m_valid = unit == unit;  // NaN when the scaling could not be pinned down
        // The first round's window half-width.
        const auto sigmaH =
            static_cast<float>(sigmaS * std::sqrt(3.0) * std::pow(2.0, 2.0) / std::sqrt(std::pow(4.0, 3.0) - 1));
        m_radius = static_cast<float>(std::sqrt(3.0) * sigmaH);
    }

    // False when the direct form cannot promise the routine's exact result.
    bool usable(const cv::Mat& edges) const {
        return m_valid && edges.type() == CV_8UC1 && edges.cols >= 2 && edges.rows >= 2;
    }

    // `edges`: 0 or 255 per pixel. Returns the thresholded grey sketch.
    cv::Mat run(const cv::Mat& edges, double threshold) const {
        const int W = edges.cols;
        const int H = edges.rows;
        const cv::Mat lut = countTable(W + H, threshold);
        // A count never exceeds its line's length; 16 bits keep the page's vertical counts small enough
        // for the allocator to reuse (they are all written before being read, so none is cleared).
        if (H <= std::numeric_limits<int16_t>::max()) {
            std::unique_ptr<int16_t[]> vertical(new int16_t[size_t(W) * size_t(H)]);
            verticalCounts(edges, vertical.get());
            return combine(edges, vertical.get(), lut);
        }
        std::unique_ptr<int32_t[]> vertical(new int32_t[size_t(W) * size_t(H)]);
        verticalCounts(edges, vertical.get());
        return combine(edges, vertical.get(), lut);
    }

  private:
    // The horizontal counts of each row added to the vertical ones, through the byte table.
    template <typename Count>
    cv::Mat combine(const cv::Mat& edges, const Count* vertical, const cv::Mat& lut) const {
        const int W = edges.cols;
        const int H = edges.rows;
        cv::Mat out(H, W, CV_8UC1);
        std::vector<float> domain(size_t(W) + 1);
        std::vector<int32_t> counts(static_cast<size_t>(W));
        const uchar* table = lut.ptr<uchar>(0) + W + H;  // counts run from -(W + H) to W + H
        for (int y = 0; y < H; ++y) {
            const uchar* e = edges.ptr<uchar>(y);
            float sum = m_flat;
            domain[0] = sum;
            for (int x = 1; x < W; ++x) {
                sum = (e[x] != e[x - 1] ? m_step : m_flat) + sum;
                domain[size_t(x)] = sum;
            }
            domain[size_t(W)] = std::numeric_limits<float>::infinity();
            windowCounts(domain.data(), W, counts.data());
            const Count* v = vertical + size_t(y) * size_t(W);
            uchar* o = out.ptr<uchar>(y);
            for (int x = 0; x < W; ++x) o[x] = table[counts[size_t(x)] + int32_t(v[x])];
        }
        return out;
    }

    // 255 as the sketch routine's input conversion (scale 1/255 to reals) gives it.
    static float scaledMaximum() {
        float seen = std::numeric_limits<float>::quiet_NaN();
        for (int width : {1, 3, 64, 67}) {
            cv::Mat bytes(1, width, CV_8UC3, cv::Scalar::all(255)), reals;
            bytes.convertTo(reals, CV_32FC3, 1.0 / 255.0);
            for (int i = 0; i < width * 3; ++i) {
                const float v = reals.ptr<float>(0)[i];
                if (seen == seen && v != seen) return std::numeric_limits<float>::quiet_NaN();
                seen = v;
            }
        }
        return seen;
    }

    // Byte result for every count from -limit to limit (a window whose end lies before its start counts
    // negative): shade * count, scaled to bytes and thresholded by OpenCV as the filter does.
    cv::Mat countTable(int limit, double threshold) const {
        cv::Mat reals(1, 2 * limit + 1, CV_32FC1);
        for (int c = -limit; c <= limit; ++c) reals.ptr<float>(0)[c + limit] = m_shade * static_cast<float>(c);
        cv::Mat bytes, out;
        reals.convertTo(bytes, CV_8UC1, 255);
        cv::threshold(bytes, out, threshold, 255, cv::THRESH_BINARY);
        return out;
    }

    // The window searches along one line of n domain positions (position n holds infinity). Each search
    // resumes where the one before stopped and, when it finds nothing, keeps the step of the search before.
    void windowCounts(const float* d, int n, int32_t* counts) const {
        int lower = 0;
        int upper = 0;
        for (int j = 0; j < n; ++j) {
            if (d[j] > d[0] - m_radius) {
                lower = j;
                break;
            }
        }
        for (int j = 0; j < n; ++j) {
            if (d[j] > d[0] + m_radius) {
                upper = j;
                break;
            }
        }
        counts[0] = upper - lower;
        int step = 0;
        for (int j = 1; j < n; ++j) {
            const float low = d[j] - m_radius;
            for (int k = lower, c = 0; k < n + 1; ++k, ++c) {
                if (d[k] > low) {
                    step = c;
                    break;
                }
            }
            lower += step;
            const float high = d[j] + m_radius;
            for (int k = upper, c = 0; k < n + 1; ++k, ++c) {
                if (d[k] > high) {
                    step = c;
                    break;
                }
            }
            upper += step;
            counts[j] = upper - lower;
        }
    }

    // The vertical window counts of every pixel, worked a band of columns at a time so that each column's
    // domain line is contiguous.
    template <typename Count>
    void verticalCounts(const cv::Mat& edges, Count* out) const {
        constexpr int kBand = 16;
        const int W = edges.cols;
        const int H = edges.rows;
        const size_t line = size_t(H) + 1;
        std::vector<float> domain(kBand * line);
        std::vector<int32_t> counts(static_cast<size_t>(H));
        for (int x0 = 0; x0 < W; x0 += kBand) {
            const int band = std::min(kBand, W - x0);
            float sums[kBand];
            const uchar* first = edges.ptr<uchar>(0) + x0;
            for (int b = 0; b < band; ++b) {
                sums[b] = m_flat;
                domain[size_t(b) * line] = m_flat;
            }
            const uchar* above = first;
            for (int y = 1; y < H; ++y) {
                const uchar* row = edges.ptr<uchar>(y) + x0;
                for (int b = 0; b < band; ++b) {
                    sums[b] = (row[b] != above[b] ? m_step : m_flat) + sums[b];
                    domain[size_t(b) * line + size_t(y)] = sums[b];
                }
                above = row;
            }
            for (int b = 0; b < band; ++b) {
                float* d = domain.data() + size_t(b) * line;
                d[H] = std::numeric_limits<float>::infinity();
                windowCounts(d, H, counts.data());
                for (int y = 0; y < H; ++y) out[size_t(y) * size_t(W) + size_t(x0 + b)] = Count(counts[size_t(y)]);
            }
        }
    }

    float m_shade;
    float m_flat = 1;
    float m_step = 1;
    float m_radius = 0;
    bool m_valid = false;
};

// True when every pixel of a 3-channel picture holds one value in all three channels.
bool sameChannels(const cv::Mat& bgr) {
    for (int y = 0; y < bgr.rows; ++y) {
        const uchar* p = bgr.ptr<uchar>(y);
        unsigned differ = 0;
        for (int x = 0; x < bgr.cols; ++x, p += 3) differ |= unsigned(p[0] ^ p[1]) | unsigned(p[0] ^ p[2]);
        if (differ != 0) return false;
    }
    return true;
}

}  // namespace

std::function<cv::Mat(const cv::Mat&)> SketchFilter::filterWork() const {
    const double t1 = threshold1, t2 = threshold2, t3 = threshold3, t4 = threshold4, t5 = threshold5, t6 = threshold6;
    return [=](const cv::Mat& src) {
        cv::Mat edges;
        // Canny takes, per pixel, the channel with the strongest gradient; when the three channels are one
        // grey picture every channel gives the same, so the grey channel alone gives the same edges.
        if (src.type() == CV_8UC3 && sameChannels(src)) {
            cv::Mat gray;
            cv::extractChannel(src, gray, 0);
            cv::Canny(gray, edges, t5, t6, 3, false);
        } else {
            cv::Canny(src, edges, t5, t6, 3, false);
        }
        const EdgeSketch direct(static_cast<float>(t1), static_cast<float>(t2), static_cast<float>(t3));
        if (direct.usable(edges)) {
            return direct.run(edges, t4);
        }
        cv::Mat bgr;
        cv::cvtColor(edges, bgr, cv::COLOR_GRAY2BGR);
        cv::Mat sketchGray, sketchColour;
        cv::pencilSketch(bgr, sketchGray, sketchColour, static_cast<float>(t1), static_cast<float>(t2),
                         static_cast<float>(t3));
        cv::Mat out;
        cv::threshold(sketchGray, out, t4, 255, cv::THRESH_BINARY);
        return out;
    };
}

// --- TattooFilter -------------------------------------------------------------------------------------

std::span<const DitherParamField> TattooFilter::paramFields() const {
    static const DitherParamField fields[] = {
        {"threshold1", "阴影提亮", 1, 99, 35, 1, paramMember(&TattooFilter::threshold1)},
        {"threshold2", "高光压暗", 1, 99, 75, 1, paramMember(&TattooFilter::threshold2)},
        {"threshold3", "对比度增强Alpha", 5, 30, 15, 1, paramMember(&TattooFilter::threshold3)},
        {"threshold4", "对比度增强Beta", 0, 200, 100, 1, paramMember(&TattooFilter::threshold4)},
        {"threshold5", "阈值", 1, 255, 128, 1, paramMember(&TattooFilter::threshold5)},
    };
    return fields;
}

namespace {

// The 256 byte values as a 1 x 256 picture: running a per-element OpenCV step over it gives that step's
// value for every possible input, so the tone curves below are applied as tables with exactly the values
// the step-by-step matrix form would produce, without whole-page real-number copies.
cv::Mat allByteValues() {
    cv::Mat values(1, 256, CV_8UC1);
    for (int i = 0; i < 256; ++i) values.at<uchar>(0, i) = static_cast<uchar>(i);
    return values;
}

}  // namespace

cv::Mat TattooFilter::adjustShadows(const cv::Mat& bgr, double x) {
    CV_Assert(bgr.type() == CV_8UC3);
    const cv::Mat values = allByteValues();
    // d = (1 - g)^2 with g = grey / 255, per grey value.
    cv::Mat g;
    values.convertTo(g, CV_32F, 1.0 / 255.0);
    cv::Mat inv = 1.0 - g;
    const cv::Mat d = inv.mul(inv);
    // Lifted channel value pow(v / 255, 1 - x) * 255, per channel value.
    cv::Mat f, powed, lifted;
    values.convertTo(f, CV_32F, 1.0 / 255.0);
    cv::pow(f, 1 - x, powed);
    powed.convertTo(lifted, CV_8U, 255);

    cv::Mat gray;
    cv::cvtColor(bgr, gray, cv::COLOR_BGR2GRAY);
    // Mean of d over the picture, from the grey histogram.
    std::array<int64_t, 256> hist{};
    for (int y = 0; y < gray.rows; ++y) {
        const uchar* row = gray.ptr<uchar>(y);
        for (int xx = 0; xx < gray.cols; ++xx) ++hist[row[xx]];
    }
    double sum = 0;
    for (int v = 0; v < 256; ++v) sum += double(hist[size_t(v)]) * double(d.at<float>(0, v));
    const double total = double(gray.total());
    const float mu = static_cast<float>(total > 0 ? sum / total : 0.0);
    std::array<bool, 256> inShadow{};
    for (int v = 0; v < 256; ++v) inShadow[size_t(v)] = d.at<float>(0, v) > mu;

    // Pixels in the shadow mask take the lifted value in every channel; all others keep theirs.
    cv::Mat out = bgr.clone();
    const uchar* lift = lifted.ptr<uchar>(0);
    for (int y = 0; y < out.rows; ++y) {
        uchar* row = out.ptr<uchar>(y);
        const uchar* grey = gray.ptr<uchar>(y);
        for (int xx = 0; xx < out.cols; ++xx) {
            if (inShadow[grey[xx]]) {
                uchar* p = row + 3 * xx;
                p[0] = lift[p[0]];
                p[1] = lift[p[1]];
                p[2] = lift[p[2]];
            }
        }
    }
    return out;
}

cv::Mat TattooFilter::adjustHighlights(const cv::Mat& bgr, double x) {
    cv::Mat hsv;
    cv::cvtColor(bgr, hsv, cv::COLOR_BGR2HSV);
    // Weight inside and outside the highlight mask (mask 255 or 0, scaled to 1 or 0, times x, rounded to 8 bits).
    auto weightOf = [x](uchar maskValue) {
        cv::Mat m(1, 1, CV_8UC1, cv::Scalar(maskValue));
        cv::Mat m32, w;
        m.convertTo(m32, CV_32F, 1.0 / 255.0);
        cv::convertScaleAbs(m32, w, x, 0);
        return w;
    };
    // V' = (V / 255) * (1 - w) * 255 per V value, for each weight.
    auto curveFor = [](const cv::Mat& w8) {
        const cv::Mat values = allByteValues();
        cv::Mat v32, w32;
        values.convertTo(v32, CV_32F, 1.0 / 255.0);
        w8.convertTo(w32, CV_32F);
        const cv::Mat scaled = v32 * (1.0 - double(w32.at<float>(0, 0)));
        cv::Mat v8;
        cv::Mat(scaled).convertTo(v8, CV_8U, 255);
        return v8;
    };
    const cv::Mat inside = curveFor(weightOf(255));
    const cv::Mat outside = curveFor(weightOf(0));
    const uchar* in = inside.ptr<uchar>(0);
    const uchar* out = outside.ptr<uchar>(0);
    for (int y = 0; y < hsv.rows; ++y) {
        uchar* row = hsv.ptr<uchar>(y);
        for (int xx = 0; xx < hsv.cols; ++xx) {
            uchar& v = row[3 * xx + 2];
            v = v > 200 ? in[v] : out[v];
        }
    }
    cv::Mat result;
    cv::cvtColor(hsv, result, cv::COLOR_HSV2BGR);
    return result;
}

cv::Mat TattooFilter::adjustContrast(const cv::Mat& bgr, double alpha, double beta) {
    cv::Mat out;
    cv::convertScaleAbs(bgr, out, alpha, beta);
    return out;
}

namespace {

// The tone steps work on 8-bit BGR. Other matrices (grey, with alpha, deeper) are brought to the
// printable grey form every other algorithm starts from, as BGR.
cv::Mat tattooInput(const cv::Mat& mat) {
    if (mat.type() == CV_8UC3) {
        return mat;
    }
    cv::Mat bgr;
    cv::cvtColor(MatExt::toPrintableGraySync(mat), bgr, cv::COLOR_GRAY2BGR);
    return bgr;
}

}  // namespace

cv::Mat TattooFilter::tonePipeline(const cv::Mat& bgr) const {
    cv::Mat s = adjustShadows(bgr, threshold1 / 100.0);
    cv::Mat h = adjustHighlights(s, threshold2 / 100.0);
    cv::Mat c = adjustContrast(h, threshold3 / 10.0, threshold4 - 100.0);
    cv::Mat inverted;
    cv::bitwise_not(c, inverted);
    return inverted;
}

QCoro::Task<ImageAfterDither> TattooFilter::getImageDitherResult(QByteArray imageBytes, QSizeF paper, int dpm) {
    auto task7 = runOnWorker(
        [bytes = std::move(imageBytes)]() { return CvImageUtils::imdecodeChecked(bytes, cv::IMREAD_COLOR); });
    cv::Mat bgr = co_await std::move(task7);
    auto task8 = getImageDitherResultFromMat(std::move(bgr), paper, dpm);
    co_return co_await std::move(task8);
}

QCoro::Task<ImageAfterDither> TattooFilter::getImageDitherResultFromMat(cv::Mat mat, QSizeF paper, int dpm) {
    const TattooFilter params = *this;
    auto task9 = runOnWorker([src = mat, params]() {
        const cv::Mat own = src.clone();
        cv::Mat inverted = params.tonePipeline(tattooInput(own));
        std::vector<uchar> buf;
        if (!ImageCodecs::encode(".png", inverted, buf)) {
            throw std::runtime_error("cannot encode picture as .png");
        }
        return QByteArray(reinterpret_cast<const char*>(buf.data()), static_cast<qsizetype>(buf.size()));
    });
    QByteArray png = co_await std::move(task9);
    AtkinsonDither atkinson;
    atkinson.threshold = params.threshold5;
    auto task10 = atkinson.getImageDitherResult(std::move(png), paper, dpm);
    co_return co_await std::move(task10);
}

QCoro::Task<ImageAfterDither> TattooFilter::getImageFilterResultFromOriMat(cv::Mat mat) {
    const TattooFilter params = *this;
    auto task11 = runOnWorker([src = mat, params]() {
        const cv::Mat own = src.clone();
        cv::Mat inverted = params.tonePipeline(tattooInput(own));
        cv::Mat g;
        cv::cvtColor(inverted, g, cv::COLOR_BGR2GRAY);
        return g;
    });
    cv::Mat gray = co_await std::move(task11);
    AtkinsonDither atkinson;
    atkinson.threshold = params.threshold5;
    auto task12 = atkinson.getImageFilterResultFromOriMat(std::move(gray));
    co_return co_await std::move(task12);
}

}  // namespace qp
