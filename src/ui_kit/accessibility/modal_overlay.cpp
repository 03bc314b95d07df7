#include "ui_kit/accessibility/modal_overlay.h"

#include <QApplication>
#include <QKeyEvent>

#include "ui_kit/accessibility/keyboard_focus.h"

namespace qp {

ModalOverlay::ModalOverlay(QWidget* window) : QWidget(window) {
    QWidget* focus = QApplication::focusWidget();
    if (focus && window && focus->window() == window) {
        focusBefore_ = focusReturnTarget(focus);
    }
    setFocusScope(this);
    AccessibleDescriptor::of(this).role(QAccessible::Dialog).state([](QAccessible::State& s) { s.modal = true; });
}

void ModalOverlay::setTitle(AccessibleText title) { AccessibleDescriptor::of(this).name(std::move(title)); }

void ModalOverlay::restoreFocus() {
    QWidget* focus = QApplication::focusWidget();
    if (focus && focus != this && !isAncestorOf(focus)) {
        return;  // the focus has moved on already (say, to a dialog opened from this one)
    }
    QWidget* back = focusBefore_;
    if (back && back->isVisible() && back->isEnabled() && back->window() == window() && back != this &&
        !isAncestorOf(back)) {
        back->setFocus(Qt::OtherFocusReason);
        return;
    }
    // The widget is gone: the overlay below, if any, takes the focus.
    if (QWidget* parent = parentWidget()) {
        const auto siblings = parent->findChildren<ModalOverlay*>(Qt::FindDirectChildrenOnly);
        for (auto it = siblings.rbegin(); it != siblings.rend(); ++it) {
            if (*it != this && (*it)->isVisible()) {
                (*it)->setFocus(Qt::OtherFocusReason);
                return;
            }
        }
    }
    if (focus) {
        focus->clearFocus();
    }
}

bool ModalOverlay::focusNextPrevChild(bool next) {
    moveFocusWithin(this, next);
    return true;  // never out of the dialog, also when nothing inside takes the focus
}

void ModalOverlay::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && escapeAction_) {
        auto action = escapeAction_;  // the action may end the overlay
        if (action()) {
            event->accept();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

}  // namespace qp
