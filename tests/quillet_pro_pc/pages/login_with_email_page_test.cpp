// The e-mail login page on a shown window against the loopback server: the checks in order, what is
// sent, refusals, and the log-in reaching the session holder, which closes the dialog.
#include <QCheckBox>
#include <QLineEdit>
#include <QTest>

#include "quillet_pro_pc/core/app_blocs.h"
#include "quillet_pro_pc/core/database/user_database_service.h"
#include "quillet_pro_pc/core/file_paths.h"
#include "quillet_pro_pc/core/user/user_bloc.h"
#include "quillet_pro_pc/pages/accounts/account_page_util.h"
#include "quillet_pro_pc/pages/accounts/account_views.h"
#include "quillet_pro_pc/pages/accounts/login_with_email_page.h"
#include "quillet_pro_pc/widgets/buttons/app_button.h"
#include "quillet_pro_pc/widgets/text_field/app_text_field.h"
#include "shell_pages_fixture.h"

namespace qp::test {
namespace {

const char* kEmailPageLoginAnswer =
    R"({"code":200,"data":{"token":"tok-SECRET-3","user":{"userId":31,"uuid":"u-31","userName":"mia@example.com"}}})";

class LoginWithEmailPageTest : public ShellPagesFixture {
  protected:
    void SetUp() override {
        ShellPagesFixture::SetUp();
        AppDatabase::resetInstances();
        DatabaseService::resetInstance();
        UserDatabaseService::resetInstance();
        FilePaths::setDatabaseFolderPath(dir.filePath(QStringLiteral("db")));
        awaitSafe(DatabaseService::instance().initialize());
        blocs = new AppBlocs(&window_);
        AppBlocs::setGlobal(blocs);
        ASSERT_TRUE(spinUntil([&] { return blocs->userBloc().state().kind != UserState::Kind::UserInitial; }));
    }
    void TearDown() override {
        ShellPagesFixture::TearDown();
        AppBlocs::setGlobal(nullptr);
        delete blocs;
        AppDatabase::resetInstances();
        DatabaseService::resetInstance();
        UserDatabaseService::resetInstance();
        FilePaths::setDatabaseFolderPath(QString());
    }

    // Opens the login dialog; returns its page.
    LoginWithEmailPage* open() {
        closed = false;
        [](LoginWithEmailPageTest* self) -> QCoro::Task<void> {
            co_await AccountPageUtil::showLoginDialog(&self->window_);
            self->closed = true;
        }(this);
        settle();
        DialogRoute* route = top();
        return route ? route->findChild<LoginWithEmailPage*>() : nullptr;
    }
    // Types as the user does: everything selected and replaced.
    void type(AppTextField* field, const QString& text) {
        auto* editor = field->findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr);
        editor->setFocus();
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(editor, Qt::Key_Backspace);
        QTest::keyClicks(editor, text);
        settle();
    }

    AppBlocs* blocs = nullptr;
    bool closed = false;
};

TEST_F(LoginWithEmailPageTest, ChecksRunInOrderAndSendNothingUntilAllPass) {
    server.route("POST", "/api/printerAuth/login", HttpTestResponse::json(kEmailPageLoginAnswer));
    LoginWithEmailPage* page = open();
    ASSERT_NE(page, nullptr);
    struct Case {
        const char* email;
        QString password;
        bool agree;
        const char* warning;
    };
    const Case cases[] = {
        {"   ", QStringLiteral("secret1"), true, "Please input your email"},
        {"mia.example.com", QStringLiteral("secret1"), true, "Email Invalid"},
        {" mia@example.com ", QStringLiteral("      "), true, "Please input your password"},
        {" mia@example.com ", QStringLiteral("12345"), true, "Password Invalid"},
        {" mia@example.com ", QString(21, u'x'), true, "Password Invalid"},
        {" mia@example.com ", QString(20, u'x'), false, "Please read and agree to the Privacy Policy and User Agreement"},
    };
    for (const Case& c : cases) {
        type(page->emailField(), QString::fromUtf8(c.email));
        type(page->passwordField(), c.password);
        page->agreementButton()->checkBox()->setChecked(c.agree);
        click(page->loginButton());
        settle();
        EXPECT_EQ(toast(), std::make_pair(QStringLiteral("warning"), QString::fromUtf8(c.warning))) << c.email;
    }
    EXPECT_TRUE(server.requests().empty());
}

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

    server.route("POST", "/api/printerAuth/login", HttpTestResponse::json(R"({"code":200,"msg":"no session"})"));
    click(page->loginButton());
    ASSERT_TRUE(spinUntil([&] { return toast().second == QStringLiteral("no session"); }));

    server.route("POST", "/api/printerAuth/login", HttpTestResponse::json(kEmailPageLoginAnswer));
    click(page->loginButton());
    ASSERT_TRUE(spinUntil([&] { return closed; }));
    EXPECT_EQ(openDialogs(), 0);
    EXPECT_EQ(blocs->userBloc().state().kind, UserState::Kind::UserLoggedInSuccess);
    EXPECT_EQ(blocs->userBloc().currentUser()->userId, 31);
    EXPECT_EQ(awaitSafe(UserStorageService::getCurrentUserToken()), QStringLiteral("tok-SECRET-3"));
    EXPECT_FALSE(SmartDialog::isLoadingShown());
}

TEST_F(LoginWithEmailPageTest, ClosingByHandCompletesWithNobodyLoggedIn) {
    LoginWithEmailPage* page = open();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->emailField()->accessibleName(), QStringLiteral("Please input your email"));
    EXPECT_EQ(page->passwordField()->accessibleName(), QStringLiteral("Please input your password"));
    RootNavigator::instance().top()->pop(std::any());
    ASSERT_TRUE(spinUntil([&] { return closed; }));
    EXPECT_TRUE(blocs->userBloc().state().isDefaultUser());
}

}  // namespace
}  // namespace qp::test
