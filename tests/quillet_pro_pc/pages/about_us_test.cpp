// The About dialog: its version line, the contact e-mail (built-in while loading, copied on a tap),
// language and direction changes, and the hidden 20-tap entry to the debug panel.
#include <QAccessible>
#include <QPointer>
#include <QScopeGuard>
#include <QTest>

#include "debug_kit/debug_kit.h"
#include "fluxon_component/timing/timer_source.h"
#include "quillet_pro_pc/app_entry.h"
#include "quillet_pro_pc/config/server_config.h"
#include "quillet_pro_pc/core/navigation/app_navigator.h"
#include "quillet_pro_pc/debug/debug_panel_page.h"
#include "quillet_pro_pc/pages/about_us/about_us_dialog.h"
#include "quillet_pro_pc/widgets/buttons/app_button.h"
#include "shell_pages_fixture.h"
#include "ui_kit/gesture/repeated_tap_detector.h"

namespace qp::test {
namespace {

// Drives the About dialog against a test server whose contact answer is held back and names the
// language it was asked for. That delay lets a test see the built-in address first, and the echoed
// language shows which request filled the row. Each test gets its dialog from open(), which also
// keeps a guarded pointer so that TearDown can wait for a load still running. The build target,
// the environment and the fetch override are process-wide, so TearDown puts them back.
const QString kAccountPath = QStringLiteral("/api/printer/afterSaleWhatsappAccount/getAccount");

class AboutUsTest : public ShellPagesFixture {
  protected:
    void SetUp() override {
        ShellPagesFixture::SetUp();
        // Tests overwrite these two through setCompileTimeValues, so the values found at the start
        // are kept for TearDown to restore.
        target_ = BuildPlatformTargetExt::name(ServerConfig::buildPlatformTarget());
        environment_ = ServerConfig::compileEnvName();
        server.route("GET", kAccountPath, [](const RecordedRequest& request) {
            const QString language = request.queryItems().queryItemValue(QStringLiteral("languageCode"));
            HttpTestResponse answer = HttpTestResponse::json(
                QStringLiteral(R"({"code":200,"data":[{"languageCode":"%1","emailCode":"help-%1@example.com"}]})")
                    .arg(language)
                    .toUtf8());
            // Holds the load open for 1.5 seconds, so the built-in address can be checked before
            // the answer replaces it.
            answer.delay = std::chrono::milliseconds(1500);
            return answer;
        });
    }
    void TearDown() override {
        // A contact load still waiting for the server is let finish, so its request ends with the test.
        if (shown_) {
            // The wait ends as soon as the dialog is gone, has no contact view, or is no longer
            // busy. Its result is ignored, so a slow load does not fail the test by itself. It has
            // to come before the base TearDown.
            spinUntil([this] { return !shown_ || !shown_->contactView() || !shown_->contactView()->isBusy(); },
                      std::chrono::seconds(10));
        }
        // The override is static and would otherwise serve the dialogs of later tests too.
        AboutUsDialog::fetchAccounts() = nullptr;
        ServerConfig::setCompileTimeValues(target_, environment_);
        QApplication::setLayoutDirection(Qt::LeftToRight);
        ShellPagesFixture::TearDown();
    }

    // The dialog is looked up in the top route straight after the call, without waiting for it to
    // complete. The result is null when there is no route or it holds no About dialog, so callers
    // assert on it first.
    AboutUsDialog* open() {
        (void)AppNavigator::showAboutUsDialog(&window_);
        DialogRoute* route = top();
        shown_ = route ? route->findChild<AboutUsDialog*>() : nullptr;
        return shown_;
    }
    // The e-mail is the third of three rows. With any other count, such as the empty list beside
    // the error view, this gives null.
    static AboutUsListItem* emailEntry(AboutUsDialog* dialog) {
        const auto entries = dialog->entries();
        return entries.size() == 3 ? entries[2] : nullptr;
    }

    QString target_;
    QString environment_;
    QPointer<AboutUsDialog> shown_;
};

TEST_F(AboutUsTest, VersionLineNamesTheBuildAndItsEnvironment) {
    // The text is year, month, day and hour at UTC+8. 1700000000 is 22:13 UTC on 14 November 2023,
    // so 06 on the 15th and 23111506. Empty or non-numeric input counts as second zero, which is
    // 08 on 1 January 1970 and gives 70010108.
    EXPECT_EQ(AboutUsLogoWidget::formattedBuildTime(""), QStringLiteral("70010108"));
    EXPECT_EQ(AboutUsLogoWidget::formattedBuildTime("soon"), QStringLiteral("70010108"));
    EXPECT_EQ(AboutUsLogoWidget::formattedBuildTime("1700000000"), QStringLiteral("23111506"));
    EXPECT_EQ(AboutUsLogoWidget::buildTime(), QString());  // this build has none
    // The target decides whether there is a prefix, and the environment only fills it in: test
    // with release still gives DEV_RELEASE_, while the release target gives nothing.
    const std::vector<std::tuple<QString, QString, QString>> prefixes{{"release", "release", ""},
                                                                      {"test", "test", "DEV_TEST_"},
                                                                      {"test", "local", "DEV_LOCAL_"},
                                                                      {"test", "release", "DEV_RELEASE_"}};
    for (const auto& [target, environment, prefix] : prefixes) {
        ServerConfig::setCompileTimeValues(target, environment);
        EXPECT_EQ(AboutUsLogoWidget::environmentPrefix(), prefix) << target.toStdString() << environment.toStdString();
    }
    ServerConfig::setCompileTimeValues("release", "release");
    EXPECT_EQ(AboutUsLogoWidget::versionLine("2.0.0"), QStringLiteral("Version: 2.0.0 (70010108)"));

    ServerConfig::setCompileTimeValues("test", "test");
    AboutUsDialog* dialog = open();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(PDialog::shownTitle(top()), QStringLiteral("About Us"));
    // The version reaches the label some time after opening, so the number is waited for and only
    // then is the whole line compared.
    ASSERT_TRUE(
        spinUntil([dialog] { return dialog->logo() && dialog->logo()->versionLabel()->text().contains("1.9.3"); }));
    EXPECT_EQ(dialog->logo()->versionLabel()->text(), QStringLiteral("Version: 1.9.3 (DEV_TEST_70010108)"));
}

TEST_F(AboutUsTest, TheVersionShownIsTheOneTheBuildWasConfiguredWith) {
    const QString name = QCoreApplication::applicationName();
    const QString version = QCoreApplication::applicationVersion();
    const QString desktop = QGuiApplication::desktopFileName();
    // The identity belongs to the whole process. The guard puts it back even when an ASSERT leaves
    // the test early, and the strings it refers to are declared before it, so they outlive it.
    const auto restore = qScopeGuard([&] {
        QCoreApplication::setApplicationName(name);
        QCoreApplication::setApplicationVersion(version);
        QGuiApplication::setDesktopFileName(desktop);
    });
    // As the application starts: its identity given to Qt, the package information read the usual way.
    applyApplicationIdentity();
    DevicePackageInfo::registerWith(DevicePackageInfo::defaultPackageLoader(),
                                    DevicePackageInfo::defaultDeviceLoader());
    const QString configured = QStringLiteral(QP_CONFIGURED_APP_VERSION);
    // An empty version would make the contains() wait below succeed at once and prove nothing.
    ASSERT_FALSE(configured.isEmpty());
    EXPECT_EQ(GlobalParams::buildVersion(), configured);
    EXPECT_EQ(awaitSafe(DevicePackageInfo::devicePackageInfo().appVersion()), configured);

    ServerConfig::setCompileTimeValues("release", "release");
    AboutUsDialog* dialog = open();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(
        spinUntil([&] { return dialog->logo() && dialog->logo()->versionLabel()->text().contains(configured); }));
    EXPECT_EQ(dialog->logo()->versionLabel()->text(), QStringLiteral("Version: %1 (70010108)").arg(configured));
}

TEST_F(AboutUsTest, TheBuiltInContactShowsWhileLoadingAndTheEmailIsCopiedNotMailed) {
    // Collects mailto links in opened.urls, so the emptiness check further down shows that
    // activating the row opened none.
    recordUrls({"mailto"});
    AboutUsDialog* dialog = open();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->contactKey(), QStringLiteral("about_us_account_en"));
    EXPECT_EQ(AboutUsDialog::entryTitles(), (QStringList{"User Agreement", "Privacy Policy", "Email"}));
    ASSERT_NE(emailEntry(dialog), nullptr);
    EXPECT_EQ(emailEntry(dialog)->valueLabel()->text(), ServerConfig::supportEmail());
    ASSERT_TRUE(spinUntil(
        [&] {
            // The row is fetched again on each poll, so no pointer to it is held across the load.
            return emailEntry(dialog) &&
                   emailEntry(dialog)->valueLabel()->text() == QStringLiteral("help-en@example.com");
        },
        std::chrono::seconds(10)));
    // From the keyboard: Space on the focused entry.
    AboutUsListItem* email = emailEntry(dialog);
    email->setFocus(Qt::TabFocusReason);
    QTest::keyClick(email, Qt::Key_Space);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("help-en@example.com"));
    EXPECT_EQ(toast(), (std::pair<QString, QString>{"success", "Copy Success"}));
    EXPECT_TRUE(opened.urls.isEmpty());
    QAccessibleInterface* named = QAccessible::queryAccessibleInterface(email);
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(named->role(), QAccessible::Button);
    EXPECT_EQ(named->text(QAccessible::Name), QStringLiteral("Email, help-en@example.com"));
}

TEST_F(AboutUsTest, AFailedLoadWithoutDataShowsTheErrorView) {
    // The co_return after the throw is never reached, but it makes the lambda a coroutine. The
    // exception is therefore kept in the task and raised where the task is awaited, not at the
    // call.
    AboutUsDialog::fetchAccounts() = [](QString) -> QCoro::Task<std::optional<std::vector<ContactUsAccountModel>>> {
        throw NetworkException(-1006, QStringLiteral("Connection error"));
        co_return std::nullopt;
    };
    AboutUsDialog* dialog = open();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(
        spinUntil([dialog] { return dialog->contactView()->shown() == RefreshableAsyncView::Shown::errorView; }));
    EXPECT_EQ(dialog->entries().size(), 0);
}

TEST_F(AboutUsTest, LanguageAndDirectionChangesRefreshTheContent) {
    AboutUsDialog* dialog = open();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(spinUntil([&] { return emailEntry(dialog)->valueLabel()->text() == "help-en@example.com"; },
                          std::chrono::seconds(10)));
    EXPECT_FALSE(emailEntry(dialog)->arrowMirrored());

    // Language and direction are both set before the event goes out, because sendEvent delivers at
    // once and its receivers must find the new values.
    CurrentLanguage::set(SupportedLanguage::arabic);
    QApplication::setLayoutDirection(Qt::RightToLeft);
    QEvent change(QEvent::LanguageChange);
    QApplication::sendEvent(&window_, &change);
    settle();
    EXPECT_EQ(dialog->contactKey(), QStringLiteral("about_us_account_ar"));
    ASSERT_TRUE(spinUntil(
        [&] { return emailEntry(dialog) && emailEntry(dialog)->valueLabel()->text() == "help-ar@example.com"; },
        std::chrono::seconds(10)));
    // The newest request asks for Arabic, so the contact was loaded again and not just redrawn.
    EXPECT_EQ(server.requests().back().queryItems().queryItemValue("languageCode"), QStringLiteral("ar"));
    for (AboutUsListItem* entry : dialog->entries()) {
        EXPECT_TRUE(entry->arrowMirrored());
    }
    EXPECT_EQ(dialog->entries()[0]->titleLabel()->text(), translate(QStringLiteral("User Agreement")));
    EXPECT_TRUE(dialog->logo()->versionLabel()->text().startsWith(translate(QStringLiteral("Version"))));
}

TEST_F(AboutUsTest, TwentyQuickTapsOnTheCopyrightOpenTheDebugPanel) {
    // Time moves only when the test advances it, so the gaps between taps are exact. The scope is
    // declared after the clock and is therefore destroyed before it.
    ManualTimerSource clock;
    ScopedTimerSource scope(clock);
    AboutUsDialog* dialog = open();
    ASSERT_NE(dialog, nullptr);
    RepeatedTapDetector* entry = dialog->debugEntry();
    ASSERT_NE(entry, nullptr);
    // Each tap is followed by 100 ms on the manual clock, so twenty taps span two seconds.
    auto tap = [&](int times) {
        for (int i = 0; i < times; ++i) {
            QTest::mouseClick(entry, Qt::LeftButton, {}, entry->rect().center());
            clock.advance(100);
        }
        settle();
    };
    // Two runs of 19 make 38 taps, yet the About page stays because the four-second pause ends the
    // first run. The three-second pause then ends the second, and twenty taps without a break open
    // the panel.
    tap(19);
    clock.advance(4000);
    tap(19);
    EXPECT_EQ(PDialog::shownTitle(top()), QStringLiteral("About Us"));
    clock.advance(3000);
    tap(20);
    EXPECT_EQ(PDialog::shownTitle(top()), DebugPanelPage::title());
    EXPECT_EQ(DebugPanelPage::title(), QStringLiteral("调试面板"));
    ASSERT_NE(top()->findChild<DebugPanelPage*>(), nullptr);
    // Back to the About page.
    auto* bar = top()->findChildren<PDialogAppBar*>().last();
    ASSERT_TRUE(bar->backButton()->isVisibleTo(top()));
    click(bar->backButton()->button());
    settle();
    EXPECT_EQ(PDialog::shownTitle(top()), QStringLiteral("About Us"));
}

}  // namespace
}  // namespace qp::test
