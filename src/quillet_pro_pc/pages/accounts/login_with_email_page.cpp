/*
 * Builds the e-mail log-in form and sends its input to the account service. The field and checkbox
 * callbacks keep emailText_, passwordText_ and agreed_ current; firstInputProblem() and login()
 * read those members rather than the widgets. login() checks first, then waits for the server
 * under the loading overlay and passes a good answer to the UserBloc. The page may be destroyed
 * during that wait, so members are touched afterwards only behind a QPointer check.
 */
#include "quillet_pro_pc/pages/accounts/login_with_email_page.h"

#include <QLabel>
#include <QVBoxLayout>

#include "quillet_pro_pc/core/extensions/context_ext.h"
#include "quillet_pro_pc/core/network/network_exception.h"
#include "quillet_pro_pc/core/user/user_bloc.h"
#include "quillet_pro_pc/l10n/translate_keys.h"
#include "quillet_pro_pc/pages/accounts/account_views.h"
#include "quillet_pro_pc/pages/accounts/email_code_pages.h"
#include "quillet_pro_pc/pages/accounts/login_with_qr_page.h"
#include "quillet_pro_pc/services/apis/account_services.h"
#include "quillet_pro_pc/widgets/buttons/app_button.h"
#include "quillet_pro_pc/widgets/dialog/dialog_frame.h"
#include "quillet_pro_pc/widgets/text_field/app_text_field.h"
#include "quillet_pro_pc/widgets/toast/app_toast.h"
#include "ui_kit/overlay/kw_smart_dialog_utils.h"

namespace qp {

LoginWithEmailPage::LoginWithEmailPage(DialogContext dialogContext, PageContext pageContext, UserBloc* users,
                                       QWidget* parent)
    : QWidget(parent), dialogContext_(dialogContext), pageContext_(pageContext), users_(users) {
    AccountPageFrame frame(this, dialogContext_, pageContext_, translate(QStringLiteral("Login")));
    QWidget* body = frame.body();
    QVBoxLayout* column = frame.column();
    auto* tip = new QLabel(translate(QStringLiteral("Login to your account for convenient labeling printing")), body);
    tip->setWordWrap(true);
    column->addWidget(tip);
    column->addWidget(new DialogDivider(body));
    email_ = createEmailField([this](const QString& text) { emailText_ = text; }, body);
    column->addWidget(email_);
    password_ = createPasswordField([this](const QString& text) { passwordText_ = text; }, body);
    column->addWidget(password_);
    forget_ = createForgetPasswordButton(
        [this] {
            // The builder captures copies of the dialog context and the user pointer instead of
            // this, so it doesn't depend on the page's lifetime. The copied QPointer yields null
            // if the UserBloc is gone by then.
            pageContext_.push([dialog = dialogContext_, users = users_](const PageContext& inner) -> QWidget* {
                return new ForgetPasswordPage(dialog, inner, users);
            });
        },
        body);
    column->addWidget(forget_, 0, Qt::AlignTrailing);
    frame.finish();

    register_ = new RegisterNowButton(
        [this] {
            pageContext_.push([dialog = dialogContext_, users = users_](const PageContext& inner) -> QWidget* {
                return new RegisterWithEmailPage(dialog, inner, users);
            });
        },
        this);
    frame.buttons()->addWidget(register_);
    login_ = AppButton::primary([this] { login(); }, translate(QStringLiteral("Login")), {}, this);
    frame.buttons()->addWidget(login_);
    agreement_ = new UserAgreementButton(
        dialogContext_, [this](bool on) { agreed_ = on; }, this);
    frame.buttons()->addWidget(agreement_);

    // On the first page only: the corner switch to the QR code.
    if (!pageContext_.canPop()) {
        corner_ = new LoginSwitchButton(
            QStringLiteral("qr_code"), translate(QStringLiteral("Scan to Login")),
            [this] {
                ContextNavigatorExt::replaceFadeTo(
                    this, [dialog = dialogContext_, users = users_](const PageContext& inner) -> QWidget* {
                        return new LoginWithQrPage(dialog, inner, users);
                    });
            },
            this);
        corner_->raise();
    }
}

void LoginWithEmailPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (corner_) {
        // The corner button is in no layout, so it is placed by hand on each resize: at x = 0, or
        // at the right edge in right-to-left layouts, where a 400 wide page and an 80 wide button
        // give x = 320.
        corner_->move(isRightToLeft() ? width() - corner_->width() : 0, 0);
        corner_->raise();
    }
}

std::optional<QString> LoginWithEmailPage::firstInputProblem() const {
    // The nullptr stands in the code's place, as this page has no code field. The e-mail is
    // trimmed just as login() trims it, so the checked text is the one sent; the password keeps
    // its blanks.
    return accountEntryProblem(emailText_.trimmed(), nullptr, passwordText_, agreed_);
}

QCoro::Task<void> LoginWithEmailPage::login() {
    if (const auto problem = firstInputProblem()) {
        AppToast::warning(*problem);
        co_return;
    }
    QPointer<LoginWithEmailPage> self(this);
    // Copies taken before the wait: typing during the request doesn't change what is sent.
    const QString email = emailText_.trimmed();
    const QString password = passwordText_;
    (void)KWSmartDialogUtils::showLoading();
    try {
        AccountService service;
        const ApiResponse<LoginResponseModel> answer = co_await service.login(password, email);
        // A success without data counts as a failure and ends in the error toast. If the page has
        // gone meanwhile, the answer is dropped without a message.
        if (answer.success && answer.data) {
            if (self && users_) {
                users_->add(UserLoggedIn{*answer.data, false});
            }
        } else if (self) {
            AppToast::error(answer.msg.value_or(QStringLiteral("Unknown error")));
        }
    } catch (const NetworkException& e) {
        if (self) {
            AppToast::error(e.message());
        }
    } catch (const std::exception&) {
        if (self) {
            AppToast::error(translate(QStringLiteral("Server Error")));
        }
    }
    // Placed after the handlers because C++ forbids co_await inside a catch block. It uses no
    // member, so it also takes the overlay down when the page no longer exists.
    co_await KWSmartDialogUtils::dismissLoading();
}

}  // namespace qp
