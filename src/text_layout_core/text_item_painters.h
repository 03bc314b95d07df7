// The painters that draw item text: a plain painter over a scaled layout, and the knockout painters
// of reversed items, which fill the whole box with the item colour and leave the glyphs as
// transparent holes so that the paper shows through the letters.
#pragma once

#include <QColor>
#include <QPainter>
#include <QSizeF>
#include <memory>
#include <optional>

#include "fluxon_component/extensions/geometry_types.h"
#include "fluxon_component/text/text_style.h"
#include "text_layout_core/scaled_text_layout.h"
#include "text_layout_core/text_painter.h"

namespace qp {

class KnockoutTextPainter {
  public:
    KnockoutTextPainter(QColor color, Alignment alignment) : color_(color), alignment_(alignment) {}
    virtual ~KnockoutTextPainter() = default;

    // Fills (0, 0, size) with the colour and erases the glyphs from it, placed in the box by the
    // alignment; everything happens in a layer of its own, so only the box reaches the target.
    void paint(QPainter& painter, const QSizeF& size);

    const QColor& color() const { return color_; }
    const Alignment& alignment() const { return alignment_; }

  protected:
    // The size of the glyph block for a box of `size`.
    virtual QSizeF measure(const QSizeF& size) = 0;
    // Draws the glyphs with their block's top-left corner at `offset`.
    virtual void paintGlyphs(QPainter& painter, const QPointF& offset) = 0;

  private:
    QColor color_;
    Alignment alignment_;
};

class ScaledKnockoutTextPainter : public KnockoutTextPainter {
  public:
    ScaledKnockoutTextPainter(QColor color, Alignment alignment, std::shared_ptr<const ScaledTextLayout> layout)
        : KnockoutTextPainter(color, alignment), layout_(std::move(layout)) {}

    const std::shared_ptr<const ScaledTextLayout>& layout() const { return layout_; }
    // A different colour, layout object or alignment.
    bool shouldRepaint(const ScaledKnockoutTextPainter& old) const;

  protected:
    QSizeF measure(const QSizeF& size) override;
    void paintGlyphs(QPainter& painter, const QPointF& offset) override;

  private:
    std::shared_ptr<const ScaledTextLayout> layout_;
};

// The glyphs of a legacy-measured payload: each measure lays a new text painter out at the box
// width and keeps it; the next paint draws that one and drops it.
class LegacyGlyphSource {
  public:
    LegacyGlyphSource(TextSpan text, std::optional<StrutStyle> strut, Qt::AlignmentFlag textAlign)
        : text_(std::move(text)), strut_(std::move(strut)), textAlign_(textAlign) {}

    QSizeF measure(const QSizeF& size);
    // Draws the pending painter; nothing when none is pending.
    void paint(QPainter& painter, const QPointF& offset);

    const TextSpan& text() const { return text_; }
    const std::optional<StrutStyle>& strut() const { return strut_; }
    Qt::AlignmentFlag textAlign() const { return textAlign_; }

  private:
    TextSpan text_;
    std::optional<StrutStyle> strut_;
    Qt::AlignmentFlag textAlign_;
    std::unique_ptr<TextPainter> pending_;
};

class LegacyKnockoutTextPainter : public KnockoutTextPainter {
  public:
    LegacyKnockoutTextPainter(QColor color, Alignment alignment, TextSpan text, std::optional<StrutStyle> strut,
                              Qt::AlignmentFlag textAlign)
        : KnockoutTextPainter(color, alignment), glyphs_(std::move(text), std::move(strut), textAlign) {}

    LegacyGlyphSource& glyphs() { return glyphs_; }
    // A different colour, span, alignment, strut or text alignment.
    bool shouldRepaint(const LegacyKnockoutTextPainter& old) const;

  protected:
    QSizeF measure(const QSizeF& size) override { return glyphs_.measure(size); }
    void paintGlyphs(QPainter& painter, const QPointF& offset) override { glyphs_.paint(painter, offset); }

  private:
    LegacyGlyphSource glyphs_;
};

class ScaledTextPainter {
  public:
    explicit ScaledTextPainter(std::shared_ptr<const ScaledTextLayout> layout) : layout_(std::move(layout)) {}

    // Draws the layout at the origin; the view sizes the painter to sizeOf(layout).
    void paint(QPainter& painter, const QSizeF& size) const;

    const std::shared_ptr<const ScaledTextLayout>& layout() const { return layout_; }
    // A different layout object (an unchanged text comes back from the cache as the same object).
    bool shouldRepaint(const ScaledTextPainter& old) const { return layout_ != old.layout_; }

  private:
    std::shared_ptr<const ScaledTextLayout> layout_;
};

}  // namespace qp
