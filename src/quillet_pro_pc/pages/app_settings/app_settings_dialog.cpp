/*
 * Builds the settings dialog: two switches backed by AppSettingStorageService and a row that
 * starts an update check. The overwidth switch is updated by its own callback, while the tutorial
 * switch follows a shared notifier that the dialog listens to until its destructor. Callbacks that
 * reach back into the dialog hold a QPointer, as they may run after it is gone. A language change
 * sets the texts again in place, without rebuilding the widgets.
 */
#include "quillet_pro_pc/pages/app_settings/app_settings_dialog.h"

#include <QEvent>
#include <QFrame>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantList>

#include "quillet_pro_pc/core/global_params.h"
#include "quillet_pro_pc/core/navigation/app_navigator.h"
#include "quillet_pro_pc/core/storage/app_setting_storage_service.h"
#include "quillet_pro_pc/l10n/translate_keys.h"
#include "quillet_pro_pc/widgets/buttons/app_button.h"
#include "quillet_pro_pc/widgets/dialog/dialog_frame.h"
#include "quillet_pro_pc/widgets/form/form_item_container.h"
#include "quillet_pro_pc/widgets/new_version_red_dot.h"
#include "quillet_pro_pc/widgets/switch/p_switch.h"
#include "ui_kit/palette/palette.h"

namespace qp {

namespace {

constexpr QRgb kTitleColor = Palette::kTextDark;
constexpr qreal kTitleSize = 14;
// These are untranslated keys, looked up at each use, so retext() can translate them again after a
// language change.
const QString kPrintWide = QStringLiteral("Print overwidth reminder");
const QString kPdfTutorialTitle = QStringLiteral("PDF Import Tutorial");
const QString kCheckForUpdates = QStringLiteral("Check for Updates");

// The version takes the place of %s: with version 1.2.3 the English text reads "Software Update
// (Current Version: 1.2.3)". Shared by the constructor and retext(), so both produce the same
// title.
QString updateTitle() {
    return translateWithArgs(QStringLiteral("Software Update (Current Version: %s)"),
                             QVariantList{GlobalParams::appversion()});
}

}  // namespace

AppSettingsDialog::AppSettingsDialog(DialogContext, PageContext, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("AppSettingsDialog"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFocusPolicy(Qt::NoFocus);  // Tab goes to the controls inside; the area follows
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the body follow the viewport's width instead of staying at its own preferred size.
    scroll->setWidgetResizable(true);
    outer->addWidget(scroll);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(20, 24, 20, 24);
    column->setSpacing(0);
    column->setAlignment(Qt::AlignTop);

    QPointer<AppSettingsDialog> self(this);
    printWide_ = new FormSwitch(
        translate(kPrintWide), AppSettingStorageService::getPrintWideReminderSetting(),
        [self](bool on) {
            AppSettingStorageService::setPrintWideReminderSetting(on);
            // No listener exists for this setting, so the callback moves the switch itself after
            // storing the value.
            if (self) {
                self->printWide_->setValue(on);
            }
        },
        QColor::fromRgba(kTitleColor), kTitleSize, body);
    column->addWidget(printWide_);
    column->addWidget(new DialogDivider(body));
    column->addSpacing(14);

    pdfTutorial_ = new FormSwitch(
        translate(kPdfTutorialTitle), AppSettingStorageService::pdfTutorialEnabledNotifier().value(),
        [](bool on) { AppSettingStorageService::setPdfTutorialEnabledSetting(on); }, QColor::fromRgba(kTitleColor),
        kTitleSize, body);
    // The notifier doesn't belong to the dialog, so the returned handle is kept for the destructor
    // to remove this listener.
    tutorialListener_ = AppSettingStorageService::pdfTutorialEnabledNotifier().addListener([self](const bool& on) {
        if (self) {
            self->pdfTutorial_->setValue(on);
        }
    });
    column->addWidget(pdfTutorial_);
    column->addWidget(new DialogDivider(body));
    column->addSpacing(14);

    AppButtonPrimaryOptions buttonLook;
    buttonLook.size = AppButtonSize::min;
    buttonLook.fontSize = 12;
    buttonLook.fontWeight = QFont::Medium;
    buttonLook.borderRadius = 6;
    buttonLook.padding = QMargins(16, 9, 16, 9);
    checkButton_ = AppButton::primary(
        [self] {
            if (self) {
                self->onCheckUpdatePressed();
            }
        },
        translate(kCheckForUpdates), buttonLook);
    checkButton_->setObjectName(QStringLiteral("checkForUpdates"));
    redDot_ = new NewVersionRedDot(6);
    FormItemContainerConfig row;
    row.title = updateTitle();
    row.titleFontColor = QColor::fromRgba(kTitleColor);
    row.titleFontSize = kTitleSize;
    row.redDot = redDot_;
    row.trailing = checkButton_;
    // The row consists of just a title, red dot and button; a 0 by 0 widget fills the child slot
    // without taking space.
    row.child = new QWidget;
    row.child->setFixedSize(0, 0);
    updateRow_ = new FormItemContainer(row, body);
    column->addWidget(updateRow_);
    column->addWidget(new DialogDivider(body));
    // The body was created without a parent; the scroll area takes ownership here, once its layout
    // is filled.
    scroll->setWidget(body);
}

AppSettingsDialog::~AppSettingsDialog() {
    AppSettingStorageService::pdfTutorialEnabledNotifier().removeListener(tutorialListener_);
}

// Keeps the flag and the button's enabled state in step; change them only through here.
void AppSettingsDialog::setChecking(bool checking) {
    checking_ = checking;
    checkButton_->setButtonEnabled(!checking);
}

QCoro::Task<void> AppSettingsDialog::onCheckUpdatePressed() {
    // Guards against a second check while one is running, even if the call doesn't come through
    // the disabled button.
    if (checking_) {
        co_return;
    }
    QPointer<AppSettingsDialog> self(this);
    setChecking(true);
    co_await AppNavigator::checkForUpdate(this, true);
    // The dialog may be closed while the check runs; the button is then gone too and must not be
    // touched.
    if (self) {
        self->setChecking(false);
    }
}

void AppSettingsDialog::retext() {
    printWide_->setTitle(translate(kPrintWide));
    // The switch's accessible name is set separately from the visible title, so both need the new
    // language.
    printWide_->switchView()->setAccessibleName(translate(kPrintWide));
    pdfTutorial_->setTitle(translate(kPdfTutorialTitle));
    pdfTutorial_->switchView()->setAccessibleName(translate(kPdfTutorialTitle));
    updateRow_->setTitle(updateTitle());
    // Reads the present look, replaces only the text and writes it back, so size, font and padding
    // set in the constructor survive, as does the enabled state held in the config.
    AppButton::Config look = checkButton_->config();
    look.text = translate(kCheckForUpdates);
    checkButton_->setConfig(look);
}

void AppSettingsDialog::changeEvent(QEvent* event) {
    // Qt sends this event when the application's translation changes; the base class still gets it
    // afterwards, like all other change events.
    if (event->type() == QEvent::LanguageChange) {
        retext();
    }
    QWidget::changeEvent(event);
}

}  // namespace qp
