/*
 * Lays a styled text out in up to two passes: at the maximum width to find the lines, then at the
 * final width when that differs. The constructor only builds the paragraph, so layout has to run
 * before the size or the painting is used. kwLayoutTextPainter does both and returns a painter
 * ready to draw.
 */
#include "text_layout_core/text_painter.h"

#include <algorithm>
#include <cmath>

#include "fluxon_component/extensions/kw_text_style.h"

namespace qp {

// paragraph_ is built from the members, as the parameters are moved from by then; it must stay
// declared after text_, textAlign_ and strut_.
TextPainter::TextPainter(TextSpan text, Qt::AlignmentFlag textAlign, std::optional<StrutStyle> strut,
                         TextWidthBasis widthBasis, double defaultFontSize)
    : text_(std::move(text)),
      textAlign_(textAlign),
      strut_(std::move(strut)),
      widthBasis_(widthBasis),
      paragraph_(text_, ParagraphStyle{textAlign_, defaultFontSize, strut_}) {}

void TextPainter::layout(double minWidth, double maxWidth) {
    const double low = std::isfinite(minWidth) ? std::max(minWidth, 0.0) : 0.0;
    // A NaN maximum counts as unbounded, and one below the minimum is raised to it, which keeps
    // low <= high for the clamp.
    const double high = std::isnan(maxWidth) ? kUnboundedWidth : std::max(maxWidth, low);
    paragraph_.layout(high);
    const double basis = widthBasis_ == TextWidthBasis::longestLine || !std::isfinite(high) ? paragraph_.longestLine()
                                                                                            : paragraph_.width();
    width_ = std::clamp(basis, low, high);
    // With a maximum of 100 and a longest line of 62, a longestLine painter ends 62 wide; without
    // the second pass, centred lines would stay centred in 100.
    if (width_ != paragraph_.width()) {
        paragraph_.layout(width_);
    }
}

void TextPainter::paint(QPainter& painter, const QPointF& offset) const { paragraph_.paint(painter, offset); }

TextPainter KWTextStyle::kwLayoutTextPainter(const TextStyle& style, const QString& text, Qt::AlignmentFlag textAlign,
                                             std::optional<double> leading, double maxWidth, double minWidth) {
    TextPainter painter(textSpanOf(text, style), textAlign, kwStrutStyle(style, leading), TextWidthBasis::longestLine);
    painter.layout(minWidth, maxWidth);
    return painter;
}

}  // namespace qp
