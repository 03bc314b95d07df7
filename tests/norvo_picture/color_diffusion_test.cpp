// Colour error diffusion onto a palette.
#include <gtest/gtest.h>

#include "dither_test_support.h"
#include "norvo_picture/dithers/color_error_diffusion.h"
#include "norvo_picture/dithers/colorful_filters.h"

namespace qp {
namespace {

using test::await;
using test::errorOf;

// Builds colour diffusion engines from a kernel and a palette and checks them at three levels: the
// nearest-colour search, diffuseImage on packed byte buffers, and whole algorithms run on a
// cv::Mat and awaited. The engine replaces each pixel with a palette colour and pushes the
// difference on to pixels not yet visited, so expected values depend on left-to-right,
// top-to-bottom order. The last test runs random pictures through the engine and through a plain
// reference loop, which must agree byte for byte.
TEST(ColorDiffusion, NearestColourTiesKeepTheEarlierColour) {
    const auto k = IColorErrorDiffusion::fromDitherConfig({{0, 0, 7}, {3, 5, 1}}, {{0, 0, 0}, {2, 0, 0}}, true);
    EXPECT_EQ(k.findNearestPaletteColor({1, 0, 0}), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(k.findNearestPaletteColor({2, 0, 0}), (std::vector<int>{2, 0, 0}));
    const auto d = IColorErrorDiffusion::fromDitherConfig({{0, 0, 7}, {3, 5, 1}}, defaultColorPalette(), true);
    EXPECT_EQ(d.findNearestPaletteColor({128, 128, 128}), (std::vector<int>{255, 255, 255}));
}

TEST(ColorDiffusion, ExactColoursCarryNoError) {
    const auto k = IColorErrorDiffusion::fromDitherConfig({{0, 0, 7}, {3, 5, 1}}, defaultColorPalette(), true);
    std::vector<uint8_t> px{255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    EXPECT_EQ(k.diffuseImage(px, 2, 2, 3), px);
}

TEST(ColorDiffusion, FirstPixelErrorSpreadsPerChannel) {
    // (100, 0, 0) -> black with error 100 in channel 0; right neighbour gets 7 * 100 >> 4 = 43.
    const auto k = IColorErrorDiffusion::fromDitherConfig({{0, 0, 7}, {3, 5, 1}}, {{0, 0, 0}, {255, 0, 0}}, true);
    // alone, 90 would stay black; with the pushed error it is 133 and nearer to (255, 0, 0)
    EXPECT_EQ(k.diffuseImage({100, 0, 0, 90, 0, 0}, 2, 1, 3), (std::vector<uint8_t>{0, 0, 0, 255, 0, 0}));
    // A one-pixel picture has no neighbours, so the error of 90 falls outside the picture and is
    // dropped.
    EXPECT_EQ(k.diffuseImage({90, 0, 0}, 1, 1, 3), (std::vector<uint8_t>{0, 0, 0}));
}

TEST(ColorDiffusion, ChannelCountRules) {
    const auto four = IColorErrorDiffusion::fromDitherConfig({{0, 0, 7}, {3, 5, 1}}, {{0, 0, 0, 0}}, false);
    // The palette has four channels and the picture three, so the fourth could be neither compared
    // nor written.
    EXPECT_EQ(errorOf([&] { four.diffuseImage({1, 2, 3}, 1, 1, 3); }), "image channels must be >= palette channels");

    ColorFloydSteinbergDither alg;
    cv::Mat grey(2, 2, CV_8UC1, cv::Scalar(30));
    ImageAfterDither r = await(alg.getImageFilterResultFromOriMat(grey));
    EXPECT_EQ(r.mat().type(), CV_8UC3);

    cv::Mat bgra(2, 3, CV_8UC4, cv::Scalar(40, 200, 90, 77));
    // One pixel gets a different alpha, so the check below fails if alpha is filled with a
    // constant instead of being carried over pixel by pixel.
    bgra.at<cv::Vec4b>(1, 2)[3] = 5;
    r = await(alg.getImageFilterResultFromOriMat(bgra));
    ASSERT_EQ(r.mat().type(), CV_8UC4);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(r.mat().at<cv::Vec4b>(y, x)[3], bgra.at<cv::Vec4b>(y, x)[3]);

    cv::Mat deep(1, 2, CV_16UC3, cv::Scalar(65535, 0, 0));
    r = await(alg.getImageFilterResultFromOriMat(deep));
    EXPECT_EQ(r.mat().type(), CV_8UC3);
    EXPECT_EQ(r.mat().at<cv::Vec3b>(0, 0), cv::Vec3b(255, 0, 0));
}

TEST(ColorDiffusion, CustomThenApplyPaletteKeepsTheKernel) {
    auto alg = ColorBaseErrorDiffusionDither::custom({{1, 1, 1}}, QStringLiteral("one"));
    EXPECT_FALSE(alg.preserveAlpha());
    // The title and palette are replaced together, while preserveAlpha stays false as custom left
    // it.
    alg.applyPalette({{0, 0, 0}, {9, 9, 9}}, QStringLiteral("two"));
    EXPECT_EQ(alg.title(), "two");
    EXPECT_EQ(alg.diffusion().matrix, (KernelMatrix{{0, 0, 7}, {3, 5, 1}}));
    EXPECT_EQ(alg.palette(), (ColorPalette{{0, 0, 0}, {9, 9, 9}}));
    EXPECT_FALSE(alg.preserveAlpha());
    EXPECT_TRUE(alg.getAlgParams().empty());
}

TEST(ColorDiffusion, RetroPaletteComparesInBlueGreenRedOrder) {
    // Game Boy's lightest green is red 155, green 188, blue 15; a pure copy of it in a BGR picture must
    // come back unchanged.
    RetroGameFilter alg(0);
    cv::Mat bgr(1, 1, CV_8UC3, cv::Scalar(15, 188, 155));
    ImageAfterDither r = await(alg.getImageFilterResultFromOriMat(bgr));
    EXPECT_EQ(r.mat().at<cv::Vec3b>(0, 0), cv::Vec3b(15, 188, 155));
}

}  // namespace
}  // namespace qp

namespace qp {
namespace {

// The rules written out plainly for any channel count.
std::vector<uint8_t> colourReference(std::vector<uint8_t> px, int w, int h, int ch, const IColorErrorDiffusion& k) {
    // The palette may have fewer channels than the picture; bytes from pc up to ch, such as alpha,
    // are neither compared nor changed.
    const int pc = k.paletteChannels;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint8_t* here = px.data() + (y * w + x) * ch;
            // The old value is copied first because the error is measured from it after the pixel
            // has been overwritten.
            std::vector<int> pixel(here, here + pc);
            const std::vector<int> colour = k.findNearestPaletteColor(pixel);
            for (int c = 0; c < pc; ++c) here[c] = uint8_t(colour[size_t(c)]);
            for (size_t i = 0; i < k.matrix.size(); ++i) {
                for (size_t j = 0; j < k.matrix[i].size(); ++j) {
                    const int wt = k.matrix[i][j];
                    // startingOffset is the kernel column that lies on the current pixel. With
                    // offset 1, the 7 in column 2 of row 0 goes to x + 1, and the 3 in column 0 of
                    // row 1 goes to x - 1 on the next row.
                    const int tx = x + int(j) - k.startingOffset, ty = y + int(i);
                    if (!wt || tx < 0 || tx >= w || ty >= h) continue;
                    uint8_t* t = px.data() + (ty * w + tx) * ch;
                    for (int c = 0; c < pc; ++c) {
                        // The shift rounds down, also for negative errors: 7 * 100 >> 4 is 43, but
                        // 7 * -100 >> 4 is -44. A division would give -43 and different pixels.
                        const int v = t[c] + ((wt * (pixel[size_t(c)] - colour[size_t(c)])) >> k.divisor);
                        // Clamping happens after each push, not once at the end, so order matters:
                        // 250 with +10 and then -10 becomes 255 and then 245.
                        t[c] = uint8_t(std::clamp(v, 0, 255));
                    }
                }
            }
        }
    }
    return px;
}

TEST(ColorDiffusion, EnginesFollowTheRules) {
    // The last two palettes have two and four channels, which covers a palette narrower than the
    // picture and one that also writes the fourth channel.
    const std::vector<ColorPalette> palettes{defaultColorPalette(), RetroGameFilter::paletteForIndex(2),
                                             ColorPalette{{0, 0}, {255, 200}},
                                             ColorPalette{{10, 20, 30, 40}, {200, 0, 0, 9}}};
    for (const auto& palette : palettes) {
        const auto k = IColorErrorDiffusion::fromDitherConfig({{0, 0, 7}, {3, 5, 1}}, palette, true);
        for (int ch : {3, 4}) {
            // diffuseImage throws for a palette wider than the picture, so that pairing is left
            // out.
            if (ch < k.paletteChannels) continue;
            // Width and height differ, so swapping them would show up.
            cv::Mat m(13, 17, CV_8UC(ch));
            cv::randu(m, 0, 256);
            const auto bytes = test::bytesOf(m);
            EXPECT_EQ(k.diffuseImage(bytes, 17, 13, ch), colourReference(bytes, 17, 13, ch, k))
                << palette.size() << " colours, " << ch << " channels";
        }
    }
}

}  // namespace
}  // namespace qp
