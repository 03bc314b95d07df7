// The debug panel: one tile per registered switch (kept across launches), a divider, and one tile
// per registered action, in registration order.
#pragma once

#include <QList>
#include <QWidget>

#include "debug_kit/debug_action.h"
#include "debug_kit/debug_switch.h"
#include "quillet_pro_pc/widgets/buttons/pointer_look.h"

class QLabel;

namespace qp {

class AdaptiveSwitch;

// A switch's title and subtitle with its switch at the end; follows the switch's stored value.
class DebugSwitchTile : public QWidget {
    Q_OBJECT
  public:
    explicit DebugSwitchTile(DebugSwitch item, QWidget* parent = nullptr);
    const DebugSwitch& item() const { return item_; }
    AdaptiveSwitch* switchView() const { return switch_; }
    QLabel* subtitleLabel() const { return subtitle_; }

  private:
    DebugSwitch item_;
    AdaptiveSwitch* switch_;
    QLabel* subtitle_;
};

// An action's title, its subtitle as a second line when it has one, and its icon at the end.
class DebugActionTile : public PointerLookWidget {
    Q_OBJECT
  public:
    DebugActionTile(DebugAction action, QWidget* panel, QWidget* parent = nullptr);
    const DebugAction& action() const { return action_; }
    QLabel* subtitleLabel() const { return subtitle_; }

  protected:
    QString defaultAccessibleName() const override { return action_.title; }
    void onTapCompleted() override;
    void paintEvent(QPaintEvent* event) override;

  private:
    DebugAction action_;
    QWidget* panel_;
    QLabel* subtitle_ = nullptr;
};

class DebugPanelPage : public QWidget {
    Q_OBJECT
  public:
    explicit DebugPanelPage(QWidget* parent = nullptr);
    static QString title();

    QList<DebugSwitchTile*> switchTiles() const;
    QList<DebugActionTile*> actionTiles() const;
    // The line between the switches and the actions; nullptr when there is none.
    QWidget* divider() const { return divider_; }

  private:
    QWidget* divider_ = nullptr;
};

}  // namespace qp
