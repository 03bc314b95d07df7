// The e-mail login page on a shown window against the loopback server: the checks in order, what is
// sent, refusals, and the log-in reaching the session holder, which closes the dialog.
#include "quillet_pro_pc/pages/accounts/login_with_email_page.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QTest>

#include "account_pages_fixture.h"
#include "fluxon_component/timing/timer_source.h"
#include "quillet_pro_pc/core/app_blocs.h"
#include "quillet_pro_pc/core/database/app_database.h"
#include "quillet_pro_pc/core/database/user_database_service.h"
#include "quillet_pro_pc/core/file_paths.h"
#include "quillet_pro_pc/core/network/api_service_callback_util.h"
#include "quillet_pro_pc/core/user/user_bloc.h"
#include "quillet_pro_pc/pages/accounts/account_page_util.h"
#include "quillet_pro_pc/pages/accounts/account_views.h"
#include "quillet_pro_pc/pages/accounts/email_code_pages.h"
#include "quillet_pro_pc/utils/logger/app_logger.h"
#include "quillet_pro_pc/widgets/buttons/app_button.h"
#include "quillet_pro_pc/widgets/text_field/app_text_field.h"
#include "support/screen_grab.h"
#include "ui_kit/accessibility/accessible_descriptor.h"

namespace qp::test {
namespace {

// Answers log-in, registration and password reset alike, which all end in a session. The user id
// matters beyond the session check: the account's database file is looked up under "31" after
// registration. The token is compared with the stored one and searched for in the log.
const char* kEmailPageLoginAnswer =
    R"({"code":200,"data":{"token":"tok-SECRET-3","user":{"userId":31,"uuid":"u-31","userName":"mia@example.com"}}})";

class LoginWithEmailPageTest : public AccountPagesFixture {
  protected:
    // Opens the login dialog; returns its page.
    LoginWithEmailPage* open() {
        // The page is looked up inside the topmost route, so this gives null both when no dialog
        // opened and when the top one holds another page. Callers assert on the result before they
        // use it.
        openLoginDialog();
        DialogRoute* route = top();
        return route ? route->findChild<LoginWithEmailPage*>() : nullptr;
    }
    // Types as the user does: everything selected and replaced.
    void type(AppTextField* field, const QString& text) {
        // ASSERT_NE needs a function returning void, and on failure it leaves only type(); the
        // calling test runs on with the field unchanged.
        auto* editor = field->findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr);
        editor->setFocus();
        // Clearing first lets one page serve several inputs: without it "mia.example.com" would be
        // typed behind the blanks left by the row before. On an empty field both keys change
        // nothing.
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(editor, Qt::Key_Backspace);
        QTest::keyClicks(editor, text);
        settle();
    }
};

TEST_F(LoginWithEmailPageTest, ChecksRunInOrderAndSendNothingUntilAllPass) {
    // The route would grant a log-in, so an input that slipped past the checks would show up as a
    // recorded request instead of failing on the way.
    server.route("POST", "/api/printerAuth/login", HttpTestResponse::json(kEmailPageLoginAnswer));
    LoginWithEmailPage* page = open();
    ASSERT_NE(page, nullptr);
    struct Case {
        const char* email;
        QString password;
        bool agree;
        const char* warning;
    };
    // Each row breaks a single rule, so the warning tells which check stopped it. Six blanks count
    // as no password, not as a bad one. Five and 21 characters are refused, while 20 get through:
    // the last row is stopped only by the missing agreement. The padded address passes the e-mail
    // check.
    const Case cases[] = {
        {"   ", QStringLiteral("secret1"), true, "Please input your email"},
        {"mia.example.com", QStringLiteral("secret1"), true, "Email Invalid"},
        {" mia@example.com ", QStringLiteral("      "), true, "Please input your password"},
        {" mia@example.com ", QStringLiteral("12345"), true, "Password Invalid"},
        {" mia@example.com ", QString(21, u'x'), true, "Password Invalid"},
        {" mia@example.com ", QString(20, u'x'), false,
         "Please read and agree to the Privacy Policy and User Agreement"},
    };
    for (const Case& c : cases) {
        type(page->emailField(), QString::fromUtf8(c.email));
        type(page->passwordField(), c.password);
        page->agreementButton()->checkBox()->setChecked(c.agree);
        click(page->loginButton());
        settle();
        EXPECT_EQ(toast(), std::make_pair(QStringLiteral("warning"), QString::fromUtf8(c.warning))) << c.email;
    }
    // Looked at once after the loop, because the server keeps its requests: a single one sent by
    // any of the six rows would be found here.
    EXPECT_TRUE(server.requests().empty());
}

// One page with one set of typed values meets three answers in turn: a refusal, a success code
// without a session, and a real log-in. Setting the route again changes the answer to the next
// click, and the dialog has to survive the first two.
TEST_F(LoginWithEmailPageTest, ARefusalShowsTheServerTextAndALogInClosesTheDialog) {
    server.route("POST", "/api/printerAuth/login", HttpTestResponse::json(R"({"code":1003,"msg":"Wrong password"})"));
    LoginWithEmailPage* page = open();
    ASSERT_NE(page, nullptr);
    type(page->emailField(), QStringLiteral("  mia@example.com "));
    type(page->passwordField(), QStringLiteral(" pass 1 "));
    page->agreementButton()->checkBox()->setChecked(true);
    click(page->loginButton());
    ASSERT_TRUE(spinUntil([&] { return toast().first == QStringLiteral("error"); }));
    EXPECT_EQ(toast().second, QStringLiteral("Wrong password"));
    ASSERT_EQ(server.requests().size(), 1u);
    const Json body = Json::parse(server.requests()[0].body.toStdString());
    EXPECT_EQ(body["username"], "mia@example.com");
    EXPECT_EQ(body["password"], " pass 1 ");
    EXPECT_TRUE(spinUntil([] { return !SmartDialog::isLoadingShown(); }));
    EXPECT_FALSE(closed);

    // A code of 200 is not enough: without token and user there is nobody to log in, and the
    // message is shown instead. The wait is on the new text, since waiting for an "error" toast
    // could be met by the one from the refusal before.
    server.route("POST", "/api/printerAuth/login", HttpTestResponse::json(R"({"code":200,"msg":"no session"})"));
    click(page->loginButton());
    ASSERT_TRUE(spinUntil([&] { return toast().second == QStringLiteral("no session"); }));

    server.route("POST", "/api/printerAuth/login", HttpTestResponse::json(kEmailPageLoginAnswer));
    click(page->loginButton());
    ASSERT_TRUE(spinUntil([&] { return closed; }));
    EXPECT_EQ(openDialogs(), 0);
    EXPECT_EQ(blocs->userBloc().state().kind, UserState::Kind::UserLoggedInSuccess);
    EXPECT_EQ(blocs->userBloc().currentUser()->userId, 31);
    // Read back from the user storage, not from the bloc, so this covers the token being stored as
    // well as the state change.
    EXPECT_EQ(awaitSafe(UserStorageService::getCurrentUserToken()), QStringLiteral("tok-SECRET-3"));
    EXPECT_FALSE(SmartDialog::isLoadingShown());
}

TEST_F(LoginWithEmailPageTest, OfflineTheErrorStaysLongEnoughToReadAndIsReadOut) {
    // The clock is declared before the scope that installs it and so outlives it, as locals are
    // destroyed in reverse order. It is in place before the page opens, and toast time then moves
    // only by advance().
    ManualTimerSource clock;
    ScopedTimerSource useClock(clock);
    QStringList announced;
    const QMetaObject::Connection listening =
        QObject::connect(&AccessibleDescriptor::announcements(), &AccessibleAnnouncements::announced,
                         [&announced](QWidget*, const QString& text) { announced << text; });
    LoginWithEmailPage* page = open();
    ASSERT_NE(page, nullptr);
    type(page->emailField(), QStringLiteral("mia@example.com"));
    type(page->passwordField(), QStringLiteral("secret1"));
    page->agreementButton()->checkBox()->setChecked(true);
    server.goAway();  // no network: the server cannot be reached
    click(page->loginButton());
    // Kept in one variable because the text is used three ways: as the toast, as the announcement,
    // and as the input from which the display time is worked out.
    const QString error = QStringLiteral("Network Connect Error");
    ASSERT_TRUE(spinUntil([&] { return toast() == std::make_pair(QStringLiteral("error"), error); }));
    EXPECT_TRUE(spinUntil([] { return !SmartDialog::isLoadingShown(); }));
    EXPECT_TRUE(announced.contains(error)) << announced.join(u'|').toStdString();
    QObject::disconnect(listening);
    // Still there after more than twice the plain toast's two seconds; the typing is kept.
    clock.advance(AppToast::errorDisplayTimeMs(error) - 1);
    // The clock now stands one millisecond before the end of the display time, the last moment at
    // which the toast must still be there.
    settle();
    EXPECT_EQ(toast(), std::make_pair(QStringLiteral("error"), error));
    // A floor of its own: the steps around it follow whatever errorDisplayTimeMs() returns and
    // would pass for a far shorter time too.
    EXPECT_GE(AppToast::errorDisplayTimeMs(error), 5000);
    EXPECT_FALSE(closed);
    EXPECT_EQ(page->emailField()->findChild<QLineEdit*>()->text(), QStringLiteral("mia@example.com"));
    // The missing millisecond. With a display time of 5000 the toast is there at 4999 and gone at
    // 5000, so the two steps pin its end exactly.
    clock.advance(1);
    settle();
    EXPECT_EQ(SmartDialog::currentToast(), nullptr);
}

TEST_F(LoginWithEmailPageTest, ClosingByHandCompletesWithNobodyLoggedIn) {
    LoginWithEmailPage* page = open();
    ASSERT_NE(page, nullptr);
    // The accessible names are the same texts as the warnings for empty fields.
    EXPECT_EQ(page->emailField()->accessibleName(), QStringLiteral("Please input your email"));
    EXPECT_EQ(page->passwordField()->accessibleName(), QStringLiteral("Please input your password"));
    // An empty std::any is a close without a result. The dialog's completion must still run, which
    // is what sets closed, and the user must stay the default one.
    RootNavigator::instance().top()->pop(std::any());
    ASSERT_TRUE(spinUntil([&] { return closed; }));
    EXPECT_TRUE(blocs->userBloc().state().isDefaultUser());
}

// Follows one registration from the code request to the moved data. The countdown runs on the
// manual clock, so over a minute of it passes at once; the network answers are still waited for
// with spinUntil.
TEST_F(LoginWithEmailPageTest, RegistrationMailsACodeCountsDownAndRegistersTheAnonymousDataIntoTheAccount) {
    ManualTimerSource clock;
    ScopedTimerSource useClock(clock);
    server.route("POST", "/api/printerAuth/sendMessage", HttpTestResponse::json(R"({"code":200,"msg":"Code sent"})"));
    LoginWithEmailPage* login = open();
    ASSERT_NE(login, nullptr);
    click(login->registerNowButton()->button());
    settle();
    auto* page = top()->findChild<RegisterWithEmailPage*>();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(page->isVisible());
    EXPECT_EQ(page->codeField()->field()->accessibleName(), QStringLiteral("Please input your verify code"));
    EXPECT_EQ(page->mainButton()->config().text, QStringLiteral("Register Now"));

    // The e-mail is checked before a code is asked for.
    for (const auto& [email, warning] :
         {std::pair{" ", "Please input your email"}, {"mia.example.com", "Email Invalid"}}) {
        type(page->emailField(), QString::fromUtf8(email));
        click(page->codeField()->sendButton());
        settle();
        EXPECT_EQ(toast(), std::make_pair(QStringLiteral("warning"), QString::fromUtf8(warning)));
    }
    // Neither bad address reached the server, and neither started the countdown, so the user can
    // correct the address and send at once.
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(page->sendEnabled());

    type(page->emailField(), QStringLiteral("  mia@example.com "));
    // Sent by the space bar here and by a click further down, so both ways of pressing the button
    // are covered. The lock comes only with the server's answer, hence the wait.
    QTest::keyClick(page->codeField()->sendButton(), Qt::Key_Space);
    ASSERT_TRUE(spinUntil([&] { return !page->sendEnabled(); }));
    EXPECT_EQ(toast(), std::make_pair(QStringLiteral("success"), QStringLiteral("Code sent")));
    ASSERT_EQ(server.requests().size(), 1u);
    // Compared as raw bytes, so this fixes the trimmed address, the order of the keys and the
    // absence of further ones. The type tells the server which flow the code is for; the reset
    // page sends "forgetPassword".
    EXPECT_EQ(server.requests()[0].body, QByteArray(R"({"receiveMailAccount":"mia@example.com","type":"register"})"));
    EXPECT_EQ(page->codeField()->sendButton()->config().text, QStringLiteral("60"));
    EXPECT_FALSE(page->codeField()->sendButton()->isButtonEnabled());
    clock.advance(1000);
    EXPECT_EQ(page->codeField()->sendButton()->config().text, QStringLiteral("59"));
    // 1000 + 59000 ms make 60 seconds, and the label has gone from 60 down to 0. Zero is still a
    // locked step: only the next second brings "Send" back, so the button is locked for 61 seconds
    // in all.
    clock.advance(59000);
    EXPECT_EQ(page->codeField()->sendButton()->config().text, QStringLiteral("0"));
    EXPECT_FALSE(page->codeField()->sendButton()->isButtonEnabled());
    clock.advance(1000);
    EXPECT_EQ(page->codeField()->sendButton()->config().text, QStringLiteral("Send"));
    EXPECT_TRUE(page->codeField()->sendButton()->isButtonEnabled());

    // Left during a countdown and opened anew: "Send" at once.
    click(page->codeField()->sendButton());
    ASSERT_TRUE(spinUntil([&] { return !page->sendEnabled(); }));
    // Five seconds into the second countdown, so a page that took over the old state would not
    // show "Send".
    clock.advance(5000);
    // The raw pointer dangles once the page is deleted; the QPointer turns null and so shows when
    // that has happened.
    QPointer<RegisterWithEmailPage> gone(page);
    AppButton* back = page->findChild<PDialogAccountBar*>()->backButton();
    ASSERT_NE(back, nullptr);
    click(back);
    // The old page must be gone before the new one is looked up, or findChild could return the old
    // one. Each round settles, so that deferred deletions get to run.
    ASSERT_TRUE(spinUntil([&] {
        settle();
        return gone.isNull();
    }));
    click(login->registerNowButton()->button());
    settle();
    page = top()->findChild<RegisterWithEmailPage*>();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->sendEnabled());
    EXPECT_EQ(page->codeField()->sendButton()->config().text, QStringLiteral("Send"));

    // The final checks in order; the code may carry blanks and is sent as typed.
    type(page->emailField(), QStringLiteral(" mia@example.com "));
    // Address and password are now valid and the code is still empty, so the next click can be
    // stopped by the code check alone.
    type(page->passwordField(), QStringLiteral("secret1"));
    click(page->mainButton());
    settle();
    EXPECT_EQ(toast().second, QStringLiteral("Please input your verify code"));
    type(page->codeField()->field(), QStringLiteral(" 4711 "));
    click(page->mainButton());
    settle();
    EXPECT_EQ(toast().second, QStringLiteral("Please read and agree to the Privacy Policy and User Agreement"));
    // The code requests are already in the list, so the registration is measured by growth:
    // exactly one more request.
    const std::size_t sentBefore = server.requests().size();

    // The anonymous user's template moves into the new account.
    {
        // Waiting for a trivial query makes sure the service has the anonymous database open. The
        // second connection below is opened without the create flag and would fail on a missing
        // file, and the insert needs the pattern table. The block closes that connection before
        // registration starts to move the data.
        auto db = DatabaseService::instance().database();
        awaitSafe(db->run<int>([](SQLite::Database& d) { return d.execAndGet("SELECT 1").getInt(); }));
        SQLite::Database anon(AppDatabase::databaseFilePath(QStringLiteral("default_user")).toStdString(),
                              SQLite::OPEN_READWRITE);
        anon.exec("INSERT INTO pattern (local_id, name) VALUES ('t1', 'anon template')");
    }
    server.route("POST", "/api/printerAuth/register", HttpTestResponse::json(kEmailPageLoginAnswer));
    page->agreementButton()->checkBox()->setChecked(true);
    click(page->mainButton());
    ASSERT_TRUE(spinUntil([&] { return closed; }));
    ASSERT_EQ(server.requests().size(), sentBefore + 1);
    const Json body = Json::parse(server.requests().back().body.toStdString());
    EXPECT_EQ(body["username"], "mia@example.com");
    EXPECT_EQ(body["authCode"], " 4711 ");
    EXPECT_EQ(body["password"], "secret1");
    EXPECT_EQ(blocs->userBloc().state().kind, UserState::Kind::UserLoggedInSuccess);
    // The file name is the user id from the server's answer. The row must be found under its old
    // local_id; if it is missing, execAndGet throws and the test fails.
    SQLite::Database account(AppDatabase::databaseFilePath(QStringLiteral("31")).toStdString(), SQLite::OPEN_READONLY);
    EXPECT_EQ(account.execAndGet("SELECT name FROM pattern WHERE local_id = 't1'").getString(), "anon template");
    EXPECT_FALSE(SmartDialog::isLoadingShown());
    expectNoSecretLogged({QStringLiteral("secret1"), QStringLiteral("4711"), QStringLiteral("tok-SECRET-3")});
}

// The form is filled in completely first, so whatever goes wrong afterwards comes from the
// server's answers and not from the page's own checks.
TEST_F(LoginWithEmailPageTest, PasswordResetShowsRefusalsAndItsLogInClosesTheWholeDialog) {
    LoginWithEmailPage* login = open();
    ASSERT_NE(login, nullptr);
    click(login->forgetPasswordButton());
    settle();
    auto* page = top()->findChild<ForgetPasswordPage*>();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->mainButton()->config().text, QStringLiteral("Change Password"));
    type(page->emailField(), QStringLiteral("mia@example.com"));
    type(page->codeField()->field(), QStringLiteral("4711"));
    type(page->passwordField(), QStringLiteral("newpass1"));
    page->agreementButton()->checkBox()->setChecked(true);

    server.route("POST", "/api/printerAuth/sendMessage", HttpTestResponse::json(R"({"code":1001,"msg":"Too often"})"));
    click(page->codeField()->sendButton());
    ASSERT_TRUE(
        spinUntil([&] { return toast() == std::make_pair(QStringLiteral("error"), QStringLiteral("Too often")); }));
    // A refused request must not start the countdown, unlike the accepted one in the registration
    // test: the user may try again at once.
    EXPECT_TRUE(page->sendEnabled());
    EXPECT_EQ(Json::parse(server.requests().back().body.toStdString())["type"], "forgetPassword");

    struct Answer {
        const char* body;
        QString toast;
    };
    // The server's text is shown if there is one, a general text if it is missing. A 200 without
    // data is an error too, but here its "ok" is not shown, whereas the log-in page shows the
    // message in that case. The three texts differ, so the toast of one row cannot satisfy the
    // wait of the next.
    const Answer refusals[] = {
        {R"({"code":1002,"msg":"Wrong code"})", QStringLiteral("Wrong code")},
        {R"({"code":1002})", QStringLiteral("Unknown error")},
        {R"({"code":200,"msg":"ok"})", translate(QStringLiteral("Data Error"))},
    };
    for (const Answer& a : refusals) {
        server.route("POST", "/api/printerAuth/updatePassword", HttpTestResponse::json(a.body));
        click(page->mainButton());
        ASSERT_TRUE(spinUntil([&] { return toast().second == a.toast; })) << a.body;
        // The loading display has to be gone before the next row clicks the button again.
        EXPECT_TRUE(spinUntil([] { return !SmartDialog::isLoadingShown(); }));
        EXPECT_FALSE(closed);
    }

    server.route("POST", "/api/printerAuth/updatePassword", HttpTestResponse::json(kEmailPageLoginAnswer));
    click(page->mainButton());
    // The reset page was opened from the log-in page, so its success has to end both: no dialog
    // may be left over to return to.
    ASSERT_TRUE(spinUntil([&] { return closed; }));
    EXPECT_EQ(openDialogs(), 0);
    EXPECT_EQ(blocs->userBloc().currentUser()->userId, 31);
    EXPECT_EQ(Json::parse(server.requests().back().body.toStdString())["password"], "newpass1");
    expectNoSecretLogged({QStringLiteral("newpass1"), QStringLiteral("4711"), QStringLiteral("tok-SECRET-3")});
}

// ---- on an X server ---------------------------------------------------------------------------------------

class LoginDialogXvfb : public LoginWithEmailPageTest {};

TEST_F(LoginDialogXvfb, LoginAndRegistrationPagesOnScreen) {
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
        GTEST_SKIP() << "needs an X server (ctest -R quillet_pro_pc.xvfb)";
    }
    window_.resize(1200, 760);
    LoginWithEmailPage* login = open();
    ASSERT_NE(login, nullptr);
    // Until the window is exposed it may not have been painted, and a grab could show nothing of
    // the dialog.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
    type(login->emailField(), QStringLiteral("mia@example.com"));
    // QImage::save does not create folders, so the artifact folder has to exist before the first
    // shot.
    QDir().mkpath(QStringLiteral(QP_ARTIFACT_DIR));
    // The lambda returns the image, so it can only use EXPECT: the ASSERT macros need a function
    // without a return value.
    auto shoot = [&](const char* file) {
        const QImage shot = grabSettled(window_);
        EXPECT_FALSE(shot.isNull());
        EXPECT_TRUE(shot.save(QStringLiteral(QP_ARTIFACT_DIR "/") + QString::fromLatin1(file)));
        return shot;
    };
    const QImage first = shoot("login_dialog_xvfb.png");
    // The login button's green reached the screen inside the dialog.
    const QRect button(login->loginButton()->mapTo(&window_, QPoint(0, 0)), login->loginButton()->size());
    // A point 12 pixels inside the left edge at half height, in window coordinates like the
    // grabbed image.
    const QColor centre = first.pixelColor(button.left() + 12, button.center().y());
    // Bounds instead of an exact colour. Both are needed: a white pixel passes the first but fails
    // on red, a black one passes the second but fails on green.
    EXPECT_GT(centre.green(), 150);
    EXPECT_LT(centre.red(), 80);
    click(login->registerNowButton()->button());
    settle();
    ASSERT_NE(top()->findChild<RegisterWithEmailPage*>(), nullptr);
    // QImage compares contents, so this fails if the registration page exists in the widget tree
    // but the picture on screen has not changed.
    EXPECT_NE(shoot("register_page_xvfb.png"), first);
}

}  // namespace
}  // namespace qp::test
