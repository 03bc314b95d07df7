// Measuring text payloads: the path a payload takes, its measuring request, boxes for a maximum
// size, new-item sizes and the caption metrics of code items.
#include "text_layout_kit/vek_text_item_measure.h"

#include <gtest/gtest.h>

#include <limits>

#include "text_layout_core/scaled_text_layout.h"

namespace qp {
namespace {

// Measures text payloads and compares the boxes with sizes obtained from the layout and painter
// calls underneath, or with fixed figures where the result is plain arithmetic. A payload's mode
// and orientation choose between a scaled and a legacy path, and the expected value has to come
// from the matching one: the scaled hub for the first, the item's text painter for the second.
// Both add an allowance to the text height. An infinite width stands for no limit.
constexpr double kInf = std::numeric_limits<double>::infinity();

// Starts from the default style and then names the font, so that measured and expected sizes use
// the same family. Unless a test says otherwise, the payload has size 5 and takes the scaled path.
VEKTextItem payload(const QString& content, double fontSize = 5, TextCalcMode mode = TextCalcMode::scaled) {
    VEKTextItem t;
    t.content = content;
    t.textStyle = TextStyleJson::defaultStyle();
    t.textStyle.fontFamily = QStringLiteral("DejaVu Sans");
    t.textStyle.fontSize = fontSize;
    t.sizeCalcMode = mode;
    return t;
}

// Passes the payload's own strut and size, as the measuring code is expected to do. The size is
// dereferenced, so the payload must have one.
double widestOf(const VEKTextItem& t, const QString& text) {
    return TextScaledHub::widestClusterWidth(t.textStyle, text, *t.textStyle.fontSize, VEKTextItemArg::strutStyle(t));
}

TEST(VekTextItemMeasure, PathChoice) {
    VEKTextItem t = payload("W i");
    EXPECT_TRUE(VekTextItemMeasure::usesScaledCalc(t));
    // The mode is still scaled here; vertical orientation alone is enough to leave the scaled
    // path.
    t.textOrientation = TextOrientation::vertical;
    EXPECT_FALSE(VekTextItemMeasure::usesScaledCalc(t));
    EXPECT_FALSE(VekTextItemMeasure::usesScaledCalc(payload("W i", 5, TextCalcMode::legacy)));

    // Below the widest cluster the scaled path raises the width to it, the legacy path to 1.02 x it,
    // and each adds its own allowance (3.5: 0.35 scaled, 0.7 legacy).
    const VEKTextItem scaled = payload("W", 3.5);
    // The copy differs only in orientation, so any difference between the two boxes comes from the
    // path taken.
    VEKTextItem vertical = scaled;
    vertical.textOrientation = TextOrientation::vertical;
    const double widest = widestOf(scaled, "W");
    // A maximum width of 0.1 is narrower than the glyph, which forces both paths to fall back on
    // their own minimum width.
    const QSizeF scaledBox = *VekTextItemMeasure::measureSize(scaled, EditType::text, std::nullopt, QSizeF(0.1, 1), "");
    const QSizeF legacyBox =
        *VekTextItemMeasure::measureSize(vertical, EditType::text, std::nullopt, QSizeF(0.1, 1), "");
    EXPECT_DOUBLE_EQ(scaledBox.width(), widest);
    EXPECT_DOUBLE_EQ(legacyBox.width(), widest * 1.02);
    // Minimum and maximum are both set to the widened width, so the reference painter is laid out
    // exactly as wide as the legacy box before the heights are compared.
    const double legacyTextHeight = VEKTextItemArg::textPainter(vertical, "W", widest * 1.02, widest * 1.02).height();
    EXPECT_DOUBLE_EQ(legacyBox.height(), legacyTextHeight + 0.7);
    const auto layout = TextScaledHub::layout(VEKTextItemArg::strutStyle(scaled), scaled.textStyle, "W", 3.5, widest);
    EXPECT_DOUBLE_EQ(scaledBox.height(), TextScaledHub::sizeOf(*layout).height() + 0.35);
}

TEST(VekTextItemMeasure, KindsAndFallback) {
    const VEKTextItem empty = payload("");
    // Code items have no text box to report: both functions return nullopt, even with a
    // placeholder to measure. Mind the argument order, as measureSize takes the maximum size
    // before the placeholder and measureDragSize after it.
    for (const EditType kind : {EditType::oneCode, EditType::twoCode}) {
        EXPECT_EQ(VekTextItemMeasure::measureSize(empty, kind, std::nullopt, QSizeF(50, 10), "x"), std::nullopt);
        EXPECT_EQ(VekTextItemMeasure::measureDragSize(empty, kind, "x", QSizeF(50, 10)), std::nullopt);
    }
    // Empty content is measured as the kind's placeholder.
    const auto placeholder =
        VekTextItemMeasure::measureSize(empty, EditType::date, std::nullopt, QSizeF(kInf, 0), "Double-click");
    ASSERT_TRUE(placeholder);
    // A payload that really contains the placeholder text must measure the same. The kinds differ
    // on purpose, date against text, and must not affect the size.
    EXPECT_EQ(*placeholder, *VekTextItemMeasure::measureSize(payload("Double-click"), EditType::text, std::nullopt,
                                                             QSizeF(kInf, 0), ""));
    EXPECT_EQ(*VekTextItemMeasure::measureDragSize(empty, EditType::text, "Double-click", QSizeF(kInf, 0)),
              *placeholder);
    // The payload is empty, so the lower limit must come from the text passed in: its widest
    // cluster. The upper limit stays open.
    EXPECT_EQ(VEKTextItemCalcModeExt::widthLimits(empty, "i W i"),
              (TextBoxWidthLimits{widestOf(empty, "i W i"), kInf}));
}

TEST(VekTextItemMeasure, OverrideStyleKeepsThePayloadFlags) {
    VEKTextItem t = payload("x", 5);
    t.textStyle.decoration = TextDecoration::underline();
    t.singleCharPerLine = true;
    t.lineHeight = 0.5;
    t.alignment = Alignment::centerRight();
    TextStyle override = TextStyleJson::defaultStyle();
    override.fontSize = 8;
    // With no letter spacing in the override, the request has to fall back to the payload's value,
    // while the size of 8 set above replaces the payload's 5.
    override.letterSpacing.reset();
    const TextLayoutSpec request = VekTextItemMeasure::layoutSpec(t, "shown", override);
    EXPECT_EQ(request.fontSize, 8);
    EXPECT_EQ(request.letterSpacing, 0);  // the payload's 0
    // Underline and one character per line were set on the payload, not on the override, and must
    // survive it.
    EXPECT_TRUE(request.isUnderline);
    EXPECT_TRUE(request.singleCharPerLine);
    EXPECT_EQ(request.textAlign, Qt::AlignRight);
    // The expected strut is built from the payload alone, so the override's size of 8 plays no
    // part in it.
    EXPECT_EQ(request.strutStyle, VEKTextItemArg::strutStyle(t));
    EXPECT_EQ(request.layoutText, "shown");
    // A style without a size leaves the payload's 5 in force.
    TextStyle unsized;
    EXPECT_EQ(VekTextItemMeasure::layoutSpec(t, "x", unsized).fontSize, 5);
}

TEST(VekTextItemMeasure, FontPaddingAndFontSizeSearch) {
    struct Case {
        double fontSize, bottom, all;
    };
    // The bottom padding grows with the size: 14 / 8 = 1.75 and 8 / 8 = 1, but 7.5 is divided by
    // 7. Sizes 3.5 and 2.5 get a flat 1 at the bottom, and for them the total is 2 instead of the
    // same figure.
    for (const Case c :
         {Case{8, 1, 1}, Case{14, 1.75, 1.75}, Case{3.5, 1, 2}, Case{2.5, 1, 2}, Case{7.5, 7.5 / 7, 7.5 / 7}}) {
        SCOPED_TRACE(c.fontSize);
        EXPECT_EQ(DoubleTextFontSize::fontPadding(c.fontSize), QMarginsF(0, 0, 0, c.bottom));
        EXPECT_DOUBLE_EQ(DoubleTextFontSize::allFontPadding(c.fontSize), c.all);
    }
    // These results are whole multiples of 1/512 (1.212890625 is 621 / 512), which a double stores
    // exactly, so they are compared without a tolerance.
    EXPECT_EQ(DoubleTextFontSize::calculateFontSize(1), 1.212890625);
    EXPECT_EQ(DoubleTextFontSize::calculateFontSize(10), 8.876953125);
    EXPECT_EQ(DoubleTextFontSize::calculateFontSize(1000), 109.787109375);

    const VEKTextItem caption = payload("12345", 2.5);
    EXPECT_EQ(VEKTextItemDyCode::textFontSpace(caption), 1);
    EXPECT_EQ(VEKTextItemDyCode::textFontSpace(payload("1", 5)), 0);
    // The added 2 is the total padding listed above for size 2.5.
    EXPECT_DOUBLE_EQ(VEKTextItemDyCode::textRealHeight(caption), VEKTextItemDyCode::codeTextSize(caption).height() + 2);
    EXPECT_DOUBLE_EQ(VEKTextItemDyCode::codeTextSize(caption).width(), VEKTextItemArg::textPainter(caption).width());
    VEKTextItem unsized = caption;
    unsized.textStyle.fontSize.reset();
    EXPECT_EQ(VEKTextItemDyCode::fontPadding(unsized), QMarginsF(0, 0, 0, 1));  // size 5
}

TEST(VekTextItemMeasure, NewItemSizes) {
    const VEKTextItem t = payload("Label");
    const QSizeF measured = VEKTextItemArg::onlyCalculateSize(t, "");
    // Measuring for size alone equals measuring as text with unlimited width, so the label is
    // never wrapped.
    EXPECT_EQ(measured, *VekTextItemMeasure::measureSize(t, EditType::text, std::nullopt, QSizeF(kInf, 0), ""));
    struct Case {
        EditType kind;
        double scale, extra;
    };
    // Extra is the width added for a new item of that kind. It grows with the scale, 15 x 2 = 30
    // for text, while the measured text size itself is not scaled.
    for (const Case c : {Case{EditType::text, 1, 15}, Case{EditType::serialNumber, 1, 5}, Case{EditType::date, 1, 0},
                         Case{EditType::text, 2, 30}}) {
        SCOPED_TRACE(int(c.kind));
        const QSizeF size = VEKTextItemArg::initComputeTextItemSize(t, c.kind, "", c.scale);
        EXPECT_DOUBLE_EQ(size.width(), measured.width() + c.extra);
        EXPECT_DOUBLE_EQ(size.height(), measured.height());
    }
    // Legacy: the natural size of the text plus the legacy allowance.
    const VEKTextItem legacy = payload("Label", 3.5, TextCalcMode::legacy);
    const TextPainter natural = VEKTextItemArg::textPainter(legacy);
    EXPECT_EQ(VEKTextItemArg::onlyCalculateSize(legacy, ""), QSizeF(natural.width(), natural.height() + 0.7));
    // Only the height receives the allowance: 3 x 4 becomes 3 x 4.7. QSizeF compares with a small
    // tolerance, so rounding in the sum does not matter.
    EXPECT_EQ(VEKTextItemArg::addSizeFromSize(legacy, QSizeF(3, 4)), QSizeF(3, 4.7));
}

TEST(VekTextItemMeasure, TextPainterHasAnUnforcedStrutOfTheLineHeight) {
    VEKTextItem t = payload("Label", 10);
    const double plain = VEKTextItemArg::textPainter(t).height();
    // A line height of 1 adds one full font size to the single line, here 10.
    t.lineHeight = 1;
    EXPECT_NEAR(VEKTextItemArg::textPainter(t).height(), plain + 10, 1e-9);
    // Not forced: a taller fallback font still makes its line taller than the strut.
    t.lineHeight = 0;
    // The line height is back at 0, so added leading cannot explain the taller line.
    EXPECT_GT(VEKTextItemArg::textPainter(t, QString::fromUtf8("\xe4\xb8\xad")).height(), plain);
    // Centre alignment within a minimum width.
    t.alignment = Alignment::center();
    // The label is narrower than 100 at this size, so the minimum decides the width.
    EXPECT_DOUBLE_EQ(VEKTextItemArg::textPainter(t, std::nullopt, 100, kInf).width(), 100);
}

}  // namespace
}  // namespace qp
