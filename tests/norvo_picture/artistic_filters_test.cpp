// Document-optimised, blue-noise, gradient-domain, region-adaptive, halftone, random-square, tattoo
// transfer and vignette core routines.
#include "norvo_picture/dithers/artistic_filters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <opencv2/imgproc.hpp>
#include <random>

#include "dither_test_support.h"
#include "norvo_picture/dithers/colorful_filters.h"

namespace qp {
namespace {

using test::await;
using test::bytesOf;

cv::Mat row(std::initializer_list<int> values) {
    cv::Mat m(1, int(values.size()), CV_8UC1);
    int i = 0;
    for (int v : values) m.at<uchar>(0, i++) = uchar(v);
    return m;
}

cv::Mat zeros(const cv::Mat& like) { return cv::Mat::zeros(like.size(), CV_8UC1); }
cv::Mat full(const cv::Mat& like) { return cv::Mat(like.size(), CV_8UC1, cv::Scalar(255)); }

std::vector<uint8_t> run(DitherAlg& alg, const cv::Mat& m) {
    ImageAfterDither r = await(alg.getImageFilterResultFromOriMat(m));
    EXPECT_EQ(r.mat().type(), CV_8UC1);
    return bytesOf(r.mat());
}

// --- document-optimised --------------------------------------------------------------------------------

TEST(DocumentOptimized, UniformGreyHasNoMasksAndStartsBlack) {
    const cv::Mat g(12, 16, CV_8UC1, cv::Scalar(100));
    const cv::Mat edges = DocumentOptimizedDither::edges(g);
    EXPECT_EQ(cv::countNonZero(edges), 0);
    EXPECT_EQ(cv::countNonZero(DocumentOptimizedDither::textMask(DocumentOptimizedDither::localVariance(g), edges, 50)),
              0);
    EXPECT_EQ(cv::countNonZero(DocumentOptimizedDither::lineMask(DocumentOptimizedDither::lineResponse(g), edges, 80)),
              0);
    DocumentOptimizedDither alg;  // threshold 128 -> 115, imageDithering 60 -> Floyd-Steinberg at 0.84
    const auto out = run(alg, g);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out, bytesOf(alg.walk(g, zeros(g), zeros(g))));
    EXPECT_GT(std::count(out.begin(), out.end(), 255), 0);  // dithered, not flat
}

TEST(DocumentOptimized, PictureThresholdBands) {
    DocumentOptimizedDither alg;
    const struct {
        int threshold, g, expected;
    } cases[] = {{128, 59, 90}, {128, 60, 115}, {128, 200, 115}, {128, 201, 154}, {250, 201, 255}, {1, 201, 1}};
    for (const auto& c : cases) {
        alg.threshold = c.threshold;
        EXPECT_EQ(alg.pictureThreshold(c.g), c.expected) << c.threshold << " " << c.g;
    }
}

TEST(DocumentOptimized, PictureErrorRuleDependsOnStrength) {
    // Threshold 131 -> round(117.9) = 118 for greys 60..200; first pixel 100 gives 0 and error 100.
    DocumentOptimizedDither alg;
    alg.threshold = 131;
    const cv::Mat g = row({100, 100});
    // imageDithering 100: k = 1.4, enhanced rule over 42: 100 * 5 * 1.4 / 42 = 16.7 -> 117 < 118.
    alg.imageDithering = 100;
    EXPECT_EQ(bytesOf(alg.walk(g, zeros(g), zeros(g))), (std::vector<uint8_t>{0, 0}));
    // imageDithering 71: k = 0.994, Floyd-Steinberg: 100 * 7 * 0.994 / 16 = 43.5 -> 143.
    alg.imageDithering = 71;
    EXPECT_EQ(bytesOf(alg.walk(g, zeros(g), zeros(g))), (std::vector<uint8_t>{0, 255}));
}

TEST(DocumentOptimized, TextPixelsUseBrightnessBandsAndNoError) {
    DocumentOptimizedDither alg;
    alg.textClearness = 100;
    alg.textThreshold = 90;  // dark band (below 100): 72
    const cv::Mat dark = row({71, 72});
    EXPECT_EQ(bytesOf(alg.walk(dark, full(dark), zeros(dark))), (std::vector<uint8_t>{0, 255}));
    alg.textThreshold = 150;  // bands 120, 135, 172.5
    const cv::Mat g = row({99, 134, 135, 159, 160, 172, 173});
    EXPECT_EQ(bytesOf(alg.walk(g, full(g), zeros(g))), (std::vector<uint8_t>{0, 0, 255, 255, 0, 0, 255}));
    // A text pixel neither spreads nor reads error: the picture pixel after it sees none
    // (a spread of 50 * 7 * 0.84 / 16 would lift 110 to 128, above 115).
    const cv::Mat g2 = row({50, 110});
    cv::Mat text = zeros(g2);
    text.at<uchar>(0, 0) = 255;
    EXPECT_EQ(bytesOf(alg.walk(g2, text, zeros(g2))), (std::vector<uint8_t>{0, 0}));
}

TEST(DocumentOptimized, WhiteLinePixelPushesNegativeError) {
    DocumentOptimizedDither alg;  // textThreshold 90, lineStrength 80: factor 1.06 for 150, strength 0.24
    const cv::Mat g = row({150, 120});
    cv::Mat lines = zeros(g);
    lines.at<uchar>(0, 0) = 255;
    // 150 >= 95.4 is white; error -105 * 7 * 0.24 / 16 = -11 takes the next pixel below 115.
    EXPECT_EQ(bytesOf(alg.walk(g, zeros(g), lines)), (std::vector<uint8_t>{255, 0}));
    // A black line pixel (60 < 90 * 0.87) and a white one of 160 or more spread nothing.
    EXPECT_EQ(bytesOf(alg.walk(row({60, 120}), zeros(g), lines)), (std::vector<uint8_t>{0, 255}));
    EXPECT_EQ(bytesOf(alg.walk(row({170, 120}), zeros(g), lines)), (std::vector<uint8_t>{255, 255}));
    EXPECT_DOUBLE_EQ(alg.lineFactor(59), 0.68);
    EXPECT_DOUBLE_EQ(alg.lineFactor(180), 1.18);
}

TEST(DocumentOptimized, TextOnPaperIsFoundAndKeptSharp) {
    cv::Mat page(60, 120, CV_8UC1, cv::Scalar(235));
    cv::putText(page, "Ab1", cv::Point(5, 45), cv::FONT_HERSHEY_SIMPLEX, 1.5, cv::Scalar(20), 3);
    DocumentOptimizedDither alg;
    const cv::Mat mask = DocumentOptimizedDither::textMask(DocumentOptimizedDither::localVariance(page),
                                                           DocumentOptimizedDither::edges(page), 50);
    EXPECT_GT(cv::countNonZero(mask), 50);
    ImageAfterDither r = await(alg.getImageFilterResultFromOriMat(page));
    EXPECT_EQ(r.mat().at<uchar>(0, 0), 255);  // paper stays white
    EXPECT_LT(cv::countNonZero(r.mat()), int(page.total()));
}

// --- blue noise ----------------------------------------------------------------------------------------

TEST(BlueNoise, ZeroStrengthIsAPlainThreshold) {
    BlueNoiseDither alg;
    alg.noiseStrength = 0;
    EXPECT_EQ(run(alg, row({0, 127, 128, 255})), (std::vector<uint8_t>{0, 0, 255, 255}));
    alg.contrast = 100;  // stretch by 2 about 128: 100 -> 72, 150 -> 172
    EXPECT_EQ(run(alg, row({100, 150})), (std::vector<uint8_t>{0, 255}));
}

TEST(BlueNoise, TextureIsSeededAndFilteredThreeRounds) {
    std::mt19937 rng(42);
    std::vector<double> raw(9);
    for (auto& v : raw) v = double(rng()) / 4294967296.0;
    // Unfiltered: pattern 5 (strength 0) and pictures without interior cells.
    const auto unfiltered = BlueNoiseDither::noiseTexture(3, 3, 5);
    for (size_t i = 0; i < 9; ++i) EXPECT_FLOAT_EQ(unfiltered[i], float(raw[i]));
    const auto flat = BlueNoiseDither::noiseTexture(3, 2, 0);
    for (size_t i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(flat[i], float(raw[i]));
    // 3 x 3: only the centre changes, three times, against the unchanged border.
    double m = 0;
    for (size_t i = 0; i < 9; ++i)
        if (i != 4) m += raw[i];
    m /= 8;
    double c = raw[4];
    for (int round = 0; round < 3; ++round) c = std::clamp(c + (c - m) * 0.3, 0.0, 1.0);
    const auto filtered = BlueNoiseDither::noiseTexture(3, 3, 1);
    EXPECT_NEAR(filtered[4], c, 1e-6);
    EXPECT_FLOAT_EQ(filtered[0], float(raw[0]));
    EXPECT_EQ(BlueNoiseDither::patternStrength(2), 0.7);
    EXPECT_EQ(BlueNoiseDither::patternStrength(-1), 0.0);
}

TEST(BlueNoise, SameResultEveryRun) {
    const cv::Mat m = test::randomGray(40, 30, 3);
    BlueNoiseDither alg;
    const auto first = run(alg, m);
    EXPECT_EQ(run(alg, m), first);
    alg.pattern = 2;
    EXPECT_NE(run(alg, m), first);
}

// --- gradient domain -------------------------------------------------------------------------------------

TEST(GradientDomain, PlainThresholdWithoutGradientAndEdgesPushed) {
    GradientDomainDither alg;
    alg.gradientStrength = 0;
    alg.sharpness = 0;
    alg.threshold = 100;
    EXPECT_EQ(run(alg, row({99, 100, 255})), (std::vector<uint8_t>{0, 255, 255}));
    // A step from 0 to 140: at the edge the magnitude is 128, d = 25.1, so 140 < 153.1 turns black.
    cv::Mat step(6, 10, CV_8UC1, cv::Scalar(0));
    step.colRange(5, 10).setTo(140);
    alg.threshold = 128;
    alg.gradientStrength = 100;
    ImageAfterDither r = await(alg.getImageFilterResultFromOriMat(step));
    EXPECT_EQ(r.mat().at<uchar>(3, 5), 0);
    EXPECT_EQ(r.mat().at<uchar>(3, 8), 255);
    // Sharpening leaves a uniform picture as it is.
    alg.sharpness = 50;
    EXPECT_EQ(run(alg, cv::Mat(5, 5, CV_8UC1, cv::Scalar(128))), std::vector<uint8_t>(25, 255));
}

// --- region adaptive -----------------------------------------------------------------------------------

TEST(RegionAdaptive, MaskThresholdAndContrastTest) {
    EXPECT_EQ(RegionAdaptiveDither::maskThreshold(0), 120);
    EXPECT_EQ(RegionAdaptiveDither::maskThreshold(100), 80);
    EXPECT_EQ(RegionAdaptiveDither::maskThreshold(50), 100);
    // A 5 x 5 window with range 30 is text when textDetection is 0 (30 needed): a text pixel of 128
    // is compared with 128 * 1.2 = 153.6 (black), a diffused one with 128 (white). Inside a full mask
    // no pixel receives error.
    cv::Mat g(5, 5, CV_8UC1, cv::Scalar(128));
    g.at<uchar>(0, 0) = 98;  // windows touching the corner (rows and columns 0..2) have range 30
    RegionAdaptiveDither alg;
    alg.textEnhance = 0;
    alg.textDetection = 0;
    EXPECT_EQ(25 - cv::countNonZero(alg.walk(g, full(g))), 9);
    alg.textDetection = 100;  // 80 needed: nothing is text
    EXPECT_EQ(25 - cv::countNonZero(alg.walk(g, full(g))), 1);
}

TEST(RegionAdaptive, UniformPictureIsDiffusedWithPhotoGain) {
    const cv::Mat g(4, 4, CV_8UC1, cv::Scalar(100));
    EXPECT_EQ(cv::countNonZero(RegionAdaptiveDither::textMask(g, 50)), 0);
    RegionAdaptiveDither alg;  // photoEnhance 50: weights x 1.25 / 16
    const auto out = run(alg, g);
    // 100 -> 0, error 100; next pixel 100 + round(100 * 7 * 1.25 / 16 = 54.7) = 155 -> 255.
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 255);
}

TEST(RegionAdaptive, CleanUpOnlyAbove70) {
    cv::Mat dots(5, 5, CV_8UC1, cv::Scalar(255));
    dots.at<uchar>(2, 2) = 0;  // a lone black dot: 8 white neighbours
    cv::Mat ring(5, 5, CV_8UC1, cv::Scalar(0));
    ring.at<uchar>(2, 2) = 255;  // a lone white dot: 8 black neighbours
    const cv::Mat mask = full(dots);
    cv::Mat a = dots.clone();
    RegionAdaptiveDither::cleanUp(a, mask);
    EXPECT_EQ(cv::countNonZero(a), 25);
    cv::Mat b = ring.clone();
    RegionAdaptiveDither::cleanUp(b, mask);
    EXPECT_EQ(cv::countNonZero(b), 0);
    cv::Mat c = dots.clone();
    RegionAdaptiveDither::cleanUp(c, zeros(dots));  // outside the mask nothing changes
    EXPECT_EQ(bytesOf(c), bytesOf(dots));

    cv::Mat page(40, 60, CV_8UC1, cv::Scalar(230));
    cv::putText(page, "Hi", cv::Point(3, 32), cv::FONT_HERSHEY_SIMPLEX, 1.2, cv::Scalar(30), 2);
    RegionAdaptiveDither alg;
    alg.textEnhance = 70;
    const cv::Mat T = RegionAdaptiveDither::textMask(page, alg.textDetection);
    EXPECT_EQ(run(alg, page), bytesOf(alg.walk(page, T)));
    alg.textEnhance = 71;
    cv::Mat cleaned = alg.walk(page, T);
    RegionAdaptiveDither::cleanUp(cleaned, T);
    EXPECT_EQ(run(alg, page), bytesOf(cleaned));
}

// --- halftone ----------------------------------------------------------------------------------------------

TEST(Halftone, DotsByCellDarkness) {
    HalftoneFilter alg;
    EXPECT_EQ(run(alg, cv::Mat(20, 20, CV_8UC1, cv::Scalar(255))), std::vector<uint8_t>(400, 255));
    EXPECT_EQ(run(alg, cv::Mat(20, 20, CV_8UC1, cv::Scalar(230))), std::vector<uint8_t>(400, 255));  // 0.49 -> 0
    // All black, r = 5: each 10 x 10 cell gets a dot of radius 5 centred at (x + 5, y + 5).
    cv::Mat expected(20, 23, CV_8UC1, cv::Scalar(255));
    for (int y = 0; y < 20; y += 10)
        for (int x = 0; x < 23; x += 10) cv::circle(expected, cv::Point(x + 5, y + 5), 5, cv::Scalar(0), -1);
    EXPECT_EQ(run(alg, cv::Mat(20, 23, CV_8UC1, cv::Scalar(0))), bytesOf(expected));
    // The narrow right-edge cell (3 wide) keeps its centre at x + r.
    ImageAfterDither r = await(alg.getImageFilterResultFromOriMat(cv::Mat(20, 23, CV_8UC1, cv::Scalar(0))));
    EXPECT_EQ(r.mat().at<uchar>(5, 22), 0);
}

TEST(Halftone, NonPositiveStoredRadiusIsBoundedNotLooping) {
    for (int stored : {0, -3}) {
        HalftoneFilter alg;
        alg.dotRadius = stored;
        EXPECT_EQ(HalftoneFilter::effectiveRadius(stored), 1);
        // Radius 1: 2 x 2 cells, a dot of radius 1 only where the cell is fully black.
        const auto out = run(alg, cv::Mat(4, 4, CV_8UC1, cv::Scalar(0)));
        EXPECT_EQ(out[size_t(1 * 4 + 1)], 0);
        EXPECT_EQ(alg.toJson()["dotRadius"], stored);  // the stored value is kept
    }
}

// --- random square ---------------------------------------------------------------------------------------

TEST(RandomSquare, BlockClassesAndPositions) {
    std::deque<int> draws;
    std::vector<int> asked;
    RandomSquareFilter alg;
    alg.randomIndex = [&](int n) {
        asked.push_back(n);
        const int v = draws.front();
        draws.pop_front();
        return v;
    };
    auto block = [&](int a, int b, int c, int d) {
        cv::Mat m(2, 2, CV_8UC1);
        m.at<uchar>(0, 0) = uchar(a);
        m.at<uchar>(0, 1) = uchar(b);
        m.at<uchar>(1, 0) = uchar(c);
        m.at<uchar>(1, 1) = uchar(d);
        return run(alg, m);
    };
    using V = std::vector<uint8_t>;
    EXPECT_EQ(block(50, 50, 50, 51), (V{0, 0, 0, 0}));  // mean 50.25 rounds down to 50
    EXPECT_EQ(block(201, 201, 201, 201), (V{255, 255, 255, 255}));
    EXPECT_TRUE(asked.empty());
    draws = {2};
    EXPECT_EQ(block(51, 51, 51, 51), (V{0, 0, 255, 0}));  // one lit pixel, bottom-left
    draws = {0, 1};
    EXPECT_EQ(block(101, 101, 101, 101), (V{255, 0, 0, 255}));
    EXPECT_EQ(block(150, 150, 150, 150), (V{0, 255, 255, 0}));
    draws = {3};
    EXPECT_EQ(block(151, 151, 200, 200), (V{255, 255, 255, 0}));  // one dark pixel, bottom-right
    EXPECT_EQ(asked, (std::vector<int>{4, 2, 2, 4}));
}

TEST(RandomSquare, IncompleteBlocksAreThresholdedAndInputKept) {
    RandomSquareFilter alg;
    alg.randomIndex = [](int) { return 0; };
    cv::Mat m(3, 3, CV_8UC1, cv::Scalar(0));
    m.at<uchar>(0, 2) = 128;
    m.at<uchar>(1, 2) = 129;
    m.at<uchar>(2, 0) = 200;
    const cv::Mat before = m.clone();
    EXPECT_EQ(run(alg, m), (std::vector<uint8_t>{0, 0, 0, 0, 0, 255, 255, 0, 0}));
    EXPECT_EQ(bytesOf(m), bytesOf(before));
    // Without an injected generator the result still has the block classes.
    RandomSquareFilter unseeded;
    const auto out = run(unseeded, cv::Mat(4, 4, CV_8UC1, cv::Scalar(75)));
    EXPECT_EQ(std::count(out.begin(), out.end(), 255), 4);
}

// --- tattoo transfer ---------------------------------------------------------------------------------------

TEST(KRVTattoo, FixedThresholdDiffusionInIntegers) {
    using V = std::vector<uint8_t>;
    EXPECT_EQ(bytesOf(KRVTattooFilterBase::jjnFixedThreshold(row({128}))), (V{0}));
    EXPECT_EQ(bytesOf(KRVTattooFilterBase::jjnFixedThreshold(row({129}))), (V{255}));
    // 114 + 100 * 7 / 48 = 128.58 truncates to 128: black (rounding would give 129, white).
    EXPECT_EQ(bytesOf(KRVTattooFilterBase::jjnFixedThreshold(row({100, 114}))), (V{0, 0}));
    EXPECT_EQ(bytesOf(KRVTattooFilterBase::jjnFixedThreshold(row({100, 115}))), (V{0, 255}));
    cv::Mat col(2, 1, CV_8UC1);
    col.at<uchar>(0, 0) = 200;
    col.at<uchar>(1, 0) = 135;
    // 135 + (200 - 255) * 7 / 48 = 126.98 -> 126: black.
    EXPECT_EQ(bytesOf(KRVTattooFilterBase::jjnFixedThreshold(col)), (V{255, 0}));
}

TEST(KRVTattoo, ParametersThatHaveNoEffect) {
    // A soft, low-contrast picture, where the contrast equalisation has work to do.
    cv::Mat m(64, 64, CV_8UC1);
    for (int y = 0; y < m.rows; ++y)
        for (int x = 0; x < m.cols; ++x) m.at<uchar>(y, x) = uchar(90 + x + (y % 5));
    KRVTattooFilter krv;
    krv.tileSize = 2;
    const auto base = run(krv, m);
    krv.sharpenStrength = 7.5;
    EXPECT_EQ(run(krv, m), base);
    krv.clipLimit = 1.0;
    EXPECT_NE(run(krv, m), base);

    OriginalFromKRVFilter original;
    const auto plain = run(original, m);
    original.clipLimit = 0.5;
    original.tileSize = 3;
    original.sharpenStrength = 9;
    EXPECT_EQ(run(original, m), plain);
    // Its preparation is the centre-5 sharpening of the grey picture.
    cv::Mat sharp;
    const cv::Mat kernel = (cv::Mat_<float>(3, 3) << 0, -1, 0, -1, 5, -1, 0, -1, 0);
    cv::filter2D(m, sharp, -1, kernel, cv::Point(-1, -1), 0, cv::BORDER_REFLECT_101);
    EXPECT_EQ(bytesOf(original.prepare(m)), bytesOf(sharp));
    EXPECT_EQ(plain, bytesOf(KRVTattooFilterBase::jjnFixedThreshold(sharp)));
}

// --- vignette ---------------------------------------------------------------------------------------------

TEST(ColorVignette, CentreKeptCornersTinted) {
    ColorVignetteFilter alg;  // centre 0.5, start 0.15, user end 0.75 (effective 0.75), white
    const cv::Mat m(11, 11, CV_8UC3, cv::Scalar(0, 0, 0));
    ImageAfterDither r = await(alg.getImageFilterResultFromOriMat(m));
    ASSERT_EQ(r.mat().type(), CV_8UC3);
    EXPECT_EQ(r.mat().at<cv::Vec3b>(5, 5), cv::Vec3b(0, 0, 0));
    EXPECT_EQ(r.mat().at<cv::Vec3b>(0, 0), cv::Vec3b(251, 251, 251));
    EXPECT_EQ(r.mat().at<cv::Vec3b>(10, 10), cv::Vec3b(251, 251, 251));
}

TEST(ColorVignette, StepEdgeOnePixelWideAlphaAndGrey) {
    ColorVignetteFilter alg;
    alg.configureEffective(0.0, 0.0, 0.5, 0.2, 10, 20, 30);  // end raised to the start: a hard step at d >= 0.5
    ASSERT_EQ(alg.effectiveEnd(), 0.5);
    cv::Mat m(1, 5, CV_8UC4, cv::Scalar(100, 100, 100, 77));
    ImageAfterDither r = await(alg.getImageFilterResultFromOriMat(m));
    // One row: y / dy = 0; x / 4 = 0, 0.25, 0.5, 0.75, 1.
    EXPECT_EQ(r.mat().at<cv::Vec4b>(0, 1), cv::Vec4b(100, 100, 100, 77));
    EXPECT_EQ(r.mat().at<cv::Vec4b>(0, 2), cv::Vec4b(30, 20, 10, 77));  // tint in blue-green-red order
    // One column: x / dx = 0 for every pixel.
    cv::Mat tall(5, 1, CV_8UC1, cv::Scalar(100));
    r = await(alg.getImageFilterResultFromOriMat(tall));
    ASSERT_EQ(r.mat().type(), CV_8UC3);  // grey input becomes colour first
    EXPECT_EQ(r.mat().at<cv::Vec3b>(1, 0), cv::Vec3b(100, 100, 100));
    EXPECT_EQ(r.mat().at<cv::Vec3b>(2, 0), cv::Vec3b(30, 20, 10));
    // A picture of two channels is handed back unchanged.
    cv::Mat two(2, 2, CV_8UC2, cv::Scalar(1, 2));
    r = await(alg.getImageFilterResultFromOriMat(two));
    EXPECT_EQ(r.mat().type(), CV_8UC2);
}

TEST(ColourFilters, RetroPalettesAndPassThrough) {
    EXPECT_EQ(RetroGameFilter(-3).title(), QStringLiteral("复古像素风 (Game Boy)"));
    EXPECT_EQ(RetroGameFilter(9).title(), QStringLiteral("复古像素风 (C64)"));
    EXPECT_EQ(RetroGameFilter(9).palette().size(), 8u);
    OriginalColorfulFilter original;
    const cv::Mat m(3, 3, CV_8UC4, cv::Scalar(1, 2, 3, 4));
    ImageAfterDither r = await(original.getImageFilterResultFromOriMat(m));
    EXPECT_EQ(r.mat().data, m.data);  // the very same matrix
}

}  // namespace
}  // namespace qp
