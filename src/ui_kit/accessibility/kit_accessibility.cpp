/*
 * Gives two of the kit's widgets their own accessible interfaces. Once installed, kitFactory() is
 * called by Qt with a class name and an object, and returns the matching interface or null, which
 * leaves the object to other factories. The interfaces keep no state: they read the widget when
 * asked and pass actions on to its own methods.
 */
#include "ui_kit/accessibility/kit_accessibility.h"

#include "ui_kit/gesture/tap_and_long_press_button.h"
#include "ui_kit/switch/adaptive_switch.h"

#include <QAccessibleWidget>

namespace qp {

namespace {

const QString kLongPress = QStringLiteral("longPress");

class RepeatButtonAccessible : public QAccessibleWidget {
public:
    explicit RepeatButtonAccessible(TapAndLongPressButton* button) : QAccessibleWidget(button, QAccessible::Button) {}

    QStringList actionNames() const override {
        QStringList names{pressAction()};
        if (widget()->isEnabled()) {
            names << kLongPress;
        }
        return names;
    }

    void doAction(const QString& name) override {
        auto* button = static_cast<TapAndLongPressButton*>(widget());
        if (name == pressAction()) {
            button->accessibilityAction(TapAndLongPressType::tap);
        } else if (name == kLongPress) {
            button->accessibilityAction(TapAndLongPressType::longPress);
        }
    }
};

class SwitchAccessible : public QAccessibleWidget {
public:
    explicit SwitchAccessible(AdaptiveSwitch* sw) : QAccessibleWidget(sw, QAccessible::CheckBox) {}

    // Starts from Qt's own state, so focus and disabled are still reported, and adds the switch's
    // current value.
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        s.checked = static_cast<AdaptiveSwitch*>(widget())->value();
        return s;
    }
    QStringList actionNames() const override { return {toggleAction()}; }
    void doAction(const QString& name) override {
        if (name == toggleAction()) {
            static_cast<AdaptiveSwitch*>(widget())->requestToggle();
        }
    }
};

// Qt tries the names up the class chain, so subclasses match too. The names carry the namespace,
// as the meta-object reports them, and a match is what makes the static_cast valid.
QAccessibleInterface* kitFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("qp::TapAndLongPressButton")) {
        return new RepeatButtonAccessible(static_cast<TapAndLongPressButton*>(object));
    }
    if (className == QLatin1String("qp::AdaptiveSwitch")) {
        return new SwitchAccessible(static_cast<AdaptiveSwitch*>(object));
    }
    return nullptr;
}

}  // namespace

void installKitAccessibility() {
    // The initialiser of a static local runs once, so later calls install nothing more.
    static const bool installed = [] {
        QAccessible::installFactory(kitFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

}  // namespace qp
