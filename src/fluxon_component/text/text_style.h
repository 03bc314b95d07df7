// Text style values shared by everything that measures or paints text: the style of a run of text,
// the strut (the minimum line box) and styled text spans. Plain values, compared field by field;
// an unset optional field means "inherit / engine default".
#pragma once

#include <QColor>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <optional>

namespace qp {

enum class FontWeight : int {
    w100 = 100,
    w200 = 200,
    w300 = 300,
    w400 = 400,  // normal
    w500 = 500,
    w600 = 600,
    w700 = 700,  // bold
    w800 = 800,
    w900 = 900,
};

enum class FontStyle { normal, italic };

// Lines drawn with text; several may be combined.
class TextDecoration {
  public:
    static constexpr TextDecoration none() { return TextDecoration(0); }
    static constexpr TextDecoration underline() { return TextDecoration(kUnderline); }
    static constexpr TextDecoration overline() { return TextDecoration(kOverline); }
    static constexpr TextDecoration lineThrough() { return TextDecoration(kLineThrough); }
    static constexpr TextDecoration combine(std::initializer_list<TextDecoration> decorations) {
        int mask = 0;
        for (const TextDecoration d : decorations) {
            mask |= d.mask_;
        }
        return TextDecoration(mask);
    }

    constexpr bool contains(TextDecoration other) const { return (mask_ & other.mask_) == other.mask_; }
    constexpr int mask() const { return mask_; }

    constexpr bool operator==(const TextDecoration&) const = default;

  private:
    static constexpr int kUnderline = 0x1;
    static constexpr int kOverline = 0x2;
    static constexpr int kLineThrough = 0x4;

    constexpr explicit TextDecoration(int mask) : mask_(mask) {}
    int mask_;
};

// An OpenType feature setting such as ("tnum", 1).
struct FontFeature {
    QString feature;
    int value = 1;

    bool operator==(const FontFeature&) const = default;
};

struct TextStyle {
    std::optional<QColor> color;
    std::optional<double> fontSize;
    std::optional<FontWeight> fontWeight;
    std::optional<FontStyle> fontStyle;
    std::optional<double> letterSpacing;
    std::optional<double> wordSpacing;
    std::optional<double> height;  // line height as a multiple of the font size
    std::optional<TextDecoration> decoration;
    std::optional<QColor> decorationColor;
    std::optional<QString> fontFamily;
    QStringList fontFamilyFallback;
    QList<FontFeature> fontFeatures;
    std::optional<QLocale> locale;

    bool operator==(const TextStyle&) const = default;
};

// Combines every field, so equal styles hash alike (caches of laid-out text key on it).
size_t qHash(const TextStyle& style, size_t seed = 0) noexcept;

// The minimum vertical line box of a paragraph.
struct StrutStyle {
    std::optional<QString> fontFamily;
    QStringList fontFamilyFallback;
    std::optional<double> fontSize;
    std::optional<double> height;
    std::optional<double> leading;  // extra space as a multiple of the font size
    std::optional<FontWeight> fontWeight;
    std::optional<FontStyle> fontStyle;
    std::optional<bool> forceStrutHeight;

    bool operator==(const StrutStyle&) const = default;
};

// Mouse pointer shown over a span; `deferred` lets the view under the text decide.
enum class SpanMouseCursor { deferred, text, pointer };

// A run of styled text with child spans.
struct TextSpan {
    std::optional<QString> text;
    std::optional<TextStyle> style;
    QList<TextSpan> children;
    std::optional<QString> semanticsLabel;
    std::optional<QLocale> locale;
    SpanMouseCursor mouseCursor = SpanMouseCursor::deferred;
    bool hasTapHandler = false;  // a view attached a tap handler to this span

    bool operator==(const TextSpan&) const = default;
};

}  // namespace qp
