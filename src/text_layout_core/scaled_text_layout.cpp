/*
 * Lays out and measures label text at a reference font size of 10, then divides the results by the
 * same scale. On the scaled path a request finds its widest cluster in one cache, may have its
 * text split to one cluster per line, and ends in a second cache of finished layouts. Both caches
 * key on the font generation. Paragraph sizes are in scaled units; sizeOf and widestClusterWidth
 * turn them back into label units, and paint does the same through the painter.
 */
#include "text_layout_core/scaled_text_layout.h"

#include <QHashFunctions>
#include <QLocale>
#include <QTextBoundaryFinder>
#include <cmath>
#include <functional>
#include <tuple>

#include "text_layout_core/lru_cache.h"
#include "text_layout_core/text_fonts.h"

namespace qp {

namespace {

// Divided by the label's font size to give the scale: size 5 gives 10 / 5 = 2, so a box 30 wide is
// laid out at 60 and the results are halved.
constexpr double kReferenceFontSize = 10;
constexpr double kLegacyMinWidthFactor = 1.02;

// ---- cache keys ------------------------------------------------------------------------------

// Numbers compare by value; NaN matches NaN so such a key can still be found and evicted.
bool sameNumber(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

bool sameNumber(const std::optional<double>& a, const std::optional<double>& b) {
    return a.has_value() == b.has_value() && (!a || sameNumber(*a, *b));
}

// Folds one field into the running seed. The seed's own shifted bits take part, so the order of
// the calls matters.
void combine(std::size_t& seed, std::size_t value) {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

// NaN needs one fixed hash because sameNumber treats NaNs as equal, and equal keys must hash alike
// whatever the NaN's bits are.
std::size_t numberHash(double v) { return std::isnan(v) ? 0x7ff8u : std::hash<double>()(v); }

std::size_t numberHash(const std::optional<double>& v) { return v ? numberHash(*v) : 0x51u; }

// Must not cover a field that sameStyle ignores, or equal styles could hash apart. Absent fields
// feed small placeholder numbers; a clash with a real value only costs an extra comparison, since
// sameStyle decides.
std::size_t styleHash(const TextStyle& s) {
    std::size_t h = 0;
    combine(h, s.color ? std::size_t(s.color->rgba64()) : 1u);
    combine(h, numberHash(s.fontSize));
    combine(h, s.fontWeight ? std::size_t(*s.fontWeight) : 2u);
    combine(h, s.fontStyle ? std::size_t(*s.fontStyle) + 10 : 3u);
    combine(h, numberHash(s.letterSpacing));
    combine(h, numberHash(s.wordSpacing));
    combine(h, numberHash(s.height));
    combine(h, s.decoration ? std::size_t(s.decoration->mask()) + 20 : 4u);
    combine(h, s.decorationColor ? std::size_t(s.decorationColor->rgba64()) : 5u);
    combine(h, s.fontFamily ? qHash(*s.fontFamily) : 6u);
    combine(h, qHash(s.fontFamilyFallback));
    for (const FontFeature& f : s.fontFeatures) {
        combine(h, qHash(f.feature) ^ std::size_t(f.value));
    }
    combine(h, s.locale ? qHash(*s.locale) : 7u);
    return h;
}

// A missing strut has a hash of its own, set apart from a strut whose fields are all absent,
// because sameStrut tells those two apart.
std::size_t strutHash(const std::optional<StrutStyle>& s) {
    if (!s) {
        return 0x5eedu;
    }
    std::size_t h = 0;
    combine(h, s->fontFamily ? qHash(*s->fontFamily) : 1u);
    combine(h, qHash(s->fontFamilyFallback));
    combine(h, numberHash(s->fontSize));
    combine(h, numberHash(s->height));
    combine(h, numberHash(s->leading));
    combine(h, s->fontWeight ? std::size_t(*s->fontWeight) : 2u);
    combine(h, s->fontStyle ? std::size_t(*s->fontStyle) + 10 : 3u);
    combine(h, s->forceStrutHeight ? std::size_t(*s->forceStrutHeight) + 20 : 4u);
    return h;
}

// Style equality with numbers by value (NaN matching NaN).
bool sameStyle(const TextStyle& a, const TextStyle& b) {
    return a.color == b.color && sameNumber(a.fontSize, b.fontSize) && a.fontWeight == b.fontWeight &&
           a.fontStyle == b.fontStyle && sameNumber(a.letterSpacing, b.letterSpacing) &&
           sameNumber(a.wordSpacing, b.wordSpacing) && sameNumber(a.height, b.height) && a.decoration == b.decoration &&
           a.decorationColor == b.decorationColor && a.fontFamily == b.fontFamily &&
           a.fontFamilyFallback == b.fontFamilyFallback && a.fontFeatures == b.fontFeatures && a.locale == b.locale;
}

bool sameStrut(const std::optional<StrutStyle>& a, const std::optional<StrutStyle>& b) {
    if (a.has_value() != b.has_value()) {
        return false;
    }
    if (!a) {
        return true;
    }
    return a->fontFamily == b->fontFamily && a->fontFamilyFallback == b->fontFamilyFallback &&
           sameNumber(a->fontSize, b->fontSize) && sameNumber(a->height, b->height) &&
           sameNumber(a->leading, b->leading) && a->fontWeight == b->fontWeight && a->fontStyle == b->fontStyle &&
           a->forceStrutHeight == b->forceStrutHeight;
}

struct LayoutKey {
    int generation = 0;
    QString text;
    TextStyle style;
    std::optional<StrutStyle> strut;
    double fontSize = 0;
    double maxWidth = 0;
    Qt::AlignmentFlag textAlign = Qt::AlignLeft;
    Qt::LayoutDirection textDirection = Qt::LeftToRight;

    // The direction is always left to right and takes no part.
    bool operator==(const LayoutKey& o) const {
        return generation == o.generation && text == o.text && sameStyle(style, o.style) && sameStrut(strut, o.strut) &&
               sameNumber(fontSize, o.fontSize) && sameNumber(maxWidth, o.maxWidth) && textAlign == o.textAlign;
    }
};

struct LayoutKeyHash {
    std::size_t operator()(const LayoutKey& k) const {
        std::size_t h = std::size_t(k.generation);
        combine(h, qHash(k.text));
        combine(h, styleHash(k.style));
        combine(h, strutHash(k.strut));
        combine(h, numberHash(k.fontSize));
        combine(h, numberHash(k.maxWidth));
        combine(h, std::size_t(k.textAlign));
        combine(h, std::size_t(k.textDirection));
        return h;
    }
};

// LayoutKey without width and alignment: each cluster is measured on a line of its own, so neither
// can change the result and one entry serves boxes of different widths.
struct WidestKey {
    int generation = 0;
    QString text;
    TextStyle style;
    std::optional<StrutStyle> strut;
    double fontSize = 0;

    bool operator==(const WidestKey& o) const {
        return generation == o.generation && text == o.text && sameStyle(style, o.style) && sameStrut(strut, o.strut) &&
               sameNumber(fontSize, o.fontSize);
    }
};

struct WidestKeyHash {
    std::size_t operator()(const WidestKey& k) const {
        std::size_t h = std::size_t(k.generation);
        combine(h, qHash(k.text));
        combine(h, styleHash(k.style));
        combine(h, strutHash(k.strut));
        combine(h, numberHash(k.fontSize));
        return h;
    }
};

using LayoutCache = LruCache<LayoutKey, std::shared_ptr<const ScaledTextLayout>, LayoutKeyHash>;
using WidestCache = LruCache<WidestKey, double, WidestKeyHash>;

LayoutCache& layoutCache() {
    static LayoutCache cache(TextScaledHub::kCacheCapacity);
    return cache;
}

WidestCache& widestCache() {
    static WidestCache cache(TextScaledHub::kCacheCapacity);
    return cache;
}

// ---- scaling ---------------------------------------------------------------------------------

double scaleFor(double fontSize) { return fontSize > 0 ? kReferenceFontSize / fontSize : 1.0; }

// The style at the scale, without its own line height.
TextStyle scaledStyle(TextStyle style, double scale) {
    // Absent values stay absent, so the paragraph's default size still applies. For font size 5 a
    // style size of 8 becomes 16 and a letter spacing of 0.5 becomes 1.
    if (scale != 1) {
        if (style.fontSize) *style.fontSize *= scale;
        if (style.letterSpacing) *style.letterSpacing *= scale;
        if (style.wordSpacing) *style.wordSpacing *= scale;
    }
    style.height.reset();
    return style;
}

std::optional<StrutStyle> scaledStrut(std::optional<StrutStyle> strut, double scale) {
    // Height and leading pass through unscaled; only an explicit font size changes.
    if (strut && scale != 1 && strut->fontSize) {
        *strut->fontSize *= scale;
    }
    return strut;
}

Paragraph scaledParagraph(const std::optional<StrutStyle>& strut, const TextStyle& style, const QString& text,
                          Qt::AlignmentFlag textAlign, double fontSize, double scale) {
    return Paragraph(text, scaledStyle(style, scale),
                     ParagraphStyle{textAlign, fontSize * scale, scaledStrut(strut, scale)});
}

bool isUnbounded(double width) { return !std::isfinite(width); }

}  // namespace

// ---- ScaledTextLayout ------------------------------------------------------------------------

std::shared_ptr<ScaledTextLayout> ScaledTextLayout::layout(const std::optional<StrutStyle>& strut,
                                                           const TextStyle& style, const QString& text,
                                                           Qt::AlignmentFlag textAlign, double fontSize,
                                                           double maxWidth) {
    const double scale = scaleFor(fontSize);
    Paragraph paragraph = scaledParagraph(strut, style, text, textAlign, fontSize, scale);
    // Unbounded widths are replaced, not multiplied, which turns NaN and minus infinity into the
    // one value that means no limit.
    paragraph.layout(isUnbounded(maxWidth) ? kUnboundedWidth : maxWidth * scale);
    return std::shared_ptr<ScaledTextLayout>(new ScaledTextLayout(scale, std::move(paragraph)));
}

void ScaledTextLayout::paint(QPainter& painter, const QPointF& offset) const {
    if (scale_ == 1) {
        paragraph_.paint(painter, offset);
        return;
    }
    painter.save();
    // Translating before scaling keeps the offset in label units. The paragraph is then drawn at
    // the origin, shrunk by 1 / scale: at font size 5 the scale is 2 and everything is drawn at
    // half size.
    painter.translate(offset);
    painter.scale(1 / scale_, 1 / scale_);
    paragraph_.paint(painter, QPointF());
    painter.restore();
}

// ---- policies --------------------------------------------------------------------------------

const MinWidthFloorPolicy& TextMinWidthConfig::policy() {
    static const MinWidthFloorPolicy policy;
    return policy;
}

const MaxWidthCeilingPolicy& TextMaxWidthConfig::policy() {
    static const MaxWidthCeilingPolicy policy;
    return policy;
}

const SingleCharWrapPolicy& TextSingleCharConfig::policy() {
    static const SingleCharWrapPolicy policy;
    return policy;
}

double TextBoxWidthLimits::resolveLayoutWidth(double maxWidth) const {
    if (isUnbounded(maxWidth)) {
        return kUnboundedWidth;
    }
    return std::max(maxWidth, min);
}

// ---- hub -------------------------------------------------------------------------------------

std::shared_ptr<const ScaledTextLayout> TextScaledHub::layout(const std::optional<StrutStyle>& strut,
                                                              const TextStyle& style, const QString& text,
                                                              double fontSize, double maxWidth,
                                                              Qt::AlignmentFlag textAlign) {
    // The font generation is part of the key, so layouts made before FontLoadGeneration::increment
    // no longer match; they stay stored until newer entries displace them.
    LayoutKey key{FontLoadGeneration::generation(), text, style, strut, fontSize, maxWidth, textAlign, Qt::LeftToRight};
    if (auto* hit = layoutCache().find(key)) {
        // Copies the shared pointer, so the caller's layout outlives a later eviction.
        return *hit;
    }
    auto made = ScaledTextLayout::layout(strut, style, text, textAlign, fontSize, maxWidth);
    Paragraph& paragraph = made->paragraph();
    const double longest = paragraph.longestLine();
    // After this, right or centred lines align within the text's own width instead of the offered
    // one. Both sides are in scaled units: at font size 5 and maxWidth 100 the limit is 200, so a
    // longest line of 60 causes a second layout at 60, which sizeOf reports as 30.
    if (longest > 0 && !isUnbounded(maxWidth) && longest < maxWidth * made->scale()) {
        paragraph.layout(longest);
    }
    // From here on the layout is shared by the cache and its callers, so it is held as const; any
    // change to the paragraph has to come before this.
    std::shared_ptr<const ScaledTextLayout> stored = std::move(made);
    layoutCache().put(std::move(key), stored);
    return stored;
}

double TextScaledHub::widestClusterWidth(const TextStyle& style, const QString& text, double fontSize,
                                         const std::optional<StrutStyle>& strut) {
    if (text.isEmpty()) {
        return 0;
    }
    WidestKey key{FontLoadGeneration::generation(), text, style, strut, fontSize};
    if (const double* hit = widestCache().find(key)) {
        return *hit;
    }
    const double scale = scaleFor(fontSize);
    // Paragraph::layout is not called, because the cluster measurement does not depend on it.
    // Alignment has no part in the result either, so left serves for any box.
    const Paragraph paragraph = scaledParagraph(strut, style, text, Qt::AlignLeft, fontSize, scale);
    const double widest = paragraph.widestGraphemeCluster() / scale;
    widestCache().put(std::move(key), widest);
    return widest;
}

QSizeF TextScaledHub::sizeOf(const ScaledTextLayout& layout) {
    const Paragraph& p = layout.paragraph();
    return {p.longestLine() / layout.scale(), p.height() / layout.scale()};
}

double TextScaledHub::minWidthFloor(const std::optional<StrutStyle>& strut, const TextStyle& style, const QString& text,
                                    double fontSize) {
    return TextMinWidthConfig::policy().floor(widestClusterWidth(style, text, fontSize, strut));
}

QString TextScaledHub::displayString(const QString& text, bool singleCharPerLine, double maxWidth, double widest) {
    // The width test is negated so that a NaN widest also returns the text unchanged. With a
    // widest cluster of 6 and the threshold of 2, a width of 11 splits the text and a width of 12
    // leaves it alone.
    if (!singleCharPerLine || text.isEmpty() || !std::isfinite(maxWidth) ||
        !(maxWidth < widest * TextSingleCharConfig::policy().threshold)) {
        return text;
    }
    QStringList lines;
    qsizetype start = 0;
    // Runs one step past the last character so the tail becomes a line as well; a text ending in a
    // break thus yields an empty last line.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i == text.size()) {
            lines << text.mid(start);
            break;
        }
        if (text[i] == u'\r' || text[i] == u'\n') {
            lines << text.mid(start, i - start);
            // CR LF counts as one break; without the extra step the LF would add an empty line.
            // The final join writes LF for each break, whichever form it had.
            if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
                ++i;
            }
            start = i + 1;
        }
    }
    for (QString& line : lines) {
        if (line.isEmpty()) {
            continue;
        }
        QStringList clusters;
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, line);
        qsizetype from = 0;
        // Each boundary ends one cluster, and -1 means there are no more. Cutting here and not at
        // each QChar keeps surrogate pairs whole and combining marks with their base.
        for (qsizetype to = finder.toNextBoundary(); to != -1; to = finder.toNextBoundary()) {
            clusters << line.mid(from, to - from);
            from = to;
        }
        line = clusters.join(QLatin1Char('\n'));
    }
    return lines.join(QLatin1Char('\n'));
}

int TextScaledHub::layoutCacheSize() { return int(layoutCache().size()); }

int TextScaledHub::widestCacheSize() { return int(widestCache().size()); }

bool TextScaledHub::isWidestCached(const TextStyle& style, const QString& text, double fontSize,
                                   const std::optional<StrutStyle>& strut) {
    return widestCache().contains(WidestKey{FontLoadGeneration::generation(), text, style, strut, fontSize});
}

// ---- measuring -------------------------------------------------------------------------------

TextBoxWidthLimits textBoxWidthLimits(const TextStyle& style, const QString& text, double fontSize,
                                      const std::optional<StrutStyle>& strut) {
    return TextBoxWidthLimits{TextScaledHub::minWidthFloor(strut, style, text, fontSize),
                              TextMaxWidthConfig::policy().ceiling()};
}

ScaledTextDisplay prepareScaledText(bool singleCharPerLine, const std::optional<StrutStyle>& strut,
                                    const TextStyle& style, const QString& text, double maxWidth, double fontSize) {
    const double widest = TextScaledHub::widestClusterWidth(style, text, fontSize, strut);
    return ScaledTextDisplay{TextScaledHub::displayString(text, singleCharPerLine, maxWidth, widest),
                             widest > 0 ? widest : 0};
}

QSizeF scaledMeasureBox(const std::optional<StrutStyle>& strut, const TextStyle& style, const QString& text,
                        Qt::AlignmentFlag textAlign, double width, double fontSize, double minWidth) {
    const bool unbounded = isUnbounded(width);
    const double layoutWidth = unbounded ? kUnboundedWidth : std::max(width, minWidth);
    const QSizeF size =
        TextScaledHub::sizeOf(*TextScaledHub::layout(strut, style, text, fontSize, layoutWidth, textAlign));
    // A bounded box reports the full layout width even when the text is shorter: text 30 wide in a
    // box of 100 gives 100, while unbounded it gives 30.
    return {unbounded ? size.width() : layoutWidth, size.height()};
}

double legacyTextLayoutWidth(bool containsEmoji, const TextStyle& style, const QString& text, double maxWidth,
                             double fontSize, double letterSpacing) {
    if (isUnbounded(maxWidth)) {
        return kUnboundedWidth;
    }
    const double widest = TextScaledHub::widestClusterWidth(style, text, fontSize);
    // A cluster 6 wide gives a minimum of 6.12. With no measurable cluster, as in an empty text,
    // font size 5 gives 5 + 1 = 6, or 5 + 1.25 = 6.25 with emoji, before letter spacing is added.
    const double minimum = widest > 0 ? widest * kLegacyMinWidthFactor
                                      : fontSize + (containsEmoji ? fontSize / 4 : fontSize / 5) + letterSpacing;
    // The bound of 0 matters when the offered width and the minimum are both negative, which a
    // large negative letter spacing can cause.
    return std::max(std::max(maxWidth, minimum), 0.0);
}

double textHeightPadding(bool containsEmoji, bool scaled, bool isUnderline, double fontSize) {
    // Stays 0 on the unscaled path for sizes below 3 that match none of the listed values; the
    // comparisons are exact, so 2.2 gets no base allowance.
    double base = 0;
    if (scaled) {
        base = fontSize / 10;
    } else if (fontSize >= 3) {
        // Whole sizes get a tenth and fractional ones a fifth: 4 gives 0.4, 3.5 gives 0.7.
        base = fontSize == std::trunc(fontSize) ? fontSize / 10 : fontSize / 5;
    } else if (fontSize == 2.5) {
        base = 0.4;
    } else if (fontSize == 2.0 || fontSize == 1.5) {
        base = 0.6;
    } else if (fontSize == 1.0) {
        base = 0.4;
    }
    // The underline adds height only together with emoji: at size 6 that is 1.2 + 4 = 5.2, and 1.2
    // without the underline.
    const double emoji = containsEmoji ? fontSize / 5 + (isUnderline ? fontSize / 1.5 : 0) : 0;
    return base + emoji;
}

QSizeF measureTextBox(const QSizeF& maxSize, bool containsEmoji, const LegacyTextMeasure& legacyMeasure, bool scaled,
                      bool singleCharPerLine, const std::optional<StrutStyle>& strut, double fontSize,
                      double letterSpacing, const TextStyle& style, const QString& text, Qt::AlignmentFlag textAlign,
                      bool isUnderline) {
    QSizeF box;
    if (scaled) {
        const ScaledTextDisplay display =
            prepareScaledText(singleCharPerLine, strut, style, text, maxSize.width(), fontSize);
        // Limits come from the original text, not the split one, as display.minWidth does, so the
        // width already meets that minimum and scaledMeasureBox does not raise it again.
        const TextBoxWidthLimits limits = textBoxWidthLimits(style, text, fontSize, strut);
        const double width = limits.resolveLayoutWidth(maxSize.width());
        box = scaledMeasureBox(strut, style, display.display, textAlign, width, fontSize, display.minWidth);
    } else {
        // Called only when scaled is false; an empty std::function would throw here. It receives
        // the original text, since splitting per cluster belongs to the scaled path.
        box = legacyMeasure(
            text, legacyTextLayoutWidth(containsEmoji, style, text, maxSize.width(), fontSize, letterSpacing));
    }
    // Added after measuring, so it enlarges the box but not the layout kept in the cache.
    box.setHeight(box.height() + textHeightPadding(containsEmoji, scaled, isUnderline, fontSize));
    return box;
}

// ---- layout request: everything one text box is measured from ----------------------------

QSizeF TextLayoutSpec::measure(const QSizeF& maxSize, const LegacyTextMeasure& legacyMeasure, bool scaled) const {
    return measureTextBox(maxSize, containsEmoji, legacyMeasure, scaled, singleCharPerLine, strutStyle, fontSize,
                          letterSpacing, style, layoutText, textAlign, isUnderline);
}

TextBoxWidthLimits TextLayoutSpec::limits() const {
    return textBoxWidthLimits(style, layoutText, fontSize, strutStyle);
}

ScaledTextDisplay TextLayoutSpec::prepare(double maxWidth) const {
    return prepareScaledText(singleCharPerLine, strutStyle, style, layoutText, maxWidth, fontSize);
}

double TextLayoutSpec::layoutWidth(double maxWidth) const { return limits().resolveLayoutWidth(maxWidth); }

std::shared_ptr<const ScaledTextLayout> TextLayoutSpec::layout(double maxWidth) const {
    // Passes the same display text, width and alignment as the scaled branch of measureTextBox, so
    // painting after measuring can reuse the cached layout. Change both together, or the painted
    // lines can differ from the measured box.
    return TextScaledHub::layout(strutStyle, style, prepare(maxWidth).display, fontSize, layoutWidth(maxWidth),
                                 textAlign);
}

}  // namespace qp
