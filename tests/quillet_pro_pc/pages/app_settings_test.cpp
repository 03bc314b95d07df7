// The application settings dialog: the two switches against the settings file and the tutorial's
// observable value, and the manual update check (one at a time, with the new-version dot).
#include <QAccessible>
#include <QPointer>
#include <QTest>

#include "quillet_pro_pc/core/navigation/app_navigator.h"
#include "quillet_pro_pc/core/storage/storage_constants.h"
#include "quillet_pro_pc/pages/app_settings/app_settings_dialog.h"
#include "quillet_pro_pc/widgets/buttons/app_button.h"
#include "quillet_pro_pc/widgets/form/form_item_container.h"
#include "quillet_pro_pc/widgets/new_version_red_dot.h"
#include "quillet_pro_pc/widgets/switch/p_switch.h"
#include "shell_pages_fixture.h"

namespace qp::test {
namespace {

const QString kCheckPath = QStringLiteral("/api/printerAuth/version/checkVersion");

// Each test gets its dialog through open(); the pointers taken from it belong to the dialog's
// widget tree, so they hold only while the dialog is open.
class AppSettingsTest : public ShellPagesFixture {
  protected:
    // The route is looked up right after the show call, without spinning events, so the dialog
    // must be on the stack by the time that call returns. Null means no route or no such widget in
    // it, hence the callers' ASSERT_NE.
    AppSettingsDialog* open() {
        (void)AppNavigator::showAppSettingsDialog(&window_);
        DialogRoute* route = top();
        return route ? route->findChild<AppSettingsDialog*>() : nullptr;
    }
};

TEST_F(AppSettingsTest, BothSwitchesStartOnAndAreStoredAtOnceFromTheKeyboard) {
    AppSettingsDialog* dialog = open();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(PDialog::shownTitle(top()), QStringLiteral("Settings"));
    PSwitch* printWide = dialog->printWideReminderSwitch()->switchView();
    PSwitch* tutorial = dialog->pdfTutorialSwitch()->switchView();
    EXPECT_TRUE(printWide->value());
    EXPECT_TRUE(tutorial->value());
    EXPECT_TRUE(AppSettingStorageService::pdfTutorialEnabledNotifier().value());
    // Reads the accessible name from the switch itself, not from the row around it, and requires
    // that Tab can reach it.
    for (auto [view, name] :
         {std::pair{printWide, "Print overwidth reminder"}, std::pair{tutorial, "PDF Import Tutorial"}}) {
        QAccessibleInterface* named = QAccessible::queryAccessibleInterface(view);
        ASSERT_NE(named, nullptr);
        EXPECT_EQ(named->text(QAccessible::Name), QString::fromLatin1(name));
        EXPECT_NE(view->focusPolicy() & Qt::TabFocus, 0);
    }

    // The tutorial off: stored as "PdfTutorial" true, the observable value false at once.
    bool heard = true;
    // Starts from true so that only a call carrying false can flip it. The listener refers to a
    // local variable, so it is removed before the test ends.
    const int listener =
        AppSettingStorageService::pdfTutorialEnabledNotifier().addListener([&heard](const bool& on) { heard = on; });
    tutorial->setFocus(Qt::TabFocusReason);
    QTest::keyClick(tutorial, Qt::Key_Space);
    // Checked before settle(): listener, notifier and switch must have changed within the key
    // press itself, while the stored value is read only after events have run.
    EXPECT_FALSE(heard);
    EXPECT_FALSE(AppSettingStorageService::pdfTutorialEnabledNotifier().value());
    EXPECT_FALSE(tutorial->value());
    settle();
    // The stored flag is the inverse of the switch: off is stored as true. Comparing with a filled
    // optional also fails when the key was never written.
    EXPECT_EQ(StorageService::instance().getBool(StorageConstants::kPdfTutorial), std::optional<bool>(true));
    AppSettingStorageService::pdfTutorialEnabledNotifier().removeListener(listener);

    printWide->setFocus(Qt::TabFocusReason);
    QTest::keyClick(printWide, Qt::Key_Space);
    settle();
    EXPECT_FALSE(printWide->value());
    // Unlike the tutorial flag, this one is stored as shown: off is false.
    EXPECT_EQ(StorageService::instance().getBool(StorageConstants::kGlobalPrintWideReminder),
              std::optional<bool>(false));
    EXPECT_FALSE(AppSettingStorageService::getPrintWideReminderSetting());

    // A value changed elsewhere shows in the open dialog.
    (void)AppSettingStorageService::setPdfTutorialEnabledSetting(true);
    settle();
    // The key press left this switch at false, so true can only come from the setter call.
    EXPECT_TRUE(tutorial->value());
}

TEST_F(AppSettingsTest, TwoQuickPressesRunOneCheckAndTheDotFollowsTheAnswer) {
    HttpTestResponse answer = HttpTestResponse::json(R"({"code":200,"data":{"code":0,"newestVersion":"2.0.0"}})");
    // Keeps the check in flight while both clicks and the isChecking() assertion run; an immediate
    // answer could end it before the second press.
    answer.delay = std::chrono::milliseconds(400);
    server.route("POST", kCheckPath, answer);
    AppSettingsDialog* dialog = open();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->updateRow()->titleLabel()->text(), QStringLiteral("Software Update (Current Version: 1.9.3)"));
    EXPECT_FALSE(dialog->redDot()->isDotShown());
    AppButton* check = dialog->checkButton();
    EXPECT_EQ(check->config().text, QStringLiteral("Check for Updates"));

    // The second press lands on the disabled button: nothing runs and the dialog stays.
    click(check);
    click(check);
    EXPECT_TRUE(dialog->isChecking());
    EXPECT_FALSE(check->isButtonEnabled());
    // Turns null if the dialog is destroyed while events are processed, so the last wait fails
    // instead of reading a deleted object.
    QPointer<AppSettingsDialog> alive(dialog);
    // The newer version without a dialog asked for: the manual check shows the prompt.
    ASSERT_TRUE(spinUntil([this] { return openDialogs() == 2; }, std::chrono::seconds(10)));
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(PDialog::shownTitle(top()), QStringLiteral("New Version Upgrade"));
    EXPECT_TRUE(dialog->redDot()->isDotShown());
    top()->pop();
    ASSERT_TRUE(spinUntil([&] { return alive && !alive->isChecking(); }));
    EXPECT_TRUE(check->isButtonEnabled());
    // Counted again once the check has ended, to catch a second press that was queued rather than
    // dropped.
    EXPECT_EQ(server.requests().size(), 1u);
}

}  // namespace
}  // namespace qp::test
