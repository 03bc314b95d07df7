/*
 * Shows the user's account in a dialog, where its avatar or nickname can be changed, the account
 * deleted or the session ended. AccountInfoPage reads the account through an async loader, which
 * builds either the rows of AccountInfoLayout or an error view that still offers log-out. Edits
 * end in sendChange, and the server's answer, not the typed value, refills the rows and goes on to
 * UserBloc. Changes, deletion and log-out run behind the loading indicator and may outlive their
 * view, so they check a QPointer after waiting before they touch it. UserBloc is held weakly too
 * and may be absent.
 */
#include "quillet_pro_pc/pages/accounts/account_info_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include "quillet_pro_pc/core/navigation/app_navigator.h"
#include "quillet_pro_pc/core/network/api_service_callback_util.h"
#include "quillet_pro_pc/core/user/user_bloc.h"
#include "quillet_pro_pc/l10n/translate_keys.h"
#include "quillet_pro_pc/services/apis/account_services.h"
#include "quillet_pro_pc/widgets/async/empty_widget.h"
#include "quillet_pro_pc/widgets/async/refreshable_async_builder.h"
#include "quillet_pro_pc/widgets/buttons/app_button.h"
#include "quillet_pro_pc/widgets/dialog/dialog_frame.h"
#include "quillet_pro_pc/widgets/form/form_item_container.h"
#include "quillet_pro_pc/widgets/image/material_icon.h"
#include "quillet_pro_pc/widgets/image/network_cache_image.h"
#include "quillet_pro_pc/widgets/image_picker/pc_image_picker_util.h"
#include "quillet_pro_pc/widgets/toast/app_toast.h"
#include "ui_kit/overlay/kw_smart_dialog_utils.h"
#include "ui_kit/palette/palette.h"

namespace qp {

namespace {

constexpr QRgb kDeleteTextColor = Palette::kDanger;

// Grey buttons of the whole width under the rows.
AppButton* greyButton(std::function<void()> onTap, const QString& text, std::optional<QColor> textColor,
                      QWidget* parent) {
    // Without a textColor the default of GreyOptions stays in force; log-out uses that, deletion
    // passes its own colour.
    AppButton::GreyOptions options;
    if (textColor) {
        options.textColor = *textColor;
    }
    return AppButton::grey(std::move(onTap), text, options, parent);
}

// The handler keeps weak pointers because a tap can come when the bloc is already gone, and the
// log-out it starts can outlast the page. `page` is the widget whose life decides whether the
// dialog is still to be closed, which need not be the button's parent.
AppButton* makeLogoutButton(QWidget* page, DialogContext dialogContext, UserBloc* users, QWidget* parent) {
    QPointer<QWidget> self(page);
    QPointer<UserBloc> holder(users);
    return greyButton([self, dialogContext, holder] { logOutFromAccountDialog(self, dialogContext, holder); },
                      translate(QStringLiteral("Logout")), std::nullopt, parent);
}

QLabel* valueLabel(const std::optional<QString>& text, QWidget* parent) {
    auto* label = new QLabel(text.value_or(QString()), parent);
    return label;
}

// The server's text for a refusal.
QString refusalText(const std::optional<QString>& msg) { return msg.value_or(QStringLiteral("Unknown error")); }

}  // namespace

// ---- avatar -----------------------------------------------------------------------------------------------

AccountAvatar::AccountAvatar(int side, QWidget* parent) : QWidget(parent), side_(side) { setFixedSize(side, side); }

// Asking again for the address already held keeps the loaded picture, so refilling the rows after
// a nickname change starts no new load. Any other address drops the old picture at once, and the
// placeholder shows until the new one has loaded.
void AccountAvatar::setUrl(const QString& url) {
    if (image_ && image_->url() == url) {
        return;
    }
    if (image_) {
        image_->deleteLater();
        image_ = nullptr;
    }
    if (!url.isEmpty()) {
        image_ =
            new NetworkCacheImage(url, BoxFit::cover, nullptr, ImageFormat::png, std::nullopt, Qt::AlignCenter, this);
        // The child only loads the picture; paintEvent draws it from image(). Left visible, it
        // would paint its own square over the circle.
        image_->hide();
        // The result flag is ignored: paintEvent asks showsPicture() itself, so a failed load
        // simply repaints the placeholder.
        connect(image_, &NetworkCacheImage::loadFinished, this, [this](bool) { update(); });
    }
    update();
}

bool AccountAvatar::showsPicture() const { return image_ && image_->hasImage(); }

void AccountAvatar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Half a pixel on each side keeps the one-pixel outline of the placeholder inside the widget
    // instead of cut off at its edge.
    const QRectF circle = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath round;
    round.addEllipse(circle);
    if (showsPicture()) {
        const QImage& image = image_->image();
        QRectF source(QPointF(0, 0), QSizeF(image.size()));
        // Takes the largest centred square of the picture, so that it fills the circle
        // undistorted. A 300 x 200 image gives side 200 and the source from (50, 0) to (250, 200).
        const double side = std::min(source.width(), source.height());
        source = QRectF(source.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
        p.setClipPath(round);
        p.drawImage(circle, image, source);
        return;
    }
    // The placeholder.
    p.setPen(QPen(QColor::fromRgba(Palette::kLine), 1));
    p.setBrush(QColor::fromRgba(Palette::kBarGround));
    p.drawPath(round);
    // The icon scales with the avatar: for a side of 40 the inset is 8 and the icon 24 wide.
    const int inset = side_ / 5;
    p.drawPixmap(rect().adjusted(inset, inset, -inset, -inset),
                 MaterialIcon::pixmap(QStringLiteral("person"), side_ - 2 * inset, QColor::fromRgba(Palette::kHint)));
}

// ---- the rows of an account -------------------------------------------------------------------------------

AccountInfoLayout::AccountInfoLayout(UserModel user, DialogContext dialogContext, UserBloc* users, QWidget* parent)
    : QWidget(parent), dialogContext_(dialogContext), users_(users) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    // Only the rows scroll. The delete and log-out buttons are added to the outer layout, so they
    // stay in reach however small the dialog is.
    auto* scroll = new QScrollArea(this);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget(scroll);
    auto* rows = new QVBoxLayout(body);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(12);

    auto* avatarRow = new QHBoxLayout();
    avatar_ = new AccountAvatar(40, body);
    avatarRow->addWidget(avatar_);
    avatarRow->addStretch();
    // The task returned by the handler is dropped; a QCoro task starts at once and runs on without
    // its handle. That is why each handler guards itself with a QPointer.
    avatarEdit_ = AppButton::textGreen([this] { onAvatarEditTapped(); }, translate(QStringLiteral("Edit")), body);
    avatarRow->addWidget(avatarEdit_);
    rows->addLayout(avatarRow);
    rows->addWidget(new DialogDivider(body));

    nickName_ = valueLabel(std::nullopt, body);
    nickNameEdit_ = AppButton::textGreen([this] { onEditNickNameTapped(); }, translate(QStringLiteral("Edit")), body);
    FormItemContainerConfig nickNameRow;
    nickNameRow.title = translate(QStringLiteral("Nickname"));
    nickNameRow.child = nickName_;
    nickNameRow.trailing = nickNameEdit_;
    rows->addWidget(new FormItemContainer(nickNameRow, body));
    rows->addWidget(new DialogDivider(body));

    email_ = valueLabel(std::nullopt, body);
    FormItemContainerConfig emailRow;
    emailRow.title = translate(QStringLiteral("Email"));
    emailRow.child = email_;
    rows->addWidget(new FormItemContainer(emailRow, body));
    rows->addWidget(new DialogDivider(body));
    // Takes up the spare height, so that the rows stay together at the top.
    rows->addStretch();
    scroll->setWidget(body);
    layout->addWidget(scroll, 1);

    delete_ = greyButton([this] { onDeleteAccountTapped(); }, translate(QStringLiteral("Delete Account")),
                         QColor::fromRgba(kDeleteTextColor), this);
    layout->addWidget(delete_);
    logout_ = makeLogoutButton(this, dialogContext_, users, this);
    layout->addWidget(logout_);

    // Must come after the avatar and both labels exist, since showAccount writes to them.
    showAccount(user);
}

// The one place where user_ and the visible rows change together, used for the first fill and
// after each accepted edit. Missing fields show as empty text.
void AccountInfoLayout::showAccount(const UserModel& user) {
    user_ = user;
    avatar_->setUrl(user_.avatar.value_or(QString()));
    nickName_->setText(user_.nickName.value_or(QString()));
    email_->setText(user_.email.value_or(QString()));
}

QCoro::Task<void> AccountInfoLayout::onEditNickNameTapped() {
    QPointer<AccountInfoLayout> self(this);
    InputDialogOptions options;
    options.initContent = user_.nickName.value_or(QString());
    options.hintText = translate(QStringLiteral("Input Content"));
    options.emptyTipText = translate(QStringLiteral("Please input your nickname"));
    options.maxLength = AccountInfoPage::kNickNameMaxLength;
    const std::optional<QString> typed =
        co_await PDialog::showInputDialog(this, translate(QStringLiteral("Nickname")), options);
    // The view can be destroyed while the input dialog is open, so self is tested before any
    // member is read again.
    if (!self || !typed) {
        co_return;
    }
    const QString nickName = typed->trimmed();
    // Compared after trimming, so with the nickname "Ann" an input of " Ann " sends nothing. Blank
    // input is dropped as well.
    if (nickName.isEmpty() || nickName == user_.nickName.value_or(QString())) {
        co_return;
    }
    co_await sendChange(std::nullopt, nickName);
}

QCoro::Task<void> AccountInfoLayout::onAvatarEditTapped() {
    QPointer<AccountInfoLayout> self(this);
    ImagePickerConfig config;
    config.maxSize = QSize(1000, 1000);
    const auto picked = co_await PcImagePickerUtil::pickSingleImage(this, config);
    if (!self || !picked) {
        co_return;
    }
    // The picked file is not sent as it is: the bytes the image editor returns are uploaded, and
    // leaving the editor without a result ends the change.
    const std::optional<QByteArray> edited =
        co_await AppNavigator::showImageEditorDialog(this, picked->first.fileBytes, true);
    if (!self || !edited) {
        co_return;
    }
    co_await sendChange(*edited, std::nullopt);
}

// Each caller fills one argument and leaves the other as nullopt, so an edit carries only the part
// that changed. The rows stay as they are unless the server accepts and returns the account.
QCoro::Task<void> AccountInfoLayout::sendChange(std::optional<QByteArray> avatarBytes,
                                                std::optional<QString> nickName) {
    QPointer<AccountInfoLayout> self(this);
    (void)KWSmartDialogUtils::showLoading();
    try {
        AccountService service;
        const ApiResponse<UserModel> answer =
            co_await service.updateUserInfo(std::move(avatarBytes), std::move(nickName));
        if (self) {
            if (answer.success && answer.data) {
                showAccount(*answer.data);
                if (users_) {
                    // showAccount has already replaced user_, so the bloc receives the account as
                    // the server answered it.
                    users_->add(UserInfoUpdated{user_});
                }
                // An answer without a text needs no toast: the row shows the change.
                if (answer.msg && !answer.msg->isEmpty()) {
                    AppToast::success(*answer.msg);
                }
            } else if (answer.success) {
                // Accepted but without an account to show: the old rows stay and the bloc is not
                // told.
                AppToast::error(translate(QStringLiteral("Data Error")));
            } else {
                AppToast::error(refusalText(answer.msg));
            }
        }
    } catch (...) {
        if (self) {
            ApiServiceCallbackUtil::showErrorToast(std::current_exception());
        }
    }
    // Stands after the try block because co_await is not allowed in a handler, and outside the
    // self checks so that the indicator goes away even when the view has.
    co_await KWSmartDialogUtils::dismissLoading();
}

QCoro::Task<void> AccountInfoLayout::onDeleteAccountTapped() {
    QPointer<AccountInfoLayout> self(this);
    MessageConfirmOptions options;
    options.dialogHeight = 250;
    // Cancel answers false and confirm true; a dialog closed without any answer gives nullopt,
    // which counts as false below.
    options.onCancel = [](const DialogContext& dialog, const PageContext&) { dialog.pop(false); };
    const std::optional<bool> confirmed = co_await PDialog::showMessageWithConfirmDialog<bool>(
        this, translate(QStringLiteral("deleteAccountComfirmMessage")),
        [](const DialogContext& dialog, const PageContext&) { dialog.pop(true); }, translate(QStringLiteral("Tip")),
        options);
    if (!self || !confirmed.value_or(false)) {
        co_return;
    }
    (void)KWSmartDialogUtils::showLoading();
    try {
        AccountService service;
        const ApiResponse<Json> answer = co_await service.deleteAccount();
        if (self) {
            if (answer.success) {
                // Closing the dialog may take this view with it.
                const QPointer<UserBloc> users = users_;
                // Copied to locals first, as members must not be read once pop() has run. The rest
                // of the coroutine uses only these locals and static calls.
                const DialogContext dialog = dialogContext_;
                dialog.pop();
                if (users) {
                    users->add(UserLogout{});
                }
            } else {
                AppToast::error(refusalText(answer.msg));
            }
        }
    } catch (...) {
        if (self) {
            ApiServiceCallbackUtil::showErrorToast(std::current_exception());
        }
    }
    co_await KWSmartDialogUtils::dismissLoading();
}

// ---- the page ---------------------------------------------------------------------------------------------

AccountInfoPage::AccountInfoPage(DialogContext dialogContext, UserBloc* users, QWidget* parent) : QWidget(parent) {
    setAccessibleName(translate(QStringLiteral("User Info")));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    QPointer<UserBloc> holder(users);
    RefreshableAsyncBuilder<ApiResponse<UserModel>>::Config config;
    // Runs for each read, and every successful one also passes the fresh account to the bloc, so
    // the rest of the program follows what this page shows.
    config.fetch = [holder]() -> QCoro::Task<std::optional<ApiResponse<UserModel>>> {
        AccountService service;
        ApiResponse<UserModel> answer = co_await service.getUserInfo();
        if (answer.success && !answer.data) {
            // A success without an account is no account to show.
            answer.success = false;
            answer.msg = translate(QStringLiteral("Data Error"));
        }
        if (answer.success && holder) {
            holder->add(UserInfoUpdated{*answer.data});
        }
        co_return answer;
    };
    // Dereferences data without a test, relying on the fetch above, which turns a success without
    // data into a refusal.
    config.builder = [dialogContext, holder](const ApiResponse<UserModel>& answer) -> QWidget* {
        return new AccountInfoLayout(*answer.data, dialogContext, holder, nullptr);
    };
    config.errorBuilder = [this, dialogContext, holder](const LoadError& error,
                                                        std::function<void()> retry) -> QWidget* {
        auto* view = new QWidget();
        auto* column = new QVBoxLayout(view);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(new DefaultErrorTipWidget(error, std::move(retry), std::nullopt, true, view), 1);
        // Tied to the page rather than to this error view, so the log-out still closes the dialog
        // if the view is replaced meanwhile.
        auto* logout = makeLogoutButton(this, dialogContext, holder, view);
        logout->setObjectName(QStringLiteral("errorLogout"));
        column->addWidget(logout);
        return view;
    };
    loader_ = new RefreshableAsyncBuilder<ApiResponse<UserModel>>(std::move(config), this);
    layout->addWidget(loader_);
}

AccountInfoLayout* AccountInfoPage::accountLayout() const {
    // The loader's content may also be the error view; the cast then yields nullptr.
    return loader_->content() ? qobject_cast<AccountInfoLayout*>(loader_->content()) : nullptr;
}

AppButton* AccountInfoPage::errorLogoutButton() const {
    // Finds the button by the object name given in the error builder, so the two strings must stay
    // equal.
    return loader_->content() ? loader_->content()->findChild<AppButton*>(QStringLiteral("errorLogout")) : nullptr;
}

QCoro::Task<void> logOutFromAccountDialog(QPointer<QWidget> page, DialogContext dialogContext,
                                          QPointer<UserBloc> users) {
    (void)KWSmartDialogUtils::showLoading();
    try {
        AccountService service;
        (void)co_await service.logout();
    } catch (...) {
        // The session ends here whatever the server says.
    }
    co_await KWSmartDialogUtils::dismissLoading();
    // Tested after both waits, since the user may have closed the dialog or opened another on top
    // meanwhile. In that case nothing is popped, which could hit the wrong dialog, and UserLogout
    // is not sent either.
    if (page && dialogContext.route() && RootNavigator::instance().top() == dialogContext.route()) {
        dialogContext.pop();
        if (users) {
            users->add(UserLogout{});
        }
    }
}

}  // namespace qp
