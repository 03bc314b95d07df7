// Text style helpers: struts, the underline test and span copies.
#include "fluxon_component/extensions/kw_text_style.h"

#include <gtest/gtest.h>

#include <functional>

namespace qp {
namespace {

// Checks how a strut is derived from a text style, when a decoration counts as underline, how
// styles hash and what a span copy keeps. This function builds the style with many fields set that
// the strut, hash and span tests start from, so a field lost or wrongly taken over becomes
// visible. It returns a fresh object on each call, which lets a test change its copy without
// affecting another.
TextStyle richStyle() {
    TextStyle style;
    style.color = QColor(Qt::red);
    style.fontSize = 12.5;
    style.fontWeight = FontWeight::w700;
    style.fontStyle = FontStyle::italic;
    style.letterSpacing = 1.5;
    style.height = 1.2;
    style.decoration = TextDecoration::underline();
    style.fontFamily = QStringLiteral("Noto Sans");
    style.fontFamilyFallback = {QStringLiteral("DejaVu Sans")};
    style.fontFeatures = {FontFeature{QStringLiteral("tnum"), 1}};
    return style;
}

TEST(KWTextStyleTest, StrutTakesFontMetricsOfTheStyle) {
    const StrutStyle strut = KWTextStyle::kwStrutStyle(richStyle(), 0.5);
    // The expected strut starts from defaults and sets only the fields to be taken over, so the
    // full comparison also catches a field that should have stayed unset.
    StrutStyle expected;
    expected.fontFamily = QStringLiteral("Noto Sans");
    expected.fontFamilyFallback = {QStringLiteral("DejaVu Sans")};
    expected.fontSize = 12.5;
    expected.height = 1.2;
    expected.leading = 0.5;
    expected.fontWeight = FontWeight::w700;
    EXPECT_EQ(strut, expected);  // italic style and forcing are not taken over; forcing stays unset
    EXPECT_FALSE(strut.forceStrutHeight.has_value());

    EXPECT_EQ(KWTextStyle::kwStrutStyle(richStyle(), 0.0, true).forceStrutHeight, true);
    // An unset optional is not equal to false, so this tells an explicit false apart from no
    // choice at all.
    EXPECT_EQ(KWTextStyle::kwStrutStyle(richStyle(), 0.0, false).forceStrutHeight, false);
    // An empty style with no leading gives the default strut; no fallback values are filled in.
    EXPECT_EQ(KWTextStyle::kwStrutStyle(TextStyle{}, std::nullopt), StrutStyle{});
}

TEST(KWTextStyleTest, UnderlineOnlyWhenExactlyUnderline) {
    struct Case {
        std::optional<TextDecoration> decoration;
        bool expected;
    } const cases[] = {
        {TextDecoration::underline(), true},
        {std::nullopt, false},
        {TextDecoration::none(), false},
        {TextDecoration::lineThrough(), false},
        {TextDecoration::combine({TextDecoration::underline(), TextDecoration::lineThrough()}), false},
        {TextDecoration::combine({TextDecoration::underline()}), true},
    };
    for (const auto& c : cases) {
        TextStyle style;
        style.decoration = c.decoration;
        // The decoration must equal underline, not merely contain it: underline combined with
        // lineThrough fails, while a combination holding just underline passes.
        EXPECT_EQ(KWTextStyle::kwIsUnderline(style), c.expected);
    }
}

TEST(TextStyleTest, EqualStylesHashAlikeAndEveryFieldCounts) {
    // The two styles are separate objects, so their hashes agree by field values and not by
    // identity.
    EXPECT_EQ(qHash(richStyle()), qHash(richStyle()));
    EXPECT_EQ(qHash(TextStyle{}), qHash(TextStyle{}));
    // Each entry alters one field, among them a set height made unset and a value nested in the
    // feature list. std::function gives the different lambda types one array element type.
    const std::function<void(TextStyle&)> changes[] = {
        [](TextStyle& s) { s.color = QColor(Qt::blue); },  [](TextStyle& s) { s.fontSize = 12.0; },
        [](TextStyle& s) { s.height = std::nullopt; },     [](TextStyle& s) { s.fontFamilyFallback.clear(); },
        [](TextStyle& s) { s.fontFeatures[0].value = 0; }, [](TextStyle& s) { s.locale = QLocale(QLocale::German); },
    };
    for (const auto& change : changes) {
        TextStyle changed = richStyle();
        change(changed);
        // Hashes of unequal values may coincide in general; the test expects that these particular
        // pairs do not.
        EXPECT_NE(qHash(changed), qHash(richStyle()));
    }
}

TEST(KWTextSpanTest, CopyKeepsTextStyleAndChildrenOnly) {
    TextSpan child;
    child.text = QStringLiteral("child");
    TextSpan span;
    span.text = QStringLiteral("parent");
    span.style = richStyle();
    span.children = {child};
    span.semanticsLabel = QStringLiteral("label");
    span.locale = QLocale(QLocale::German);
    span.mouseCursor = SpanMouseCursor::pointer;
    span.hasTapHandler = true;

    // Without further arguments the copy takes text, style and children from the source. The
    // label, locale, cursor and tap handler were set above so that their loss can be seen.
    const TextSpan same = KWTextSpan::kwCopyWith(span);
    EXPECT_EQ(same.text, span.text);
    EXPECT_EQ(same.style, span.style);
    EXPECT_EQ(same.children, span.children);
    EXPECT_FALSE(same.semanticsLabel.has_value());
    EXPECT_FALSE(same.locale.has_value());
    EXPECT_EQ(same.mouseCursor, SpanMouseCursor::deferred);
    EXPECT_FALSE(same.hasTapHandler);

    TextStyle other;
    other.fontSize = 9;
    const TextSpan changed = KWTextSpan::kwCopyWith(span, QStringLiteral("new"), other);
    EXPECT_EQ(changed.text, QStringLiteral("new"));
    // The given style replaces the old one as a whole: only the font size is set in it, and the
    // red colour of the source does not come through.
    EXPECT_EQ(changed.style, other);
    // Children have no replacement here, so they are kept even when text and style both change.
    EXPECT_EQ(changed.children, span.children);
    EXPECT_NE(changed, span);
}

}  // namespace
}  // namespace qp
