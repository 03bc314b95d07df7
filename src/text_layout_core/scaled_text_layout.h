// Text boxes of the label canvas: text laid out at a reference size of 10 and divided back by the
// same scale (so tiny label sizes keep their proportions), the widest grapheme cluster as the
// narrowest box, one cluster per line when a box is too narrow for two, a height allowance below
// the text, and two caches of the 400 most recently used layouts and widest-cluster widths.
// The older ("legacy") width rule is kept for documents measured in legacy mode.
#pragma once

#include <QPainter>
#include <QSizeF>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "fluxon_component/text/text_style.h"
#include "text_layout_core/paragraph.h"

namespace qp {

// A paragraph laid out in scaled units (every size read from it is divided by scale).
class ScaledTextLayout {
  public:
    // A new layout: scale = 10 / fontSize (1 when fontSize <= 0); the style's size, letter and word
    // spacing and the strut's size multiplied by the scale; the style's line height dropped (lines
    // take their height from the strut); laid out at maxWidth x scale.
    static std::shared_ptr<ScaledTextLayout> layout(const std::optional<StrutStyle>& strut, const TextStyle& style,
                                                    const QString& text, Qt::AlignmentFlag textAlign, double fontSize,
                                                    double maxWidth);

    double scale() const { return scale_; }
    const Paragraph& paragraph() const { return paragraph_; }
    Paragraph& paragraph() { return paragraph_; }

    // At scale 1 the paragraph is drawn at offset as it is; otherwise through a 1 / scale scaling.
    void paint(QPainter& painter, const QPointF& offset) const;

  private:
    ScaledTextLayout(double scale, Paragraph paragraph) : scale_(scale), paragraph_(std::move(paragraph)) {}

    double scale_;
    Paragraph paragraph_;
};

// The text and minimum width that a scaled box lays out.
struct ScaledTextDisplay {
    QString display;
    double minWidth = 0;

    bool operator==(const ScaledTextDisplay&) const = default;
};

struct TextBoxWidthLimits {
    double min = 0;
    double max = kUnboundedWidth;

    // Unbounded stays unbounded; any other width is raised to at least min.
    double resolveLayoutWidth(double maxWidth) const;

    bool operator==(const TextBoxWidthLimits&) const = default;
};

// The fixed width policies of text boxes.
struct MinWidthFloorPolicy {
    // The widest cluster, never below 0.
    double floor(double widestCluster) const { return widestCluster > 0 ? widestCluster : 0; }
};
struct MaxWidthCeilingPolicy {
    double ceiling() const { return kUnboundedWidth; }  // no ceiling
};
struct SingleCharWrapPolicy {
    double threshold = 2.0;  // clusters that must fit side by side before one-per-line is used
};
namespace TextMinWidthConfig {
const MinWidthFloorPolicy& policy();
}
namespace TextMaxWidthConfig {
const MaxWidthCeilingPolicy& policy();
}
namespace TextSingleCharConfig {
const SingleCharWrapPolicy& policy();
}

// The process-wide layout and widest-cluster caches.
namespace TextScaledHub {
inline constexpr int kCacheCapacity = 400;

// The cached layout for these inputs (generation included), else a new one: laid out, shrunk to
// its longest line when that is narrower than a finite width, and stored as most recent.
std::shared_ptr<const ScaledTextLayout> layout(const std::optional<StrutStyle>& strut, const TextStyle& style,
                                               const QString& text, double fontSize, double maxWidth,
                                               Qt::AlignmentFlag textAlign = Qt::AlignLeft);

// The widest grapheme cluster of the text in label units; 0 (and nothing cached) for empty text.
double widestClusterWidth(const TextStyle& style, const QString& text, double fontSize,
                          const std::optional<StrutStyle>& strut = std::nullopt);

// (longest line, height) / scale.
QSizeF sizeOf(const ScaledTextLayout& layout);

// widestClusterWidth raised to 0.
double minWidthFloor(const std::optional<StrutStyle>& strut, const TextStyle& style, const QString& text,
                     double fontSize);

// The text with a line feed between every two grapheme clusters of each line, when
// singleCharPerLine is set, the text is not empty and the finite maxWidth is narrower than two of
// the widest cluster; otherwise the text unchanged.
QString displayString(const QString& text, bool singleCharPerLine, double maxWidth, double widest);

// Cache occupancy and a look that does not change recency (for diagnostics and tests).
int layoutCacheSize();
int widestCacheSize();
bool isWidestCached(const TextStyle& style, const QString& text, double fontSize,
                    const std::optional<StrutStyle>& strut = std::nullopt);
}  // namespace TextScaledHub

TextBoxWidthLimits textBoxWidthLimits(const TextStyle& style, const QString& text, double fontSize,
                                      const std::optional<StrutStyle>& strut = std::nullopt);

ScaledTextDisplay prepareScaledText(bool singleCharPerLine, const std::optional<StrutStyle>& strut,
                                    const TextStyle& style, const QString& text, double maxWidth, double fontSize);

// The box of a scaled layout at `width` (raised to minWidth), or shrink-wrapped when unbounded.
QSizeF scaledMeasureBox(const std::optional<StrutStyle>& strut, const TextStyle& style, const QString& text,
                        Qt::AlignmentFlag textAlign, double width, double fontSize, double minWidth);

// The width a legacy box lays out at: unbounded stays; otherwise at least the legacy minimum
// (widest cluster x 1.02, or an estimate from the font size when no cluster has a box).
double legacyTextLayoutWidth(bool containsEmoji, const TextStyle& style, const QString& text, double maxWidth,
                             double fontSize, double letterSpacing);

// The allowance added below a measured text.
double textHeightPadding(bool containsEmoji, bool scaled, bool isUnderline, double fontSize);

// Measures a text box on the legacy path: the text laid out at exactly the given width.
using LegacyTextMeasure = std::function<QSizeF(const QString& text, double width)>;

QSizeF measureTextBox(const QSizeF& maxSize, bool containsEmoji, const LegacyTextMeasure& legacyMeasure, bool scaled,
                      bool singleCharPerLine, const std::optional<StrutStyle>& strut, double fontSize,
                      double letterSpacing, const TextStyle& style, const QString& text, Qt::AlignmentFlag textAlign,
                      bool isUnderline);

// One measuring request.
struct TextLayoutSpec {
    QString layoutText;
    TextStyle style;
    double fontSize = 5;
    double letterSpacing = 0;
    bool containsEmoji = false;
    bool isUnderline = false;
    std::optional<StrutStyle> strutStyle;
    Qt::AlignmentFlag textAlign = Qt::AlignLeft;
    Qt::LayoutDirection textDirection = Qt::LeftToRight;
    bool singleCharPerLine = false;
    double legacyMinWidthFactor = 1.02;
    double singleCharThreshold = 2.0;

    QSizeF measure(const QSizeF& maxSize, const LegacyTextMeasure& legacyMeasure, bool scaled) const;
    TextBoxWidthLimits limits() const;
    ScaledTextDisplay prepare(double maxWidth) const;
    double layoutWidth(double maxWidth) const;
    // The layout the canvas paints for a box of maxWidth.
    std::shared_ptr<const ScaledTextLayout> layout(double maxWidth) const;
};

}  // namespace qp
