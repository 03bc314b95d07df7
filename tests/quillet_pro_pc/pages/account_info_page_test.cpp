// The "User Info" dialog against the loopback server, worked by keyboard: the account read and handed
// to the session, the nickname and avatar changes, log-out (also when the account cannot be read or
// the server is gone) and deletion of the account.
#include "quillet_pro_pc/pages/accounts/account_info_page.h"

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTest>

#include "account_pages_fixture.h"
#include "norvo_picture/models/image_edit_module/crop_transform_template.h"
#include "quillet_pro_pc/core/navigation/app_navigator.h"
#include "quillet_pro_pc/pages/home_screen/home_screen.h"
#include "quillet_pro_pc/widgets/async/empty_widget.h"
#include "quillet_pro_pc/widgets/async/refreshable_async_builder.h"
#include "quillet_pro_pc/widgets/buttons/app_button.h"
#include "quillet_pro_pc/widgets/image_picker/pc_image_picker_util.h"
#include "quillet_pro_pc/widgets/text_field/app_text_field.h"
#include "support/screen_grab.h"

namespace qp::test {
namespace {

// Works the account dialog from opening to closing and checks each outcome in up to three places:
// the labels of the page, the user held by the session, and the requests the server recorded.
// SetUp logs a user in, and a test then routes the server's answers, opens the dialog and presses
// its controls. The session takes events from a queue, so its state is polled with spinUntil and
// not read straight after an action. The flag closed is set by a coroutine that waits for the
// dialog to complete. An openDialogs() count of 1 means that only the account dialog is left.
const char* kInfoPath = "/api/printerAuth/user/getUserInfo";
const char* kUpdatePath = "/api/printerAuth/user/updateUserInfo";
const char* kAccountAnswer =
    R"({"code":200,"data":{"userId":31,"uuid":"u-31","userName":"mia@example.com","nickName":"Mia","email":"mia@example.com"}})";

class AccountInfoPageTest : public AccountPagesFixture {
  protected:
    void SetUp() override {
        AccountPagesFixture::SetUp();
        logIn();
    }
    void logIn() {
        UserModel user;
        user.userId = 31;
        user.uuid = QStringLiteral("u-31");
        user.userName = QStringLiteral("mia@example.com");
        // Differs from the server's Mia, so a test can tell when the session has taken over the
        // account that was read.
        user.nickName = QStringLiteral("Old name");
        blocs->userBloc().add(UserLoggedIn{LoginResponseModel{QStringLiteral("tok-31"), user}, false});
        // The login event is handled later, so the helper returns only once the session reports
        // it.
        ASSERT_TRUE(spinUntil([&] { return blocs->userBloc().state().hasLoggedIn(); }));
    }
    void TearDown() override {
        // Both hooks are static and may hold lambdas that refer to locals of the test body, which
        // has ended by now. They are emptied before the rest of the fixture is taken down.
        ImagePickerHandler::setFileChooser({});
        AppNavigator::setImageEditorContent({});
        AccountPagesFixture::TearDown();
    }

    // Opens the dialog as the side bar's user tip does; `closed` turns true once it completes.
    AccountInfoPage* open() {
        // Cleared on each opening, because the log-out test opens the dialog several times and
        // waits for this flag each time.
        closed = false;
        // The fixture is passed as a parameter because the lambda is a temporary that is gone
        // after this statement, while the coroutine is still suspended. A captured pointer would
        // be lost with it, but a parameter is copied into the coroutine's frame. The task is not
        // awaited, so open() can go on while the dialog is up.
        [](AccountInfoPageTest* self) -> QCoro::Task<void> {
            co_await AccountPageUtil::showAccountInfoDialog(&self->window_);
            self->closed = true;
        }(this);
        DialogRoute* route = top();
        return route ? route->findChild<AccountInfoPage*>() : nullptr;
    }
    // The layout exists only after the account has been read, so this suits tests whose read
    // succeeds. It gives null when the page is missing or the wait runs out; tests of a failed
    // read call open() instead.
    AccountInfoLayout* openLoaded() {
        AccountInfoPage* page = open();
        if (!page || !spinUntil([&] { return page->accountLayout() != nullptr; })) {
            return nullptr;
        }
        return page->accountLayout();
    }
    // Keyboard activation of a control.
    void press(QWidget* control) {
        // Space goes to the focused control. The settle() afterwards lets a dialog opened by the
        // key come up, which is why callers can search the top route straight away.
        control->setFocus();
        QTest::keyClick(control, Qt::Key_Space);
        settle();
    }
    template <typename T>
    T* inTop(const char* name) {
        // Only the front dialog is searched, so confirmButton and cancelButton mean its buttons
        // and not those of a dialog beneath it.
        DialogRoute* route = top();
        return route ? route->findChild<T*>(QString::fromLatin1(name)) : nullptr;
    }
    int requestsTo(const char* path) const {
        int n = 0;
        for (const RecordedRequest& r : server.requests()) {
            // The comparison adds 1 or 0. The method is not looked at, and the count covers
            // everything the server has recorded so far, so it grows through a test.
            n += r.path == QString::fromLatin1(path);
        }
        return n;
    }
    // Needs a current user, since the pointer is followed unchecked. A user without a nickname
    // reads as an empty string.
    QString nickNameOfSession() const { return blocs->userBloc().currentUser()->nickName.value_or(QString()); }
};

TEST_F(AccountInfoPageTest, ShowsTheServersAccountAndHandsItToTheSession) {
    server.route("GET", kInfoPath, HttpTestResponse::json(kAccountAnswer));
    AccountInfoLayout* layout = openLoaded();
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->nickNameLabel()->text(), QStringLiteral("Mia"));
    EXPECT_EQ(layout->emailLabel()->text(), QStringLiteral("mia@example.com"));
    // The account answer carries no avatar, so the placeholder is expected.
    EXPECT_FALSE(layout->avatar()->showsPicture());
    // The session takes the account on a later turn.
    EXPECT_TRUE(spinUntil([&] { return nickNameOfSession() == QStringLiteral("Mia"); }));
    EXPECT_EQ(top()->findChild<AccountInfoPage*>()->accessibleName(), translate(QStringLiteral("User Info")));
    // Escape closes it; nothing else changes.
    QTest::keyClick(layout->nickNameEditButton(), Qt::Key_Escape);
    ASSERT_TRUE(spinUntil([&] { return closed; }));
    EXPECT_TRUE(blocs->userBloc().state().hasLoggedIn());
}

TEST_F(AccountInfoPageTest, NicknameIsSentTrimmedOnlyWhenItChangesAndARefusalKeepsTheOldOne) {
    server.route("GET", kInfoPath, HttpTestResponse::json(kAccountAnswer));
    AccountInfoLayout* layout = openLoaded();
    ASSERT_NE(layout, nullptr);
    // The session's holder takes the server's account from its queue on a later turn.
    ASSERT_TRUE(spinUntil([&] { return nickNameOfSession() == QStringLiteral("Mia"); }, std::chrono::seconds(30)));
    // Opens the nickname dialog, checks that it starts with the name shown in the row, empties it
    // with Ctrl+A and Backspace, and types the text key by key so that the field's own input
    // limits apply. The caller gets the field, or null when the dialog did not open, and then
    // confirms or cancels itself.
    auto edit = [&](const QString& text) -> AppTextField* {
        press(layout->nickNameEditButton());
        auto* field = inTop<AppTextField>("inputField");
        if (!field) {
            return nullptr;
        }
        EXPECT_EQ(field->text(), layout->nickNameLabel()->text());
        field->editor()->setFocus();
        QTest::keyClick(field->lineEdit(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(field->lineEdit(), Qt::Key_Backspace);
        QTest::keyClicks(field->lineEdit(), text);
        return field;
    };

    // The current name with blanks around it, and a cancelled dialog: nothing is sent.
    ASSERT_NE(edit(QStringLiteral("  Mia  ")), nullptr);
    press(inTop<AppButton>("confirmButton"));
    ASSERT_NE(edit(QStringLiteral("Somebody")), nullptr);
    press(inTop<AppButton>("cancelButton"));
    EXPECT_EQ(requestsTo(kUpdatePath), 0);
    // Both nickname dialogs have closed, the confirmed one as well as the cancelled one.
    EXPECT_EQ(openDialogs(), 1);

    // Typing stops at 30 characters.
    AppTextField* field = edit(QString(31, u'n'));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text().size(), 30);
    press(inTop<AppButton>("cancelButton"));

    // The refusal is the code 1005 in the body, and its msg becomes the error toast. Neither the
    // row nor the session may change.
    server.route("POST", kUpdatePath, HttpTestResponse::json(R"({"code":1005,"msg":"Name taken"})"));
    ASSERT_NE(edit(QStringLiteral(" Ann ")), nullptr);
    press(inTop<AppButton>("confirmButton"));
    ASSERT_TRUE(
        spinUntil([&] { return toast() == std::make_pair(QStringLiteral("error"), QStringLiteral("Name taken")); }));
    EXPECT_EQ(layout->nickNameLabel()->text(), QStringLiteral("Mia"));
    EXPECT_EQ(nickNameOfSession(), QStringLiteral("Mia"));
    ASSERT_EQ(requestsTo(kUpdatePath), 1);
    // In a multipart form a blank line separates the headers of a part from its value, so this
    // match shows that the typed name was sent as Ann without its blanks. The count of 1 just
    // above belongs to this attempt.
    const QByteArray body = server.requests().back().body;
    EXPECT_TRUE(body.contains("name=\"nickName\"\r\n\r\nAnn\r\n")) << body.toStdString();
    EXPECT_FALSE(body.contains("avatar.png"));
    // The loading indicator is waited out here so that the next edit starts without it.
    EXPECT_TRUE(spinUntil([] { return !SmartDialog::isLoadingShown(); }));

    // Replaces the refusal for the same path, so the same input now succeeds and the row takes the
    // nickname from the answer.
    server.route(
        "POST", kUpdatePath,
        HttpTestResponse::json(R"({"code":200,"msg":"Saved","data":{"userId":31,"uuid":"u-31",)"
                               R"("userName":"mia@example.com","nickName":"Ann","email":"mia@example.com"}})"));
    ASSERT_NE(edit(QStringLiteral(" Ann ")), nullptr);
    press(inTop<AppButton>("confirmButton"));
    ASSERT_TRUE(
        spinUntil([&] { return toast() == std::make_pair(QStringLiteral("success"), QStringLiteral("Saved")); }));
    EXPECT_EQ(layout->nickNameLabel()->text(), QStringLiteral("Ann"));
    // The row changes with the answer; the session's holder takes the new account from its queue on a
    // later turn (behind any event still storing an earlier account), and the side bar's user tip
    // follows the session.
    EXPECT_TRUE(spinUntil([&] { return nickNameOfSession() == QStringLiteral("Ann"); }, std::chrono::seconds(30)));
    EXPECT_TRUE(spinUntil([] { return !SmartDialog::isLoadingShown(); }));
}

TEST_F(AccountInfoPageTest, AvatarIsPickedCutRoundAndSentUnlessEitherStepIsCancelled) {
    server.route("GET", kInfoPath, HttpTestResponse::json(kAccountAnswer));
    const QString picture = dir.filePath(QStringLiteral("me.png"));
    // Larger than what the editor is handed further down, so the test also sees the picture being
    // scaled.
    QImage big(1600, 1200, QImage::Format_RGB32);
    big.fill(Qt::red);
    ASSERT_TRUE(big.save(picture));
    QStringList chosen;
    // A copy: `co_return` of a named list moves from it (QCoro), which would empty `chosen` for the next pick.
    ImagePickerHandler::setFileChooser([&chosen](bool) -> QCoro::Task<QStringList> { co_return QStringList(chosen); });
    std::optional<ImageCropConfig> editorConfig;
    // A plain widget takes the place of the editor. It records the configuration it was given, and
    // its object name lets the test find it and close its route with a result of its choice.
    AppNavigator::setImageEditorContent(
        [&editorConfig](const DialogContext&, const PageContext&, ImageCropConfig config) -> QWidget* {
            editorConfig = config;
            auto* editor = new QWidget();
            editor->setObjectName(QStringLiteral("testEditor"));
            return editor;
        });
    AccountInfoLayout* layout = openLoaded();
    ASSERT_NE(layout, nullptr);

    // Nothing picked.
    press(layout->avatarEditButton());
    settle();
    // An empty choice ends the flow before any editor opens.
    EXPECT_EQ(openDialogs(), 1);

    // Picked, then the editor closed without a result.
    chosen = {picture};
    press(layout->avatarEditButton());
    ASSERT_TRUE(spinUntil([&] { return inTop<QWidget>("testEditor") != nullptr; }));
    ASSERT_TRUE(editorConfig.has_value());
    EXPECT_TRUE(editorConfig->fixedCircleMask);
    const QImage handed = QImage::fromData(editorConfig->imageBytes);
    // The longer side is brought down to 1000 and the proportions are kept: 1600 to 1000 is a
    // factor of 0.625, and 1200 times 0.625 is 750.
    EXPECT_EQ(handed.size(), QSize(1000, 750));
    // Closing the route without a value counts as cancelling. Afterwards there must be no request
    // and no toast.
    top()->pop();
    ASSERT_TRUE(spinUntil([&] { return openDialogs() == 1; }));
    settle();
    EXPECT_EQ(requestsTo(kUpdatePath), 0);
    EXPECT_EQ(toast(), std::make_pair(QString(), QString()));

    // Picked and cut: the cut-out is sent and the answer's address shown.
    server.route("POST", kUpdatePath,
                 HttpTestResponse::json(R"({"code":200,"data":{"userId":31,"uuid":"u-31","userName":"mia@example.com",)"
                                        R"("nickName":"Mia","avatar":"http://127.0.0.1:1/a.png"}})"));
    press(layout->avatarEditButton());
    ASSERT_TRUE(spinUntil([&] { return inTop<QWidget>("testEditor") != nullptr; }));
    CropImageResult cut;
    // These bytes are no real picture, so finding them in the request shows that the cut-out is
    // passed on as it came from the editor.
    cut.bytes = QByteArray("round-cut-bytes");
    top()->pop(std::any(cut));
    ASSERT_TRUE(spinUntil([&] { return requestsTo(kUpdatePath) == 1; }));
    const QByteArray body = server.requests().back().body;
    EXPECT_TRUE(body.contains("filename=\"avatar.png\"")) << body.toStdString();
    EXPECT_TRUE(body.contains("round-cut-bytes"));
    // Only the avatar part is sent; an unchanged nickname is left out of the form.
    EXPECT_FALSE(body.contains("name=\"nickName\""));
    ASSERT_TRUE(spinUntil([&] { return layout->userModel().avatar.has_value(); }));
    // The session takes the new account.
    EXPECT_TRUE(spinUntil(
        [&] { return blocs->userBloc().currentUser()->avatar == QStringLiteral("http://127.0.0.1:1/a.png"); }));
    EXPECT_TRUE(spinUntil([] { return !SmartDialog::isLoadingShown(); }));
    // The address cannot be loaded: the placeholder stays.
    EXPECT_FALSE(layout->avatar()->showsPicture());
}

TEST_F(AccountInfoPageTest, LogoutEndsTheSessionWhateverTheServerDoes) {
    // The flag readable picks both the answer to the account read and the place where the log-out
    // button is looked for. The answer to the log-out call varies separately.
    struct Case {
        const char* name;
        bool readable;
        HttpTestResponse logoutAnswer;
    };
    const Case cases[] = {
        {"answered", true, HttpTestResponse::json(R"({"code":200})")},
        {"refused", true, HttpTestResponse::json(R"({"code":500,"msg":"no"})", 500)},
        {"account unreadable", false, HttpTestResponse::json(R"({"code":200})")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp has logged in for the first case. Each case ends with the default user, so the
        // later ones log in again.
        if (!blocs->userBloc().state().hasLoggedIn()) {
            logIn();
        }
        server.route("GET", kInfoPath,
                     c.readable ? HttpTestResponse::json(kAccountAnswer)
                                : HttpTestResponse::json(R"({"code":1009,"msg":"Account locked"})"));
        server.route("DELETE", "/api/printerAuth/logout", c.logoutAnswer);
        AccountInfoPage* page = open();
        ASSERT_NE(page, nullptr);
        AppButton* logout = nullptr;
        // With a readable account the button belongs to the layout, otherwise to the error view.
        // Until the matching one exists the lambda yields null and the wait goes on.
        ASSERT_TRUE(spinUntil([&] {
            logout = c.readable ? (page->accountLayout() ? page->accountLayout()->logoutButton() : nullptr)
                                : page->errorLogoutButton();
            return logout != nullptr;
        }));
        if (!c.readable) {
            auto* error = page->findChild<DefaultErrorTipWidget*>();
            ASSERT_NE(error, nullptr);
            EXPECT_EQ(DefaultErrorTipWidget::errorMessage(error->error()), QStringLiteral("Account locked"));
        }
        press(logout);
        ASSERT_TRUE(spinUntil([&] { return closed; }));
        EXPECT_TRUE(spinUntil([&] { return blocs->userBloc().state().isDefaultUser(); }));
        EXPECT_FALSE(SmartDialog::isLoadingShown());
    }
}

TEST_F(AccountInfoPageTest, LogoutWithoutNetworkEndsTheSessionOnceTheCallFails) {
    server.route("GET", kInfoPath, HttpTestResponse::json(kAccountAnswer));
    AccountInfoLayout* layout = openLoaded();
    ASSERT_NE(layout, nullptr);
    // The call stays open without an answer, so the test can check that the loading indicator is
    // up while the dialog and the session are still there.
    server.route("DELETE", "/api/printerAuth/logout", HttpTestResponse::stalled());
    press(layout->logoutButton());
    ASSERT_TRUE(spinUntil([] { return SmartDialog::isLoadingShown(); }));
    EXPECT_FALSE(closed);
    EXPECT_TRUE(blocs->userBloc().state().hasLoggedIn());
    // The network goes: the server is unreachable. (Only dropping the connection is no failure: the
    // HTTP client sends the idempotent request again, to the same stalled answer.)
    server.goAway();
    // Nothing is pressed again: the failure of the pending call alone closes the dialog and ends
    // the session.
    ASSERT_TRUE(spinUntil([&] { return closed; }));
    EXPECT_TRUE(spinUntil([&] { return blocs->userBloc().state().isDefaultUser(); }));
    EXPECT_FALSE(SmartDialog::isLoadingShown());
}

TEST_F(AccountInfoPageTest, DeletionAsksFirstAndARefusalKeepsTheAccount) {
    const char* kDeletePath = "/api/printerAuth/writeOff";
    server.route("GET", kInfoPath, HttpTestResponse::json(kAccountAnswer));
    AccountInfoLayout* layout = openLoaded();
    ASSERT_NE(layout, nullptr);

    press(layout->deleteAccountButton());
    EXPECT_EQ(topMessage(), translate(QStringLiteral("deleteAccountComfirmMessage")));
    press(inTop<AppButton>("cancelButton"));
    ASSERT_TRUE(spinUntil([&] { return openDialogs() == 1; }));
    settle();
    // Cancelling the question sends nothing.
    EXPECT_EQ(requestsTo(kDeletePath), 0);

    // This refusal has no msg, so the toast falls back to Unknown error.
    server.route("POST", kDeletePath, HttpTestResponse::json(R"({"code":1010})"));
    press(layout->deleteAccountButton());
    press(inTop<AppButton>("confirmButton"));
    ASSERT_TRUE(
        spinUntil([&] { return toast() == std::make_pair(QStringLiteral("error"), QStringLiteral("Unknown error")); }));
    // After a refusal the dialog stays open and the user stays logged in, so the deletion can be
    // tried again from the same layout.
    EXPECT_FALSE(closed);
    EXPECT_TRUE(blocs->userBloc().state().hasLoggedIn());

    server.route("POST", kDeletePath, HttpTestResponse::json(R"({"code":200})"));
    press(layout->deleteAccountButton());
    press(inTop<AppButton>("confirmButton"));
    ASSERT_TRUE(spinUntil([&] { return closed; }));
    EXPECT_TRUE(spinUntil([&] { return blocs->userBloc().state().isDefaultUser(); }));
    // One request was refused and one accepted; the cancelled attempt added none.
    EXPECT_EQ(requestsTo(kDeletePath), 2);
    EXPECT_FALSE(SmartDialog::isLoadingShown());
}

// ---- on an X server ---------------------------------------------------------------------------------------

class AccountInfoXvfb : public AccountInfoPageTest {};

TEST_F(AccountInfoXvfb, AccountRowsAndButtonsOnScreen) {
    // The checks below read pixels from a window shown by an X server, so on other Qt platforms
    // the test is skipped and does not fail.
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
        GTEST_SKIP() << "needs an X server (ctest -R quillet_pro_pc.xvfb)";
    }
    server.route("GET", kInfoPath, HttpTestResponse::json(kAccountAnswer));
    window_.resize(1200, 760);
    AccountInfoLayout* layout = openLoaded();
    ASSERT_NE(layout, nullptr);
    // The window has to be exposed before it is grabbed, or there may be nothing drawn to read.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
    const QImage shot = grabSettled(window_);
    ASSERT_FALSE(shot.isNull());
    // QImage::save does not create folders, so the target folder is made first.
    QDir().mkpath(QStringLiteral(QP_ARTIFACT_DIR));
    EXPECT_TRUE(shot.save(QStringLiteral(QP_ARTIFACT_DIR "/account_info_dialog_xvfb.png")));
    // The placeholder avatar's light grey and the delete button's red text reached the screen.
    const QRect avatar(layout->avatar()->mapTo(&window_, QPoint(0, 0)), layout->avatar()->size());
    // The point lies 4 pixels in from the left edge at mid height, which is still inside a round
    // avatar and well away from its centre.
    const QColor ground = shot.pixelColor(avatar.left() + 4, avatar.center().y());
    EXPECT_GT(ground.red(), 230);
    EXPECT_GT(ground.green(), 230);
    const QRect del(layout->deleteAccountButton()->mapTo(&window_, QPoint(0, 0)),
                    layout->deleteAccountButton()->size());
    // Scans the middle row of the button and stops at the first red pixel, since a single fixed
    // point could fall between two letters. White (255, 255, 255) passes the red limit of 200 but
    // fails the limit of 140 on green and blue, so a light background is not taken for text.
    bool red = false;
    for (int x = del.left(); x < del.right() && !red; ++x) {
        const QColor c = shot.pixelColor(x, del.center().y());
        red = c.red() > 200 && c.green() < 140 && c.blue() < 140;
    }
    EXPECT_TRUE(red);
}

}  // namespace
}  // namespace qp::test
