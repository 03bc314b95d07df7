/*
 * Turns pictures into black and white ones by thresholding, drawn dots, small random patterns or
 * error diffusion. Each getImageFilterResultFromOriMat copies its parameters, then passes the
 * picture to runPixels, which clones it and runs the pixel routine on a worker. The routines begin
 * with grayOf and work on a one-channel 8-bit picture from there on. The region and document
 * dithers first build masks from variance, edges and lines, then walk the rows in order, carrying
 * error in an ErrorBuffer. That order matters, because a pixel's result depends on the pixels
 * walked before it.
 */
#include "norvo_picture/dithers/artistic_filters.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>
#include <initializer_list>
#include <opencv2/imgproc.hpp>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

#include "fluxon_component/values/saturating_cast.h"
#include "norvo_picture/utils/worker.h"

namespace qp {

namespace {
using Json = nlohmann::ordered_json;

// Runs independent steps at the same time (the first on this thread, each other on a thread of its own)
// and returns once all have finished; the first step's error, in the order given, is raised. Each step
// writes only its own results.
void runTogether(std::initializer_list<std::function<void()>> steps) {
    // Sized before any thread starts and never resized, so the reference each thread holds to its
    // own element stays valid and no lock is needed.
    std::vector<std::exception_ptr> errors(steps.size());
    std::vector<std::thread> threads;
    size_t i = 0;
    for (const auto& step : steps) {
        // errors[i] is bound while i still names this step; the increment comes in the test below.
        // That keeps the errors in the order the steps were given.
        auto guarded = [&step, &error = errors[i]] {
            try {
                step();
            } catch (...) {
                error = std::current_exception();
            }
        };
        if (i++ == 0) {
            continue;
        }
        threads.emplace_back(guarded);
    }
    // The first step's error is held back rather than let out here: leaving while threads are
    // still joinable would end the process through std::terminate, and they may still be writing
    // through references into the caller's frame.
    try {
        (*steps.begin())();
    } catch (...) {
        errors[0] = std::current_exception();
    }
    for (auto& t : threads) t.join();
    // If several steps failed, the earliest in the list wins and the others are dropped.
    for (const auto& e : errors) {
        if (e) std::rethrow_exception(e);
    }
}

// Runs a pixel routine on a worker with its own copy of the picture.
QCoro::Task<ImageAfterDither> runPixels(cv::Mat mat, std::function<cv::Mat(const cv::Mat&)> work) {
    // Copying a cv::Mat shares its pixels, so the clone is what lets the caller change its picture
    // while the worker reads. The lambda owns both the clone and the work, so neither depends on
    // the caller's variables.
    auto task = runOnWorker([src = mat.clone(), work = std::move(work)]() { return work(src); });
    cv::Mat out = co_await std::move(task);
    co_return ImageAfterDither(std::move(out));
}

// The grey picture G: an 8-bit one-channel input copied, a colour input converted BGR to grey.
cv::Mat grayOf(const cv::Mat& mat) {
    cv::Mat g;
    // The clone gives the caller pixels of its own even for grey input; RandomSquareFilter relies
    // on that when it overwrites the result in place.
    if (mat.channels() == 1) {
        g = mat.clone();
    } else if (mat.channels() == 4) {
        cv::cvtColor(mat, g, cv::COLOR_BGRA2GRAY);
    } else {
        cv::cvtColor(mat, g, cv::COLOR_BGR2GRAY);
    }
    // cvtColor also accepts deeper pictures, such as 16-bit ones, so the depth has to be tested
    // here. The routines below read rows as uchar.
    if (g.depth() != CV_8U) {
        throw std::invalid_argument("dithering needs an 8-bit picture");
    }
    return g;
}

// Rounded to the nearest integer, halves away from zero.
// Stored parameters may be any int, so the reals made from them may lie far outside int.
inline int roundAway(double v) { return saturatingCast<int>(std::round(v)); }
// Takes 64 bits because callers add a grey value to a rounded error that may already sit at the
// limit of int; the sum must not overflow before it is clamped.
inline int clampByte(int64_t v) { return v < 0 ? 0 : (v > 255 ? 255 : int(v)); }

// The comparison is strict: a pixel equal to t becomes 0, one above it 255.
cv::Mat thresholdAt(const cv::Mat& m, double t) {
    cv::Mat out;
    cv::threshold(m, out, t, 255, cv::THRESH_BINARY);
    return out;
}

cv::Mat rect(int w, int h) { return cv::getStructuringElement(cv::MORPH_RECT, cv::Size(w, h)); }
cv::Mat ellipse3() { return cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(3, 3)); }

// With several iterations OpenCV repeats the halves, not the whole operation: closing with 2
// dilates twice and then erodes twice, which bridges wider gaps than closing twice with the same
// kernel.
cv::Mat morph(const cv::Mat& m, int op, const cv::Mat& kernel, int iterations = 1) {
    cv::Mat out;
    cv::morphologyEx(m, out, op, kernel, cv::Point(-1, -1), iterations);
    return out;
}

// 0.5 |Sobel x| + 0.5 |Sobel y| in 8 bits.
cv::Mat sobelMagnitude(const cv::Mat& g) {
    // The slopes are kept in 16 signed bits, since an 8-bit result would cut negative ones to 0.
    // Each absolute slope saturates at 255 before the halving: a vertical step of 100 gives 4 x
    // 100 = 400, cut to 255, and with no slope in y the result is 128.
    cv::Mat sx, sy, ax, ay, out;
    cv::Sobel(g, sx, CV_16S, 1, 0, 3, 1, 0, cv::BORDER_REFLECT_101);
    cv::Sobel(g, sy, CV_16S, 0, 1, 3, 1, 0, cv::BORDER_REFLECT_101);
    cv::convertScaleAbs(sx, ax);
    cv::convertScaleAbs(sy, ay);
    cv::addWeighted(ax, 0.5, ay, 0.5, 0, out);
    return out;
}

// Min-max normalised local variance over a square window: mean of G*G/255 (8-bit, saturating)
// minus the squared mean of G.
cv::Mat localVarianceOf(const cv::Mat& g, int window) {
    cv::Mat M, Q, MQ;
    cv::boxFilter(g, M, CV_32F, cv::Size(window, window), cv::Point(-1, -1), true);
    cv::multiply(g, g, Q, 1.0 / 255.0);
    cv::boxFilter(Q, MQ, CV_32F, cv::Size(window, window), cv::Point(-1, -1), true);
    // D = MQ - M x M, worked out in place (the same element-wise products and differences, no page-sized
    // temporaries).
    cv::multiply(M, M, M);
    cv::subtract(MQ, M, MQ);
    // The stretch uses this picture's own lowest and highest values, so a score is relative to the
    // whole page and the same patch can score differently in another picture.
    cv::Mat V;
    cv::normalize(MQ, V, 0, 255, cv::NORM_MINMAX, CV_8U);
    return V;
}

cv::Mat cannyEdges(const cv::Mat& g) {
    // A gradient above 150 starts an edge; one between 50 and 150 counts only when connected to
    // such a start. The result holds just 0 and 255, which the masks below depend on.
    cv::Mat e;
    cv::Canny(g, e, 50, 150, 3, false);
    return e;
}

// Real-valued error buffer with the two spreading rules of the document and region dithers. A pixel's
// error reaches at most two rows down and two columns to either side, so three rows are kept, each with
// two spare cells at both ends: shares that fall outside the picture land in cells (or rows past the
// last) that are never read, which is the same as skipping them. `nextRow` recycles the row just walked
// as the one two below. Each cell still receives its shares in the order of the walk.
struct ErrorBuffer {
    static constexpr int kRows = 3;
    static constexpr int kPad = 2;
    // Must stay declared before e, whose size is computed from it during construction.
    int stride;
    std::vector<double> e;
    // Each pointer skips the left spare cells, so indices from -2 to w + 1 are valid. They point
    // into e's own storage, so the buffer must not be copied: the copy's rows would still lead to
    // the original's cells.
    double* rows[kRows];  // the row being walked, the one below it, the one below that
    explicit ErrorBuffer(int w) : stride(w + 2 * kPad), e(size_t(kRows) * size_t(stride), 0.0) {
        for (int i = 0; i < kRows; ++i) rows[i] = e.data() + size_t(i) * size_t(stride) + kPad;
    }
    double at(int x) const { return rows[0][x]; }
    double* current() { return rows[0]; }
    double* below() { return rows[1]; }
    // To be called once after each finished row, as the walks do in their loop header. Skipping a
    // call would make the next row read errors meant for the one above.
    void nextRow() {
        double* walked = rows[0];
        rows[0] = rows[1];
        rows[1] = rows[2];
        rows[2] = walked;
        // The whole stride is cleared, spare cells included, because the shares are added with +=
        // and leftovers would leak into a row two further down.
        std::fill_n(walked - kPad, stride, 0.0);
    }
    // Floyd-Steinberg weights 7, 3, 5, 1 over 16, times k.
    void floydSteinberg(int x, double err, double k) {
        // The weights add up to 16, so k is the part of the error passed on: with err = 100 and k
        // = 1 the shares are 43.75, 18.75, 31.25 and 6.25. A k below 1 drops some of the error.
        rows[0][x + 1] += err * 7 * k / 16;
        rows[1][x - 1] += err * 3 * k / 16;
        rows[1][x] += err * 5 * k / 16;
        rows[1][x + 1] += err * 1 * k / 16;
    }
    // Twelve taps over 42 (the weights add up to 38), times k.
    void enhanced(int x, double err, double k) {
        // Even at k = 1 only 38/42 of the error, about 0.905, is passed on. At k = 1.4 it is about
        // 1.27 times the error, so the spread then amplifies it.
        rows[0][x + 1] += err * 5 * k / 42;
        rows[0][x + 2] += err * 3 * k / 42;
        rows[1][x - 2] += err * 2 * k / 42;
        rows[1][x - 1] += err * 4 * k / 42;
        rows[1][x] += err * 8 * k / 42;
        rows[1][x + 1] += err * 4 * k / 42;
        rows[1][x + 2] += err * 2 * k / 42;
        rows[2][x - 2] += err * 1 * k / 42;
        rows[2][x - 1] += err * 2 * k / 42;
        rows[2][x] += err * 4 * k / 42;
        rows[2][x + 1] += err * 2 * k / 42;
        rows[2][x + 2] += err * 1 * k / 42;
    }
};

}  // namespace

// The table is static because the returned span does not own its elements; a local array would be
// gone once the call returns.
std::span<const DitherParamField> HalftoneFilter::paramFields() const {
    static const DitherParamField fields[] = {
        {"dotRadius", "阈值", 2, 11, 5, 1, paramMember(&HalftoneFilter::dotRadius)},
    };
    return fields;
}

// The lower limit keeps the cell step at 2 or more, without which the loops in process would never
// advance. The upper limit, 16777216, keeps the centre x + r within int for ordinary picture
// sizes.
int HalftoneFilter::effectiveRadius(int r) { return std::clamp(r, 1, 1 << 24); }

// Divides the picture into squares of side 2r and draws in each a black disc whose radius grows
// with the darkness of the square's mean grey. With r = 5 and a mean of 100 the radius is (1 -
// 100/255) x 5 = 3.04, cut to 3.
cv::Mat HalftoneFilter::process(const cv::Mat& mat, int dotRadius) {
    const cv::Mat g = grayOf(mat);
    const int r = effectiveRadius(dotRadius);
    const int64_t step = int64_t(2) * r;
    const int W = g.cols;
    const int H = g.rows;
    cv::Mat canvas(H, W, CV_8UC1, cv::Scalar(255));
    for (int64_t y = 0; y < H; y += step) {
        for (int64_t x = 0; x < W; x += step) {
            // Squares at the right and bottom are clipped so that the mean reads only real pixels.
            // The disc is still centred as if the square were whole, so part of it may fall
            // outside the canvas, where OpenCV clips it.
            const cv::Rect cell(int(x), int(y), int(std::min<int64_t>(step, W - x)),
                                int(std::min<int64_t>(step, H - y)));
            const double m = cv::mean(g(cell))[0];
            const int s = static_cast<int>((1 - m / 255) * r);
            // A light square whose radius is cut to 0 stays white; drawing with radius 0 would
            // still leave a black pixel. With r = 5 this happens for means above 204.
            if (s >= 1) {
                cv::circle(canvas, cv::Point(int(x + r), int(y + r)), s, cv::Scalar(0), -1);
            }
        }
    }
    return canvas;
}

QCoro::Task<ImageAfterDither> HalftoneFilter::getImageFilterResultFromOriMat(cv::Mat mat) {
    // The value is copied so that the worker's lambda does not hold this object, which may change
    // or be destroyed while the worker runs.
    const int r = dotRadius;
    return runPixels(std::move(mat), [r](const cv::Mat& src) { return process(src, r); });
}

// --- RandomSquareFilter ------------------------------------------------------------------------------

void RandomSquareFilter::process(cv::Mat& g, const RandomIndex& random) {
    // Works in place on 2 x 2 blocks and replaces each by a pattern with 0, 1, 2, 3 or 4 white
    // corners as its mean rises through the bands. The caller must therefore pass a picture it
    // owns.
    CV_Assert(g.type() == CV_8UC1);
    const int W = g.cols;
    const int H = g.rows;
    for (int i = 0; i < H; i += 2) {
        for (int j = 0; j < W; j += 2) {
            if (j < W - 1 && i < H - 1) {
                uchar* top = g.ptr<uchar>(i) + j;
                uchar* bottom = g.ptr<uchar>(i + 1) + j;
                // The mean is taken before any corner is overwritten, and the division cuts the
                // fraction: a sum of 203 gives 50 and still falls in the all-black band.
                const int a = (int(top[0]) + top[1] + bottom[0] + bottom[1]) / 4;
                // Corners in the order top-left, top-right, bottom-left, bottom-right.
                uchar* corner[4] = {&top[0], &top[1], &bottom[0], &bottom[1]};
                if (a <= 50) {
                    for (auto* p : corner) *p = 0;
                } else if (a <= 100) {
                    // random(n) has to return 0 to n - 1; a value outside that would match no
                    // corner and leave the block black. It is called only for the three middle
                    // bands, in row order, so a repeatable source gives a repeatable picture.
                    const int lit = random(4);
                    for (int k = 0; k < 4; ++k) *corner[k] = k == lit ? 255 : 0;
                } else if (a <= 150) {
                    // 0: top-left with bottom-right lit; 1: top-right with bottom-left lit.
                    const int diagonal = random(2);
                    const bool mainLit = diagonal == 0;
                    *corner[0] = *corner[3] = mainLit ? 255 : 0;
                    *corner[1] = *corner[2] = mainLit ? 0 : 255;
                } else if (a <= 200) {
                    // The mirror of the one-lit case: the drawn corner is the single black one.
                    const int dark = random(4);
                    for (int k = 0; k < 4; ++k) *corner[k] = k == dark ? 0 : 255;
                } else {
                    for (auto* p : corner) *p = 255;
                }
            } else {
                // With an odd width or height the last column or row has no full block, so its
                // pixels are decided singly: 128 becomes black, 129 white.
                for (int y = i; y < std::min(i + 2, H); ++y) {
                    uchar* row = g.ptr<uchar>(y);
                    for (int x = j; x < std::min(j + 2, W); ++x) row[x] = row[x] > 128 ? 255 : 0;
                }
            }
        }
    }
}

QCoro::Task<ImageAfterDither> RandomSquareFilter::getImageFilterResultFromOriMat(cv::Mat mat) {
    RandomIndex random = randomIndex;
    return runPixels(std::move(mat), [random](const cv::Mat& src) {
        cv::Mat g = grayOf(src);
        // An empty function tests false, so a supplied source is used when there is one. It is
        // then called from the worker, not from the thread that set it.
        if (random) {
            process(g, random);
        } else {
            // A new seed for each run, so without a supplied source two runs over the same picture
            // generally differ.
            std::mt19937 rng{std::random_device{}()};
            process(g, [&rng](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); });
        }
        return g;
    });
}

std::span<const DitherParamField> GradientDomainDither::paramFields() const {
    static const DitherParamField fields[] = {
        {"threshold", "基础阈值", 1, 255, 128, std::nullopt, paramMember(&GradientDomainDither::threshold),
         DitherParamField::Stored::defaultWhenAbsent},
        {"gradientStrength", "梯度强度", 0, 100, 50, std::nullopt, paramMember(&GradientDomainDither::gradientStrength),
         DitherParamField::Stored::defaultWhenAbsent},
        {"sharpness", "锐度", 0, 100, 50, std::nullopt, paramMember(&GradientDomainDither::sharpness),
         DitherParamField::Stored::defaultWhenAbsent},
    };
    return fields;
}

// Sharpens if asked, then thresholds each pixel at a level shifted by the local slope. In flat
// areas the slope is 0 and the plain threshold applies.
cv::Mat GradientDomainDither::process(const cv::Mat& mat, int threshold, int gradientStrength, int sharpness) {
    cv::Mat g = grayOf(mat);
    if (sharpness > 0) {
        cv::Mat blurred, sharpened;
        // An empty kernel size makes OpenCV derive it from the sigma of 3.
        cv::GaussianBlur(g, blurred, cv::Size(0, 0), 3);
        // The two weights, 1 + a and -a, add up to 1, so flat areas keep their grey. Sharpness 50
        // gives a = 0.75: a pixel of 100 whose blurred value is 120 becomes 175 - 90 = 85.
        const double a = sharpness / 100.0 * 1.5;
        cv::addWeighted(g, 1 + a, blurred, -a, 0, sharpened);
        g = sharpened;
    }
    // Taken from the sharpened picture, so sharpness also influences how far the threshold moves
    // below.
    const cv::Mat magnitude = sobelMagnitude(g);
    cv::Mat out(g.rows, g.cols, CV_8UC1);
    for (int y = 0; y < g.rows; ++y) {
        const uchar* gr = g.ptr<uchar>(y);
        const uchar* mr = magnitude.ptr<uchar>(y);
        uchar* o = out.ptr<uchar>(y);
        for (int x = 0; x < g.cols; ++x) {
            // At most 50 grey levels, at full slope and strength 100. With magnitude 128 and
            // strength 50 the shift is about 12.5, so for a threshold of 128 a pixel of 135 is
            // compared with 140.5 and turns black, while one of 120 is compared with 115.5 and
            // turns white.
            const double d = mr[x] / 255.0 * gradientStrength / 100.0 * 50.0;
            const double t = gr[x] >= 128 ? threshold + d : threshold - d;
            o[x] = gr[x] >= t ? 255 : 0;
        }
    }
    return out;
}

QCoro::Task<ImageAfterDither> GradientDomainDither::getImageFilterResultFromOriMat(cv::Mat mat) {
    const int t = threshold, gs = gradientStrength, sh = sharpness;
    return runPixels(std::move(mat), [=](const cv::Mat& src) { return process(src, t, gs, sh); });
}

std::span<const DitherParamField> BlueNoiseDither::paramFields() const {
    static const DitherParamField fields[] = {
        {"noiseStrength", "噪声强度", 0, 100, 50, std::nullopt, paramMember(&BlueNoiseDither::noiseStrength),
         DitherParamField::Stored::defaultWhenAbsent},
        {"contrast", "对比度", 0, 100, 50, std::nullopt, paramMember(&BlueNoiseDither::contrast),
         DitherParamField::Stored::defaultWhenAbsent},
        {"pattern", "模式", 0, 2, 0, std::nullopt, paramMember(&BlueNoiseDither::pattern),
         DitherParamField::Stored::defaultWhenAbsent},
    };
    return fields;
}

// An unknown stored pattern gives 0, which makes noiseTexture return its raw noise without the
// sharpening rounds.
double BlueNoiseDither::patternStrength(int pattern) {
    switch (pattern) {
        case 0:
            return 0.5;
        case 1:
            return 0.3;
        case 2:
            return 0.7;
        default:
            return 0.0;
    }
}

// Fills the texture with random values, then in three rounds pushes each inner value away from the
// mean of its eight neighbours. The seed is fixed, so the same size and pattern give the same
// texture, and so the same dithered picture, on each run.
std::vector<float> BlueNoiseDither::noiseTexture(int W, int H, int pattern) {
    std::vector<float> n(size_t(W) * size_t(H));
    std::mt19937 rng(42);
    for (auto& v : n) v = static_cast<float>(double(rng()) / 4294967296.0);
    const double sigma = patternStrength(pattern);
    if (sigma == 0 || W < 3 || H < 3) {
        return n;  // no interior cell, or no change to make
    }
    // Each round reads only the previous round: the rows above and at the current one are kept as
    // they were before the round while it overwrites them.
    std::vector<float> above(static_cast<size_t>(W));
    std::vector<float> current(static_cast<size_t>(W));
    for (int round = 0; round < 3; ++round) {
        // Row 0 is a border row that no round changes, so it can be copied straight from the
        // texture as the first row above.
        std::copy_n(n.begin(), W, above.begin());
        for (int y = 1; y <= H - 2; ++y) {
            float* row = n.data() + size_t(y) * size_t(W);
            const float* below = row + W;
            // Saved before the row is overwritten. The row below needs no copy, since this round
            // has not reached it yet.
            std::copy_n(row, W, current.begin());
            for (int x = 1; x <= W - 2; ++x) {
                const double m =
                    (double(above[size_t(x - 1)]) + above[size_t(x)] + above[size_t(x + 1)] + current[size_t(x - 1)] +
                     current[size_t(x + 1)] + below[x - 1] + below[x] + below[x + 1]) /
                    8.0;
                const double c = current[size_t(x)];
                // With c = 0.6, m = 0.5 and sigma = 0.5 the value moves to 0.65. The clamp keeps
                // it within 0 to 1, the range on which the threshold formula in process is built.
                row[x] = static_cast<float>(std::clamp(c + (c - m) * sigma, 0.0, 1.0));
            }
            // The saved original of this row becomes the row above for the next one; the other
            // buffer is overwritten by the next copy.
            std::swap(above, current);
        }
    }
    return n;
}

cv::Mat BlueNoiseDither::process(const cv::Mat& mat, int noiseStrength, int contrast, int pattern) {
    cv::Mat g = grayOf(mat);
    // 50 gives a = 1 and an offset of 0, which changes nothing and is skipped. The offset keeps
    // grey 128 fixed for any a: contrast 0 turns the picture into flat 128, and contrast 100 gives
    // a = 2 and takes 100 to 72.
    if (contrast != 50) {
        const double a = (double(contrast) - 50) / 50.0 + 1;
        cv::Mat stretched;
        cv::convertScaleAbs(g, stretched, a, (1 - a) * 128);
        g = stretched;
    }
    const std::vector<float> noise = noiseTexture(g.cols, g.rows, pattern);
    cv::Mat out(g.rows, g.cols, CV_8UC1);
    for (int y = 0; y < g.rows; ++y) {
        const uchar* gr = g.ptr<uchar>(y);
        const float* nr = noise.data() + size_t(y) * size_t(g.cols);
        uchar* o = out.ptr<uchar>(y);
        for (int x = 0; x < g.cols; ++x) {
            // The noise is centred on 0, so thresholds lie evenly around 128: from 96 to 160 at
            // strength 50, from 64 to 192 at 100, and exactly 128 at 0.
            const double t = noiseStrength / 100.0 * 128.0 * (double(nr[x]) - 0.5) + 128.0;
            o[x] = gr[x] >= t ? 255 : 0;
        }
    }
    return out;
}

QCoro::Task<ImageAfterDither> BlueNoiseDither::getImageFilterResultFromOriMat(cv::Mat mat) {
    const int n = noiseStrength, c = contrast, p = pattern;
    return runPixels(std::move(mat), [=](const cv::Mat& src) { return process(src, n, c, p); });
}

std::span<const DitherParamField> RegionAdaptiveDither::paramFields() const {
    static const DitherParamField fields[] = {
        {"threshold", "基础阈值", 1, 255, 128, std::nullopt, paramMember(&RegionAdaptiveDither::threshold),
         DitherParamField::Stored::defaultWhenAbsent},
        {"textEnhance", "文本增强", 0, 100, 50, std::nullopt, paramMember(&RegionAdaptiveDither::textEnhance),
         DitherParamField::Stored::defaultWhenAbsent},
        {"photoEnhance", "图像增强", 0, 100, 50, std::nullopt, paramMember(&RegionAdaptiveDither::photoEnhance),
         DitherParamField::Stored::defaultWhenAbsent},
        {"textDetection", "文本检测", 0, 100, 50, std::nullopt, paramMember(&RegionAdaptiveDither::textDetection),
         DitherParamField::Stored::defaultWhenAbsent},
    };
    return fields;
}

// A larger textDetection lowers the limit and lets more pixels count as text: 0 gives 120, 50
// gives 100, 100 gives 80. The clamp takes effect for stored values outside 0 to 100.
int RegionAdaptiveDither::maskThreshold(int textDetection) {
    return std::clamp(roundAway(120 - textDetection / 100.0 * 40), 80, 180);
}

cv::Mat RegionAdaptiveDither::textMask(const cv::Mat& g, int textDetection) {
    cv::Mat V, edges;
    // Both steps only read g and each writes its own result, which is what runTogether requires.
    runTogether({[&] { V = localVarianceOf(g, 9); }, [&] { edges = cannyEdges(g); }});
    cv::Mat X;
    // An edge alone contributes 0.4 x 255 = 102. At textDetection 50 the limit is 100, so an edge
    // pixel passes without any variance, while off the edges V must reach 168.
    cv::addWeighted(V, 0.6, edges, 0.4, 0, X);
    const cv::Mat T0 = thresholdAt(X, maskThreshold(textDetection));
    // Opening first removes specks too small to hold a 3 x 3 square; closing afterwards joins
    // nearby pieces. In the other order specks could be joined together and survive.
    const cv::Mat T1 = morph(morph(T0, cv::MORPH_OPEN, rect(3, 3)), cv::MORPH_CLOSE, rect(3, 3));
    cv::Mat T;
    cv::dilate(T1, T, ellipse3());
    return T;
}

// Pixels in the mask with enough local contrast are thresholded on their own; the others go
// through error diffusion with Floyd-Steinberg weights. T must have the size of g, and a non-zero
// cell marks text.
cv::Mat RegionAdaptiveDither::walk(const cv::Mat& g, const cv::Mat& T) const {
    const int W = g.cols;
    const int H = g.rows;
    // Minimum and maximum over the 5 x 5 window clipped to the picture (outside cells never win).
    cv::Mat lo, hi;
    runTogether({[&] { cv::erode(g, lo, rect(5, 5)); }, [&] { cv::dilate(g, hi, rect(5, 5)); }});
    // textDetection 50 asks for a spread of 55 grey levels within the 5 x 5 window, 100 for 80.
    const int contrastNeeded = textDetection / 2 + 30;
    const double e = textEnhance / 100.0 * 0.2;
    // With threshold 128 and textEnhance 50, e is 0.1 and the limits are 166.4 for pixels up to
    // 128 and 89.6 for lighter ones. Dark strokes then turn black and light paper white, with
    // nothing between diffused.
    const double darkThreshold = threshold * (1.2 + e);
    const double lightThreshold = threshold * (0.8 - e);
    const double gain = 1 + photoEnhance / 100.0 * 0.5;
    ErrorBuffer E(W);
    cv::Mat out(H, W, CV_8UC1);
    for (int y = 0; y < H; ++y, E.nextRow()) {
        const uchar* gr = g.ptr<uchar>(y);
        const uchar* tr = T.ptr<uchar>(y);
        // Text pixels receive no error; nor does anything outside the picture.
        const uchar* tBelow = y + 1 < H ? T.ptr<uchar>(y + 1) : nullptr;
        const uchar* lor = lo.ptr<uchar>(y);
        const uchar* hir = hi.ptr<uchar>(y);
        double* here = E.current();
        double* below = E.below();
        uchar* o = out.ptr<uchar>(y);
        for (int x = 0; x < W; ++x) {
            const int gv = gr[x];
            // A masked pixel with too little contrast falls through to the diffusion. Having
            // received no error, it is decided by its own grey, yet it still passes its error on.
            if (tr[x] != 0 && hir[x] - lor[x] >= contrastNeeded) {
                const double t = gv <= 128 ? darkThreshold : lightThreshold;
                o[x] = gv >= t ? 255 : 0;
                continue;
            }
            const int v = clampByte(int64_t(gv) + roundAway(here[x]));
            const int O = v >= threshold ? 255 : 0;
            o[x] = static_cast<uchar>(O);
            // Taken from the clamped v, so a single pixel's error stays within 255 either way and
            // cannot build up without limit.
            const double err = v - O;
            // The shares of ErrorBuffer::floydSteinberg are written out here because each target
            // needs its own test against the mask.
            if (x + 1 < W && tr[x + 1] == 0) here[x + 1] += err * 7 * gain / 16;
            if (tBelow) {
                if (x >= 1 && tBelow[x - 1] == 0) below[x - 1] += err * 3 * gain / 16;
                if (tBelow[x] == 0) below[x] += err * 5 * gain / 16;
                if (x + 1 < W && tBelow[x + 1] == 0) below[x + 1] += err * 1 * gain / 16;
            }
        }
    }
    return out;
}

// Turns a white text pixel black when at least five of its eight neighbours are black, and a black
// one white when at most one neighbour is black. Changes are made in place, so a pixel sees the
// already cleaned neighbours above and to its left; another walking order could give another
// result.
void RegionAdaptiveDither::cleanUp(cv::Mat& out, const cv::Mat& T) {
    const int W = out.cols;
    const int H = out.rows;
    // The outermost rows and columns are skipped because the count needs all eight neighbours.
    // Pictures narrower or lower than 3 pixels stay as they are.
    for (int y = 1; y <= H - 2; ++y) {
        for (int x = 1; x <= W - 2; ++x) {
            if (T.at<uchar>(y, x) == 0) continue;
            int black = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if ((dx || dy) && out.at<uchar>(y + dy, x + dx) == 0) ++black;
            uchar& p = out.at<uchar>(y, x);
            if (p == 255 && black >= 5) {
                p = 0;
            } else if (p == 0 && 8 - black >= 7) {
                p = 255;
            }
        }
    }
}

cv::Mat RegionAdaptiveDither::process(const cv::Mat& mat) const {
    const cv::Mat g = grayOf(mat);
    const cv::Mat T = textMask(g, textDetection);
    cv::Mat out = walk(g, T);
    if (textEnhance > 70) {
        cleanUp(out, T);
    }
    return out;
}

QCoro::Task<ImageAfterDither> RegionAdaptiveDither::getImageFilterResultFromOriMat(cv::Mat mat) {
    // The whole object is copied, since process reads several members while the worker runs.
    const RegionAdaptiveDither params = *this;
    return runPixels(std::move(mat), [params](const cv::Mat& src) { return params.process(src); });
}

std::span<const DitherParamField> DocumentOptimizedDither::paramFields() const {
    static const DitherParamField fields[] = {
        {"threshold", "基础阈值", 1, 255, 128, std::nullopt, paramMember(&DocumentOptimizedDither::threshold),
         DitherParamField::Stored::defaultWhenAbsent},
        {"textClearness", "文字清晰度", 0, 100, 75, std::nullopt, paramMember(&DocumentOptimizedDither::textClearness),
         DitherParamField::Stored::defaultWhenAbsent},
        {"lineStrength", "线条强度", 0, 100, 80, std::nullopt, paramMember(&DocumentOptimizedDither::lineStrength),
         DitherParamField::Stored::defaultWhenAbsent},
        {"imageDithering", "图像抖动", 0, 100, 60, std::nullopt, paramMember(&DocumentOptimizedDither::imageDithering),
         DitherParamField::Stored::defaultWhenAbsent},
        {"detectionSensitivity", "检测灵敏度", 0, 100, 50, std::nullopt,
         paramMember(&DocumentOptimizedDither::detectionSensitivity), DitherParamField::Stored::defaultWhenAbsent},
        {"textThreshold", "文字阈值", 1, 255, 90, std::nullopt, paramMember(&DocumentOptimizedDither::textThreshold),
         DitherParamField::Stored::defaultWhenAbsent},
    };
    return fields;
}

cv::Mat DocumentOptimizedDither::edges(const cv::Mat& g) { return cannyEdges(g); }

cv::Mat DocumentOptimizedDither::localVariance(const cv::Mat& g) { return localVarianceOf(g, 7); }

namespace {

// OpenCV's 8-bit weighted sum a * 1.0 + b * beta + 0 for one pixel. Scaling by one and adding zero are
// exact, so every way OpenCV evaluates it (fused multiply-add or not) rounds once to a real of single
// precision for b * beta and once for the sum, then to the nearest integer (ties to even), saturated.
inline uchar addWeightedOne(int a, int b, float beta) {
    const float sum = float(a) + float(b) * beta;
    return cv::saturate_cast<uchar>(cvRound(sum));
}

}  // namespace

// Opening the slope picture with a long thin kernel keeps only responses that run at least that
// far in its direction. The result is strong on long horizontal and vertical lines and weaker on
// short ones.
cv::Mat DocumentOptimizedDither::lineResponse(const cv::Mat& g) {
    const cv::Mat S = sobelMagnitude(g);
    const cv::Mat o15x1 = morph(S, cv::MORPH_OPEN, rect(15, 1));
    const cv::Mat o1x15 = morph(S, cv::MORPH_OPEN, rect(1, 15));
    const cv::Mat o8x1 = morph(S, cv::MORPH_OPEN, rect(8, 1));
    const cv::Mat o1x8 = morph(S, cv::MORPH_OPEN, rect(1, 8));
    const cv::Mat oEllipse = morph(S, cv::MORPH_OPEN, ellipse3());
    // Long lines (saturating sum) + 0.8 short lines, + 0.1 the 3 x 3 opening, in one pass.
    cv::Mat out(S.size(), CV_8UC1);
    for (int y = 0; y < S.rows; ++y) {
        const uchar* a = o15x1.ptr<uchar>(y);
        const uchar* b = o1x15.ptr<uchar>(y);
        const uchar* c = o8x1.ptr<uchar>(y);
        const uchar* d = o1x8.ptr<uchar>(y);
        const uchar* e = oEllipse.ptr<uchar>(y);
        uchar* o = out.ptr<uchar>(y);
        for (int x = 0; x < S.cols; ++x) {
            // A run of 15 or more passes the 8-pixel opening as well and so counts in both sums: a
            // one-pixel-high horizontal run of 100 gives 100 + 80 = 180, while one only 10 long
            // gives 80.
            const int longLines = std::min(255, a[x] + b[x]);
            const int shortLines = std::min(255, c[x] + d[x]);
            // The inner sum is rounded and saturated before the last term is added. Folding both
            // into one expression could shift results by a level.
            o[x] = addWeightedOne(addWeightedOne(longLines, shortLines, 0.8f), e[x], 0.1f);
        }
    }
    return out;
}

cv::Mat DocumentOptimizedDither::textMask(const cv::Mat& V, const cv::Mat& edges, int s) {
    // Strong and weak variance masks (V above hi, above lo) and edge masks (above 60, above 30) are 0 or
    // 255; their pairwise products (255 or 0) weighted 1, 0.8, 0.8 and 0.4 pass 40 exactly when any product
    // is set, that is when V passes the lower of the two variance limits and the edge passes 30.
    const int hi = roundAway(s / 100.0 * 60 + 80);
    const int lo = roundAway(s / 100.0 * 40 + 40);
    // The limit rises with s: 40 at 0, 60 at 50, 80 at 100. Within that range lo is the smaller;
    // hi takes over only for stored values below -200.
    const int varianceLimit = std::min(hi, lo);
    // The loop uses one pair of coordinates for both pictures and reads bytes, so their size and
    // type must agree.
    CV_Assert(V.type() == CV_8UC1 && edges.type() == CV_8UC1 && V.size() == edges.size());
    cv::Mat T0(V.size(), CV_8UC1);
    for (int y = 0; y < V.rows; ++y) {
        const uchar* v = V.ptr<uchar>(y);
        const uchar* e = edges.ptr<uchar>(y);
        uchar* o = T0.ptr<uchar>(y);
        for (int x = 0; x < V.cols; ++x) o[x] = v[x] > varianceLimit && e[x] > 30 ? 255 : 0;
    }
    // Closing comes first to join the thin pieces of the edge-based mask, which the opening after
    // it would otherwise remove. The final dilation widens what remains.
    const cv::Mat closed = morph(T0, cv::MORPH_CLOSE, rect(2, 2), 2);
    const cv::Mat opened = morph(closed, cv::MORPH_OPEN, rect(2, 2));
    cv::Mat T;
    cv::dilate(opened, T, ellipse3());
    return T;
}

cv::Mat DocumentOptimizedDither::lineMask(const cv::Mat& R, const cv::Mat& edges, int lineStrength) {
    // 0.7 x (R above its limit, 0 or 255) + 0.5 x (edge above 70, 0 or 255) passes 80 exactly when either is set.
    const int limit = roundAway(lineStrength / 100.0 * 40 + 30);
    CV_Assert(R.type() == CV_8UC1 && edges.type() == CV_8UC1 && R.size() == edges.size());
    cv::Mat L0(R.size(), CV_8UC1);
    for (int y = 0; y < R.rows; ++y) {
        const uchar* r = R.ptr<uchar>(y);
        const uchar* e = edges.ptr<uchar>(y);
        uchar* o = L0.ptr<uchar>(y);
        for (int x = 0; x < R.cols; ++x) o[x] = r[x] > limit || e[x] > 70 ? 255 : 0;
    }
    return morph(morph(L0, cv::MORPH_CLOSE, rect(3, 3), 2), cv::MORPH_OPEN, rect(2, 2));
}

// With threshold 128 the three bands give 90, 115 and 154. Only the light band can exceed 255 for
// thresholds up to 255: 255 x 1.2 = 306 would turn even pure white black, hence the clamp there.
int DocumentOptimizedDither::pictureThreshold(int g) const {
    if (g < 60) return roundAway(threshold * 0.7);
    if (g <= 200) return roundAway(threshold * 0.9);
    return std::clamp(roundAway(threshold * 1.2), 1, 255);
}

// The factor rises with the grey band, so lighter line pixels need a higher value to come out
// white. At strength 80 the factors are 0.68, 0.87, 1.06 and 1.18, which with a text threshold of
// 90 make limits of 61.2, 78.3, 95.4 and 106.2.
double DocumentOptimizedDither::lineFactor(int g) const {
    const double b = lineStrength / 100.0;
    if (g < 60) return 0.6 + 0.1 * b;
    if (g < 120) return 0.75 + 0.15 * b;
    if (g < 180) return 0.9 + 0.2 * b;
    return 1.1 + 0.1 * b;
}

// Decides each pixel as text, line or picture, in that order, so text wins where the masks
// overlap. Lines and picture areas share one error buffer, so error can cross from one into the
// other.
cv::Mat DocumentOptimizedDither::walk(const cv::Mat& g, const cv::Mat& text, const cv::Mat& lines) const {
    const int W = g.cols;
    const int H = g.rows;
    const double c = textClearness / 100.0;
    // With textThreshold 90 and textClearness 75 the limits are 67.5, 78.75 and about 100.1 for
    // greys below 100, below 160 and the rest.
    const double textDark = textThreshold * (0.6 + 0.2 * c);
    const double textMid = textThreshold * (0.8 + 0.1 * c);
    const double textLight = textThreshold * (1.0 + 0.15 * c);
    const double lineK = lineStrength / 100.0 * 0.3;
    const double k = imageDithering / 100.0 * 1.4;
    // The picture and line thresholds by grey band, as pictureThreshold and lineFactor give them.
    const int pictureDark = pictureThreshold(0);
    const int pictureMid = pictureThreshold(60);
    const int pictureLight = pictureThreshold(201);
    const double lineLimit[4] = {textThreshold * lineFactor(0), textThreshold * lineFactor(60),
                                 textThreshold * lineFactor(120), textThreshold * lineFactor(180)};
    ErrorBuffer E(W);
    cv::Mat out(H, W, CV_8UC1);
    for (int y = 0; y < H; ++y, E.nextRow()) {
        const uchar* gr = g.ptr<uchar>(y);
        const uchar* tr = text.ptr<uchar>(y);
        const uchar* lr = lines.ptr<uchar>(y);
        uchar* o = out.ptr<uchar>(y);
        for (int x = 0; x < W; ++x) {
            const int gv = gr[x];
            // Text neither reads nor passes on error. Shares that landed on this pixel are
            // discarded when its row is recycled.
            if (tr[x] != 0) {
                const double t = gv < 100 ? textDark : (gv < 160 ? textMid : textLight);
                o[x] = gv >= t ? 255 : 0;
            } else if (lr[x] != 0) {
                int lv = gv;
                // Only middle greys take part of the collected error, and only half of it; darker
                // and lighter line pixels are judged by their own grey, which keeps strokes steady
                // next to dithered areas.
                if (gv >= 60 && gv <= 180) {
                    lv = clampByte(roundAway(gv + 0.5 * E.at(x)));
                }
                const double limit = lineLimit[gv < 60 ? 0 : (gv < 120 ? 1 : (gv < 180 ? 2 : 3))];
                const int O = lv >= limit ? 255 : 0;
                o[x] = static_cast<uchar>(O);
                // The error is counted from the original grey and is negative, so it darkens the
                // neighbours. At strength 80 lineK is 0.24: a grey of 100 turned white passes -155
                // x 0.24 x 7/16, about -16.3, to its right.
                if (O == 255 && gv < 160) {
                    E.floydSteinberg(x, gv - 255.0, lineK);
                }
            } else {
                const int v = clampByte(int64_t(gv) + roundAway(E.at(x)));
                const int t = gv < 60 ? pictureDark : (gv <= 200 ? pictureMid : pictureLight);
                const int O = v >= t ? 255 : 0;
                o[x] = static_cast<uchar>(O);
                // Reached from imageDithering 72 upwards, where k is 1.008. Below that the
                // four-way spread is used, for example with k = 0.84 at 60.
                if (k > 1) {
                    E.enhanced(x, double(v - O), k);
                } else {
                    E.floydSteinberg(x, double(v - O), k);
                }
            }
        }
    }
    return out;
}

cv::Mat DocumentOptimizedDither::process(const cv::Mat& mat) const {
    const cv::Mat g = grayOf(mat);
    // The three analyses depend only on G, and each mask only on its own analyses: they run side by side.
    cv::Mat e, V, R;
    runTogether({[&] { e = edges(g); }, [&] { V = localVariance(g); }, [&] { R = lineResponse(g); }});
    cv::Mat T, L;
    // Starts only after the first group has finished, since both masks read e and each also needs
    // V or R.
    runTogether({[&] { T = textMask(V, e, detectionSensitivity); }, [&] { L = lineMask(R, e, lineStrength); }});
    return walk(g, T, L);
}

QCoro::Task<ImageAfterDither> DocumentOptimizedDither::getImageFilterResultFromOriMat(cv::Mat mat) {
    const DocumentOptimizedDither params = *this;
    return runPixels(std::move(mat), [params](const cv::Mat& src) { return params.process(src); });
}

// Error diffusion in whole numbers over twelve neighbours, working on an int copy so the input
// stays unchanged. Values are clamped to 0 to 255 after each share, so the order of taps and
// pixels affects the result.
cv::Mat KRVTattooFilterBase::jjnFixedThreshold(const cv::Mat& gray) {
    CV_Assert(gray.type() == CV_8UC1);
    const int W = gray.cols;
    const int H = gray.rows;
    std::vector<int> v(size_t(W) * size_t(H));
    for (int y = 0; y < H; ++y) std::copy_n(gray.ptr<uchar>(y), W, v.begin() + ptrdiff_t(y) * W);
    // Each entry is the column offset, the row offset and the weight. The weights add up to 48,
    // the divisor below, so apart from truncation, clamping and the picture's borders the whole
    // error is passed on.
    static constexpr int taps[12][3] = {{1, 0, 7}, {2, 0, 5},  {-2, 1, 3}, {-1, 1, 5}, {0, 1, 7}, {1, 1, 5},
                                        {2, 1, 3}, {-2, 2, 1}, {-1, 2, 3}, {0, 2, 5},  {1, 2, 3}, {2, 2, 1}};
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            int& p = v[size_t(y) * size_t(W) + size_t(x)];
            const int old = p;
            // Strictly above: 128 becomes black, 129 white.
            const int now = old > 128 ? 255 : 0;
            p = now;
            const int e = old - now;
            if (e == 0) continue;
            for (const auto& t : taps) {
                const int tx = x + t[0];
                const int ty = y + t[1];
                // No test for rows above is needed, because no tap has a negative row offset.
                if (tx < 0 || tx >= W || ty >= H) continue;
                int& q = v[size_t(ty) * size_t(W) + size_t(tx)];
                // (48 q + w e) / 48 truncated toward zero is q + w e / 48 truncated, exactly.
                q = clampByte((48 * q + t[2] * e) / 48);
            }
        }
    }
    cv::Mat out(H, W, CV_8UC1);
    for (int y = 0; y < H; ++y) {
        uchar* o = out.ptr<uchar>(y);
        for (int x = 0; x < W; ++x) o[x] = static_cast<uchar>(v[size_t(y) * size_t(W) + size_t(x)]);
    }
    return out;
}

namespace {
// Grey to BGR, to grey and to BGR again: a three-channel grey picture.
cv::Mat threeChannelGray(const cv::Mat& gray) {
    cv::Mat bgr, g, bgr2;
    cv::cvtColor(gray, bgr, cv::COLOR_GRAY2BGR);
    cv::cvtColor(bgr, g, cv::COLOR_BGR2GRAY);
    cv::cvtColor(g, bgr2, cv::COLOR_GRAY2BGR);
    return bgr2;
}

cv::Mat sharpen(const cv::Mat& bgr, const cv::Mat& kernel) {
    cv::Mat out;
    // The depth of -1 keeps the result in 8 bits, so overshoot from the kernel saturates at 0 or
    // 255.
    cv::filter2D(bgr, out, -1, kernel, cv::Point(-1, -1), 0, cv::BORDER_REFLECT_101);
    return out;
}
}  // namespace

cv::Mat KRVTattooFilter::prepare(const cv::Mat& gray) const {
    // The weights add up to 1, so flat areas keep their grey while differences grow: a pixel of
    // 100 among eight of 90 becomes 900 - 720 = 180.
    const cv::Mat kernel = (cv::Mat_<float>(3, 3) << -1, -1, -1, -1, 9, -1, -1, -1, -1);
    const cv::Mat sharp = sharpen(threeChannelGray(gray), kernel);
    // OpenCV divides by the tile count: a stored size below 1 would stop the process. Grids above 256
    // tiles a side only cost memory for no visible change.
    if (tileSize < 1 || tileSize > 256) {
        throw std::invalid_argument("tattoo filter tile size must lie in 1..256, got " + std::to_string(tileSize));
    }
    std::vector<cv::Mat> channels;
    cv::split(sharp, channels);
    auto clahe = cv::createCLAHE(clipLimit, cv::Size(tileSize, tileSize));
    for (auto& ch : channels) {
        // Declared inside the loop so that each channel gets its own buffer. A single Mat reused
        // across rounds would leave all channels sharing the last result.
        cv::Mat eq;
        clahe->apply(ch, eq);
        ch = eq;
    }
    cv::Mat merged, rgb, out;
    cv::merge(channels, merged);
    cv::cvtColor(merged, rgb, cv::COLOR_BGR2RGB);
    cv::cvtColor(rgb, out, cv::COLOR_RGB2GRAY);
    return out;
}

cv::Mat OriginalFromKRVFilter::prepare(const cv::Mat& gray) const {
    // A milder kernel using just the four direct neighbours, again adding up to 1: 100 among 90s
    // becomes 500 - 360 = 140.
    const cv::Mat kernel = (cv::Mat_<float>(3, 3) << 0, -1, 0, -1, 5, -1, 0, -1, 0);
    const cv::Mat sharp = sharpen(threeChannelGray(gray), kernel);
    cv::Mat out;
    // The picture is in BGR order, but its three channels are equal, so the order does not affect
    // the grey.
    cv::cvtColor(sharp, out, cv::COLOR_RGB2GRAY);
    return out;
}

QCoro::Task<ImageAfterDither> KRVTattooFilterBase::getImageFilterResultFromOriMat(cv::Mat mat) {
    // The worker gets a copy of the stored form's values through a fresh object of the same class.
    std::shared_ptr<const KRVTattooFilterBase> params;
    // prepare is chosen by the object's real class, so the copy must be of that class. The other
    // branch casts without a check and assumes OriginalFromKRVFilter; a further derived class
    // needs a branch of its own here.
    if (dynamic_cast<const KRVTattooFilter*>(this)) {
        params = std::make_shared<KRVTattooFilter>(static_cast<const KRVTattooFilter&>(*this));
    } else {
        params = std::make_shared<OriginalFromKRVFilter>(static_cast<const OriginalFromKRVFilter&>(*this));
    }
    return runPixels(std::move(mat),
                     [params](const cv::Mat& src) { return jjnFixedThreshold(params->prepare(grayOf(src))); });
}

// The table points at base class members, so it can serve both derived filters.
// KRVTattooFilter::prepare reads clipLimit and tileSize; OriginalFromKRVFilter::prepare uses
// neither.
std::span<const DitherParamField> KRVTattooFilterBase::paramFields() const {
    static const DitherParamField fields[] = {
        {"clipLimit", "", 0, 0, 4.0, std::nullopt, paramMember(&KRVTattooFilterBase::clipLimit),
         DitherParamField::Stored::defaultWhenAbsent, DitherParamField::Shown::storedOnly},
        {"tileSize", "", 0, 0, 10, std::nullopt, paramMember(&KRVTattooFilterBase::tileSize),
         DitherParamField::Stored::defaultWhenAbsent, DitherParamField::Shown::storedOnly},
        {"sharpenStrength", "", 0, 0, 1.0, std::nullopt, paramMember(&KRVTattooFilterBase::sharpenStrength),
         DitherParamField::Stored::defaultWhenAbsent, DitherParamField::Shown::storedOnly},
    };
    return fields;
}
}  // namespace qp
