// The one-shot text painter and the item text painters, checked on rendered pixels.
#include <gtest/gtest.h>

#include <QPainter>
#include <limits>

#include "fluxon_component/extensions/kw_text_style.h"
#include "text_layout_core/text_item_painters.h"
#include "text_layout_core/text_painter.h"
#include "text_test_support.h"

namespace qp {
namespace {

using test::dejaVu;

// Builds text painters, draws them into transparent images and judges them by the pixels left
// behind, by their reported sizes or by their repaint answers. Where pixels matter, a painter goes
// through the render helper and the image is then searched for a bounding box, which is null when
// no pixel matches. Expected sizes and positions mostly come from a second painter or layout with
// the same style, so they do not depend on hard-coded glyph widths.
constexpr double kNoWidthLimit = std::numeric_limits<double>::infinity();

// Antialiasing leaves partly covered pixels along glyph edges, which is why the tests compare
// alpha with 0 or 255 instead of looking for exact text colours. The canvas starts transparent, so
// all alpha in the result comes from the callback.
QImage render(const QSize& size, const std::function<void(QPainter&)>& draw) {
    QImage image = test::transparentImage(size.width(), size.height());
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    draw(painter);
    return image;
}

// The image format is premultiplied, but at alpha 255 the stored channels equal the plain colour,
// so the exact comparison holds.
bool isOpaqueRed(QRgb p) { return qAlpha(p) == 255 && qRed(p) == 255 && qGreen(p) == 0 && qBlue(p) == 0; }

TEST(TextPainter, LayoutTextPainterWidthsAndStrut) {
    const TextStyle style = dejaVu(10);
    // Given neither a maximum nor a minimum width, this painter has the natural width and
    // single-line height that the checks below measure against.
    const TextPainter line = KWTextStyle::kwLayoutTextPainter(style, "abcd", Qt::AlignLeft, 0);
    // Longest-line basis: as wide as the longest line, whatever the maximum.
    const TextPainter two = KWTextStyle::kwLayoutTextPainter(style, "ab\nabcd", Qt::AlignLeft, 0, 500);
    EXPECT_DOUBLE_EQ(two.width(), line.width());
    EXPECT_DOUBLE_EQ(two.height(), 2 * line.height());
    // Between minimum and maximum.
    EXPECT_DOUBLE_EQ(KWTextStyle::kwLayoutTextPainter(style, "abcd", Qt::AlignLeft, 0, 500, 200).width(), 200);
    // The maximum leaves room for one "abcd" plus one unit, so the text must break at the space.
    // The spare unit keeps rounding from splitting the word itself, which would give more than the
    // two lines expected below.
    const TextPainter wrapped =
        KWTextStyle::kwLayoutTextPainter(style, "abcd abcd", Qt::AlignLeft, 0, line.width() + 1);
    EXPECT_LE(wrapped.width(), line.width() + 1);
    EXPECT_DOUBLE_EQ(wrapped.height(), 2 * line.height());
    // Leading of the strut: a multiple of the size on each line.
    EXPECT_NEAR(KWTextStyle::kwLayoutTextPainter(style, "abcd", Qt::AlignLeft, 0.5).height(), line.height() + 5, 1e-9);
    // The strut is not forced: a taller fallback font makes its line taller.
    const QString cjk = QString::fromUtf8("\xe4\xb8\xad");
    // Both painters use the same style and a leading of 0, so the extra height can only come from
    // the font that supplies this character.
    EXPECT_GT(KWTextStyle::kwLayoutTextPainter(style, cjk, Qt::AlignLeft, 0).height(), line.height());
    EXPECT_EQ(KWTextStyle::kwLayoutTextPainter(style, "x", Qt::AlignLeft, 0.5).strutStyle(),
              KWTextStyle::kwStrutStyle(style, 0.5));
}

TEST(TextPainter, AlignsLinesWithinItsWidth) {
    const TextStyle style = dejaVu(20);
    // The second value is the share of the free width that lies left of the text. If "HH" were 30
    // wide, 170 would be free and the ink should start near 0, 85 and 170.
    for (const auto& [align, expectedLeft] : std::vector<std::pair<Qt::AlignmentFlag, double>>{
             {Qt::AlignLeft, 0}, {Qt::AlignHCenter, 0.5}, {Qt::AlignRight, 1}}) {
        SCOPED_TRACE(int(align));
        // A minimum of 200 makes the painter wider than its text. Without that free space the
        // three alignments would draw in the same place.
        const TextPainter painter = KWTextStyle::kwLayoutTextPainter(style, "HH", align, 0, kNoWidthLimit, 200);
        const TextPainter natural = KWTextStyle::kwLayoutTextPainter(style, "HH", align, 0);
        const QImage image = render(QSize(200, 40), [&](QPainter& p) { painter.paint(p, QPointF()); });
        const QRect ink = test::inkBounds(image);
        // A null rectangle has a left edge of 0, so a blank image would pass the left-aligned case
        // without this check.
        ASSERT_FALSE(ink.isNull());
        // The tolerance covers the gap between the edge of the line and the first inked pixel of
        // the glyph.
        EXPECT_NEAR(ink.left(), (200 - natural.width()) * expectedLeft, 4);
    }
}

TEST(TextItemPainters, KnockoutLeavesGlyphHolesInAFullFill) {
    // The same layout is measured here and handed to two of the painters below, so the expected
    // block has exactly the size of what they erase.
    const auto layout = TextScaledHub::layout(std::nullopt, dejaVu(20), "HI", 20, kNoWidthLimit);
    const QSizeF glyphs = TextScaledHub::sizeOf(*layout);
    const QSize box(160, 60);
    ScaledKnockoutTextPainter painter(Qt::red, Alignment::center(), layout);
    const QImage image = render(box, [&](QPainter& p) { painter.paint(p, QSizeF(box)); });
    // Every pixel is either the ground colour or (partly) erased; the holes sit in the centred block.
    const QRect holes = test::pixelBounds(image, [](QRgb p) { return qAlpha(p) < 255; });
    ASSERT_FALSE(holes.isNull());
    const QRectF block(QPointF((box.width() - glyphs.width()) / 2, (box.height() - glyphs.height()) / 2), glyphs);
    // One pixel of slack on each side allows for antialiased edges that spill over the fractional
    // border of the block.
    EXPECT_TRUE(block.adjusted(-1, -1, 1, 1).contains(QRectF(holes)));
    EXPECT_NEAR(holes.center().x(), box.width() / 2.0, 3);
    // The alpha < 255 search also accepts faint edges; this one demands at least one pixel that
    // was erased completely.
    EXPECT_EQ(test::pixelBounds(image, [](QRgb p) { return qAlpha(p) == 0; }).isNull(), false);
    EXPECT_TRUE(isOpaqueRed(image.pixel(0, 0)) && isOpaqueRed(image.pixel(box.width() - 1, box.height() - 1)));

    // Placed by the alignment: bottom-right puts the block against that corner.
    ScaledKnockoutTextPainter corner(Qt::red, Alignment::bottomRight(), layout);
    const QImage cornerImage = render(box, [&](QPainter& p) { corner.paint(p, QSizeF(box)); });
    const QRect cornerHoles = test::pixelBounds(cornerImage, [](QRgb p) { return qAlpha(p) < 255; });
    // If the block touches the right side, no hole can start left of the box width minus the block
    // width. The extra 1 again allows for a soft edge.
    EXPECT_GT(cornerHoles.left(), box.width() - glyphs.width() - 1);

    // Empty text: the whole box is the colour.
    ScaledKnockoutTextPainter empty(Qt::red, Alignment::center(),
                                    TextScaledHub::layout(std::nullopt, dejaVu(20), "", 20, kNoWidthLimit));
    const QImage emptyImage = render(box, [&](QPainter& p) { empty.paint(p, QSizeF(box)); });
    // The predicate is negated: a null result means that no pixel differs from opaque red.
    EXPECT_TRUE(test::pixelBounds(emptyImage, [](QRgb p) { return !isOpaqueRed(p); }).isNull());
}

TEST(TextItemPainters, KnockoutFollowsThePainterTransform) {
    // Size 2 becomes 20 device pixels under the scale of 10 used below.
    const auto layout = TextScaledHub::layout(std::nullopt, dejaVu(2), "HI", 2, kNoWidthLimit);
    ScaledKnockoutTextPainter painter(Qt::red, Alignment::center(), layout);
    // A 16 x 6 box drawn 10 pixels per unit at (20, 10).
    const QImage image = render(QSize(220, 90), [&](QPainter& p) {
        // The translation comes before the scale, so it stays at 20 and 10 device pixels. In the
        // other order it would grow to 200 and 100 and push the box below the 90 pixel high image.
        p.translate(20, 10);
        p.scale(10, 10);
        painter.paint(p, QSizeF(16, 6));
    });
    // The 16 x 6 box becomes 160 x 60 pixels. Holes inside it do not shrink the bounding box, so
    // the exact comparison checks the outline of the fill.
    EXPECT_EQ(test::inkBounds(image), QRect(20, 10, 160, 60));
    EXPECT_FALSE(test::pixelBounds(image, [](QRgb p) { return qAlpha(p) == 0; }).isNull());
}

TEST(TextItemPainters, LegacyKnockoutDrawsGlyphsOnlyAfterAMeasure) {
    TextStyle white = dejaVu(20);
    white.color = Qt::white;
    LegacyKnockoutTextPainter painter(Qt::red, Alignment::center(), textSpanOf("HI", white), std::nullopt,
                                      Qt::AlignLeft);
    const QSize box(160, 60);
    // White glyphs merely drawn over the red ground would leave it opaque, so alpha below 255
    // shows that the text was really cut out.
    const auto holesIn = [&](const QImage& image) {
        return !test::pixelBounds(image, [](QRgb p) { return qAlpha(p) < 255; }).isNull();
    };
    // Every full paint measures first, so every paint shows the holes.
    EXPECT_TRUE(holesIn(render(box, [&](QPainter& p) { painter.paint(p, QSizeF(box)); })));
    // The same painter is used again on a fresh image, which would show no holes if the first
    // paint had used up the glyphs for good.
    EXPECT_TRUE(holesIn(render(box, [&](QPainter& p) { painter.paint(p, QSizeF(box)); })));
    // The glyph source draws once per measure.
    painter.glyphs().measure(QSizeF(box));
    // The order of these two checks matters: the first paint uses up the measure above, so the
    // second one, with no new measure, must leave the image blank.
    EXPECT_FALSE(test::inkBounds(render(box, [&](QPainter& p) { painter.glyphs().paint(p, QPointF()); })).isNull());
    EXPECT_TRUE(test::inkBounds(render(box, [&](QPainter& p) { painter.glyphs().paint(p, QPointF()); })).isNull());
}

TEST(TextItemPainters, RepaintOnlyWhenTheInputsChange) {
    // Each call asks for a layout separately, so painters of equal text must compare equal
    // although the test hands no layout from one to the other.
    const auto layoutOf = [](const QString& text) {
        return TextScaledHub::layout(std::nullopt, dejaVu(5), text, 5, 40);
    };
    EXPECT_FALSE(ScaledTextPainter(layoutOf("same")).shouldRepaint(ScaledTextPainter(layoutOf("same"))));
    EXPECT_TRUE(ScaledTextPainter(layoutOf("same")).shouldRepaint(ScaledTextPainter(layoutOf("other"))));

    // The reference for the next three checks: the first repeats all its inputs, the others change
    // just the colour or just the alignment.
    const ScaledKnockoutTextPainter knockout(Qt::red, Alignment::center(), layoutOf("same"));
    EXPECT_FALSE(ScaledKnockoutTextPainter(Qt::red, Alignment::center(), layoutOf("same")).shouldRepaint(knockout));
    EXPECT_TRUE(ScaledKnockoutTextPainter(Qt::blue, Alignment::center(), layoutOf("same")).shouldRepaint(knockout));
    EXPECT_TRUE(ScaledKnockoutTextPainter(Qt::red, Alignment::topLeft(), layoutOf("same")).shouldRepaint(knockout));

    const TextSpan span = textSpanOf("x", dejaVu(5));
    const LegacyKnockoutTextPainter legacy(Qt::red, Alignment::center(), span, std::nullopt, Qt::AlignLeft);
    EXPECT_FALSE(
        LegacyKnockoutTextPainter(Qt::red, Alignment::center(), textSpanOf("x", dejaVu(5)), std::nullopt, Qt::AlignLeft)
            .shouldRepaint(legacy));
    // A default strut is not the same input as no strut, so going from nullopt to StrutStyle{}
    // asks for a repaint.
    EXPECT_TRUE(LegacyKnockoutTextPainter(Qt::red, Alignment::center(), span, StrutStyle{}, Qt::AlignLeft)
                    .shouldRepaint(legacy));
    // This changes the alignment of the lines within the text; the placement of the block in the
    // box stays centred.
    EXPECT_TRUE(LegacyKnockoutTextPainter(Qt::red, Alignment::center(), span, std::nullopt, Qt::AlignRight)
                    .shouldRepaint(legacy));
}

}  // namespace
}  // namespace qp
