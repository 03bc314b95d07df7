/*
 * Checks how KplCanvasUtil::getValidCanvasInfo cuts a canvas and its raster to the paper width,
 * and what makes two ImageOnPaperSetting values equal. The clip tests pass a raster() and a
 * maxWidth() template, then compare the returned sizes, positions and bytes. The setting test
 * varies one property at a time around a shared dither object. The tests share no state, so they
 * can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "norvo_picture/dithers/threshold_filters.h"
#include "norvo_printer/isa/kpl_canvas_util.h"
#include "norvo_printer/models/image_on_paper_setting.h"

using namespace qp;

namespace {

BasePrinterInfoTemplate maxWidth(int dots) {
    return BasePrinterInfoTemplate{.customerName = "T", .maxPaperWidthInDots = dots, .dotsPerMM = 8};
}

// Rows of `width` dots, each row's bytes counting up from the row number.
QByteArray raster(int width, int height) {
    // Rounds up to whole bytes: 600 dots take 75 bytes per row.
    const int row = (width + 7) / 8;
    QByteArray b(row * height, '\0');
    // At the same column, neighbouring rows differ by 7, so a cut made with the wrong row stride
    // gives different bytes.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < row; ++x) b[y * row + x] = static_cast<char>(y * 7 + x);
    return b;
}

}  // namespace

TEST(KplCanvasClip, ClipsCanvasAndImageToThePrintableWidth) {
    const QByteArray bytes = raster(600, 3);
    struct Case {
        const char* name;
        int canvasWidth, referenceX;
        int imageWidth;
        int expectedCanvas, expectedImage;
    };
    // The image is cut only when the canvas is wider than 576: at canvas 500 or 576 a 600-dot
    // image passes whole. Otherwise its room is 576 minus the reference, rounded up to bytes:
    // reference 99 leaves 477 dots, so 60 bytes or 480 dots. References 577 and 583 leave -1 and
    // -7 dots, which round up to 0.
    const std::vector<Case> cases{
        {"narrower canvas passes", 500, 0, 600, 500, 600},
        {"equal canvas passes", 576, 0, 600, 576, 600},
        {"cut to the maximum", 600, 0, 600, 576, 576},
        {"reference 100", 600, 100, 600, 576, 480},
        {"room rounded up to whole bytes", 600, 99, 600, 576, 480},
        {"room enough for the image", 600, 0, 560, 576, 560},
        {"reference just past the maximum", 600, 577, 600, 576, 0},
        {"reference at maximum plus 7", 600, 583, 600, 576, 0},
    };
    for (const auto& c : cases) {
        const auto r = KplCanvasUtil::getValidCanvasInfo(QPoint(3, 4), bytes, QSize(c.canvasWidth, 50), maxWidth(576),
                                                         QPoint(c.referenceX, 9), QSize(c.imageWidth, 3));
        EXPECT_EQ(r.canvasSize, QSize(c.expectedCanvas, 50)) << c.name;
        EXPECT_EQ(r.imageSize, QSize(c.expectedImage, 3)) << c.name;
        EXPECT_EQ(r.reference, QPoint(c.referenceX, 9)) << c.name;
        EXPECT_EQ(r.offset, QPoint(3, 4)) << c.name;
        if (c.expectedImage == c.imageWidth) {
            EXPECT_EQ(r.bytes, bytes) << c.name;
        } else {
            // A cut keeps the start of each 75-byte source row: 480 dots keep 60 bytes, and 0 dots
            // leave no bytes at all.
            const int keep = c.expectedImage / 8;
            QByteArray expected;
            for (int y = 0; y < 3; ++y) expected += bytes.mid(y * 75, keep);
            EXPECT_EQ(r.bytes, expected) << c.name;
        }
    }
}

// 584 is the first failing reference: its room of -8 dots is a whole byte below zero, while 583
// still rounds to an empty image.
TEST(KplCanvasClip, AReferenceFarBeyondTheWidthFailsTheJob) {
    for (int x : {584, 700, 100000})
        EXPECT_THROW(KplCanvasUtil::getValidCanvasInfo({}, raster(600, 3), QSize(600, 50), maxWidth(576), QPoint(x, 0),
                                                       QSize(600, 3)),
                     KplCanvasClipError)
            << x;
    // A raster shorter than its image size is refused, never read past.
    EXPECT_THROW(KplCanvasUtil::getValidCanvasInfo({}, QByteArray(10, '\0'), QSize(600, 50), maxWidth(576), QPoint(),
                                                   QSize(600, 3)),
                 std::out_of_range);
}

TEST(ImageOnPaperSetting, EqualityComparesTheAlgorithmByIdentity) {
    const auto dither = std::make_shared<StandardDither>(128);
    const ImageOnPaperSetting a(QPointF(1, 2), QSizeF(30, 20), dither);
    const ImageOnPaperSetting b(QPointF(1, 2), QSizeF(30, 20), dither);
    // Same threshold of 128 but a separate object, which is enough to make the settings differ.
    const ImageOnPaperSetting c(QPointF(1, 2), QSizeF(30, 20), std::make_shared<StandardDither>(128));
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    EXPECT_NE(a, c);
    EXPECT_NE(a, ImageOnPaperSetting(QPointF(1, 2.5), QSizeF(30, 20), dither));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const ImageOnPaperSetting n(QPointF(1, 2), QSizeF(nan, 20), dither);
    // NaN compares unequal to itself, so a setting that holds one is not equal even to itself.
    EXPECT_NE(n, n);
    // Sizes are compared exactly, not within a tolerance.
    EXPECT_NE(a, ImageOnPaperSetting(QPointF(1, 2), QSizeF(30 + 1e-13, 20), dither));
    EXPECT_THROW(ImageOnPaperSetting(QPointF(), QSizeF(), nullptr), std::invalid_argument);
    EXPECT_EQ(a.toString(),
              "ImageOnPaperSetting{offset: Offset(1.0, 2.0), size: Size(30.0, 20.0), ditherAlg: 标准算法}");
}
