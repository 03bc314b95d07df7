/*
 * Checks the label size preview and the page indicator. The preview's arithmetic is tested first
 * on the plain CanvasSizePreviewLayout, with exact numbers, and then through the widget by its
 * captions, its rectangles and the pixels it renders. Direction, shape, unit, background and paper
 * type are changed on a live widget, so the tests also cover recalculation after a setter. The
 * indicator holds a zero-based page and a page count and reports clicks through a callback; it
 * moves only when setPage is called.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QLabel>
#include <QTest>
#include <QToolButton>

#include "quillet_pro_pc/pages/print_preview/canvas_page_indicator.h"
#include "quillet_pro_pc/render/canvas_size_preview.h"

namespace qp {
namespace {

CanvasGeometry geometryOf(double w, double h, CanvasShape shape = CanvasShape::rectangle) {
    CanvasGeometry g;
    g.width = w;
    g.height = h;
    g.shapeType = shape;
    return g;
}

// render() paints into the image without the widget being shown, at the size set by resize(), so
// that call has to come first.
QImage grab(QWidget& w) {
    QImage image(w.size(), QImage::Format_ARGB32);
    image.fill(Qt::black);
    w.render(&image);
    return image;
}

// ---- label size preview ----

TEST(CanvasSizePreviewTest, LayoutExamples) {
    // Captions take 51 px from each side, leaving 349 x 249. A 100 x 50 label fills the width,
    // giving 349 x 174.5, and adding 51 back gives the bordered size of 400 x 225.5.
    CanvasSizePreviewLayout layout{QSizeF(400, 300), geometryOf(100, 50), true, 0};
    EXPECT_DOUBLE_EQ(layout.maxWidth(), 349);
    EXPECT_DOUBLE_EQ(layout.maxHeight(), 249);
    EXPECT_EQ(layout.previewCanvasSize(), QSizeF(349, 174.5));
    EXPECT_EQ(layout.previewCanvasWithBorderSize(), QSizeF(400, 225.5));

    // A quarter turn makes the label 50 x 100, so now the height of 249 is the limit and the width
    // is half of it. Direction 2 is a half turn and has the same size as 0.
    layout.direction = 1;
    EXPECT_EQ(layout.previewCanvasSize(), QSizeF(124.5, 249));
    layout.direction = 2;
    EXPECT_EQ(layout.previewCanvasSize(), QSizeF(349, 174.5));

    // A circle takes the largest square that fits, 249 x 249, whatever its stored width and height
    // or its direction.
    const CanvasSizePreviewLayout circle{QSizeF(400, 300), geometryOf(40, 10, CanvasShape::circle), true, 1};
    EXPECT_EQ(circle.previewCanvasSize(), QSizeF(249, 249));
    // A width of 0 gives no usable ratio, so the preview falls back to the whole free area instead
    // of dividing by it.
    const CanvasSizePreviewLayout empty{QSizeF(400, 300), geometryOf(0, 50), true, 0};
    EXPECT_EQ(empty.previewCanvasSize(), QSizeF(349, 249));
    // Without captions the label takes the whole box.
    const CanvasSizePreviewLayout bare{QSizeF(400, 300), geometryOf(100, 50), false, 0};
    EXPECT_EQ(bare.previewCanvasSize(), QSizeF(400, 200));
    EXPECT_EQ(bare.previewCanvasWithBorderSize(), QSizeF(400, 200));
}

TEST(CanvasSizePreviewTest, PicturePositionIsOnTheUnturnedLabel) {
    CanvasSizePreviewLayout layout{QSizeF(400, 300), geometryOf(100, 50), true, 0};
    const ImagePrintItemParams params{QSizeF(50, 25), QPointF(10, 5)};
    // The scale is 349 / 100 = 3.49 px per mm: the offset (10, 5) becomes (34.9, 17.45) and the
    // size 50 x 25 becomes 174.5 x 87.25.
    EXPECT_EQ(layout.previewImagePositionOnCanvas(params), QRectF(34.9, 17.45, 174.5, 87.25));
    layout.direction = 1;  // label drawn 124.5 x 249, unturned 249 x 124.5
    // After the turn the long side is 249 px, so the scale drops to 2.49. Width and height are not
    // swapped, because the position refers to the label before it is turned.
    EXPECT_EQ(layout.previewImagePositionOnCanvas(params), QRectF(24.9, 12.45, 124.5, 62.25));
}

TEST(CanvasSizePreviewTest, CaptionsFollowDirectionShapeAndUnit) {
    CanvasSizePreview preview(geometryOf(100, 50));
    SupportedUnit unit = SupportedUnit::mm;
    // The unit is asked for whenever a caption is built. Assigning the variable further down
    // changes the captions without any setter.
    preview.setUnitSource([&] { return unit; });
    preview.resize(400, 300);
    EXPECT_EQ(preview.widthCaption(), "100 mm");
    EXPECT_EQ(preview.heightCaption(), "50\nmm");
    preview.setDirection(1);
    EXPECT_EQ(preview.widthCaption(), "50 mm");
    EXPECT_EQ(preview.heightCaption(), "100\nmm");
    unit = SupportedUnit::inch;
    // Direction 1 is still set, so this is the 50 mm side: 50 / 25.4 = 1.969, written with two
    // decimals.
    EXPECT_EQ(preview.widthCaption(), "1.97 inch");
    preview.setGeometryModel(geometryOf(40, 40, CanvasShape::circle));
    // A circle has one measure, so only the height caption remains, here 40 / 25.4 = 1.57.
    EXPECT_EQ(preview.widthCaption(), std::nullopt);
    EXPECT_EQ(preview.heightCaption(), "1.57\ninch");
    preview.setShowText(false);
    EXPECT_EQ(preview.heightCaption(), std::nullopt);
    // Trailing zeros are dropped in inches, and millimetres keep one decimal, with 30.25 rounded
    // up to 30.3.
    EXPECT_EQ(CanvasSizePreview::captionText(25.4, SupportedUnit::inch, false), "1 inch");
    EXPECT_EQ(CanvasSizePreview::captionText(30.25, SupportedUnit::mm, false), "30.3 mm");
}

// The height caption in the right margin is written whole inside the widget: a wide label fills
// the width, so the widget keeps room for a caption wider than its margin.
TEST(CanvasSizePreviewTest, TheHeightCaptionFitsInsideTheWidgetWhateverItsLength) {
    struct Case {
        double w, h;
        int direction;
        SupportedUnit unit;
        QSize box;
    };
    // Mixes short and long captions, both units, a turned label and a small box. 250 x 120.5 in
    // 180 x 120 pairs a long number with little room.
    const Case cases[] = {
        {100, 50, 0, SupportedUnit::mm, {400, 300}},    {300, 150.5, 0, SupportedUnit::mm, {400, 300}},
        {60, 40, 1, SupportedUnit::mm, {400, 300}},     {100, 50, 0, SupportedUnit::inch, {400, 300}},
        {250, 120.5, 0, SupportedUnit::mm, {180, 120}}, {40, 40, 0, SupportedUnit::inch, {180, 120}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 x %2, turn %3, box %4 x %5")
                         .arg(c.w)
                         .arg(c.h)
                         .arg(c.direction)
                         .arg(c.box.width())
                         .arg(c.box.height())
                         .toStdString());
        // Equal sides stand for a circle in this table.
        CanvasSizePreview preview(geometryOf(c.w, c.h, c.w == c.h ? CanvasShape::circle : CanvasShape::rectangle));
        preview.setUnitSource([&] { return c.unit; });
        preview.setDirection(c.direction);
        preview.resize(c.box);
        const auto caption = preview.heightCaption();
        ASSERT_TRUE(caption);
        const QFontMetricsF metrics(preview.captionFont());
        // Number and unit are on separate lines, so the wider of the two decides the space needed,
        // measured in the font the widget really uses.
        double widest = 0;
        for (const QString& line : caption->split(QLatin1Char('\n'))) {
            widest = std::max(widest, metrics.horizontalAdvance(line));
        }
        const QRectF outer = preview.borderRect();
        // The caption starts a small gap after the label's right edge, which lies one caption
        // margin inside the outer border.
        const double textLeft =
            outer.right() - CanvasSizePreviewLayout::kCaptionMargin + CanvasSizePreview::kCaptionGap;
        EXPECT_LE(textLeft + widest, c.box.width()) << caption->toStdString();
        // Making room for the caption must not push the label out at the left or the bottom.
        EXPECT_GE(outer.left(), 0);
        EXPECT_LE(outer.bottom(), c.box.height());
    }
}

TEST(CanvasSizePreviewTest, CircleShowsOnlyHorizontalGuideLines) {
    CanvasSizePreview preview(geometryOf(40, 40, CanvasShape::circle));
    preview.resize(400, 300);
    const QImage image = grab(preview);
    const QRectF outer = preview.borderRect();
    const int m = 24;
    // Compares the exact guide colour, so blended pixels do not count.
    auto isGuide = [&](int x, int y) { return image.pixelColor(x, y).rgb() == QColor::fromRgba(0xFFB3B3B3).rgb(); };
    int horizontal = 0;
    int vertical = 0;
    // Walks along the row 24 px below the outer top, where a horizontal guide is expected; the
    // second loop walks down the column 24 px from the left, where a rectangle's vertical guide
    // would be.
    for (int x = int(outer.left()); x < int(outer.right()); ++x) {
        horizontal += isGuide(x, int(outer.top()) + m);
    }
    // Away from where the horizontal lines cross.
    for (int y = int(outer.top()) + m + 3; y < int(outer.bottom()) - m - 3; ++y) {
        vertical += isGuide(int(outer.left()) + m, y);
    }
    // Asks for more than 40 matching pixels and not the full width, so gaps in the line do no
    // harm, while a single vertical guide pixel fails the test.
    EXPECT_GT(horizontal, 40);
    EXPECT_EQ(vertical, 0);
}

// 4 x 2 pixels has the same 2:1 shape as the 100 x 50 label it is used on.
QByteArray redPng() {
    QImage image(4, 2, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

TEST(CanvasSizePreviewTest, PictureBackgroundIsDrawnAndAColourBackgroundIsNot) {
    CanvasGeometry geometry = geometryOf(100, 50);
    CanvasBackground colour;
    colour.colorHex = QStringLiteral("#FF0000");
    geometry.background = colour;
    CanvasSizePreview preview(geometry);
    preview.resize(400, 300);
    // Stays valid for all three grabs, because only the background changes and not the label's
    // size.
    const QPoint centre = preview.labelRect().center().toPoint();
    EXPECT_EQ(grab(preview).pixelColor(centre), QColor(Qt::white));
    CanvasBackground picture;
    picture.type = BackgroundType::bytes;
    picture.bytes = redPng();
    geometry.background = picture;
    preview.setGeometryModel(geometry);
    EXPECT_EQ(grab(preview).pixelColor(centre), QColor(Qt::red));
    // The picture is still in the geometry; the switch alone hides it and brings back white.
    preview.setShowBgImage(false);
    EXPECT_EQ(grab(preview).pixelColor(centre), QColor(Qt::white));
}

TEST(CanvasSizePreviewTest, PaperMarksSurroundTheLabel) {
    CanvasSizePreview preview(geometryOf(100, 50));
    preview.resize(400, 300);
    preview.setPaperType(RealPaperType::gap);
    const QRectF outer = preview.borderRect();
    // The gap frame's top strip lies 16 px from the outer top (m - 8), 9.5 px high.
    const QColor strip = grab(preview).pixelColor(int(outer.center().x()), int(outer.top()) + 20);
    EXPECT_NE(strip, QColor(Qt::black));
    // QImage::save does not create folders, so the target has to exist before the first picture is
    // written.
    QDir().mkpath(QStringLiteral(QP_ARTIFACT_DIR));
    grab(preview).save(QStringLiteral(QP_ARTIFACT_DIR "/size_preview_gap.png"));
    preview.setPaperType(RealPaperType::black);
    // The black-mark strip sits above the label: its tinted band is not the bare ground.
    const QImage black = grab(preview);
    black.save(QStringLiteral(QP_ARTIFACT_DIR "/size_preview_black.png"));
    // The turned, continuous preview is only saved for viewing. The check after it uses the
    // earlier black-mark image, which was taken at the same direction as outer, so the two still
    // match.
    preview.setPaperType(RealPaperType::continuous);
    preview.setDirection(1);
    grab(preview).save(QStringLiteral(QP_ARTIFACT_DIR "/size_preview_continuous_turned.png"));
    EXPECT_NE(black.pixelColor(int(outer.center().x()), int(outer.top()) + 24 - 8), QColor(Qt::black));
}

TEST(CanvasSizePreviewTest, SawtoothOfWidth100AndHeight6Has16TeethOf625) {
    // 100 / 6 is 16.67, cut to 16 whole teeth, which are then stretched to 100 / 16 = 6.25 each so
    // that they fill the width exactly.
    EXPECT_EQ(TriangleBorderPainter::teethCount(QSizeF(100, 6)), 16);
    const QPainterPath path = TriangleBorderPainter::path(QSizeF(100, 6));
    EXPECT_EQ(path.boundingRect(), QRectF(0, 0, 100, 6));
    // The white reaches almost the bottom at each valley (between teeth) and only the top edge at
    // each tip (the middle of a tooth); the bends are rounded by 6.25 / 8.
    EXPECT_TRUE(path.contains(QPointF(6.25, 5.0)));
    EXPECT_FALSE(path.contains(QPointF(6.25, 5.9)));
    EXPECT_TRUE(path.contains(QPointF(6.25 / 2, 0.2)));
    EXPECT_FALSE(path.contains(QPointF(6.25 / 2, 0.6)));
    // The fifteenth valley, at 93.75, is the last one between two teeth and shows that the spacing
    // holds up to the right end.
    EXPECT_TRUE(path.contains(QPointF(6.25 * 15.0, 5.0)));
    // An empty width gives no teeth, so no tooth width is derived from it.
    EXPECT_EQ(TriangleBorderPainter::teethCount(QSizeF(0, 6)), 0);
}

// ---- page indicator ----

TEST(CanvasPageIndicatorTest, EnableRulesTextAndTargets) {
    QList<int> asked;
    CanvasPageIndicator indicator(0, 5, [&](int page) { asked << page; });
    EXPECT_FALSE(indicator.firstButton()->isEnabled());
    EXPECT_FALSE(indicator.previousButton()->isEnabled());
    EXPECT_TRUE(indicator.nextButton()->isEnabled());
    EXPECT_TRUE(indicator.lastButton()->isEnabled());
    EXPECT_EQ(indicator.pageLabel()->text(), "1 / 5");
    indicator.lastButton()->click();
    // Asks for page 1 although the last button was just clicked: a click only reports the wanted
    // page, and the indicator stays on page 0 until setPage.
    indicator.nextButton()->click();
    indicator.firstButton()->click();  // disabled: ignored
    EXPECT_EQ(asked, (QList<int>{4, 1}));

    // The owner confirms the move here. Pages count from 0 inside and from 1 in the text, so page
    // 4 of 5 reads "5 / 5" and is the last.
    indicator.setPage(4, 5);
    EXPECT_EQ(indicator.pageLabel()->text(), "5 / 5");
    EXPECT_FALSE(indicator.nextButton()->isEnabled());
    EXPECT_FALSE(indicator.lastButton()->isEnabled());
    indicator.previousButton()->click();
    EXPECT_EQ(asked.back(), 3);

    // A single page is first and last at once, which turns off all four buttons.
    indicator.setPage(0, 1);
    EXPECT_EQ(indicator.pageLabel()->text(), "1 / 1");
    for (QToolButton* b :
         {indicator.firstButton(), indicator.previousButton(), indicator.nextButton(), indicator.lastButton()}) {
        EXPECT_FALSE(b->isEnabled());
    }
}

TEST(CanvasPageIndicatorTest, ButtonsAreNamedAndWorkByKeyboard) {
    QList<int> asked;
    CanvasPageIndicator indicator(1, 3, [&](int page) { asked << page; });
    indicator.show();
    EXPECT_EQ(indicator.nextButton()->accessibleName(), "Next page");
    EXPECT_EQ(indicator.nextButton()->focusPolicy(), Qt::StrongFocus);
    // The key event goes straight to the button, which reacts to the space bar like a click, so
    // page 1 asks for page 2.
    QTest::keyClick(indicator.nextButton(), Qt::Key_Space);
    EXPECT_EQ(asked, QList<int>{2});
}

TEST(CanvasPageIndicatorTest, IconsAreMirroredRightToLeft) {
    CanvasPageIndicator ltr(1, 3, [](int) {});
    CanvasPageIndicator rtl(1, 3, [](int) {});
    // Set after construction, so the icons have to follow a later change of direction too.
    rtl.setLayoutDirection(Qt::RightToLeft);
    const QSize s(CanvasPageIndicator::kIconSize, CanvasPageIndicator::kIconSize);
    const QImage left = ltr.nextButton()->icon().pixmap(s).toImage();
    const QImage right = rtl.nextButton()->icon().pixmap(s).toImage();
    // Null images would make the loops below run zero times and report no difference.
    ASSERT_FALSE(left.isNull());
    auto differing = [](const QImage& a, const QImage& b) {
        int n = 0;
        for (int y = 0; y < a.height(); ++y) {
            for (int x = 0; x < a.width(); ++x) {
                // Compares coverage only, not colour, and ignores alpha steps of up to 40 out of
                // 255 that come from edge smoothing.
                n += std::abs(qAlpha(a.pixel(x, y)) - qAlpha(b.pixel(x, y))) > 40;
            }
        }
        return n;
    };
    // The icons must first differ as they are. With a symmetric picture the mirrored comparison
    // below would pass even if nothing had been flipped.
    EXPECT_GT(differing(left, right), 10);
    EXPECT_EQ(differing(left.mirrored(true, false), right), 0);
}

}  // namespace
}  // namespace qp
