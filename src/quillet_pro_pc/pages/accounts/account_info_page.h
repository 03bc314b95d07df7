// The "User Info" dialog's page: the account as the server has it, with the avatar and the nickname
// editable, and log-out and deletion of the account.
#pragma once

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QWidget>

#include "quillet_pro_pc/core/navigation/root_navigator.h"
#include "quillet_pro_pc/core/network/api_response.h"
#include "quillet_pro_pc/core/user_model.h"

class QLabel;

namespace qp {

class AppButton;
class AppTextButton;
class NetworkCacheImage;
class UserBloc;
template <typename T>
class RefreshableAsyncBuilder;

// The round picture of an account: its avatar once loaded, the placeholder before and without one.
class AccountAvatar : public QWidget {
    Q_OBJECT
  public:
    explicit AccountAvatar(int side, QWidget* parent = nullptr);
    // A new address; empty for none.
    void setUrl(const QString& url);
    bool showsPicture() const;
    QSize sizeHint() const override { return {side_, side_}; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    int side_;
    NetworkCacheImage* image_ = nullptr;
};

// The rows of one account and the buttons under them.
class AccountInfoLayout : public QWidget {
    Q_OBJECT
  public:
    AccountInfoLayout(UserModel user, DialogContext dialogContext, UserBloc* users, QWidget* parent = nullptr);

    const UserModel& userModel() const { return user_; }
    AccountAvatar* avatar() const { return avatar_; }
    QLabel* nickNameLabel() const { return nickName_; }
    QLabel* emailLabel() const { return email_; }
    AppTextButton* avatarEditButton() const { return avatarEdit_; }
    AppTextButton* nickNameEditButton() const { return nickNameEdit_; }
    AppButton* deleteAccountButton() const { return delete_; }
    AppButton* logoutButton() const { return logout_; }

  private:
    void showAccount(const UserModel& user);
    QCoro::Task<void> onEditNickNameTapped();
    QCoro::Task<void> onAvatarEditTapped();
    QCoro::Task<void> onDeleteAccountTapped();
    // Sends a change and shows the account the server answers with.
    QCoro::Task<void> sendChange(std::optional<QByteArray> avatarBytes, std::optional<QString> nickName);

    UserModel user_;
    DialogContext dialogContext_;
    QPointer<UserBloc> users_;
    AccountAvatar* avatar_;
    QLabel* nickName_;
    QLabel* email_;
    AppTextButton* avatarEdit_;
    AppTextButton* nickNameEdit_;
    AppButton* delete_;
    AppButton* logout_;
};

class AccountInfoPage : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kMargin = 26;
    static constexpr int kNickNameMaxLength = 30;

    AccountInfoPage(DialogContext dialogContext, UserBloc* users, QWidget* parent = nullptr);

    // The account's rows once read, else nullptr.
    AccountInfoLayout* accountLayout() const;
    // The log-out button under the error view while reading failed, else nullptr.
    AppButton* errorLogoutButton() const;
    RefreshableAsyncBuilder<ApiResponse<UserModel>>* loader() const { return loader_; }

  private:
    RefreshableAsyncBuilder<ApiResponse<UserModel>>* loader_;
};

// Ends the session on the server and then here, whatever the server answers, provided the dialog
// of `page` is still the one on top; the dialog closes.
QCoro::Task<void> logOutFromAccountDialog(QPointer<QWidget> page, DialogContext dialogContext,
                                          QPointer<UserBloc> users);

}  // namespace qp
