// Classic error diffusion: worked cases and all eight kernels against a direct reading of the rules.
#include "norvo_picture/dithers/error_diffusion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "dither_test_support.h"

namespace qp {
namespace {

using test::await;

// The rules written out plainly: real shares for the dividing kernels, floor-shifts for the others.
std::vector<uint8_t> reference(std::vector<uint8_t> px, int w, int h, int threshold, const IErrorDiffusion& k) {
    // Pixels are handled row by row, left to right, in place. The order is part of the result,
    // because each pixel is judged after the shares of earlier pixels have been added to it.
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int old = px[size_t(y * w + x)];
            // A pixel equal to the threshold becomes white.
            const int now = old >= threshold ? 255 : 0;
            px[size_t(y * w + x)] = uint8_t(now);
            // The error is positive after black and negative after white: with threshold 128, a
            // 100 leaves 100 and a 200 leaves -55.
            const int err = old - now;
            for (size_t i = 0; i < k.matrix.size(); ++i) {
                for (size_t j = 0; j < k.matrix[i].size(); ++j) {
                    const int wt = k.matrix[i][j];
                    if (!wt) continue;
                    // The column numbered startingOffset stands for the current pixel. With offset
                    // 2, column 3 therefore lands one pixel to the right and column 0 two to the
                    // left.
                    const int tx = x + int(j) - k.startingOffset;
                    const int ty = y + int(i);
                    // Shares that fall outside the picture are lost and not handed to other
                    // neighbours. No check above is needed, since kernel rows only reach
                    // downwards.
                    if (tx < 0 || tx >= w || ty >= h) continue;
                    // For shifting kernels the divisor is a number of bits, so 4 means a
                    // sixteenth. The shift rounds each share down before it is added, while a
                    // dividing kernel keeps the fraction.
                    const double share =
                        k.userShifting ? double((wt * err) >> k.divisor) : double(wt * err) / double(k.divisor);
                    const double v = px[size_t(ty * w + tx)] + share;
                    // Clamping and cutting to a whole number happen after every single share, not
                    // once at the end. Summing the shares first would give other pixels near 0 and
                    // 255.
                    px[size_t(ty * w + tx)] = v < 0 ? 0 : v > 255 ? 255 : uint8_t(std::trunc(v));
                }
            }
        }
    }
    return px;
}

TEST(ErrorDiffusion, FloydSteinbergWorkedCase) {
    FloydSteinbergDither alg;
    // In the top row 100 turns black and pushes 700 >> 4 = 43 to the right; 143 turns white and
    // pushes -49, so the last pixel is 51 and black. Below, the first pixel has come to 110 and
    // pushes 48 onto 80, which makes exactly 128. The middle pixel is therefore white only because
    // the threshold itself counts as white.
    const auto out = alg.diffusion().diffuseImage(std::vector<uint8_t>(6, 100), 3, 2, 128);
    EXPECT_EQ(out, (std::vector<uint8_t>{0, 255, 0, 0, 255, 0}));
}

TEST(ErrorDiffusion, StuckiWorkedCaseAndClamping) {
    const IErrorDiffusion k = BaseErrorDiffusionDither::stuckiKernel();
    struct Case {
        int target;
        int error;
        int expected;
    };
    // Pixel (0, 0) pushes onto (1, 0) with weight 8 (Stucki row 0 is [0,0,0,8,4], offset 2).
    for (const Case c : {Case{100, 100, 119}, Case{100, -100, 80}, Case{250, 100, 255}, Case{5, -100, 0}}) {
        // The share is 8 * 100 / 42 = 19.05. Added to 100 it gives 119.05, cut to 119; subtracted
        // it gives 80.95, cut to 80. Cutting the share before subtracting would give 81. The last
        // two cases run past 255 and below 0 and are clamped.
        std::vector<uint8_t> px{0, uint8_t(c.target)};
        k.diffuse(px.data(), 2, 1, 0, 0, c.error);
        EXPECT_EQ(px[1], c.expected) << c.target << " " << c.error;
    }
    // Arithmetic shift rounds toward minus infinity: 7 * -127 = -889 >> 4 = -56.
    std::vector<uint8_t> px{0, 100};
    // Rounding toward zero would make the share -55 and leave 45 in place of 44.
    BaseErrorDiffusionDither::floydSteinbergKernel().diffuse(px.data(), 2, 1, 0, 0, -127);
    EXPECT_EQ(px[1], 44);
}

TEST(ErrorDiffusion, ThresholdEdgesAndTinyImages) {
    const IErrorDiffusion k = BaseErrorDiffusionDither::floydSteinbergKernel();
    // A single pixel has no neighbours, so all shares drop out and only the threshold decides,
    // with 128 on the white side and 127 on the black.
    EXPECT_EQ(k.diffuseImage({128}, 1, 1, 128), (std::vector<uint8_t>{255}));
    EXPECT_EQ(k.diffuseImage({127}, 1, 1, 128), (std::vector<uint8_t>{0}));
    // A picture of size zero is valid and yields an empty result, whereas a kernel without rows is
    // refused when it is built.
    EXPECT_TRUE(k.diffuseImage({}, 0, 0, 128).empty());
    EXPECT_EQ(test::errorOf([] { IErrorDiffusion::fromDitherConfig({}, 4, true); }), "matrix must not be empty");
}

TEST(ErrorDiffusion, EveryKernelFollowsTheRules) {
    // The catalogue kernels have at most three rows and five columns. The custom ones go beyond
    // that with rows of unequal length, negative weights, a negative divisor, seven columns, four
    // rows and a weight further ahead, so code tuned to the usual shapes is tested outside them
    // too.
    const std::vector<std::pair<const char*, IErrorDiffusion>> kernels{
        {"stucki", BaseErrorDiffusionDither::stuckiKernel()},
        {"sierraLite", BaseErrorDiffusionDither::sierraLiteKernel()},
        {"sierra3D", BaseErrorDiffusionDither::sierra3DKernel()},
        {"sierra2D", BaseErrorDiffusionDither::sierra2DKernel()},
        {"jjn", BaseErrorDiffusionDither::jarvisJudiceNinkeKernel()},
        {"floydSteinberg", BaseErrorDiffusionDither::floydSteinbergKernel()},
        {"burks", BaseErrorDiffusionDither::burksKernel()},
        {"atkinson", BaseErrorDiffusionDither::atkinsonKernel()},
        {"custom real", IErrorDiffusion::fromDitherConfig({{0, 3, 9}, {-2, 5, 1, 4}}, -7, false)},
        {"seven wide", IErrorDiffusion::fromDitherConfig({{0, 0, 0, 0, 6, 2}, {1, 2, 3, 4, 3, 2, 1}, {9}}, 3, true)},
        {"four rows", IErrorDiffusion::fromDitherConfig({{0, 7}, {3, 5, 1}, {1}, {0, 2}}, 16, false)},
        {"three ahead", IErrorDiffusion::fromDitherConfig({{0, 5, 0, 3}, {2, 6}}, 4, true)},
    };
    // Several sizes are smaller than the kernels, so shares fall off the left, right and bottom
    // edges, even at the same pixel.
    const struct { int w, h; } sizes[] = {{1, 1}, {2, 3}, {5, 1}, {1, 6}, {16, 5}, {17, 4}, {23, 17}, {64, 9}};
    for (const auto& [name, k] : kernels) {
        for (const auto s : sizes) {
            // The seed depends only on the size, so all kernels see the same picture for a given
            // size and a failure can be repeated.
            const auto input = test::bytesOf(test::randomGray(s.w, s.h, unsigned(s.w * 31 + s.h)));
            // The outer thresholds are the extreme cases: with 1 only a value of 0 turns black,
            // with 255 only a value of 255 turns white.
            for (int threshold : {1, 100, 128, 255}) {
                EXPECT_EQ(k.diffuseImage(input, s.w, s.h, threshold), reference(input, s.w, s.h, threshold, k))
                    << name << " " << s.w << "x" << s.h << " t" << threshold;
            }
        }
    }
}

// Pins the exact output of every catalogue kernel on a gradient with noise, so a faster pixel loop has to
// reproduce it bit for bit. The sums were taken from the straightforward implementation.
TEST(ErrorDiffusion, CatalogueOutputsStayBitIdentical) {
    constexpr int w = 131;
    constexpr int h = 47;
    std::vector<uint8_t> input(size_t(w) * h);
    uint32_t seed = 12345;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Unsigned 32-bit arithmetic wraps by definition, so the sequence, and with it the
            // sums below, is the same on every platform.
            seed = seed * 1664525u + 1013904223u;
            // The top byte modulo 61 lies in 0 to 60, so the noise runs from -30 to 30.
            const int noise = int(seed >> 24) % 61 - 30;
            // The base is the mean of a horizontal and a vertical ramp in whole numbers, from 0 at
            // the top left to (253 + 249) / 2 = 251 at the bottom right. Without the clamp, -30 at
            // the dark corner would wrap to 226.
            input[size_t(y) * w + x] = uint8_t(std::clamp((x * 255 / w + y * 255 / h) / 2 + noise, 0, 255));
        }
    }
    auto fnv1a = [](const std::vector<uint8_t>& bytes) {
        uint64_t hsh = 1469598103934665603ull;
        // Each byte is mixed in before the multiplication, so the sum depends on the order of the
        // pixels as well as on their values.
        for (uint8_t b : bytes) hsh = (hsh ^ b) * 1099511628211ull;
        return hsh;
    };
    struct Case {
        const char* name;
        IErrorDiffusion kernel;
        uint64_t at128;
        uint64_t at200;
    };
    // The sums hang on the input generator, the hash and the kernel together. Changing any of
    // these on purpose means taking both sums of the affected rows again.
    const Case cases[] = {
        {"stucki", BaseErrorDiffusionDither::stuckiKernel(), 0x95b4a4ba4caccc22ull, 0xfa3bded36fdb1203ull},
        {"sierraLite", BaseErrorDiffusionDither::sierraLiteKernel(), 0x389b0336e9749310ull, 0x56e3190a046b7b45ull},
        {"sierra3D", BaseErrorDiffusionDither::sierra3DKernel(), 0x951d2b048c9c1974ull, 0x30040dd6d46f0f5dull},
        {"sierra2D", BaseErrorDiffusionDither::sierra2DKernel(), 0xb4ba7ad992210872ull, 0xea1c78c3eaaa0c4full},
        {"jjn", BaseErrorDiffusionDither::jarvisJudiceNinkeKernel(), 0xcb643928d244bab1ull, 0x882954c4eba38920ull},
        {"floydSteinberg", BaseErrorDiffusionDither::floydSteinbergKernel(), 0x5bebe98e2c01905aull,
         0x959bd910424746c2ull},
        {"burks", BaseErrorDiffusionDither::burksKernel(), 0x693924767c20bf1cull, 0x3d352ccdade202d2ull},
        {"atkinson", BaseErrorDiffusionDither::atkinsonKernel(), 0x73bf0b5e7fc7f159ull, 0x083b8f3ea47b8f5eull},
    };
    for (const auto& c : cases) {
        const auto out = c.kernel.diffuseImage(input, w, h, 128);
        // Comparing with the plain rules as well tells wrong pixels apart from an outdated sum. At
        // threshold 200 only the sum is checked.
        EXPECT_EQ(out, reference(input, w, h, 128, c.kernel)) << c.name;
        EXPECT_EQ(fnv1a(out), c.at128) << c.name;
        EXPECT_EQ(fnv1a(c.kernel.diffuseImage(input, w, h, 200)), c.at200) << c.name;
    }
}

TEST(ErrorDiffusion, KernelTable) {
    struct Case {
        IErrorDiffusion k;
        int divisor;
        bool shifting;
        int offset;
        int height;
        int width;
    };
    // The meaning of the divisor follows the flag beside it: 42 and 48 are true divisors, while 5
    // with shifting means 32. The offset sets the reach to each side, so four columns with offset
    // 1 go one pixel left and two right.
    const Case cases[] = {
        {BaseErrorDiffusionDither::stuckiKernel(), 42, false, 2, 3, 5},
        {BaseErrorDiffusionDither::sierraLiteKernel(), 2, true, 1, 2, 3},
        {BaseErrorDiffusionDither::sierra3DKernel(), 5, true, 2, 3, 5},
        {BaseErrorDiffusionDither::sierra2DKernel(), 4, true, 2, 2, 5},
        {BaseErrorDiffusionDither::jarvisJudiceNinkeKernel(), 48, false, 2, 3, 5},
        {BaseErrorDiffusionDither::floydSteinbergKernel(), 4, true, 1, 2, 3},
        {BaseErrorDiffusionDither::burksKernel(), 5, true, 2, 2, 5},
        {BaseErrorDiffusionDither::atkinsonKernel(), 3, true, 1, 3, 4},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.k.divisor, c.divisor);
        EXPECT_EQ(c.k.userShifting, c.shifting);
        EXPECT_EQ(c.k.startingOffset, c.offset);
        EXPECT_EQ(c.k.matrixHeight, c.height);
        EXPECT_EQ(c.k.matrixWidth, c.width);
    }
    EXPECT_EQ(AtkinsonDither().title(), "Atkinson");
    EXPECT_EQ(BurksDither().title(), "Burks");
    EXPECT_EQ(FloydSteinbergDither().title(), "FLoyd-Steinberg");
    EXPECT_EQ(StuckiDither().threshold, 128);
}

TEST(ErrorDiffusion, AlgorithmRunsOnAWorkerAndUsesAStoredKernel) {
    FloydSteinbergDither alg;
    // OpenCV takes rows first, so this is the picture 3 wide and 2 high of the worked case, and
    // the same output is expected.
    cv::Mat m(2, 3, CV_8UC1, cv::Scalar(100));
    ImageAfterDither r = await(alg.getImageFilterResultFromOriMat(m));
    EXPECT_EQ(test::bytesOf(r.mat()), (std::vector<uint8_t>{0, 255, 0, 0, 255, 0}));
    EXPECT_EQ(test::bytesOf(m), std::vector<uint8_t>(6, 100));  // input untouched

    // The stored kernel has to replace the built-in one. Its weights are all zero, so nothing is
    // passed on and every 100 stays below 128; the built-in kernel would turn the middle column
    // white.
    auto plain = FloydSteinbergDither::fromJson(nlohmann::ordered_json::parse(
        R"({"title":"t","threshold":128,"_iErrorDiffusion":{"matrix":[[0,0]],"divisor":0,"matrixHeight":1,"matrixWidth":2,"startingOffset":1,"userShifting":true}})"));
    r = await(plain->getImageFilterResultFromOriMat(m));  // no weights: a plain threshold
    EXPECT_EQ(test::bytesOf(r.mat()), std::vector<uint8_t>(6, 0));

    // The parameter arrives as a real number and is cut, not rounded, so 99.9 sets 99.
    alg.setParams({DitherParams{QStringLiteral("阈值"), QStringLiteral("threshold"), 255, 1, 128, 99.9, std::nullopt}});
    EXPECT_EQ(alg.threshold, 99);
    r = await(alg.getImageFilterResultFromOriMat(m));
    EXPECT_EQ(test::bytesOf(r.mat()), alg.diffusion().diffuseImage(test::bytesOf(m), 3, 2, 99));
    // The first pixel was black at threshold 128. It is white now because 100 is not below 99, so
    // the new threshold did reach the run.
    EXPECT_EQ(r.mat().at<uchar>(0, 0), 255);
}

}  // namespace
}  // namespace qp
