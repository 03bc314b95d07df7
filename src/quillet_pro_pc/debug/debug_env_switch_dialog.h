// The server-environment dialogs: the choice among the options, the confirmation of a switch and
// the notice that the switch happens at the next start.
#pragma once

#include <qcoro/qcorotask.h>

#include <QWidget>

#include "quillet_pro_pc/debug/debug_env_switch.h"
#include "quillet_pro_pc/widgets/buttons/pointer_look.h"

class QLabel;

namespace qp {

// One option of the choice dialog: the option's label, and at its end "当前" for the environment in
// force or "默认" for the build-time one; the card of the environment in force is tinted.
class EnvOptionTile : public PointerLookWidget {
    Q_OBJECT
  public:
    EnvOptionTile(DebugEnvOption option, bool isCurrent, bool isCompileDefault, std::function<void()> onTap,
                  QWidget* parent = nullptr);
    const DebugEnvOption& option() const { return option_; }
    bool isCurrent() const { return isCurrent_; }
    // "当前", "默认" or empty.
    QString badge() const;

  protected:
    QString defaultAccessibleName() const override;
    void onTapCompleted() override;
    void paintEvent(QPaintEvent* event) override;

  private:
    DebugEnvOption option_;
    bool isCurrent_;
    bool isCompileDefault_;
    std::function<void()> onTap_;
};

class DebugEnvSwitchDialog {
  public:
    static inline const QString kTitle = QStringLiteral("服务器环境(测试)");
    static inline const QString kConfirmTitle = QStringLiteral("切换服务器环境");
    static inline const QString kDoneTitle = QStringLiteral("切换成功");

    // Nothing when disabled. Choosing the environment in force, or cancelling, changes nothing;
    // "立即重启" ends the process with exit code 0.
    static QCoro::Task<void> show(QWidget* context, DebugEnvSwitchConfig config);
    static QString confirmText(const QString& label);
    static QString doneText(const QString& label);
};

}  // namespace qp
