// The first page of the login dialog: e-mail and password, links to registration and password
// reset, and the agreement checkbox. A successful log-in goes to the session holder, whose
// UserLoggedInSuccess closes the dialog.
#pragma once

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QWidget>

#include "quillet_pro_pc/core/navigation/root_navigator.h"

namespace qp {

class AppButton;
class AppTextButton;
class AppTextField;
class LoginSwitchButton;
class RegisterNowButton;
class UserAgreementButton;
class UserBloc;

class LoginWithEmailPage : public QWidget {
    Q_OBJECT
  public:
    LoginWithEmailPage(DialogContext dialogContext, PageContext pageContext, UserBloc* users,
                       QWidget* parent = nullptr);

    AppTextField* emailField() const { return email_; }
    AppTextField* passwordField() const { return password_; }
    AppButton* loginButton() const { return login_; }
    UserAgreementButton* agreementButton() const { return agreement_; }
    AppTextButton* forgetPasswordButton() const { return forget_; }
    RegisterNowButton* registerNowButton() const { return register_; }
    // The switch to the QR-code page; none when this page was pushed on another one.
    LoginSwitchButton* cornerButton() const { return corner_; }

    // The warning of the first failing check, or none when the input may be sent.
    std::optional<QString> firstInputProblem() const;
    // Checks, then logs in under the loading overlay.
    QCoro::Task<void> login();

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    DialogContext dialogContext_;
    PageContext pageContext_;
    QPointer<UserBloc> users_;
    QString emailText_;
    QString passwordText_;
    bool agreed_ = false;
    AppTextField* email_ = nullptr;
    AppTextField* password_ = nullptr;
    AppButton* login_ = nullptr;
    AppTextButton* forget_ = nullptr;
    RegisterNowButton* register_ = nullptr;
    UserAgreementButton* agreement_ = nullptr;
    LoginSwitchButton* corner_ = nullptr;
};

}  // namespace qp
