// Opens the login dialog.
#pragma once

#include <qcoro/qcorotask.h>

class QWidget;

namespace qp {

class UserBloc;

class AccountPageUtil {
  public:
    // The account dialog with the e-mail login page; it closes itself on the first
    // UserLoggedInSuccess of the session holder. Completes once the dialog is gone.
    static QCoro::Task<void> showLoginDialog(QWidget* context);
    // The "User Info" dialog with the account's page. Completes once the dialog is gone.
    static QCoro::Task<void> showAccountInfoDialog(QWidget* context);
    // The session holder a view reaches: the one of its root, else the application's.
    static UserBloc* userBlocOf(QWidget* context);
};

}  // namespace qp
