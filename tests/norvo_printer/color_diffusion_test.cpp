// Colour error diffusion onto a palette.
#include "dither_test_support.h"

#include "norvo_printer/dithers/color_error_diffusion.h"
#include "norvo_printer/dithers/colorful_filters.h"

#include <gtest/gtest.h>

namespace qp {
namespace {

using test::await;
using test::errorOf;

// (1, 0, 0) lies at distance 1 from both colours, so the first one in the palette wins. Grey 128
// is no tie: its squared distance is 3 * 127 * 127 = 48387 to white and 3 * 128 * 128 = 49152 to
// black.
TEST(ColorDiffusion, NearestColourTiesKeepTheEarlierColour) {
    const auto k = IColorErrorDiffusion::fromDitherConfig({{0, 0, 7}, {3, 5, 1}}, {{0, 0, 0}, {2, 0, 0}}, true);
    EXPECT_EQ(k.findNearestPaletteColor({1, 0, 0}), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(k.findNearestPaletteColor({2, 0, 0}), (std::vector<int>{2, 0, 0}));
    const auto d = IColorErrorDiffusion::fromDitherConfig({{0, 0, 7}, {3, 5, 1}}, defaultColorPalette(), true);
    EXPECT_EQ(d.findNearestPaletteColor({128, 128, 128}), (std::vector<int>{255, 255, 255}));
}

// One pixel each of channel-0, channel-1, channel-2 and white at full value: a stray error from an
// exact match would show up in a neighbour.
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
    // A single pixel has no neighbours, so its error of 90 is dropped at the picture's edge.
    EXPECT_EQ(k.diffuseImage({90, 0, 0}, 1, 1, 3), (std::vector<uint8_t>{0, 0, 0}));
}

// A raw image may not have fewer channels than the palette, while the filter first brings its
// input to 8 bits and three or four channels.
TEST(ColorDiffusion, ChannelCountRules) {
    const auto four = IColorErrorDiffusion::fromDitherConfig({{0, 0, 7}, {3, 5, 1}}, {{0, 0, 0, 0}}, false);
    EXPECT_EQ(errorOf([&] { four.diffuseImage({1, 2, 3}, 1, 1, 3); }), "image channels must be >= palette channels");

    ColorFloydSteinbergDither alg;
    cv::Mat grey(2, 2, CV_8UC1, cv::Scalar(30));
    // Grey input comes back with three channels, since the palette colours need them.
    ImageAfterDither r = await(alg.getImageFilterResultFromOriMat(grey));
    EXPECT_EQ(r.mat().type(), CV_8UC3);

    cv::Mat bgra(2, 3, CV_8UC4, cv::Scalar(40, 200, 90, 77));
    // One pixel gets a different alpha, so the check below also fails if a single alpha value were
    // spread over the whole picture.
    bgra.at<cv::Vec4b>(1, 2)[3] = 5;
    r = await(alg.getImageFilterResultFromOriMat(bgra));
    ASSERT_EQ(r.mat().type(), CV_8UC4);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(r.mat().at<cv::Vec4b>(y, x)[3], bgra.at<cv::Vec4b>(y, x)[3]);

    // Full 16-bit blue must arrive as 255 in 8 bits, which is an exact palette colour and so stays
    // unchanged.
    cv::Mat deep(1, 2, CV_16UC3, cv::Scalar(65535, 0, 0));
    r = await(alg.getImageFilterResultFromOriMat(deep));
    EXPECT_EQ(r.mat().type(), CV_8UC3);
    EXPECT_EQ(r.mat().at<cv::Vec3b>(0, 0), cv::Vec3b(255, 0, 0));
}

// The second call replaces palette and title, while the error kernel is the 7, 3, 5, 1 matrix and
// alpha stays unpreserved.
TEST(ColorDiffusion, CustomThenApplyPaletteKeepsTheKernel) {
    auto alg = ColorBaseErrorDiffusionDither::custom({{1, 1, 1}}, QStringLiteral("one"));
    EXPECT_FALSE(alg.preserveAlpha());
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
    // Blue 15 and red 155 are far apart, so a palette read in red, green, blue order would not
    // give this pixel back.
    cv::Mat bgr(1, 1, CV_8UC3, cv::Scalar(15, 188, 155));
    ImageAfterDither r = await(alg.getImageFilterResultFromOriMat(bgr));
    EXPECT_EQ(r.mat().at<cv::Vec3b>(0, 0), cv::Vec3b(15, 188, 155));
}

}  // namespace
}  // namespace qp
