#include "quillet_pro_pc/widgets/form/form_popover.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QVBoxLayout>

#include "quillet_pro_pc/core/localization/localization_helper.h"

namespace qp {

FormPopover::FormPopover(QWidget* control, QWidget* content)
    : QWidget(control, Qt::Popup), control_(control), content_(content) {
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    content_->setParent(this);
    layout->addWidget(content_);
}

void FormPopover::open(PopoverAnchor anchor) {
    adjustSize();
    const QRect c(control_->mapToGlobal(QPoint(0, 0)), control_->size());
    const bool rtl = LocalizationHelper::isRTL(control_);
    const bool alignStart = anchor == PopoverAnchor::bottomStart || anchor == PopoverAnchor::topStart;
    const bool below = anchor == PopoverAnchor::bottomStart || anchor == PopoverAnchor::bottomEnd;
    // Start means the left edge left to right and the right edge right to left.
    const bool alignLeft = alignStart != rtl;
    QPoint at(alignLeft ? c.left() : c.right() + 1 - width(), below ? c.bottom() + 1 : c.top() - height());
    if (QScreen* screen = control_->screen()) {
        const QRect area = screen->availableGeometry();
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() + 1 - width())));
        at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() + 1 - height())));
    }
    // The panel's own area goes there, whatever frame the platform adds.
    setGeometry(QRect(at, size()));
    show();
    activateWindow();
    // The keyboard goes to the first control of the panel.
    QWidget* target = content_;
    for (QWidget* w = content_; w; w = w->nextInFocusChain()) {
        if (w != this && !isAncestorOf(w)) {
            break;
        }
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(this) && w->isEnabled()) {
            target = w;
            break;
        }
        if (w->nextInFocusChain() == content_) {
            break;
        }
    }
    target->setFocus(Qt::PopupFocusReason);
}

void FormPopover::mousePressEvent(QMouseEvent* event) {
    if (!rect().contains(event->position().toPoint())) {
        if (control_ &&
            QRect(control_->mapToGlobal(QPoint(0, 0)), control_->size()).contains(event->globalPosition().toPoint())) {
            setAttribute(Qt::WA_NoMouseReplay);
        }
        close();
        return;
    }
    QWidget::mousePressEvent(event);
}

void FormPopover::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void FormPopover::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    emit closed();
}

}  // namespace qp
