// The agreement checkbox under the account forms: what toggles it, what it reports, and its links,
// which open the documents in the in-app web page (here without the web engine: the page then
// offers "Refresh").
#include <QAccessible>
#include <QCheckBox>
#include <QTest>

#include "quillet_pro_pc/core/navigation/app_navigator.h"
#include "quillet_pro_pc/pages/accounts/account_views.h"
#include "quillet_pro_pc/pages/accounts/agreement_webview.h"
#include "quillet_pro_pc/utils/logger/app_logger.h"
#include "quillet_pro_pc/widgets/async/empty_widget.h"
#include "quillet_pro_pc/widgets/buttons/app_button.h"
#include "quillet_pro_pc/widgets/buttons/p_button.h"
#include "quillet_pro_pc/widgets/web/web_view_loader.h"
#include "shell_pages_fixture.h"

namespace qp::test {
namespace {

// Builds the button on its own, with an empty dialog context. Its change reports go to one list
// and the logger's output to one string, so a test can compare both with what it did.
class UserAgreementButtonTest : public ShellPagesFixture {
  protected:
    void SetUp() override {
        ShellPagesFixture::SetUp();
        // The library path is a process-wide hook, so the old one is kept here and put back in
        // TearDown for the tests that follow.
        savedLibrary_ = WebViewLoader::libraryPath();
        // No web view library: the documents' page cannot start the engine.
        WebViewLoader::libraryPath() = [this] { return dir.filePath(QStringLiteral("libweb_view.so")); };
        AgreementWebview::registerDialogs();
        LogOptions options = AppLogger::defaultOptions();
        options.debugBuild = true;
        // Each log block lands in a string that the link test searches for the library's name.
        AppLogger::resetForTesting(options, [this](LogLevel, const QString& block) { log += block + u'\n'; });
        button = new UserAgreementButton(
            DialogContext(), [this](bool on) { reported.append(on); }, &window_);
        button->resize(600, 30);
        button->show();
        settle();
    }
    // The log sink and the library path set above capture this fixture, so both must be replaced
    // before it is destroyed.
    void TearDown() override {
        ShellPagesFixture::TearDown();
        AppLogger::resetForTesting();
        WebViewLoader::libraryPath() = savedLibrary_;
    }

    std::function<QString()> savedLibrary_;
    UserAgreementButton* button = nullptr;
    QList<bool> reported;
    QString log;
};

TEST_F(UserAgreementButtonTest, TheCheckTextAndRowToggleAndReportEachChange) {
    EXPECT_FALSE(button->checkBox()->isChecked());
    EXPECT_TRUE(reported.isEmpty());
    EXPECT_EQ(button->agreementLink()->text(), QStringLiteral("《User Agreement》"));
    EXPECT_EQ(button->privacyLink()->text(), QStringLiteral("《Privacy Policy》"));
    EXPECT_LT(button->agreementLink()->x(), button->privacyLink()->x());

    // The text of the check, the row's empty start, then the keyboard.
    QCheckBox* check = button->checkBox();
    // Four pixels from the right edge is past the indicator and on the label, which has to toggle
    // as well.
    QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(check->width() - 4, check->height() / 2));
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(2, button->height() / 2));
    check->setFocus();
    QTest::keyClick(check, Qt::Key_Space);
    // The text click checks the box, the row click clears it and Space checks it again, hence
    // three reports ending in true.
    EXPECT_EQ(reported, (QList<bool>{true, false, true}));
    EXPECT_TRUE(check->isChecked());
    const QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(check);
    ASSERT_NE(iface, nullptr);
    EXPECT_TRUE(iface->state().checked);
    EXPECT_EQ(iface->text(QAccessible::Name), QStringLiteral("I had read and agree to"));
}

TEST_F(UserAgreementButtonTest, ALinkOpensItsDocumentAndLeavesTheCheckAsItWas) {
    // One link is clicked and the other gets Space, so a single loop covers both ways of opening a
    // document.
    const struct {
        AppTextButton* link;
        const char* title;
        QString url;
        bool byMouse;
    } links[] = {{button->agreementLink(), "User Agreement", AppNavigator::userAgreementUrl(), true},
                 {button->privacyLink(), "Privacy Policy", AppNavigator::privacyPolicyUrl(), false}};
    for (const auto& l : links) {
        SCOPED_TRACE(l.title);
        // Cleared on each pass, or the library name logged for the first link would satisfy the
        // check for the second.
        log.clear();
        if (l.byMouse) {
            QTest::mouseClick(l.link, Qt::LeftButton, {}, l.link->rect().center());
        } else {
            l.link->setFocus();
            QTest::keyClick(l.link, Qt::Key_Space);
        }
        DialogRoute* route = top();
        ASSERT_NE(route, nullptr);
        auto* page = route->findChild<AgreementWebview*>();
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->shownTitle(), QString::fromLatin1(l.title));
        EXPECT_EQ(page->url(), QUrl(l.url));
        // Without the engine: "Refresh" and the toast, and the log says why.
        EXPECT_TRUE(page->loadError());
        EXPECT_EQ(page->webView(), nullptr);
        EXPECT_TRUE(page->refreshView()->isVisible());
        // The toast is polled because it may appear only after the event loop has run.
        EXPECT_TRUE(spinUntil([&] {
            return toast() == std::make_pair(QStringLiteral("error"), translate(QStringLiteral("Data Error")));
        }));
        EXPECT_TRUE(log.contains(QStringLiteral("libweb_view.so"))) << log.toStdString();
        EXPECT_FALSE(SmartDialog::isLoadingShown());
        // "Refresh" tries again and fails the same way, leaving the focus on it.
        page->refreshView()->actionButton()->setFocus();
        QTest::keyClick(page->refreshView()->actionButton(), Qt::Key_Space);
        EXPECT_TRUE(page->loadError());
        EXPECT_EQ(QApplication::focusWidget(), page->refreshView()->actionButton());
        // The next pass takes the topmost route as its own page, so this one has to be gone first.
        route->pop();
        ASSERT_TRUE(spinUntil([&] { return openDialogs() == 0; }));
    }
    // Neither opening a document nor closing it may count as consent: no report arrived during
    // either pass.
    EXPECT_FALSE(button->checkBox()->isChecked());
    EXPECT_TRUE(reported.isEmpty());
}

}  // namespace
}  // namespace qp::test
