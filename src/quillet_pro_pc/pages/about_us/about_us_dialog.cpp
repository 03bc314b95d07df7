#include "quillet_pro_pc/pages/about_us/about_us_dialog.h"

#include <QClipboard>
#include <QDateTime>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QTimeZone>
#include <QVBoxLayout>

#include "data_bridge/device/device_info.h"
#include "debug_kit/debug_kit.h"
#include "fluxon_component/async/container_hook.h"
#include "quillet_pro_pc/config/server_config.h"
#include "quillet_pro_pc/core/extensions/context_ext.h"
#include "quillet_pro_pc/core/localization/localization_helper.h"
#include "quillet_pro_pc/core/navigation/app_navigator.h"
#include "quillet_pro_pc/debug/debug_panel_page.h"
#include "quillet_pro_pc/l10n/current_language.h"
#include "quillet_pro_pc/l10n/translate_keys.h"
#include "quillet_pro_pc/services/apis/help_services.h"
#include "quillet_pro_pc/widgets/dialog/dialog_frame.h"
#include "quillet_pro_pc/widgets/image/material_icon.h"
#include "quillet_pro_pc/widgets/logo_widget.h"
#include "quillet_pro_pc/widgets/toast/app_toast.h"
#include "ui_kit/accessibility/accessible_descriptor.h"
#include "ui_kit/accessibility/keyboard_focus.h"
#include "ui_kit/gesture/repeated_tap_detector.h"
#include "ui_kit/palette/palette.h"

#ifndef QP_BUILD_TIME
// Lets the code compile when the build defines no time. A defined value must be a quoted string,
// since QStringLiteral accepts only a literal.
#define QP_BUILD_TIME ""
#endif

namespace qp {

namespace {

constexpr QRgb kAboutTitleColor = Palette::kTextDark;
constexpr QRgb kValueColor = Palette::kTextLight;
constexpr QRgb kAboutGround = Palette::kInfoGround;

const QString kUserAgreement = QStringLiteral("User Agreement");
const QString kPrivacyPolicy = QStringLiteral("Privacy Policy");
const QString kAboutEmail = QStringLiteral("Email");

QString aboutLanguageCode() { return SupportedLanguageExt::code(CurrentLanguage::valueOrDefault()); }

// The colour goes into the WindowText role, which QLabel draws its text with; the rest of the
// inherited palette is kept.
QLabel* textLabel(qreal points, QRgb colour, QWidget* parent) {
    auto* label = new QLabel(parent);
    QFont font = label->font();
    font.setPointSizeF(points);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgba(colour));
    label->setPalette(palette);
    return label;
}

// Both parameters are taken by value so that they live in the coroutine across the wait. The
// dialog may be gone when the version arrives, and `apply` uses a plain pointer to it, so the
// check has to come after the co_await.
QCoro::Task<void> loadVersion(QPointer<AboutUsDialog> dialog, std::function<void(QString)> apply) {
    const QString version = co_await DevicePackageInfo::devicePackageInfo().appVersion();
    if (dialog) {
        apply(version);
    }
}

// The white card with rounded corners that holds the entries.
class AboutUsCard : public QWidget {
  public:
    using QWidget::QWidget;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawRoundedRect(QRectF(rect()), 12, 12);
    }
};

}  // namespace

AboutUsLogoWidget::AboutUsLogoWidget(QString version, QWidget* parent) : QWidget(parent), version_(std::move(version)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new LogoWidget(this), 0, Qt::AlignHCenter);
    column->addSpacing(16);
    versionLabel_ = textLabel(13, kAboutTitleColor, this);
    versionLabel_->setObjectName(QStringLiteral("versionLabel"));
    versionLabel_->setAlignment(Qt::AlignCenter);
    versionLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(versionLabel_);
    retext();
}

void AboutUsLogoWidget::setVersion(QString version) {
    version_ = std::move(version);
    retext();
}

// Marks builds that are not releases with their server environment: an environment named "test"
// gives "DEV_TEST_", while a release build gets no prefix.
QString AboutUsLogoWidget::environmentPrefix() {
    if (ServerConfig::buildPlatformTarget() == BuildPlatformTarget::release) {
        return {};
    }
    return QStringLiteral("DEV_") + ServerConfig::currentEnvName().toUpper() + QLatin1Char('_');
}

// Reads the text as Unix seconds and shows the hour in UTC+8, whatever the computer's own time
// zone. 1700000000 is 22:13 UTC on 14 November 2023, so it gives "23111506". Text that is not a
// whole number counts as 0 and gives "70010108".
QString AboutUsLogoWidget::formattedBuildTime(const QString& buildTime) {
    bool ok = false;
    qint64 seconds = buildTime.trimmed().toLongLong(&ok);
    if (!ok) {
        seconds = 0;
    }
    const QDateTime at = QDateTime::fromSecsSinceEpoch(seconds, QTimeZone::utc()).addSecs(8 * 3600);
    return at.toString(QStringLiteral("yyMMddHH"));
}

QString AboutUsLogoWidget::buildTime() { return QStringLiteral(QP_BUILD_TIME); }

QString AboutUsLogoWidget::subVersion() { return environmentPrefix() + formattedBuildTime(buildTime()); }

// For version 1.2.3 and the sub-version "23111506" the line reads "Version: 1.2.3 (23111506)",
// with the first word translated.
QString AboutUsLogoWidget::versionLine(const QString& version) {
    const QString sub = subVersion();
    QString line = translate(QStringLiteral("Version")) + QStringLiteral(": ") + version;
    if (!sub.isEmpty()) {
        line += QStringLiteral(" (") + sub + QLatin1Char(')');
    }
    return line;
}

// The line is rebuilt from the bare version kept in version_, so a language change never has to
// take the old text apart.
void AboutUsLogoWidget::retext() { versionLabel_->setText(versionLine(version_)); }

void AboutUsLogoWidget::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        retext();
    }
    QWidget::changeEvent(event);
}

// The title is kept as a key so that refresh() can translate it again; the value is shown as given
// and is never translated. Without a value no value label is made, and the title's stretch takes
// the free width.
AboutUsListItem::AboutUsListItem(QString iconName, QString titleKey, std::optional<QString> value,
                                 std::function<void()> onTap, QWidget* parent)
    : PointerLookWidget(parent),
      iconName_(std::move(iconName)),
      titleKey_(std::move(titleKey)),
      onTap_(std::move(onTap)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(20, 20, 20, 20);
    row->setSpacing(0);
    icon_ = new QLabel(this);
    icon_->setFixedSize(20, 20);
    row->addWidget(icon_);
    row->addSpacing(10);
    title_ = textLabel(16, kAboutTitleColor, this);
    row->addWidget(title_, 1);
    if (value) {
        row->addSpacing(10);
        value_ = textLabel(15, kValueColor, this);
        value_->setText(*value);
        row->addWidget(value_);
    }
    row->addSpacing(10);
    arrow_ = new QLabel(this);
    arrow_->setFixedSize(8, 20);
    arrow_->setAlignment(Qt::AlignCenter);
    row->addWidget(arrow_);
    // Has to come last: it fills the title, icon and arrow labels created above.
    refresh();
}

// Sets all that depends on language or direction. The arrow is a drawn picture that does not turn
// by itself, so it is made anew, mirrored for right-to-left layouts.
void AboutUsListItem::refresh() {
    title_->setText(translate(titleKey_));
    icon_->setPixmap(MaterialIcon::pixmap(iconName_, 20, QColor::fromRgba(kAboutTitleColor)));
    mirrored_ = LocalizationHelper::isRTL(this);
    arrow_->setPixmap(
        MaterialIcon::pixmap(QStringLiteral("arrow_forward_ios"), 8, QColor::fromRgba(kValueColor), mirrored_));
}

// Built from the labels' present texts, so it follows the language: the email entry reads as its
// title, a comma and the address.
QString AboutUsListItem::defaultAccessibleName() const {
    return value_ ? title_->text() + QStringLiteral(", ") + value_->text() : title_->text();
}

void AboutUsListItem::onTapCompleted() {
    if (onTap_) {
        // The call runs on a local copy: the action may lead to this item's deletion, which would
        // destroy onTap_ while it is still running.
        auto action = onTap_;
        action();
    }
}

void AboutUsListItem::changeEvent(QEvent* event) {
    // The direction can change without the language, and the arrow depends on it.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LayoutDirectionChange) {
        refresh();
    }
    PointerLookWidget::changeEvent(event);
}

void AboutUsListItem::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // A faint black tint marks the state: alpha 0x14 (20 of 255, about 8 %) when pressed, 0x0A
    // (about 4 %) for any other look but normal. The child labels are painted after it and stay on
    // top.
    if (look() != ButtonLook::normal) {
        painter.fillRect(rect(), QColor(0, 0, 0, look() == ButtonLook::pressed ? 0x14 : 0x0A));
    }
    if (showsFocusRing(this)) {
        paintFocusRing(painter, QRectF(rect()), 12);
    }
}

AboutUsDialog::AboutUsDialog(DialogContext dialogContext, PageContext pageContext, QWidget* parent)
    : QWidget(parent), dialogContext_(std::move(dialogContext)), pageContext_(std::move(pageContext)) {
    setObjectName(QStringLiteral("AboutUsDialog"));
    // Without this the palette's window colour set below would not be painted for a child widget.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor::fromRgba(kAboutGround));
    setPalette(palette);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // Needs the layout made just above, since it adds the view through layout(). The version may
    // still be unknown at this point; the callback below stores it for later pages and updates a
    // logo that already exists.
    rebuildContactView();
    loadVersion(QPointer<AboutUsDialog>(this), [this](QString version) {
        version_ = std::move(version);
        if (AboutUsLogoWidget* shown = logo()) {
            shown->setVersion(version_);
        }
    });
}

namespace {
struct AboutUsDialogFetchAccountsHook
    : ContainerHook<QCoro::Task<std::optional<std::vector<ContactUsAccountModel>>>(QString)> {};
}  // namespace

// Gives out a reference, so a source assigned here replaces the service in the contact view's
// fetch; while it is empty, ContactUsService is asked. The cache loader does not consult it.
AboutUsDialog::AccountSource& AboutUsDialog::fetchAccounts() { return containerHook<AboutUsDialogFetchAccountsHook>(); }

QStringList AboutUsDialog::entryTitles() { return {kUserAgreement, kPrivacyPolicy, kAboutEmail}; }

// Replaces the contact view with one for the current language. The loaders capture that language
// by value, so a view keeps asking for the language it was made for. contactKey_ records it, and
// changeEvent compares against it.
void AboutUsDialog::rebuildContactView() {
    const QString language = aboutLanguageCode();
    contactKey_ = QStringLiteral("about_us_account_") + language;
    if (contactView_) {
        // The old view leaves the layout and the screen at once, so that it never shows beside the
        // new one; its deletion waits for the event loop because this can run while an event is
        // being handled.
        layout()->removeWidget(contactView_);
        contactView_->hide();
        contactView_->deleteLater();
    }
    ContactView::Config config;
    config.cacheLoader = [language]() -> QCoro::Task<std::optional<std::vector<ContactUsAccountModel>>> {
        co_return co_await ContactUsService::instance().getCachedAccounts(language);
    };
    config.fetch = [language]() -> QCoro::Task<std::optional<std::vector<ContactUsAccountModel>>> {
        // The source is copied before the wait, so assigning another one meanwhile does not
        // disturb a running call.
        if (const AccountSource fetch = fetchAccounts()) {
            co_return co_await fetch(language);
        }
        co_return co_await ContactUsService::instance().getAccounts(language);
    };
    config.isEmpty = [](const std::vector<ContactUsAccountModel>& list) { return list.empty(); };
    config.builder = [this, language](const std::vector<ContactUsAccountModel>& list) {
        return buildContent(ContactUsAccountModel::selectDisplayAccount(list, language));
    };
    // The waiting state is a full page with the language's fallback account, so the agreement and
    // privacy entries work before any account has loaded.
    config.loadingBuilder = [this, language] { return buildContent(ContactUsAccountModel::fallback(language)); };
    contactView_ = new ContactView(std::move(config), this);
    contactView_->setObjectName(contactKey_);
    layout()->addWidget(contactView_);
}

// Makes a new widget tree for each call, with the version known by then, and remembers the account
// it shows. The page is returned without a parent, so the caller has to take it over.
QWidget* AboutUsDialog::buildContent(const ContactUsAccountModel& account) {
    shownAccount_ = account;
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 24, 20, 24);
    column->setSpacing(0);
    column->addStretch(1);
    column->addWidget(new AboutUsLogoWidget(version_, content));
    column->addSpacing(16);

    auto* card = new AboutUsCard(content);
    auto* entries = new QVBoxLayout(card);
    entries->setContentsMargins(0, 0, 0, 0);
    entries->setSpacing(0);
    // The entries' actions hold this guarded pointer instead of `this`; once the dialog is gone, a
    // tap does nothing.
    QPointer<AboutUsDialog> self(this);
    entries->addWidget(new AboutUsListItem(QStringLiteral("description"), kUserAgreement, std::nullopt, [self] {
        if (self) {
            AppNavigator::showUserAgreementDialog(self);
        }
    }));
    entries->addWidget(new DialogDivider(card));
    entries->addWidget(new AboutUsListItem(QStringLiteral("privacy_tip"), kPrivacyPolicy, std::nullopt, [self] {
        if (self) {
            AppNavigator::showPrivacyPolicyDialog(self);
        }
    }));
    entries->addWidget(new DialogDivider(card));
    // One string serves both as the shown value and as the action's argument, so a tap copies
    // exactly the address on screen.
    const QString email = account.displayEmail();
    entries->addWidget(new AboutUsListItem(QStringLiteral("mail_outline"), kAboutEmail, email, [self, email] {
        if (self) {
            self->sendEmail(email);
        }
    }));
    column->addWidget(card);
    column->addStretch(1);
    column->addWidget(DebugKit::entry(new IcpCopyrightWidget(content), [self](QWidget* from) {
        if (self) {
            self->openDebugPanel(from);
        }
    }));
    return content;
}

// Puts the address on the clipboard and confirms it with a toast; no mail program is opened.
void AboutUsDialog::sendEmail(const QString& email) {
    QGuiApplication::clipboard()->setText(email);
    AppToast::success(translate(QStringLiteral("Copy Success")));
}

void AboutUsDialog::openDebugPanel(QWidget* from) {
    // The dialog context is copied into the builder, which therefore does not need this widget to
    // exist when it runs.
    ContextNavigatorExt::pushTo(from, [dialog = dialogContext_](const PageContext& page) -> QWidget* {
        auto* panel = new QWidget;
        auto* column = new QVBoxLayout(panel);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        PDialogAppBarOptions bar;
        bar.title = DebugPanelPage::title();
        column->addWidget(new PDialogAppBar(dialog, page, bar, panel));
        column->addWidget(new DialogDivider(panel));
        column->addWidget(new DebugPanelPage(panel), 1);
        return panel;
    });
}

// Searched afresh on each call instead of being stored, because the contact view and its page get
// replaced; null while there is no page.
AboutUsLogoWidget* AboutUsDialog::logo() const {
    return contactView_ && contactView_->content() ? contactView_->content()->findChild<AboutUsLogoWidget*>() : nullptr;
}

QList<AboutUsListItem*> AboutUsDialog::entries() const {
    return contactView_ && contactView_->content() ? contactView_->content()->findChildren<AboutUsListItem*>()
                                                   : QList<AboutUsListItem*>();
}

RepeatedTapDetector* AboutUsDialog::debugEntry() const {
    return contactView_ && contactView_->content() ? contactView_->content()->findChild<RepeatedTapDetector*>()
                                                   : nullptr;
}

void AboutUsDialog::changeEvent(QEvent* event) {
    // A language change event with an unchanged code keeps the view and its loaded accounts.
    // CurrentLanguage must already hold the new language when the event arrives: going from "en"
    // to "de", the keys differ only then.
    if (event->type() == QEvent::LanguageChange &&
        contactKey_ != QStringLiteral("about_us_account_") + aboutLanguageCode()) {
        // Another language: its own contact accounts load anew.
        rebuildContactView();
    }
    QWidget::changeEvent(event);
}

}  // namespace qp
