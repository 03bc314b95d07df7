// The default loading mark: a green arc turning once a second.
#pragma once

#include "ui_kit/accessibility/accessible_control.h"
#include "ui_kit/animation/animation_controller.h"

#include <QWidget>

namespace qp {

class CircularProgressIndicator : public QWidget, public AccessibleControl {
    Q_OBJECT
public:
    static constexpr int kSize = 36;
    explicit CircularProgressIndicator(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {kSize, kSize}; }
    AnimationController* controller() const { return turn_; }

    QAccessible::Role accessibleRole() const override { return QAccessible::ProgressBar; }
    void addAccessibleState(QAccessible::State& state) const override { state.busy = true; }
    QStringList accessibleActionNames() const override { return {}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AnimationController* turn_;
};

}  // namespace qp
