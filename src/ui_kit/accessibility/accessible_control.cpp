/*
 * Connects custom-drawn controls to Qt's accessibility. Once install has registered the factory,
 * Qt asks it for an interface, and a widget that is also an AccessibleControl gets one that
 * combines Qt's widget answers with the control's own. Requests from assistive technology then
 * flow through that interface back to the control.
 */
#include "ui_kit/accessibility/accessible_control.h"

#include <QAccessibleWidget>
#include <QWidget>

namespace qp {

namespace {

class ControlAccessible : public QAccessibleWidget {
public:
    ControlAccessible(QWidget* widget, AccessibleControl* control)
        : QAccessibleWidget(widget, control->accessibleRole()), control_(control) {}

    QString text(QAccessible::Text t) const override {
        QString value = QAccessibleWidget::text(t);
        // The fallback applies only to an empty name; a name set on the widget wins.
        if (t == QAccessible::Name && value.isEmpty()) {
            value = control_->fallbackAccessibleName();
        }
        return value;
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        control_->addAccessibleState(s);
        return s;
    }
    QStringList actionNames() const override {
        return widget()->isEnabled() ? control_->accessibleActionNames() : QStringList();
    }
    void doAction(const QString& name) override {
        // Checked again here because a client may still hold an action name it read before the
        // widget was disabled.
        if (widget()->isEnabled()) {
            control_->doAccessibleAction(name);
        }
    }

private:
    // Not owned: it is the widget itself, seen through its other base class.
    AccessibleControl* control_;
};

QAccessibleInterface* controlFactory(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget) {
        return nullptr;
    }
    if (auto* control = dynamic_cast<AccessibleControl*>(widget)) {
        return new ControlAccessible(widget, control);
    }
    // Null passes the request on, so other widgets keep their usual interface.
    return nullptr;
}

}  // namespace

QStringList AccessibleControl::accessibleActionNames() const { return {QAccessibleActionInterface::pressAction()}; }

void AccessibleControl::install() {
    static const bool installed = [] {
        QAccessible::installFactory(controlFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

void AccessibleControl::notifyStateChanged(QWidget* widget, QAccessible::State changed) {
    if (!widget) {
        return;
    }
    // The event carries which flags changed, not their new values; those are read through state().
    QAccessibleStateChangeEvent event(widget, changed);
    QAccessible::updateAccessibility(&event);
}

}  // namespace qp
