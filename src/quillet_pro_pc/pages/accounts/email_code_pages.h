// The two pages of the login dialog that work with a code mailed to the user: registration and
// password reset. Both ask for the e-mail, the code and a password and end with a log-in handed to
// the session holder, whose UserLoggedInSuccess closes the dialog.
#pragma once

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

#include "quillet_pro_pc/core/navigation/root_navigator.h"
#include "quillet_pro_pc/core/user/account_models.h"

namespace qp {

class AppButton;
class AppTextField;
class KitTimer;
class SendCodeField;
class UserAgreementButton;
class UserBloc;

class EmailCodePage : public QWidget {
    Q_OBJECT
  public:
    enum class Purpose { registration, passwordReset };
    static constexpr int kCountdownSeconds = 60;

    EmailCodePage(Purpose purpose, DialogContext dialogContext, PageContext pageContext, UserBloc* users,
                  QWidget* parent = nullptr);
    ~EmailCodePage() override;

    Purpose purpose() const { return purpose_; }
    AppTextField* emailField() const { return email_; }
    SendCodeField* codeField() const { return code_; }
    AppTextField* passwordField() const { return password_; }
    AppButton* mainButton() const { return main_; }
    UserAgreementButton* agreementButton() const { return agreement_; }
    bool sendEnabled() const { return !countdown_; }
    int remainingSeconds() const { return remaining_; }

    // The warning of the first failing check, or none when the input may be sent.
    std::optional<QString> firstInputProblem() const;
    // Asks the server to mail a code; a success starts the countdown.
    QCoro::Task<void> sendCode();
    // Registers or sets the new password, then logs in.
    QCoro::Task<void> submit();

  private:
    EmailCodeType codeType() const;
    void startCountdown();
    void stopCountdown();
    void showCountdown();

    Purpose purpose_;
    DialogContext dialogContext_;
    PageContext pageContext_;
    QPointer<UserBloc> users_;
    QString emailText_;
    QString passwordText_;
    QString codeText_;
    bool agreed_ = false;
    int remaining_ = 0;
    std::unique_ptr<KitTimer> countdown_;
    AppTextField* email_ = nullptr;
    SendCodeField* code_ = nullptr;
    AppTextField* password_ = nullptr;
    AppButton* main_ = nullptr;
    UserAgreementButton* agreement_ = nullptr;
};

// "Register": the new account's session is marked as a registration, so the anonymous user's
// templates and label sizes move into it.
class RegisterWithEmailPage : public EmailCodePage {
    Q_OBJECT
  public:
    RegisterWithEmailPage(DialogContext dialogContext, PageContext pageContext, UserBloc* users,
                          QWidget* parent = nullptr)
        : EmailCodePage(Purpose::registration, dialogContext, pageContext, users, parent) {}
};

// "Forget Password": sets a new password and logs in with it.
class ForgetPasswordPage : public EmailCodePage {
    Q_OBJECT
  public:
    ForgetPasswordPage(DialogContext dialogContext, PageContext pageContext, UserBloc* users, QWidget* parent = nullptr)
        : EmailCodePage(Purpose::passwordReset, dialogContext, pageContext, users, parent) {}
};

}  // namespace qp
