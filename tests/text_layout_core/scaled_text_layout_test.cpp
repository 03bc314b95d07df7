// Scaled text layout: scale, shrink-wrap, widest grapheme cluster, the one-cluster-per-line
// rewrite, the legacy width rule, the height allowance and the two caches.
#include "text_layout_core/scaled_text_layout.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <cmath>
#include <limits>

#include "text_layout_core/text_fonts.h"
#include "text_test_support.h"

namespace qp {
namespace {

using test::dejaVu;

constexpr double kInf = std::numeric_limits<double>::infinity();

// The width of a text laid out alone on an unbounded line.
double lineWidth(const QString& text, double fontSize) {
    return TextScaledHub::sizeOf(*TextScaledHub::layout(std::nullopt, dejaVu(fontSize), text, fontSize, kInf)).width();
}

TEST(ScaledTextLayout, ScaleFollowsTheFontSize) {
    struct Case {
        double fontSize;
        double scale;
    };
    for (const Case c : {Case{2, 5}, Case{5, 2}, Case{10, 1}, Case{0, 1}, Case{-3, 1}}) {
        SCOPED_TRACE(c.fontSize);
        const auto layout =
            ScaledTextLayout::layout(std::nullopt, dejaVu(c.fontSize), "W", Qt::AlignLeft, c.fontSize, kInf);
        EXPECT_DOUBLE_EQ(layout->scale(), c.scale);
    }
    // At size 2 the paragraph is laid out at size 10 and divided by 5: exactly a fifth of the
    // size-10 line, which a direct size-2 layout (1/64 point steps) would not give.
    EXPECT_DOUBLE_EQ(lineWidth("Wavy", 2) * 5, lineWidth("Wavy", 10));
    // A style without a size takes the paragraph size (fontSize x scale).
    TextStyle unsized = dejaVu(2);
    unsized.fontSize.reset();
    EXPECT_DOUBLE_EQ(TextScaledHub::sizeOf(*TextScaledHub::layout(std::nullopt, unsized, "Wavy", 2, kInf)).width(),
                     lineWidth("Wavy", 2));
}

TEST(ScaledTextLayout, ShrinkWrapsToTheLongestLine) {
    const QString text = "ab\nabcd";
    const auto wide = TextScaledHub::layout(std::nullopt, dejaVu(5), text, 5, 1000, Qt::AlignHCenter);
    const QSizeF size = TextScaledHub::sizeOf(*wide);
    EXPECT_DOUBLE_EQ(size.width(), lineWidth("abcd", 5));
    // Laid out again at the longest line: the paragraph is no wider than its text.
    EXPECT_DOUBLE_EQ(wide->paragraph().width(), wide->paragraph().longestLine());
    EXPECT_EQ(wide->paragraph().lineCount(), 2);
    // A narrower width breaks lines and keeps the given width.
    const auto narrow = TextScaledHub::layout(std::nullopt, dejaVu(5), "abcd abcd abcd", 5, lineWidth("abcd", 5) + 1);
    EXPECT_EQ(narrow->paragraph().lineCount(), 3);
}

TEST(ScaledTextLayout, WidestGraphemeCluster) {
    const TextStyle style = dejaVu(5);
    // Boxes are read in context (kerning included), so the clusters here stand between spaces.
    EXPECT_DOUBLE_EQ(TextScaledHub::widestClusterWidth(style, "i W i", 5), lineWidth("W", 5));
    // A letter with a combining mark is one cluster.
    const QString accented = QString::fromUtf8("e\xcc\x81");
    EXPECT_DOUBLE_EQ(TextScaledHub::widestClusterWidth(style, accented + " i", 5), lineWidth(accented, 5));
    // Line breaks have no box; CJK clusters come from the fallback font.
    EXPECT_DOUBLE_EQ(TextScaledHub::widestClusterWidth(style, "i\r\n\ni", 5), lineWidth("i", 5));
    EXPECT_DOUBLE_EQ(TextScaledHub::widestClusterWidth(style, "\n", 5), 0);
    const QString cjk = QString::fromUtf8("a\xe4\xb8\xad");
    EXPECT_DOUBLE_EQ(TextScaledHub::widestClusterWidth(style, cjk, 5), lineWidth(QString::fromUtf8("\xe4\xb8\xad"), 5));
    EXPECT_GT(TextScaledHub::widestClusterWidth(style, cjk, 5), lineWidth("a", 5));
    // Empty text: 0 and nothing cached.
    EXPECT_EQ(TextScaledHub::widestClusterWidth(style, "", 5), 0);
    EXPECT_FALSE(TextScaledHub::isWidestCached(style, "", 5));
    EXPECT_EQ(prepareScaledText(true, std::nullopt, style, "", 10, 5), (ScaledTextDisplay{"", 0}));
    EXPECT_EQ(textBoxWidthLimits(style, "i W i", 5), (TextBoxWidthLimits{lineWidth("W", 5), kInf}));
}

TEST(ScaledTextLayout, OneClusterPerLineRewrite) {
    const QString accented = QString::fromUtf8("e\xcc\x81");
    struct Case {
        QString text;
        bool singleCharPerLine;
        double maxWidth;
        QString expected;
    };
    const double widest = 4;
    const Case cases[] = {
        {"ab", true, 7.999, "a\nb"},
        {"ab", true, 8, "ab"},  // exactly twice the widest cluster
        {"ab", true, kInf, "ab"},
        {"ab", true, std::numeric_limits<double>::quiet_NaN(), "ab"},
        {"ab", false, 1, "ab"},
        {"ab\r\ncd", true, 1, "a\nb\nc\nd"},
        {"ab\rc", true, 1, "a\nb\nc"},
        {"\n\n", true, 1, "\n\n"},
        {"a\n\nb", true, 1, "a\n\nb"},
        {accented + "x", true, 1, accented + "\nx"},
        {"", true, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(TextScaledHub::displayString(c.text, c.singleCharPerLine, c.maxWidth, widest), c.expected);
    }
}

TEST(ScaledTextLayout, LegacyMinimumWidth) {
    const TextStyle style = dejaVu(5);
    const double widest = TextScaledHub::widestClusterWidth(style, "iW", 5);
    EXPECT_DOUBLE_EQ(legacyTextLayoutWidth(false, style, "iW", 0.1, 5, 0), widest * 1.02);
    EXPECT_DOUBLE_EQ(legacyTextLayoutWidth(false, style, "iW", 100, 5, 0), 100);
    EXPECT_EQ(legacyTextLayoutWidth(false, style, "iW", kInf, 5, 0), kInf);
    // Without any cluster box the minimum is estimated from the font size.
    EXPECT_DOUBLE_EQ(legacyTextLayoutWidth(false, style, "\n", 0.1, 5, 0.5), 5 + 1 + 0.5);
    EXPECT_DOUBLE_EQ(legacyTextLayoutWidth(true, style, "\n", 0.1, 5, 0), 5 + 1.25);
}

TEST(ScaledTextLayout, HeightPadding) {
    struct Case {
        bool emoji, scaled, underline;
        double fontSize, expected;
    };
    const Case cases[] = {
        {false, false, false, 3.5, 0.7},      {false, true, false, 3.5, 0.35}, {false, false, false, 4, 0.4},
        {false, false, false, 2.5, 0.4},      {false, false, false, 2.0, 0.6}, {false, false, false, 1.5, 0.6},
        {false, false, false, 1.0, 0.4},      {false, false, false, 2.2, 0},   {true, false, false, 5, 0.5 + 1},
        {true, true, true, 6, 0.6 + 1.2 + 4}, {false, true, true, 6, 0.6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fontSize);
        EXPECT_NEAR(textHeightPadding(c.emoji, c.scaled, c.underline, c.fontSize), c.expected, 1e-12);
    }
}

TEST(ScaledTextLayout, MeasureTextBox) {
    TextLayoutSpec request;
    request.layoutText = "ab";
    request.style = dejaVu(5);
    request.fontSize = 5;
    request.singleCharPerLine = true;
    const auto unusedLegacy = [](const QString&, double) -> QSizeF {
        ADD_FAILURE() << "legacy measure on the scaled path";
        return {};
    };
    const double widest = TextScaledHub::widestClusterWidth(request.style, "ab", 5);
    const double lineHeight =
        TextScaledHub::sizeOf(*TextScaledHub::layout(std::nullopt, request.style, "ab", 5, kInf)).height();

    // Unbounded: shrink-wrapped, one line, plus a tenth of the size below.
    const QSizeF free = request.measure(QSizeF(kInf, 0), unusedLegacy, true);
    EXPECT_DOUBLE_EQ(free.width(), lineWidth("ab", 5));
    EXPECT_DOUBLE_EQ(free.height(), lineHeight + 0.5);
    // Narrower than the widest cluster: raised to it, and one cluster per line.
    const QSizeF narrow = request.measure(QSizeF(0.1, 0), unusedLegacy, true);
    EXPECT_DOUBLE_EQ(narrow.width(), widest);
    EXPECT_DOUBLE_EQ(narrow.height(), 2 * lineHeight + 0.5);
    EXPECT_EQ(request.prepare(0.1).display, "a\nb");
    EXPECT_EQ(request.layout(0.1)->paragraph().text(), "a\nb");
    EXPECT_DOUBLE_EQ(request.layoutWidth(0.1), widest);

    // Legacy path: the caller's measure at the legacy width, then the legacy allowance.
    double askedWidth = -1;
    const QSizeF legacy = request.measure(
        QSizeF(0.1, 0),
        [&](const QString& text, double width) {
            EXPECT_EQ(text, "ab");
            askedWidth = width;
            return QSizeF(width, 7);
        },
        false);
    EXPECT_DOUBLE_EQ(askedWidth, widest * 1.02);
    EXPECT_DOUBLE_EQ(legacy.height(), 7 + 0.5);
}

TEST(ScaledTextLayout, StrutSetsLineHeight) {
    const TextStyle style = dejaVu(5);
    StrutStyle strut;
    strut.fontFamily = style.fontFamily;
    strut.fontSize = 5;
    strut.leading = 1;
    strut.forceStrutHeight = true;
    const double plain = TextScaledHub::sizeOf(*TextScaledHub::layout(std::nullopt, style, "a\nb", 5, kInf)).height();
    const double withLeading = TextScaledHub::sizeOf(*TextScaledHub::layout(strut, style, "a\nb", 5, kInf)).height();
    // Leading is a multiple of the size on every line.
    EXPECT_NEAR(withLeading - plain, 2 * 5.0, 1e-9);
    // A forced strut holds a taller fallback font to the strut's box.
    const QString cjk = QString::fromUtf8("\xe4\xb8\xad");
    strut.leading = 0;
    const double forced = TextScaledHub::sizeOf(*TextScaledHub::layout(strut, style, cjk, 5, kInf)).height();
    const double latin = TextScaledHub::sizeOf(*TextScaledHub::layout(strut, style, "a", 5, kInf)).height();
    EXPECT_DOUBLE_EQ(forced, latin);
    // The style's own line height is dropped on this path.
    TextStyle tall = style;
    tall.height = 3;
    EXPECT_DOUBLE_EQ(TextScaledHub::sizeOf(*TextScaledHub::layout(std::nullopt, tall, "a", 5, kInf)).height(),
                     TextScaledHub::sizeOf(*TextScaledHub::layout(std::nullopt, style, "a", 5, kInf)).height());
}

TEST(ScaledTextLayout, LayoutCacheKeepsTheLastFourHundred) {
    const TextStyle style = dejaVu(5);
    const auto layoutOf = [&](const QString& text) {
        return TextScaledHub::layout(std::nullopt, style, text, 5, kInf);
    };
    const auto first = layoutOf("lru first");
    const auto second = layoutOf("lru second");
    const QSizeF firstSize = TextScaledHub::sizeOf(*first);
    for (int i = 0; i < TextScaledHub::kCacheCapacity - 2; ++i) {
        layoutOf(QStringLiteral("lru filler %1").arg(i));
    }
    EXPECT_EQ(TextScaledHub::layoutCacheSize(), TextScaledHub::kCacheCapacity);
    EXPECT_EQ(layoutOf("lru first"), first);  // a hit, now the most recent
    layoutOf("lru one more");                 // the 401st evicts the least recent: "lru second"
    EXPECT_EQ(TextScaledHub::layoutCacheSize(), TextScaledHub::kCacheCapacity);
    EXPECT_EQ(layoutOf("lru first"), first);
    EXPECT_NE(layoutOf("lru second"), second);

    // An evicted layout stays usable while someone holds it.
    for (int i = 0; i < TextScaledHub::kCacheCapacity; ++i) {
        layoutOf(QStringLiteral("lru flush %1").arg(i));
    }
    EXPECT_NE(layoutOf("lru first"), first);
    EXPECT_EQ(TextScaledHub::sizeOf(*first), firstSize);
    QImage image = test::transparentImage(40, 20);
    QPainter painter(&image);
    first->paint(painter, QPointF(1, 1));
}

TEST(ScaledTextLayout, WidestCacheKeepsTheLastFourHundred) {
    const TextStyle style = dejaVu(5);
    const auto widestOf = [&](const QString& text) { return TextScaledHub::widestClusterWidth(style, text, 5); };
    widestOf("w first");
    widestOf("w second");
    for (int i = 0; i < TextScaledHub::kCacheCapacity - 2; ++i) {
        widestOf(QStringLiteral("w filler %1").arg(i));
    }
    EXPECT_EQ(TextScaledHub::widestCacheSize(), TextScaledHub::kCacheCapacity);
    widestOf("w first");
    widestOf("w one more");
    EXPECT_TRUE(TextScaledHub::isWidestCached(style, "w first", 5));
    EXPECT_FALSE(TextScaledHub::isWidestCached(style, "w second", 5));
    EXPECT_EQ(TextScaledHub::widestCacheSize(), TextScaledHub::kCacheCapacity);
}

TEST(ScaledTextLayout, NewFontGenerationMissesBothCaches) {
    const TextStyle style = dejaVu(5);
    const auto before = TextScaledHub::layout(std::nullopt, style, "generation", 5, kInf);
    TextScaledHub::widestClusterWidth(style, "generation", 5);
    EXPECT_EQ(TextScaledHub::layout(std::nullopt, style, "generation", 5, kInf), before);
    FontLoadGeneration::increment();
    EXPECT_FALSE(TextScaledHub::isWidestCached(style, "generation", 5));
    EXPECT_NE(TextScaledHub::layout(std::nullopt, style, "generation", 5, kInf), before);
}

TEST(ScaledTextLayout, PaintsThroughTheInverseScale) {
    for (const double fontSize : {10.0, 2.0}) {
        SCOPED_TRACE(fontSize);
        const auto layout = TextScaledHub::layout(std::nullopt, dejaVu(fontSize), "MMMM", fontSize, kInf);
        const QSizeF size = TextScaledHub::sizeOf(*layout);
        // Drawn on a canvas 20 pixels per unit, the ink spans the measured width.
        const double zoom = fontSize == 10 ? 2 : 10;
        QImage image = test::transparentImage(int(size.width() * zoom) + 40, int(size.height() * zoom) + 40);
        QPainter painter(&image);
        painter.scale(zoom, zoom);
        const QTransform before = painter.worldTransform();
        layout->paint(painter, QPointF(1, 1));
        EXPECT_EQ(painter.worldTransform(), before);
        painter.end();
        const QRect ink = test::inkBounds(image);
        ASSERT_FALSE(ink.isNull());
        EXPECT_NEAR(ink.width(), size.width() * zoom, size.width() * zoom * 0.1);
        EXPECT_NEAR(ink.left(), zoom, zoom);
    }
}

}  // namespace
}  // namespace qp
