/*
 * Paints a three-quarter arc whose angle follows an endlessly repeating animation; each new value
 * requests a repaint.
 */
#include "quillet_pro_pc/widgets/async/circular_progress_indicator.h"

#include <QPainter>

#include "ui_kit/accessibility/accessible_descriptor.h"
#include "ui_kit/palette/palette.h"

namespace qp {

CircularProgressIndicator::CircularProgressIndicator(QWidget* parent) : QWidget(parent) {
    setFixedSize(kSize, kSize);
    AccessibleDescriptor::of(this).role(QAccessible::ProgressBar).state([](QAccessible::State& s) { s.busy = true; });
    turn_ = new AnimationController(1000, 0, this);
    connect(turn_, &AnimationController::valueChanged, this, qOverload<>(&QWidget::update));
    turn_->repeat();
}

void CircularProgressIndicator::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(QColor::fromRgba(Palette::kPrimary), 4);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    // Inset 4 on each side, so the stroke, 2 of whose 4 pixels lie outside the box, is not
    // clipped.
    const QRectF box = QRectF(rect()).adjusted(4, 4, -4, -4);
    // Qt counts sixteenths of a degree anticlockwise, so the minus sign turns the arc clockwise.
    const int start = static_cast<int>(-turn_->value() * 360 * 16);
    p.drawArc(box, start + 90 * 16, 270 * 16);
}

}  // namespace qp
