/*
 * Paints a pixmap turned by an angle that comes from an AnimationController. Each value change
 * schedules a repaint, and paintEvent() reads the angle at that moment. rotating_ also feeds the
 * accessible busy state.
 */
#include "quillet_pro_pc/widgets/rotating/rotating_widget.h"

#include <QAccessible>
#include <QPainter>

#include "ui_kit/accessibility/accessible_descriptor.h"

namespace qp {

RotatingWidget::RotatingWidget(QPixmap child, bool isRotating, QWidget* parent)
    : QWidget(parent), child_(std::move(child)), rotating_(isRotating) {
    controller_ = new AnimationController(kTurnMs, 0, this);
    connect(controller_, &AnimationController::valueChanged, this, qOverload<>(&QWidget::update));
    if (rotating_) {
        controller_->repeat();
    }
    setAttribute(Qt::WA_TransparentForMouseEvents);
    AccessibleDescriptor::of(this).role(QAccessible::Animation).state([this](QAccessible::State& s) {
        s.busy = rotating_;
    });
}

void RotatingWidget::setRotating(bool isRotating) {
    if (isRotating == rotating_) {
        return;
    }
    // Set before the notification below, because the state callback reads the busy flag from
    // rotating_.
    rotating_ = isRotating;
    if (rotating_) {
        controller_->repeat();
    } else {
        controller_->setValue(0);
    }
    QAccessible::State changed;
    // This marks which flag changed, not its new value, so it is true when turning stops as well.
    changed.busy = true;
    AccessibleDescriptor::notifyStateChanged(this, changed);
    update();
}

QSize RotatingWidget::sizeHint() const { return child_.deviceIndependentSize().toSize(); }

void RotatingWidget::paintEvent(QPaintEvent*) {
    if (child_.isNull()) {
        return;
    }
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::Antialiasing);
    const QSizeF size = child_.deviceIndependentSize();
    // With the origin at the widget's centre the picture turns about its own middle; a 20 x 20
    // picture is then drawn from (-10, -10).
    p.translate(QRectF(rect()).center());
    p.rotate(angle());
    // The target is in logical units and the source in device pixels: at a pixel ratio of 2, a 40
    // px source fills 20 units.
    p.drawPixmap(QRectF(QPointF(-size.width() / 2, -size.height() / 2), size), child_, QRectF(child_.rect()));
}

}  // namespace qp
