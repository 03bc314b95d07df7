/*
 * Draws item text, either plainly or as a knockout. A knockout measures its glyph block, fills a
 * private layer with the colour, then erases the glyphs at the aligned offset. The legacy kind
 * passes the painter it laid out in measure on to paint, so measuring must come first.
 */
#include "text_layout_core/text_item_painters.h"

#include "fluxon_component/painting/paint_layer.h"

namespace qp {

void KnockoutTextPainter::paint(QPainter& painter, const QSizeF& size) {
    const QSizeF glyphSize = measure(size);
    const QRectF box(QPointF(), size);
    PaintLayer layer(painter, box);
    if (layer.isEmpty()) {
        return;
    }
    QPainter& ground = layer.painter();
    ground.fillRect(box, color_);
    // Alignment runs from -1 to 1 across the spare space: a block 40 wide in a box 100 wide starts
    // at 0, 30 or 60 for x of -1, 0 or 1.
    const QPointF offset((size.width() - glyphSize.width()) / 2 * (1 + alignment_.x),
                         (size.height() - glyphSize.height()) / 2 * (1 + alignment_.y));
    // From here on only the glyphs' alpha counts; their own colour is ignored.
    ground.setCompositionMode(QPainter::CompositionMode_DestinationOut);
    paintGlyphs(ground, offset);
}

QSizeF ScaledKnockoutTextPainter::measure(const QSizeF&) { return TextScaledHub::sizeOf(*layout_); }

void ScaledKnockoutTextPainter::paintGlyphs(QPainter& painter, const QPointF& offset) {
    layout_->paint(painter, offset);
}

bool ScaledKnockoutTextPainter::shouldRepaint(const ScaledKnockoutTextPainter& old) const {
    return color() != old.color() || layout_ != old.layout_ || alignment() != old.alignment();
}

QSizeF LegacyGlyphSource::measure(const QSizeF& size) {
    pending_ = std::make_unique<TextPainter>(text_, textAlign_, strut_, TextWidthBasis::longestLine);
    // With a minimum of 0 the block shrinks to its longest line, which leaves the alignment spare
    // width to share out.
    pending_->layout(0, size.width());
    return pending_->size();
}

void LegacyGlyphSource::paint(QPainter& painter, const QPointF& offset) {
    std::unique_ptr<TextPainter> painterOnce = std::move(pending_);
    if (painterOnce) {
        painterOnce->paint(painter, offset);
    }
}

bool LegacyKnockoutTextPainter::shouldRepaint(const LegacyKnockoutTextPainter& old) const {
    return color() != old.color() || glyphs_.text() != old.glyphs_.text() || alignment() != old.alignment() ||
           glyphs_.strut() != old.glyphs_.strut() || glyphs_.textAlign() != old.glyphs_.textAlign();
}

void ScaledTextPainter::paint(QPainter& painter, const QSizeF&) const { layout_->paint(painter, QPointF()); }

}  // namespace qp
