/*
 * Filters the events of a scroll area's viewport so that the vertical wheel and a left-button drag
 * move its horizontal scroll bar. Wheel events are consumed here, and at the end of the strip they
 * are re-sent to the nearest enclosing scroll area. Mouse events are only observed and still reach
 * the viewport. A press records the pointer and bar positions, moves scroll relative to them, and
 * endDrag() clears that state.
 */
#include "quillet_pro_pc/widgets/reverse_axis_scroll.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace qp {

ReverseAxisScroll::ReverseAxisScroll(QScrollArea* child, QWidget* parent) : QWidget(parent), child_(child) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);
    child->viewport()->installEventFilter(this);
}

bool ReverseAxisScroll::eventFilter(QObject* watched, QEvent* event) {
    if (!child_ || watched != child_->viewport()) {
        return QWidget::eventFilter(watched, event);
    }
    QScrollBar* bar = child_->horizontalScrollBar();
    switch (event->type()) {
        case QEvent::Wheel: {
            auto* wheel = static_cast<QWheelEvent*>(event);
            // Devices that report pixels are followed exactly. Otherwise the angle is scaled: -120
            // (one notch down) gives dy = 60 and scrolls towards the bar's maximum, and 30 gives
            // -15.
            const int dy = !wheel->pixelDelta().isNull()
                               ? -wheel->pixelDelta().y()
                               : int(std::lround(-wheel->angleDelta().y() / 120.0 * kPixelsPerNotch));
            const int target = std::clamp(bar->value() + dy, bar->minimum(), bar->maximum());
            // A purely sideways wheel has dy == 0 and is therefore passed outwards too.
            if (dy == 0 || target == bar->value()) {
                // At the strip's end: the wheel goes to the scrolling view around the strip.
                for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
                    if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) {
                        QWidget* vp = area->viewport();
                        // An event's position is local to its receiver, so it is mapped into the
                        // outer viewport; the global position stays the same.
                        const QPointF local = vp->mapFromGlobal(wheel->globalPosition());
                        QWheelEvent forwarded(local, wheel->globalPosition(), wheel->pixelDelta(), wheel->angleDelta(),
                                              wheel->buttons(), wheel->modifiers(), wheel->phase(), wheel->inverted(),
                                              wheel->source());
                        QCoreApplication::sendEvent(vp, &forwarded);
                        wheel->accept();
                        return true;
                    }
                }
                // No outer scroll area was found: the event stays unaccepted, while returning true
                // keeps the viewport from handling it itself.
                wheel->ignore();
                return true;
            }
            bar->setValue(target);
            wheel->accept();
            return true;
        }
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // Mouse events synthesized from touch do not start a drag.
            if (mouse->button() == Qt::LeftButton && mouse->source() == Qt::MouseEventNotSynthesized) {
                dragStartX_ = mouse->globalPosition().x();
                dragStartOffset_ = bar->value();
                pressed_ = true;
                dragging_ = false;
            }
            break;
        }
        case QEvent::MouseMove: {
            if (!dragStartX_) {
                break;
            }
            auto* mouse = static_cast<QMouseEvent*>(event);
            // A move without the left button means that the release went elsewhere, so the drag
            // ends here instead of sticking to the pointer.
            if (!(mouse->buttons() & Qt::LeftButton)) {
                endDrag();
                break;
            }
            const qreal dx = mouse->globalPosition().x() - *dragStartX_;
            // The threshold only decides when the content stops taking mouse events; scrolling
            // below starts with the first pixel. After 2 px the strip has moved, but its content
            // can still be clicked.
            if (pressed_ && !dragging_ && std::abs(dx) > 3) {
                dragging_ = true;
                if (QWidget* content = child_->widget()) {
                    content->setAttribute(Qt::WA_TransparentForMouseEvents, true);
                }
            }
            // The target is computed from the press position rather than from the last move, so
            // rounding does not add up: pressed at offset 100 and moved 30 px right gives 70.
            const int target = std::clamp(int(std::lround(dragStartOffset_ - dx)), bar->minimum(), bar->maximum());
            if (target != bar->value()) {
                bar->setValue(target);
            }
            break;
        }
        case QEvent::MouseButtonRelease:
            endDrag();
            break;
        default:
            break;
    }
    return QWidget::eventFilter(watched, event);
}

void ReverseAxisScroll::endDrag() {
    dragStartX_.reset();
    pressed_ = false;
    // The attribute is cleared only if a drag had set it, so a plain click leaves the content's
    // own setting alone.
    if (dragging_) {
        dragging_ = false;
        if (child_ && child_->widget()) {
            child_->widget()->setAttribute(Qt::WA_TransparentForMouseEvents, false);
        }
    }
}

}  // namespace qp
