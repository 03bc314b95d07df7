/*
 * Opens the login and account dialogs and supplies the login dialog as the default of
 * LoginDialogHook. Both look up the UserBloc from the calling widget and hand it weakly to their
 * pages. The login dialog closes itself when that bloc reports a successful login.
 */
#include "quillet_pro_pc/pages/accounts/account_page_util.h"

#include <QHBoxLayout>
#include <QPointer>

#include "quillet_pro_pc/core/app_blocs.h"
#include "quillet_pro_pc/core/user/user_bloc.h"
#include "quillet_pro_pc/l10n/translate_keys.h"
#include "quillet_pro_pc/pages/accounts/account_info_page.h"
#include "quillet_pro_pc/pages/accounts/login_with_email_page.h"
#include "quillet_pro_pc/utils/login_dialog_hook.h"
#include "quillet_pro_pc/widgets/dialog/dialog_frame.h"

namespace qp {

LoginDialogHook::Function LoginDialogHook::makeDefault() {
    return [](QWidget* context) { return AccountPageUtil::showLoginDialog(context); };
}

// Falls back to the global blocs when context is null or has none of its own. The result is
// nullptr if those are missing too, so callers must allow for it.
UserBloc* AccountPageUtil::userBlocOf(QWidget* context) {
    AppBlocs* blocs = context ? AppBlocs::of(context) : nullptr;
    if (!blocs) {
        blocs = AppBlocs::global();
    }
    return blocs ? &blocs->userBloc() : nullptr;
}

QCoro::Task<void> AccountPageUtil::showLoginDialog(QWidget* context) {
    QPointer<UserBloc> users = userBlocOf(context);
    auto pages = [users](const DialogContext& dialog, const PageContext&, const PageContext& inner) -> QWidget* {
        return new LoginWithEmailPage(dialog, inner, users);
    };
    auto wrapper = [users](const DialogContext& dialog, QWidget* row) -> QWidget* {
        // Assistive technology hears the title of the page on top.
        if (QPointer<DialogRoute> route = dialog.route()) {
            // The title is a function rather than fixed text, because the page on top changes;
            // each call looks up the navigator afresh and gives an empty string if the route or
            // page is gone.
            route->setTitle([route] {
                auto* pages = route ? route->findChild<PageNavigator*>(QStringLiteral("accountPages")) : nullptr;
                return pages && pages->currentWidget() ? pages->currentWidget()->accessibleName() : QString();
            });
        }
        if (users) {
            // With `row` as the context object the connection ends when the row is destroyed, so a
            // later login cannot pop through this dialog.
            QObject::connect(users, &UserBloc::stateChanged, row, [dialog](const UserState&, const UserState& state) {
                if (state.kind == UserState::Kind::UserLoggedInSuccess) {
                    dialog.pop();
                }
            });
        }
        return row;
    };
    co_await PDialog::showAccountDialog(pages, wrapper, context);
}

QCoro::Task<void> AccountPageUtil::showAccountInfoDialog(QWidget* context) {
    QPointer<UserBloc> users = userBlocOf(context);
    CustomDialogOptions options;
    options.titleKey = trKey(QStringLiteral("User Info"));
    auto page = [users](const DialogContext& dialog, const PageContext&) -> QWidget* {
        return new AccountInfoPage(dialog, users);
    };
    co_await PDialog::openCustomDialog(context, page, options);
}

}  // namespace qp
