// One laid-out block of styled text on the engine: lines broken at a width, line boxes set by the
// text, its line-height factor and an optional strut, lines placed by the alignment, and drawing.
//
// Units are points of the 72 dpi layout device. Line breaks are LF, CR LF, CR, VT, FF, NEL, LS and
// PS; a text ending in a line break has an empty last line, and an empty text has one empty line.
#pragma once

#include <QPainter>
#include <QPointF>
#include <QString>
#include <QTextLayout>
#include <limits>
#include <memory>
#include <optional>

#include "fluxon_component/text/text_style.h"

namespace qp {

inline constexpr double kUnboundedWidth = std::numeric_limits<double>::infinity();

// A span of plain text in one style.
inline TextSpan textSpanOf(const QString& text, const TextStyle& style) {
    TextSpan span;
    span.text = text;
    span.style = style;
    return span;
}

struct ParagraphStyle {
    Qt::AlignmentFlag textAlign = Qt::AlignLeft;  // left, right or centre (HCenter)
    double fontSize = 14;                         // size of text whose style names none
    // The minimum line box; with forceStrutHeight every line takes exactly the strut's box.
    std::optional<StrutStyle> strut;
};

class Paragraph {
  public:
    Paragraph(const TextSpan& text, const ParagraphStyle& style);
    Paragraph(const QString& text, const TextStyle& style, const ParagraphStyle& paragraphStyle);
    ~Paragraph();
    Paragraph(Paragraph&&) noexcept;
    Paragraph& operator=(Paragraph&&) noexcept;

    // Breaks the text into lines no wider than `width` (unbounded when not finite); a cluster wider
    // than the width gets a line of its own.
    void layout(double width);

    const QString& text() const { return text_; }
    double width() const { return width_; }  // as given to layout
    double height() const { return height_; }
    double longestLine() const { return longestLine_; }
    int lineCount() const;

    // The widest advance any single grapheme cluster of the text takes on a line of its own; line
    // breaks take none. Independent of layout().
    double widestGraphemeCluster() const;

    // Draws the lines with their top-left corner at `offset`; the painter's state is kept.
    void paint(QPainter& painter, const QPointF& offset) const;

  private:
    struct Line {
        double top = 0;
        double ascent = 0;
        double descent = 0;
        double width = 0;
    };
    struct StrutBox {
        double ascent = 0;
        double descent = 0;
        bool force = false;
    };

    std::unique_ptr<QTextLayout> makeLayout(QTextOption::WrapMode wrap) const;

    QString text_;
    QString layoutText_;
    ParagraphStyle style_;
    TextStyle baseStyle_;
    QList<QTextLayout::FormatRange> formats_;
    QFont baseFont_;
    std::optional<StrutBox> strut_;
    std::unique_ptr<QTextLayout> layout_;
    double width_ = 0;
    double height_ = 0;
    double longestLine_ = 0;
};

}  // namespace qp
