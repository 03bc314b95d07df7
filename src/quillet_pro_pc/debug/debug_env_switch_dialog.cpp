/*
 * Walks a developer through a server switch in up to three dialogs: choose, confirm, notice. show
 * runs them one after another as a coroutine, each dialog giving its result through pop;
 * DebugEnvSwitch::applySwitch writes the marker between the confirmation and the notice, so
 * cancelling earlier leaves the disk untouched. EnvOptionTile is the clickable row of the first
 * dialog and reports a tap through its callback. Since the opening widget may vanish while a
 * dialog is waiting, it is checked again before the next dialog opens.
 */
#include "quillet_pro_pc/debug/debug_env_switch_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>

#include "quillet_pro_pc/utils/logger/app_logger.h"
#include "quillet_pro_pc/widgets/buttons/app_button.h"
#include "quillet_pro_pc/widgets/dialog/dialog_frame.h"
#include "ui_kit/palette/palette.h"

namespace qp {

namespace {

constexpr QRgb kEnvTileAccent = Palette::kPrimary;
constexpr QRgb kEnvTileTint = Palette::kCurrentTileGround;

// A grey button that closes the dialog with false and a primary one that closes it with true.
std::vector<DialogButtonBuilder> noAndYes(QString no, const char* noName, QString yes, const char* yesName) {
    // The builders are called after this function has returned, so they hold the button texts by
    // copy. The object names are kept as bare pointers and must live as long as the builders, as
    // string literals do.
    return {
        [no, noName](const DialogContext& dialog, const PageContext&) -> QWidget* {
            auto* b = AppButton::grey([dialog] { dialog.pop(false); }, no);
            b->setObjectName(QString::fromLatin1(noName));
            return b;
        },
        [yes, yesName](const DialogContext& dialog, const PageContext&) -> QWidget* {
            auto* b = AppButton::primary([dialog] { dialog.pop(true); }, yes);
            b->setObjectName(QString::fromLatin1(yesName));
            return b;
        },
    };
}

}  // namespace

EnvOptionTile::EnvOptionTile(DebugEnvOption option, bool isCurrent, bool isCompileDefault, std::function<void()> onTap,
                             QWidget* parent)
    : PointerLookWidget(parent),
      option_(std::move(option)),
      isCurrent_(isCurrent),
      isCompileDefault_(isCompileDefault),
      onTap_(std::move(onTap)) {
    setObjectName(QStringLiteral("EnvOptionTile"));
    setMinimumHeight(52);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 16, 8);
    auto* title = new QLabel(option_.label, this);
    title->setWordWrap(true);
    row->addWidget(title, 1);
    if (!badge().isEmpty()) {
        auto* mark = new QLabel(badge(), this);
        mark->setObjectName(QStringLiteral("badge"));
        QFont font = mark->font();
        if (isCurrent_) {
            font.setBold(true);
            mark->setStyleSheet(QStringLiteral("color: #00CC55;"));
        } else {
            font.setPointSizeF(font.pointSizeF() * 0.85);
        }
        mark->setFont(font);
        row->addWidget(mark);
    }
    updateCursor();
}

QString EnvOptionTile::badge() const {
    // The environment in force wins when it is also the build-time one, so such a tile shows 当前
    // and not 默认.
    if (isCurrent_) {
        return QStringLiteral("当前");
    }
    return isCompileDefault_ ? QStringLiteral("默认") : QString();
}

QString EnvOptionTile::defaultAccessibleName() const {
    return badge().isEmpty() ? option_.label : option_.label + QStringLiteral(" ") + badge();
}

void EnvOptionTile::onTapCompleted() {
    if (onTap_) {
        onTap_();
    }
}

void EnvOptionTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel of inset puts a one-pixel pen on whole pixels: at the left edge its stroke
    // covers 0 to 1 instead of being cut in half by the widget's border.
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor ground = isCurrent_ ? QColor::fromRgba(kEnvTileTint) : QColor(Qt::white);
    if (look() != ButtonLook::normal) {
        // darker(105) divides the brightness by 1.05, so white goes from 255 to about 243.
        ground = ground.darker(105);
    }
    painter.setBrush(ground);
    painter.setPen(QPen(hasFocus() ? QColor::fromRgba(kEnvTileAccent) : QColor::fromRgba(Palette::kTileBorder),
                        hasFocus() ? 2 : 1));
    painter.drawRoundedRect(card, 8, 8);
}

QString DebugEnvSwitchDialog::confirmText(const QString& label) {
    return QStringLiteral("切换到「") + label +
           QStringLiteral(
               "」后将清空本地全部数据（登录账号、历史设备、素材模板、缓存等），app "
               "回到首次启动状态，并需要重启 app 后生效。\n\n确定切换吗？");
}

QString DebugEnvSwitchDialog::doneText(const QString& label) {
    return QStringLiteral("已切换为「") + label +
           QStringLiteral(
               "」。\n\n点击「立即重启」退出 app，重新打开后将自动清空本地数据并以新环境启动；"
               "也可以稍后手动重启（下次启动时生效）。");
}

// The configuration is taken by value, so it stays alive in the coroutine across the dialogs even
// if configure replaces the shared one meanwhile.
QCoro::Task<void> DebugEnvSwitchDialog::show(QWidget* context, DebugEnvSwitchConfig config) {
    if (config.disabled) {
        co_return;
    }
    QPointer<QWidget> mounted(context);
    const QString current = config.currentEnvName ? config.currentEnvName() : config.compileEnvName;
    const std::vector<DebugEnvOption> options = config.options;
    const QString compile = config.compileEnvName;

    CustomDialogOptions frame;
    frame.title = kTitle;
    frame.showCloseButton = false;
    frame.dialogWidth = 480;
    // Each option adds 60: a tile's minimum height of 52 plus the column spacing of 8. Three
    // options give 200 + 180 = 380.
    frame.dialogHeight = 200 + 60 * qreal(options.size());
    auto choosing = PDialog::showCustomDialog<QString>(
        context,
        [=](const DialogContext& dialog, const PageContext&) -> QWidget* {
            auto* content = new QWidget;
            auto* column = new QVBoxLayout(content);
            column->setContentsMargins(20, 16, 20, 16);
            column->setSpacing(8);
            auto* info = new QLabel(QStringLiteral("当前环境：") + current + QStringLiteral("\n编译期默认：") + compile,
                                    content);
            info->setObjectName(QStringLiteral("envInfo"));
            QFont small = info->font();
            small.setPointSizeF(small.pointSizeF() * 0.85);
            info->setFont(small);
            column->addWidget(info);
            // The layout's own spacing of 8 applies here as well, so a spacer of 12 - 8 = 4 makes
            // the whole gap 12.
            column->addSpacing(12 - column->spacing());
            for (const DebugEnvOption& option : options) {
                // The id is copied into the callback because the loop variable is gone by the time
                // of the tap; it becomes the dialog's result.
                column->addWidget(new EnvOptionTile(
                    option, option.id == current, option.id == compile, [dialog, id = option.id] { dialog.pop(id); },
                    content));
            }
            column->addStretch(1);
            auto* cancel = AppButton::grey([dialog] { dialog.pop(); }, QStringLiteral("取消"));
            cancel->setObjectName(QStringLiteral("cancelButton"));
            column->addWidget(cancel, 0, Qt::AlignRight);
            return content;
        },
        frame);
    const std::optional<QString> chosen = co_await std::move(choosing);
    // No value means the dialog was closed without a choice. The opener is tested because context
    // is passed on to the next dialog and would dangle if the widget were gone.
    if (!chosen || *chosen == current || !mounted) {
        co_return;
    }
    const auto found =
        std::find_if(options.begin(), options.end(), [&](const DebugEnvOption& o) { return o.id == *chosen; });
    if (found == options.end()) {
        co_return;
    }
    const DebugEnvOption option = *found;

    MessageButtonsOptions messageLeft;
    messageLeft.messageAlign = Qt::AlignLeft;
    auto confirming = PDialog::showMessageWithButtonsDialog<bool>(
        context, kConfirmTitle, confirmText(option.label), 460, true,
        noAndYes(QStringLiteral("取消"), "cancelButton", QStringLiteral("确定切换"), "confirmButton"), messageLeft);
    // Closing without either button yields no value and counts as a refusal.
    const bool confirmed = (co_await std::move(confirming)).value_or(false);
    if (!confirmed || !mounted) {
        co_return;
    }
    try {
        auto applying = DebugEnvSwitch::applySwitch(option.id);
        co_await std::move(applying);
    } catch (const std::exception& e) {
        // Nothing was switched: no success notice.
        AppLogger::error(QStringLiteral("[DebugEnvSwitch] 写入标记文件失败"), &e);
        co_return;
    }
    // The marker is already written at this point, so the switch still takes place at the next
    // start although the notice is not shown.
    if (!mounted) {
        co_return;
    }
    auto noticing = PDialog::showMessageWithButtonsDialog<bool>(
        context, kDoneTitle, doneText(option.label), 460, true,
        noAndYes(QStringLiteral("稍后"), "laterButton", QStringLiteral("立即重启"), "restartButton"), messageLeft);
    const bool restart = (co_await std::move(noticing)).value_or(false);
    // With 稍后, or without an exitProcess function, the process goes on in the old environment and
    // the marker waits for the next start.
    if (restart && config.exitProcess) {
        config.exitProcess(0);
    }
}

}  // namespace qp
