/*
 * Runs registration and password change as one widget, where purpose_ picks the texts, the code
 * type and the service call. The fields copy their text into members; sendCode() and submit()
 * check these, then wait for the service as coroutines. The page can be destroyed during that
 * wait, so both hold a QPointer to it and test it before touching the page or showing a result. A
 * code that was sent starts a countdown shown on the send button, and a successful submit hands
 * the session to the UserBloc instead of closing the dialog.
 */
#include "quillet_pro_pc/pages/accounts/email_code_pages.h"

#include <QVBoxLayout>

#include "fluxon_component/timing/timer_source.h"
#include "quillet_pro_pc/core/network/api_service_callback_util.h"
#include "quillet_pro_pc/core/user/user_bloc.h"
#include "quillet_pro_pc/l10n/translate_keys.h"
#include "quillet_pro_pc/pages/accounts/account_views.h"
#include "quillet_pro_pc/services/apis/account_services.h"
#include "quillet_pro_pc/widgets/buttons/app_button.h"
#include "quillet_pro_pc/widgets/dialog/dialog_frame.h"
#include "quillet_pro_pc/widgets/text_field/app_text_field.h"
#include "quillet_pro_pc/widgets/toast/app_toast.h"
#include "ui_kit/overlay/kw_smart_dialog_utils.h"

namespace qp {

EmailCodePage::EmailCodePage(Purpose purpose, DialogContext dialogContext, PageContext pageContext, UserBloc* users,
                             QWidget* parent)
    : QWidget(parent), purpose_(purpose), dialogContext_(dialogContext), pageContext_(pageContext), users_(users) {
    const bool registration = purpose_ == Purpose::registration;
    AccountPageFrame frame(this, dialogContext_, pageContext_,
                           translate(registration ? QStringLiteral("Register") : QStringLiteral("Forget Password")));
    QWidget* body = frame.body();
    QVBoxLayout* column = frame.column();
    column->addWidget(new DialogDivider(body));
    email_ = createEmailField([this](const QString& text) { emailText_ = text; }, body);
    column->addWidget(email_);
    code_ = new SendCodeField([this] { sendCode(); }, [this](const QString& text) { codeText_ = text; }, body);
    column->addWidget(code_);
    password_ = createPasswordField([this](const QString& text) { passwordText_ = text; }, body);
    column->addWidget(password_);
    frame.finish();

    // finish() closes only the scrolling rows; the button column below them is filled afterwards.
    main_ = AppButton::primary(
        [this] { submit(); },
        translate(registration ? QStringLiteral("Register Now") : QStringLiteral("Change Password")), {}, this);
    frame.buttons()->addWidget(main_);
    agreement_ = new UserAgreementButton(
        dialogContext_, [this](bool on) { agreed_ = on; }, this);
    frame.buttons()->addWidget(agreement_);
}

EmailCodePage::~EmailCodePage() { stopCountdown(); }

EmailCodeType EmailCodePage::codeType() const {
    return purpose_ == Purpose::registration ? EmailCodeType::emailReregister : EmailCodeType::forgetPassword;
}

std::optional<QString> EmailCodePage::firstInputProblem() const {
    // Only the e-mail is trimmed, exactly as submit() trims it, so the address checked is the
    // address sent. Code and password go through as typed.
    return accountEntryProblem(emailText_.trimmed(), &codeText_, passwordText_, agreed_);
}

void EmailCodePage::startCountdown() {
    // Drops a countdown that is still running, so two timers never count down remaining_ together.
    stopCountdown();
    remaining_ = kCountdownSeconds;
    countdown_ = TimerSource::current().createTimer();
    connect(countdown_.get(), &KitTimer::timeout, this, [this] {
        // The timer stops on the tick after zero: from 3, three ticks bring remaining_ to 0 and
        // the fourth ends the countdown.
        if (remaining_ > 0) {
            --remaining_;
        } else {
            stopCountdown();
        }
        showCountdown();
    });
    countdown_->start(1000, false);
    // Updates the button at once instead of after the first second.
    showCountdown();
}

void EmailCodePage::stopCountdown() {
    if (countdown_) {
        countdown_->stop();
        // This can run inside the timer's own timeout signal, where deleting the sender directly
        // would be invalid. release() empties countdown_, so another call finds nothing to stop.
        countdown_.release()->deleteLater();
    }
}

void EmailCodePage::showCountdown() { code_->setCountdown(sendEnabled(), remaining_); }

QCoro::Task<void> EmailCodePage::sendCode() {
    const QString email = emailText_.trimmed();
    // Only the address is needed here, so a code can be requested before the other fields are
    // filled in.
    if (const QString problem = emailProblem(email); !problem.isEmpty()) {
        AppToast::warning(problem);
        co_return;
    }
    QPointer<EmailCodePage> self(this);
    const EmailCodeType type = codeType();
    (void)KWSmartDialogUtils::showLoading();
    try {
        AccountService service;
        const ApiResponse<Json> answer = co_await service.sendVerifyCode(email, type);
        // The page may have gone during the wait; without this test startCountdown() would run on
        // a destroyed object.
        if (self) {
            if (answer.success) {
                startCountdown();
                if (answer.msg) {
                    AppToast::success(*answer.msg);
                }
            } else {
                AppToast::error(answer.msg.value_or(QStringLiteral("Unknown error")));
            }
        }
    } catch (...) {
        if (self) {
            ApiServiceCallbackUtil::showErrorToast(std::current_exception());
        }
    }
    // Reached after success, failure and exception alike, and also when the page is gone, so the
    // overlay raised above is taken down. It stands after the try block because co_await is not
    // allowed inside a catch handler.
    co_await KWSmartDialogUtils::dismissLoading();
}

QCoro::Task<void> EmailCodePage::submit() {
    if (const auto problem = firstInputProblem()) {
        AppToast::warning(*problem);
        co_return;
    }
    QPointer<EmailCodePage> self(this);
    QPointer<UserBloc> users = users_;
    const bool registration = purpose_ == Purpose::registration;
    // The inputs are copied into the coroutine before the first wait, so the request does not
    // depend on members of a page that may disappear.
    const QString email = emailText_.trimmed();
    const QString code = codeText_;
    const QString password = passwordText_;
    (void)KWSmartDialogUtils::showLoading();
    try {
        AccountService service;
        ApiResponse<LoginResponseModel> answer;
        if (registration) {
            answer = co_await service.registerAccount(code, email, password);
        } else {
            answer = co_await service.updatePassword(code, email, password);
        }
        if (self) {
            if (!answer.success) {
                AppToast::error(answer.msg.value_or(QStringLiteral("Unknown error")));
            } else if (!answer.data) {
                // A success without data cannot log anyone in; wrapping it as an exception sends
                // it through the same toast as a failed call.
                ApiServiceCallbackUtil::showErrorToast(
                    std::make_exception_ptr(std::runtime_error("the answer carries no session")));
            } else if (users) {
                // Both purposes end in a log-in, and the flag tells a new registration from a
                // password change. If the UserBloc is gone, the session is dropped without a
                // message.
                users->add(UserLoggedIn{*answer.data, registration});
            }
        }
    } catch (...) {
        if (self) {
            ApiServiceCallbackUtil::showErrorToast(std::current_exception());
        }
    }
    co_await KWSmartDialogUtils::dismissLoading();
}

}  // namespace qp
