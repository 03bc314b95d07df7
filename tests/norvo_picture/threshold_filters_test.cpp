// Threshold, adaptive and edge filters, the structure-preserving and tattoo pipelines.
#include "norvo_picture/dithers/threshold_filters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>

#include "dither_test_support.h"
#include "norvo_picture/dithers/artistic_filters.h"
#include "norvo_picture/dithers/cv_image_utils.h"
#include "norvo_picture/dithers/dither_errors.h"

namespace qp {
namespace {

using test::await;

// The adaptive-integral rule with a full 64-bit integral image and the real division.
std::vector<uint8_t> integralReference(const cv::Mat& m, double radio, int t) {
    const int W = m.cols, H = m.rows;
    std::vector<int64_t> I(size_t(W) * size_t(H));
    for (int y = 0; y < H; ++y) {
        int64_t row = 0;
        for (int x = 0; x < W; ++x) {
            row += m.at<uchar>(y, x);
            // Each entry is the sum of the rectangle from (0, 0) to (x, y): this row's running sum
            // plus the entry straight above, so rows must be filled from the top down.
            I[size_t(y * W + x)] = row + (y ? I[size_t((y - 1) * W + x)] : 0);
        }
    }
    // Coordinates left of or above the picture count as an empty rectangle, which lets windows
    // touching those borders use the same four-corner formula as the others.
    auto at = [&](int x, int y) -> int64_t { return x < 0 || y < 0 ? 0 : I[size_t(y * W + x)]; };
    const double s = W * radio;
    // The window size comes from the width alone and stays within 1 and W. For example, 31 columns
    // at 0.125 give 3.875, which rounds to 4.
    const int S = s <= 1 ? 1 : s >= W ? W : int(std::round(s));
    // The window reaches h pixels to each side of its centre, so it spans 2h + 1 pixels: S = 4
    // gives h = 2 and a 5-pixel window, not 4.
    const int h = S / 2;
    std::vector<uint8_t> out;
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            // The window is clipped at the borders rather than padded, so count below has to come
            // from the clipped edges. A corner pixel with h = 2 averages over 9 pixels, not 25.
            const int x1 = std::max(x - h, 0), x2 = std::min(x + h, W - 1);
            const int y1 = std::max(y - h, 0), y2 = std::min(y + h, H - 1);
            const int64_t count = int64_t(x2 - x1 + 1) * (y2 - y1 + 1);
            // Subtracting the strips above and to the left removes their shared corner twice, so
            // the last term adds it back.
            const int64_t sum = at(x2, y2) - at(x2, y1 - 1) - at(x1 - 1, y2) + at(x1 - 1, y1 - 1);
            // Multiplying the pixel by count avoids dividing the sum into a rounded mean. The
            // comparison is strict, so a pixel exactly at the limit is black. Above t = 100 the
            // factor turns negative, and then a pixel is white unless its whole window is 0.
            out.push_back(double(m.at<uchar>(y, x) * count) > double(sum * (100 - t)) / 100.0 ? 255 : 0);
        }
    }
    return out;
}

TEST(AdaptiveIntegral, MatchesTheFullIntegralImage) {
    // The rows reach the corners of the rule: 7 x 50 at 1.0 takes the full width as window (h =
    // 3), 64 x 3 at 0.5 has h = 16 and so covers the full height everywhere, 16 x 16 at 0.0 falls
    // back to a single pixel, and t = 150 makes the limit negative.
    const struct {
        int w, h;
        double radio;
        int t;
    } cases[] = {{31, 17, 0.125, 15}, {40, 40, 0.3, 1},  {7, 50, 1.0, 99}, {64, 3, 0.5, 0},
                 {16, 16, 0.0, 15},   {25, 9, 0.2, 150}, {1, 1, 0.125, 15}};
    for (const auto& c : cases) {
        const cv::Mat m = test::randomGray(c.w, c.h, unsigned(c.w + c.h));
        // The constructor takes t before the ratio, the reverse of the order in the case table.
        AdaptiveIntegralDither alg(c.t, c.radio);
        ImageAfterDither r = await(alg.getImageFilterResultFromOriMat(m));
        EXPECT_EQ(test::bytesOf(r.mat()), integralReference(m, c.radio, c.t)) << c.w << "x" << c.h;
    }
}

TEST(AdaptiveIntegral, WindowAndLimitCases) {
    EXPECT_EQ(AdaptiveIntegralDither::windowSize(100, 1.0), 100);
    EXPECT_EQ(AdaptiveIntegralDither::windowSize(100, 0.0), 1);
    EXPECT_EQ(AdaptiveIntegralDither::windowSize(100, 0.125), 13);  // 12.5 rounds away from zero
    // 100 * 0.005 is 0.5, and sizes up to 1 are raised to 1, so there is always at least the pixel
    // itself in the window.
    EXPECT_EQ(AdaptiveIntegralDither::windowSize(100, 0.005), 1);
    AdaptiveIntegralDither alg;
    auto uniform = [&](int v) {
        return test::bytesOf(await(alg.getImageFilterResultFromOriMat(cv::Mat(9, 9, CV_8UC1, cv::Scalar(v)))).mat());
    };
    // On a uniform picture the sum is v * count, so the window size cancels out. With a positive
    // t, 200 lies above its limit, while 0 compares 0 > 0 and stays black.
    EXPECT_EQ(uniform(200), std::vector<uint8_t>(81, 255));
    EXPECT_EQ(uniform(0), std::vector<uint8_t>(81, 0));
    // 1 x 1 window: a pixel is white exactly when p > p * 0.85.
    AdaptiveIntegralDither one(15, 0.0);
    cv::Mat m(1, 3, CV_8UC1);
    m.at<uchar>(0, 0) = 0;
    m.at<uchar>(0, 1) = 1;
    m.at<uchar>(0, 2) = 255;
    EXPECT_EQ(test::bytesOf(await(one.getImageFilterResultFromOriMat(m)).mat()), (std::vector<uint8_t>{0, 255, 255}));
    // At the limit exactly (t = 0: p * count == sum) the pixel is black.
    AdaptiveIntegralDither zero(0, 0.0);
    EXPECT_EQ(test::bytesOf(await(zero.getImageFilterResultFromOriMat(m)).mat()), (std::vector<uint8_t>{0, 0, 0}));
}

TEST(ThresholdFilters, StandardPrintsTheThreshold) {
    cv::Mat m(1, 2, CV_8UC1);
    // The two values sit on either side of the cut: 128 still prints black and 129 is the first
    // white.
    m.at<uchar>(0, 0) = 128;
    m.at<uchar>(0, 1) = 129;
    StandardDither alg;
    EXPECT_EQ(test::bytesOf(await(alg.getImageFilterResultFromOriMat(m)).mat()), (std::vector<uint8_t>{0, 255}));
}

TEST(ThresholdFilters, AdaptiveThresholdMethods) {
    const cv::Mat m = test::randomGray(30, 20, 9);
    auto run = [&](int method) {
        AdaptiveThresholdFilter alg(11, 10.0, method);
        return test::bytesOf(await(alg.getImageFilterResultFromOriMat(m)).mat());
    };
    cv::Mat mean, gauss;
    cv::adaptiveThreshold(m, mean, 255, cv::ADAPTIVE_THRESH_MEAN_C, cv::THRESH_BINARY, 11, 10);
    cv::adaptiveThreshold(m, gauss, 255, cv::ADAPTIVE_THRESH_GAUSSIAN_C, cv::THRESH_BINARY, 11, 10);
    EXPECT_EQ(run(1), test::bytesOf(mean));
    // Method 5 gives the same result as method 1 instead of failing; only 2 is seen to select the
    // Gaussian weights.
    EXPECT_EQ(run(5), test::bytesOf(mean));
    EXPECT_EQ(run(2), test::bytesOf(gauss));
    // The contour filter equals a Gaussian adaptive threshold with the given window and a constant
    // of 4.
    ContourFilter contour(21);
    cv::Mat c;
    cv::adaptiveThreshold(m, c, 255, cv::ADAPTIVE_THRESH_GAUSSIAN_C, cv::THRESH_BINARY, 21, 4);
    EXPECT_EQ(test::bytesOf(await(contour.getImageFilterResultFromOriMat(m)).mat()), test::bytesOf(c));
}

// Stored parameters OpenCV cannot run with fail with std::invalid_argument naming the parameter,
// before OpenCV is called.
TEST(ThresholdFilters, BadStoredParametersFailTheResultOnly) {
    const cv::Mat m = test::randomGray(30, 20, 9);
    // Building a filter with an even window is accepted. The error appears only when a result is
    // asked for, so the construction stays outside EXPECT_THROW.
    AdaptiveThresholdFilter even(10, 10.0, 1);
    EXPECT_THROW(await(even.getImageFilterResultFromOriMat(m)), std::invalid_argument);
    DocumentFilter doc(2, 10.0);
    EXPECT_THROW(await(doc.getImageFilterResultFromOriMat(m)), std::invalid_argument);
    LineFilter line;
    line.threshold1 = 4;
    EXPECT_THROW(await(line.getImageFilterResultFromOriMat(m)), std::invalid_argument);
    // threshold1 goes back to an odd value first. Left at 4, it would cause the next throw by
    // itself and say nothing about threshold2.
    line.threshold1 = 3;
    line.threshold2 = 33;
    EXPECT_THROW(await(line.getImageFilterResultFromOriMat(m)), std::invalid_argument);
    // A window of millions would make OpenCV allocate gigabytes.
    AdaptiveThresholdFilter huge(2147483647, 10.0, 2);
    EXPECT_THROW(await(huge.getImageFilterResultFromOriMat(m)), std::invalid_argument);
    KRVTattooFilter tattoo;
    tattoo.tileSize = 0;  // would divide by zero inside OpenCV
    EXPECT_THROW(await(tattoo.getImageFilterResultFromOriMat(m)), std::invalid_argument);
    tattoo.tileSize = 257;
    EXPECT_THROW(await(tattoo.getImageFilterResultFromOriMat(m)), std::invalid_argument);
}

TEST(ThresholdFilters, LineArtFiltersResizeOnlyWithAPaperSize) {
    const cv::Mat m = test::randomGray(40, 30, 4);
    CannyFilter canny;
    ImageAfterDither r = await(canny.getImageFilterResultFromOriMat(m));
    EXPECT_EQ(r.size(), QSizeF(40, 30));
    cv::Mat edges, inverted;
    cv::Canny(m, edges, 100, 200, 3, false);
    // cv::Canny marks edges as 255 on 0. Inverting turns them into black lines on white paper,
    // which is what the filter returns.
    cv::bitwise_not(edges, inverted);
    EXPECT_EQ(test::bytesOf(r.mat()), test::bytesOf(inverted));

    // 5 x 2 mm at 8 dots per mm is 40 x 16 dots. The 40 x 30 picture is squeezed in height only,
    // so the paper size wins over the aspect ratio.
    canny.paperSize = QSizeF(5, 2);
    canny.dotsPerMM = 8;
    EXPECT_EQ(await(canny.getImageFilterResultFromOriMat(m)).size(), QSizeF(40, 16));

    LineFilter a, b;
    // The stored double is cut to an integer, not rounded: 7.9 acts as 7. Rounding would give 8,
    // an even size like the 4 that is refused in the test above.
    a.threshold1 = 7.9;
    b.threshold1 = 7;
    EXPECT_EQ(test::bytesOf(await(a.getImageFilterResultFromOriMat(m)).mat()),
              test::bytesOf(await(b.getImageFilterResultFromOriMat(m)).mat()));

    SketchFilter sketch;
    cv::Mat bgr;
    cv::cvtColor(m, bgr, cv::COLOR_GRAY2BGR);
    r = await(sketch.getImageFilterResultFromOriMat(bgr));
    EXPECT_EQ(r.mat().type(), CV_8UC1);
    EXPECT_EQ(r.size(), QSizeF(40, 30));

    DocumentFilter doc;
    r = await(doc.getImageFilterResultFromOriMat(m));
    EXPECT_EQ(r.mat().type(), CV_8UC1);
}

// The sketch filter's result against OpenCV's pencil sketch run on the edge map, over sizes (the smallest
// ones included) and parameters far from the defaults (a zero sigma_r makes the domain steps infinite).
TEST(SketchFilter, MatchesThePencilSketchOfTheEdges) {
    // t1 to t3 are pencilSketch's sigma_s, sigma_r and shade factor, t4 is the final black and
    // white cut, and t5 and t6 are the Canny thresholds.
    struct Params {
        double t1, t2, t3, t4, t5, t6;
    };
    // A cut of 255 lets nothing through, so that result is all black, and a cut of -1 makes
    // everything white. The rows with a negative sigma_s or shade factor check that such values
    // are passed on unchanged.
    const Params params[] = {{60, 0.07, 0.02, 128, 100, 200},  {1, 1, 0.1, 0, 10, 20},
                             {200, 0.01, 0.001, 3, 50, 90},    {60, 0.07, 0.02, 255, 100, 200},
                             {30, 0, 0.05, 128, 100, 200},     {5, 0.5, 0.09, 200, 1, 2},
                             {-40, 0.07, 0.02, 128, 100, 200}, {60, 0.07, -0.02, -1, 100, 200}};
    const cv::Size sizes[] = {{1, 1}, {1, 9}, {9, 1}, {2, 2}, {3, 40}, {40, 3}, {37, 29}, {64, 48}};
    for (const auto& size : sizes) {
        cv::Mat gray = test::randomGray(size.width, size.height, unsigned(size.area()));
        // Blocks of flat colour so that edges have long runs between them.
        cv::resize(test::randomGray(std::max(1, size.width / 6), std::max(1, size.height / 6), 9), gray, size, 0, 0,
                   cv::INTER_NEAREST);
        // Half of a one-column picture is zero columns, so the noise is added only from width 2
        // up. copyTo writes through the colRange view into gray itself, since size and type match.
        if (size.width >= 2) {
            test::randomGray(size.width / 2, size.height, 3).copyTo(gray.colRange(0, size.width / 2));
        }
        // A grey picture as colour, and a colour one (its channels differ).
        cv::Mat grey3, colour;
        cv::cvtColor(gray, grey3, cv::COLOR_GRAY2BGR);
        cv::merge(std::vector<cv::Mat>{gray, 255 - gray, test::randomGray(size.width, size.height, 11)}, colour);
        for (const auto& p : params)
            for (const cv::Mat& bgr : {grey3, colour}) {
                SketchFilter sketch;
                sketch.threshold1 = p.t1;
                sketch.threshold2 = p.t2;
                sketch.threshold3 = p.t3;
                sketch.threshold4 = p.t4;
                sketch.threshold5 = p.t5;
                sketch.threshold6 = p.t6;
                cv::Mat edges, edgesBgr, sketchGray, sketchColour, expected;
                // Canny gets the three-channel picture directly and uses the strongest channel
                // gradient at each pixel. Converting to grey first could find other edges in the
                // colour picture, whose second channel is the inverse of the first.
                cv::Canny(bgr, edges, p.t5, p.t6, 3, false);
                // cv::pencilSketch accepts only three-channel input, so the edge map is spread
                // over three equal channels.
                cv::cvtColor(edges, edgesBgr, cv::COLOR_GRAY2BGR);
                cv::pencilSketch(edgesBgr, sketchGray, sketchColour, float(p.t1), float(p.t2), float(p.t3));
                cv::threshold(sketchGray, expected, p.t4, 255, cv::THRESH_BINARY);
                const ImageAfterDither r = await(sketch.getImageFilterResultFromOriMat(bgr));
                EXPECT_EQ(test::bytesOf(r.mat()), test::bytesOf(expected))
                    << size.width << "x" << size.height << " t1 " << p.t1 << " t2 " << p.t2 << " t4 " << p.t4;
            }
    }
}

TEST(StructurePreserving, PerturbationOffTheEdges) {
    // A uniform picture has no edges (m = 0) and thresholds white; index i gets trunc(((i % 17) - 8) * 0.5).
    StructurePreservingDither alg;
    alg.detailLevel = 0;
    const auto out =
        test::bytesOf(await(alg.getImageFilterResultFromOriMat(cv::Mat(2, 20, CV_8UC1, cv::Scalar(90)))).mat());
    ASSERT_EQ(out.size(), 40u);
    for (size_t i = 0; i < out.size(); ++i) {
        // The index runs on across rows instead of restarting. The first pixel of row 1 is i = 20,
        // where 20 % 17 = 3 gives -2.5, cut to -2, so 253 is expected.
        const int delta = int(std::trunc(((int(i) % 17) - 8) * 0.5));
        // Positive shifts would pass 255 and are clamped, so on white only the negative ones show.
        EXPECT_EQ(out[i], std::clamp(255 + delta, 0, 255)) << i;
    }
    EXPECT_EQ(out[0], 251);
    EXPECT_EQ(out[8], 255);
    // With detail the result stays near 0 or 255 and keeps the size.
    StructurePreservingDither detailed;
    const cv::Mat m = test::randomGray(24, 16, 5);
    const auto r = await(detailed.getImageFilterResultFromOriMat(m));
    EXPECT_EQ(r.size(), QSizeF(24, 16));
    // The allowance of 8 is the largest magnitude of (i % 17) - 8.
    for (uint8_t v : test::bytesOf(r.mat())) EXPECT_TRUE(v <= 8 || v >= 247) << int(v);
}

// The tone steps written out as whole-picture OpenCV operations, as an oracle for the table form.
cv::Mat literalShadows(const cv::Mat& bgr, double x) {
    cv::Mat gray, g;
    cv::cvtColor(bgr, gray, cv::COLOR_BGR2GRAY);
    gray.convertTo(g, CV_32F, 1.0 / 255.0);
    cv::Mat inv = 1.0 - g;
    cv::Mat d = inv.mul(inv);
    // The limit is the picture's own mean of squared darkness, so which pixels count as shadow
    // depends on the whole picture and not on a fixed grey level.
    const double mu = cv::mean(d)[0];
    cv::Mat mask, mask8, mask3, M3;
    cv::threshold(d, mask, mu, 1, cv::THRESH_BINARY);
    mask.convertTo(mask8, CV_8U, 255);
    cv::cvtColor(mask8, mask3, cv::COLOR_GRAY2BGR);
    mask3.convertTo(M3, CV_32F, 1.0 / 255.0);
    cv::Mat f, powed, lifted;
    bgr.convertTo(f, CV_32F, 1.0 / 255.0);
    cv::pow(f, 1 - x, powed);
    // The lifted picture is rounded to 8 bits before blending. Keeping it in float would change
    // the rounding, and the test compares bytes exactly.
    powed.convertTo(lifted, CV_8UC3, 255);
    cv::Mat input32, lifted32;
    bgr.convertTo(input32, CV_32F);
    lifted.convertTo(lifted32, CV_32F);
    // The mask holds only 0 or 1, so this picks the original or the lifted pixel and never mixes
    // them. Scalar::all is needed with three channels: a plain 1.0 converts to a scalar that is
    // set for the first channel only.
    cv::Mat blended = input32.mul(cv::Scalar::all(1.0) - M3) + lifted32.mul(M3);
    cv::Mat out;
    blended.convertTo(out, CV_8UC3);
    return out;
}

cv::Mat literalHighlights(const cv::Mat& bgr, double x) {
    cv::Mat hsv;
    cv::cvtColor(bgr, hsv, cv::COLOR_BGR2HSV);
    std::vector<cv::Mat> ch;
    cv::split(hsv, ch);
    cv::Mat mask, mask32, w;
    cv::threshold(ch[2], mask, 200, 255, cv::THRESH_BINARY);
    mask.convertTo(mask32, CV_32F, 1.0 / 255.0);
    // convertScaleAbs writes 8-bit integers, so the weight is x rounded to a whole number: 0.5
    // gives 0, 0.51 gives 1 and 1.7 gives 2.
    cv::convertScaleAbs(mask32, w, x, 0);
    cv::Mat v32, w32;
    ch[2].convertTo(v32, CV_32F, 1.0 / 255.0);
    w.convertTo(w32, CV_32F);
    cv::Mat scaled = v32.mul(cv::Scalar::all(1.0) - w32);
    cv::Mat v8;
    // A weight of 1 brings the brightness to 0, and a weight of 2 makes it negative, which
    // saturates to 0 as well.
    scaled.convertTo(v8, CV_8U, 255);
    ch[2] = v8;
    cv::Mat merged, out;
    cv::merge(ch, merged);
    cv::cvtColor(merged, out, cv::COLOR_HSV2BGR);
    return out;
}

TEST(Tattoo, ToneTablesMatchTheStepByStepForm) {
    cv::Mat bgr(37, 53, CV_8UC3);
    cv::randu(bgr, 0, 256);
    // 0.5 and 0.51 lie on either side of the highlight weight's rounding step, and 1.7 makes the
    // shadow exponent negative (1 - 1.7 = -0.7).
    for (double x : {0.0, 0.35, 0.5, 0.51, 0.75, 0.99, 1.7}) {
        EXPECT_EQ(test::bytesOf(TattooFilter::adjustShadows(bgr, x)), test::bytesOf(literalShadows(bgr, x))) << x;
        EXPECT_EQ(test::bytesOf(TattooFilter::adjustHighlights(bgr, x)), test::bytesOf(literalHighlights(bgr, x))) << x;
    }
}

TEST(Tattoo, HighlightWeightRoundsTiesToEven) {
    cv::Mat bgr(1, 2, CV_8UC3);
    bgr.at<cv::Vec3b>(0, 0) = cv::Vec3b(230, 230, 230);
    bgr.at<cv::Vec3b>(0, 1) = cv::Vec3b(100, 100, 100);
    // The weight for 0.5 rounds to 0, so even the pixel at 230, above the highlight limit of 200,
    // is unchanged. At 0.51 the weight is 1 and that pixel drops straight to black.
    EXPECT_EQ(test::bytesOf(TattooFilter::adjustHighlights(bgr, 0.5)), test::bytesOf(bgr));
    const cv::Mat dark = TattooFilter::adjustHighlights(bgr, 0.51);
    EXPECT_EQ(dark.at<cv::Vec3b>(0, 0), cv::Vec3b(0, 0, 0));
    EXPECT_EQ(dark.at<cv::Vec3b>(0, 1), cv::Vec3b(100, 100, 100));
    // 100 * 1.5 - 300 is -150, and the expected 150 is its absolute value, as cv::convertScaleAbs
    // computes it. Saturating would give 0.
    EXPECT_EQ(TattooFilter::adjustContrast(bgr, 1.5, -300).at<cv::Vec3b>(0, 1), cv::Vec3b(150, 150, 150));
}

TEST(Tattoo, ShadowsLiftOnlyTheDarkPart) {
    cv::Mat bgr(1, 2, CV_8UC3);
    bgr.at<cv::Vec3b>(0, 0) = cv::Vec3b(20, 20, 20);
    bgr.at<cv::Vec3b>(0, 1) = cv::Vec3b(240, 240, 240);
    const cv::Mat out = TattooFilter::adjustShadows(bgr, 0.35);
    // The squared darkness is about 0.85 for 20 and 0.003 for 240, with a mean near 0.43, so only
    // the first pixel is lifted: (20 / 255)^0.65 * 255 is about 48.8, rounded to 49. The check
    // allows 1 either way for float rounding.
    const int lifted = int(std::lround(std::pow(20 / 255.0, 0.65) * 255));
    EXPECT_NEAR(out.at<cv::Vec3b>(0, 0)[0], lifted, 1);
    EXPECT_EQ(out.at<cv::Vec3b>(0, 1), cv::Vec3b(240, 240, 240));
}

TEST(Tattoo, EntryPointDithersAtThePrinterResolution) {
    TattooFilter alg;
    cv::Mat bgr(50, 60, CV_8UC3, cv::Scalar(120, 60, 200));
    const QByteArray png = test::encodePng(bgr);
    ImageAfterDither r = await(alg.getImageDitherResult(png, QSizeF(10, 5), 8));
    // 10 x 5 mm at 8 dots per mm gives 80 x 40 dots, whatever the 60 x 50 pixels of the source.
    EXPECT_EQ(r.size(), QSizeF(80, 40));
    for (uint8_t v : test::bytesOf(r.mat())) EXPECT_TRUE(v == 0 || v == 255);
}

}  // namespace
}  // namespace qp
