// What a custom-drawn control tells assistive technology: its role, its state and the actions it
// can be operated with. A widget that also derives from AccessibleControl gets an accessible
// interface built from these answers (its name and description are the widget's own). A subclass
// of a Qt widget class that has an accessible interface of its own (QLabel, QAbstractButton ...)
// must carry Q_OBJECT, so that it is asked for under its own class name first.
#pragma once

#include <QAccessible>
#include <QStringList>

class QWidget;

namespace qp {

class AccessibleControl {
public:
    virtual ~AccessibleControl() = default;

    virtual QAccessible::Role accessibleRole() const = 0;
    // Adds the control's own flags (checked, selected, expanded, busy ...) to `state`.
    virtual void addAccessibleState(QAccessible::State& state) const { Q_UNUSED(state); }
    // The actions offered; the press action by default.
    virtual QStringList accessibleActionNames() const;
    virtual void doAccessibleAction(const QString& name) { Q_UNUSED(name); }
    // The name when the widget has no accessible name of its own.
    virtual QString fallbackAccessibleName() const { return {}; }

    // Installs the factory that serves every AccessibleControl widget; idempotent.
    static void install();
    // Tells assistive technology that the state of `widget` changed.
    static void notifyStateChanged(QWidget* widget, QAccessible::State changed);
};

}  // namespace qp
