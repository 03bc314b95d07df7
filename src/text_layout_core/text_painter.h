// A styled text laid out between a minimum and a maximum width, the way a text box measures and
// paints its content in one shot.
#pragma once

#include <QPainter>
#include <QSizeF>
#include <optional>

#include "fluxon_component/text/text_style.h"
#include "text_layout_core/paragraph.h"

namespace qp {

// How the painter's width follows its lines: the width it was given (parent) or the longest line.
enum class TextWidthBasis { parent, longestLine };

class TextPainter {
  public:
    TextPainter(TextSpan text, Qt::AlignmentFlag textAlign = Qt::AlignLeft, std::optional<StrutStyle> strut = {},
                TextWidthBasis widthBasis = TextWidthBasis::parent, double defaultFontSize = 14);

    // Lays the text out at `maxWidth`; the width is then the basis clamped to [minWidth, maxWidth]
    // (an unbounded minimum counts as 0) and the lines are aligned within it.
    void layout(double minWidth = 0, double maxWidth = kUnboundedWidth);

    double width() const { return width_; }
    double height() const { return paragraph_.height(); }
    QSizeF size() const { return {width_, height()}; }

    const TextSpan& text() const { return text_; }
    const std::optional<StrutStyle>& strutStyle() const { return strut_; }
    Qt::AlignmentFlag textAlign() const { return textAlign_; }

    void paint(QPainter& painter, const QPointF& offset) const;

  private:
    TextSpan text_;
    Qt::AlignmentFlag textAlign_;
    std::optional<StrutStyle> strut_;
    TextWidthBasis widthBasis_;
    Paragraph paragraph_;
    double width_ = 0;
};

namespace KWTextStyle {
// The text in the style with the unforced strut kwStrutStyle(style, leading), the text alignment,
// left to right, longest-line width basis, laid out between minWidth and maxWidth.
TextPainter kwLayoutTextPainter(const TextStyle& style, const QString& text, Qt::AlignmentFlag textAlign,
                                std::optional<double> leading, double maxWidth = kUnboundedWidth, double minWidth = 0);
}  // namespace KWTextStyle

}  // namespace qp
