/*
 * Shows one email and one WhatsApp contact, chosen from a loaded list by language and current
 * time. A ContactView runs the loaders from makeConfig and calls its builders, which go through
 * buildContent and record the account in shown_. A timer repeats the choice on the loaded list and
 * has the content rebuilt only if another account comes out. A change of language replaces the
 * whole view, so that its accounts load for the new language. A click on the email opens a mail
 * draft, with copying as the fallback; a click on the number copies it.
 */
#include "quillet_pro_pc/pages/contact_us/contact_us_screen.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QSysInfo>
#include <QVBoxLayout>

#include "fluxon_component/async/container_hook.h"
#include "fluxon_component/timing/timer_source.h"
#include "quillet_pro_pc/core/global_params.h"
#include "quillet_pro_pc/l10n/current_language.h"
#include "quillet_pro_pc/l10n/translate_keys.h"
#include "quillet_pro_pc/services/apis/help_services.h"
#include "quillet_pro_pc/widgets/buttons/app_button.h"
#include "quillet_pro_pc/widgets/dialog/dialog_frame.h"
#include "quillet_pro_pc/widgets/toast/app_toast.h"
#include "ui_kit/accessibility/accessible_descriptor.h"

namespace qp {

namespace {

// Serves as a translation key and is translated where it is used, while kWhatsapp is shown as it
// stands.
const QString kEmail = QStringLiteral("Email");
const QString kWhatsapp = QStringLiteral("WhatsApp");

QString languageCode() { return SupportedLanguageExt::code(CurrentLanguage::valueOrDefault()); }

void copyWithToast(const QString& text) {
    QGuiApplication::clipboard()->setText(text);
    AppToast::success(translate(QStringLiteral("Copy Success")));
}

// One row: the label at the start, the clickable value at the end.
QWidget* contactRow(const QString& label, AppTextButton* value, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 16, 0, 16);
    auto* title = new QLabel(label, row);
    title->setObjectName(QStringLiteral("contactLabel"));
    line->addWidget(title);
    line->addStretch(1);
    // The button arrives without a parent; from here the row owns it and deletes it.
    value->setParent(row);
    line->addWidget(value);
    return row;
}

}  // namespace

namespace {
struct ContactUsClockHook : ContainerHook<QDateTime()> {
    static Function makeDefault() {
        return [] { return QDateTime::currentDateTime(); };
    }
};
}  // namespace

// Returns the stored function by reference, so a caller can put another clock in its place.
// Reading the time therefore takes two calls, clock()().
std::function<QDateTime()>& ContactUsScreen::clock() { return containerHook<ContactUsClockHook>(); }

ContactUsScreen::ContactUsScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ContactUsScreen"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // The view comes before the timer, so the first tick already finds one; reselect still waits
    // for loaded data.
    rebuildContactView();
    ticker_ = TimerSource::current().createTimer();
    connect(ticker_.get(), &KitTimer::timeout, this, [this] {
        ++refreshCount_;
        reselect();
    });
    ticker_->start(kReselectMs, false);
}

ContactUsScreen::~ContactUsScreen() {
    // The connection to this object lasts until the QObject base is destroyed, after the members
    // are gone. Stopping first keeps a tick from reaching them.
    if (ticker_) {
        ticker_->stop();
    }
}

QUrl ContactUsScreen::mailtoUri(const QString& email) {
    const QString body = QStringLiteral("\n\n\n\n\nFrom Quillet Pro ") + QSysInfo::kernelType() + QLatin1Char('-') +
                         GlobalParams::systemVersion();
    // Form encoding: every reserved byte percent-encoded, a space as "+".
    QByteArray encoded = QUrl::toPercentEncoding(body);
    // A plus sign in the text has already become %2B, so a "+" after this step can only stand for
    // a space. Line breaks travel as %0A.
    encoded.replace("%20", "+");
    QUrl uri;
    uri.setScheme(QStringLiteral("mailto"));
    // The address is only ever the path: a "?" or "&" in it cannot add fields to the message.
    uri.setPath(email, QUrl::DecodedMode);
    // The body is already encoded, so it is handed over as encoded text and not escaped a second
    // time.
    uri.setQuery(QStringLiteral("body=") + QString::fromLatin1(encoded), QUrl::StrictMode);
    return uri;
}

void ContactUsScreen::onEmailClicked(const QString& email) {
    const QUrl uri = mailtoUri(email);
    // An invalid address is not passed to the system at all. In that case, or when no program
    // accepts the link, the address is copied so the user can still paste it.
    if (!uri.isValid() || !QDesktopServices::openUrl(uri)) {
        copyWithToast(email);
    }
}

void ContactUsScreen::onWhatsappClicked(const QString& number) { copyWithToast(number); }

// Each callback holds its own copy of the language, so a load still running stays with the
// language it was started for when language_ changes. The builders use this directly, as the view
// is a child of the screen.
ContactUsScreen::ContactView::Config ContactUsScreen::makeConfig() {
    const QString language = language_;
    ContactView::Config config;
    config.cacheLoader = [language]() -> QCoro::Task<std::optional<std::vector<ContactUsAccountModel>>> {
        co_return co_await ContactUsService::instance().getCachedAccounts(language);
    };
    config.fetch = [language]() -> QCoro::Task<std::optional<std::vector<ContactUsAccountModel>>> {
        co_return co_await ContactUsService::instance().getAccounts(language);
    };
    config.isEmpty = [](const std::vector<ContactUsAccountModel>& list) { return list.empty(); };
    config.builder = [this, language](const std::vector<ContactUsAccountModel>& list) {
        // The clock is read at every build, so building again from the same list can give another
        // account.
        return buildContent(ContactUsAccountModel::selectDisplayAccount(list, language, clock()()));
    };
    // While nothing can be shown yet: the account shown last, or the built-in one.
    config.loadingBuilder = [this, language] {
        return buildContent(shown_ ? *shown_ : ContactUsAccountModel::fallback(language));
    };
    return config;
}

// Sets language_ before makeConfig copies it. An earlier view is taken out and hidden at once but
// deleted later; the new one has no data yet and starts with its own load.
void ContactUsScreen::rebuildContactView() {
    language_ = languageCode();
    contactKey_ = QStringLiteral("contact_us_") + language_;
    if (contactView_) {
        layout()->removeWidget(contactView_);
        contactView_->hide();
        contactView_->deleteLater();
    }
    contactView_ = new ContactView(makeConfig(), this);
    contactView_->setObjectName(contactKey_);
    layout()->addWidget(contactView_);
}

// Does nothing until a list has been loaded. The comparison with shown_ keeps the timer from
// replacing identical content, and the buttons in it, on every tick.
void ContactUsScreen::reselect() {
    if (!contactView_ || !contactView_->lastData()) {
        return;
    }
    const ContactUsAccountModel chosen =
        ContactUsAccountModel::selectDisplayAccount(*contactView_->lastData(), language_, clock()());
    if (shown_ && chosen == *shown_) {
        return;
    }
    // The same list at the new time: the view builds its content again without a reload.
    contactView_->setConfig(makeConfig());
}

QWidget* ContactUsScreen::buildContent(const ContactUsAccountModel& account) {
    // Recorded here because both builders pass through: reselect compares against it, and the
    // loading view shows it again.
    shown_ = account;
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 8, 24, 8);
    column->setSpacing(0);
    QPointer<ContactUsScreen> self(this);
    const QString email = account.displayEmail();
    // Address and screen pointer are captured by value: the button keeps the address it displays,
    // and a click after the screen has gone does nothing.
    auto* emailValue = AppButton::textBlack(
        [self, email] {
            if (self) {
                self->onEmailClicked(email);
            }
        },
        email);
    emailValue->setObjectName(QStringLiteral("emailValue"));
    AccessibleDescriptor::of(emailValue).name([email] { return translate(kEmail) + QStringLiteral(": ") + email; });
    column->addWidget(contactRow(translate(kEmail), emailValue, content));
    column->addWidget(new DialogDivider(content));
    const QString number = account.displayWhatsapp();
    auto* whatsappValue = AppButton::textBlack(
        [self, number] {
            if (self) {
                self->onWhatsappClicked(number);
            }
        },
        number);
    whatsappValue->setObjectName(QStringLiteral("whatsappValue"));
    AccessibleDescriptor::of(whatsappValue).name([number] { return kWhatsapp + QStringLiteral(": ") + number; });
    column->addWidget(contactRow(kWhatsapp, whatsappValue, content));
    column->addWidget(new DialogDivider(content));
    column->addStretch(1);
    return content;
}

// Looks the button up by object name on each call, since every rebuild creates new ones; a stored
// pointer would go stale. Null while the view has no content.
AppTextButton* ContactUsScreen::emailButton() const {
    return contactView_ && contactView_->content()
               ? contactView_->content()->findChild<AppTextButton*>(QStringLiteral("emailValue"))
               : nullptr;
}

AppTextButton* ContactUsScreen::whatsappButton() const {
    return contactView_ && contactView_->content()
               ? contactView_->content()->findChild<AppTextButton*>(QStringLiteral("whatsappValue"))
               : nullptr;
}

// The row labels are translated when built, so even an unchanged language code needs a rebuild of
// the content, but no new load.
void ContactUsScreen::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        if (language_ != languageCode()) {
            rebuildContactView();  // another language: its own accounts load anew
        } else if (contactView_) {
            contactView_->setConfig(makeConfig());  // the rows' texts in the new language
        }
    }
    QWidget::changeEvent(event);
}

}  // namespace qp
