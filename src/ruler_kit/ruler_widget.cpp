/*
 * Shows one ruler as a widget, painting it from an immutable-looking set of inputs held by the
 * painter. New inputs arrive through setFields, which builds a second painter on the same label
 * cache, compares it with the current one and then replaces it. The axis decides the size policy,
 * the size hint and which extent must be usable before anything is painted.
 */
#include "ruler_kit/ruler_widget.h"

#include <QPainter>
#include <cmath>

namespace qp {

RulerWidget::RulerWidget(RulerPaintFields fields, QWidget* parent)
    : QWidget(parent), cache_(std::make_shared<RulerTextLayoutCache>()), painter_(std::move(fields), cache_) {
    applySizePolicy();
}

void RulerWidget::applySizePolicy() {
    // Long along the ruler, the ruler's thickness across it.
    const bool horizontal = painter_.fields().axis == Qt::Horizontal;
    setSizePolicy(horizontal ? QSizePolicy::Expanding : QSizePolicy::Fixed,
                  horizontal ? QSizePolicy::Fixed : QSizePolicy::Expanding);
    updateGeometry();
}

void RulerWidget::setFields(RulerPaintFields fields) {
    // This reference points into painter_, and fields is moved from below, so both comparisons
    // must come before the new painter is built and assigned.
    const RulerPaintFields& old = painter_.fields();
    const bool axisChanged = fields.axis != old.axis;
    if (fields.config != old.config || axisChanged) {
        cache_->clear();
    }
    RulerPainter next(std::move(fields), cache_);
    // Must run while painter_ still holds the previous inputs.
    const bool repaint = next.shouldRepaint(painter_);
    painter_ = std::move(next);
    if (axisChanged) {
        applySizePolicy();
    }
    if (repaint) {
        ++repaintRequests_;
        update();
    }
}

QSizeF RulerWidget::paintSizeFor(Qt::Orientation axis, const QSizeF& bounds) {
    const double extent = axis == Qt::Horizontal ? bounds.width() : bounds.height();
    if (!std::isfinite(extent) || !(extent > 0)) {
        return QSizeF(0, 0);
    }
    return bounds;
}

QSize RulerWidget::sizeHint() const {
    // Rounded up so that a fractional thickness is not cut: 20.5 asks for 21 pixels.
    const int thickness = int(std::ceil(painter_.fields().config.thickness));
    return painter_.fields().axis == Qt::Horizontal ? QSize(0, thickness) : QSize(thickness, 0);
}

void RulerWidget::paintEvent(QPaintEvent*) {
    const QSizeF size = paintSizeFor(painter_.fields().axis, QSizeF(this->size()));
    // Also true when the breadth across the ruler is 0, which paintSizeFor does not check.
    if (size.isEmpty()) {
        return;
    }
    QPainter painter(this);
    painter.setClipRect(QRectF(QPointF(0, 0), size));
    painter_.paint(painter, size);
}

}  // namespace qp
