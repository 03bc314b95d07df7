/*
 * Makes a set of buttons behave as one radio group for the keyboard and for assistive technology.
 * The constructor gives the buttons a radio-button descriptor and an event filter. A navigation
 * key caught by the filter becomes an index, choose() focuses and clicks that button, and the
 * toggled signal that follows runs refresh(), which moves the Tab stop. The choice is not stored
 * here but read from the buttons' checked state when needed.
 */
#include "ui_kit/accessibility/choice_group.h"

#include <QKeyEvent>

#include "ui_kit/accessibility/keyboard_focus.h"

namespace qp {

ChoiceGroup::ChoiceGroup(QWidget* container, QList<QAbstractButton*> buttons, AccessibleText name)
    : QObject(container) {
    AccessibleDescriptor::of(container).role(QAccessible::Grouping).name(std::move(name));
    for (QAbstractButton* button : buttons) {
        buttons_.append(button);
        button->setCheckable(true);
        // The chosen button stays chosen when pressed again.
        button->setAutoExclusive(true);
        button->installEventFilter(this);
        QPointer<QAbstractButton> guarded(button);
        AccessibleDescriptor::of(button)
            .role(QAccessible::RadioButton)
            .state([guarded](QAccessible::State& s) {
                s.checkable = true;
                s.checked = guarded && guarded->isChecked();
            })
            .action(QAccessibleActionInterface::pressAction(), [guarded] {
                if (guarded) {
                    guarded->click();
                }
            });
        // When the choice moves, the old button and the new one both toggle, so both report a
        // changed checked state and the Tab stop is worked out again.
        connect(button, &QAbstractButton::toggled, this, [this, guarded] {
            refresh();
            if (guarded) {
                QAccessible::State changed;
                changed.checked = true;
                AccessibleDescriptor::notifyStateChanged(guarded, changed);
            }
        });
    }
    refresh();
}

// A checked button that is disabled is passed over. With A disabled and B and C enabled, C is the
// stop while it is checked, otherwise B; with none enabled the result is null.
QAbstractButton* ChoiceGroup::tabStop() const {
    QAbstractButton* first = nullptr;
    for (const QPointer<QAbstractButton>& button : buttons_) {
        if (!button || !button->isEnabled()) {
            continue;
        }
        if (button->isChecked()) {
            return button;
        }
        if (!first) {
            first = button;
        }
    }
    return first;
}

void ChoiceGroup::refresh() {
    QAbstractButton* stop = tabStop();
    for (const QPointer<QAbstractButton>& button : buttons_) {
        if (button) {
            button->setFocusPolicy(button == stop ? Qt::StrongFocus : Qt::ClickFocus);
        }
    }
}

void ChoiceGroup::choose(int index) {
    QAbstractButton* button = buttons_.value(index);
    if (!button) {
        return;
    }
    button->setFocus(Qt::TabFocusReason);
    // Clicking a button that is already checked would send its clicked signal again without a
    // change of choice.
    if (!button->isChecked()) {
        button->click();
    }
}

bool ChoiceGroup::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) {
        return QObject::eventFilter(watched, event);
    }
    const int index = static_cast<int>(buttons_.indexOf(qobject_cast<QAbstractButton*>(watched)));
    auto* key = static_cast<QKeyEvent*>(event);
    if (index < 0 || (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        return QObject::eventFilter(watched, event);
    }
    const bool rtl = static_cast<QWidget*>(watched)->layoutDirection() == Qt::RightToLeft;
    const int last = static_cast<int>(buttons_.size()) - 1;
    // The arrow keys may step one place outside 0..last, which is put right after the switch. With
    // four buttons, Down on index 3 gives 4 and becomes 0, and Up on index 0 gives -1 and becomes
    // 3.
    int target = -1;
    switch (key->key()) {
        case Qt::Key_Left:
            target = rtl ? index + 1 : index - 1;
            break;
        case Qt::Key_Right:
            target = rtl ? index - 1 : index + 1;
            break;
        case Qt::Key_Up:
            target = index - 1;
            break;
        case Qt::Key_Down:
            target = index + 1;
            break;
        case Qt::Key_Home:
            target = 0;
            break;
        case Qt::Key_End:
            target = last;
            break;
        default:
            return QObject::eventFilter(watched, event);
    }
    // Like a group of radio buttons, the choice wraps round at either end.
    if (target < 0) {
        target = last;
    } else if (target > last) {
        target = 0;
    }
    choose(target);
    return true;
}

}  // namespace qp
