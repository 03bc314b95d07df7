// The update check against a loopback server: what each answer stores, shows and returns; the three
// dialogs; opening the download; the re-check after the user comes back; the new-version dot.
#include <QTest>

#include "quillet_pro_pc/core/storage/storage_constants.h"
#include "quillet_pro_pc/pages/main_tab/main_tab_bar.h"
#include "quillet_pro_pc/pages/version_update/version_update_dialog.h"
#include "quillet_pro_pc/widgets/buttons/app_button.h"
#include "quillet_pro_pc/widgets/context_menu/app_context_menu.h"
#include "quillet_pro_pc/widgets/new_version_red_dot.h"
#include "shell_pages_fixture.h"

namespace qp::test {
namespace {

const QString kVersionCheckPath = QStringLiteral("/api/printerAuth/version/checkVersion");

// Scripts the server's reply, triggers a check or a dialog, then inspects the topmost route, the
// toast and the stored marker.
class VersionUpdateTest : public ShellPagesFixture {
  protected:
    void answer(const QByteArray& body, int status = 200) {
        server.route("POST", kVersionCheckPath, HttpTestResponse::json(body, status));
    }
    // Reads storage directly, which lets the table test compare it with the notifier's value and
    // catch the two drifting apart.
    std::optional<QString> storedMarker() {
        return StorageService::instance().getString(StorageConstants::kNewVersionNotify);
    }
    // Null when no dialog is open or the topmost one has no button of that object name; the tests
    // rely on this to assert that a button is absent.
    AppButton* button(const char* name) {
        DialogRoute* route = top();
        return route ? route->findChild<AppButton*>(name) : nullptr;
    }
    // An unexpected surface type gives an invalid size, so the comparison with 440 by 200 fails
    // instead of dereferencing null. The route itself must not be null.
    QSize boxSize(DialogRoute* route) {
        auto* surface = qobject_cast<DialogSurface*>(route->surface());
        return surface ? surface->box()->size() : QSize();
    }
    bool hasCloseButton(DialogRoute* route) {
        for (auto* bar : route->findChildren<PDialogAppBar*>()) {
            // Visibility is asked relative to the route, so a bar that exists but hides its button
            // counts as having none.
            if (bar->closeButton() && bar->closeButton()->isVisibleTo(route)) {
                return true;
            }
        }
        return false;
    }
    // Three pixels from the route's corner lies outside the dialog box. A route must be open.
    void tapBarrier() { QTest::mouseClick(top(), Qt::LeftButton, {}, QPoint(3, 3)); }
};

TEST_F(VersionUpdateTest, EachAnswerSetsTheMarkerAndShowsWhatItAsksFor) {
    // A prompt can be declined by Cancel, the close button or a click outside; a forced dialog
    // offers only the confirm button.
    enum class Shows { nothing, prompt, forced };
    struct Case {
        const char* name;
        QByteArray body;
        QString running;
        bool manual;
        bool result;
        std::optional<QString> marker;  // after the check; "keep" keeps the old one
        Shows shows;
        QString message;  // of the dialog
        std::pair<QString, QString> toast;
    };
    // A sentinel for the marker column: it stands for the seeded value left untouched, while
    // nullopt means the check removed the marker.
    const QString keep = QStringLiteral("keep");
    const QString prompt = QStringLiteral("A new version is available. Do you want to download it?");
    // Versions compare by number in each component: v1.10.0 is above 1.9.3 because 10 exceeds 9,
    // although as text it would sort below. The marker records the running version that found the
    // update, not the newer one, so the update rows expect 1.9.3. In these rows a code of 2 or 1
    // brings up a dialog without a manual check, while code 0 does so only for a manual one.
    const std::vector<Case> cases{
        {"newer by component, automatic",
         R"({"code":200,"data":{"code":0,"newestVersion":"v1.10.0"}})",
         "1.9.3",
         false,
         true,
         QString("1.9.3"),
         Shows::nothing,
         {},
         {}},
        {"newer by component, manual",
         R"({"code":200,"data":{"code":0,"newestVersion":"v1.10.0"}})",
         "1.9.3",
         true,
         true,
         QString("1.9.3"),
         Shows::prompt,
         prompt,
         {}},
        {"code 2 at an equal version",
         R"({"code":200,"msg":"Fixes","data":{"code":2,"newestVersion":"1.9.3"}})",
         "1.9.3",
         false,
         true,
         QString("1.9.3"),
         Shows::prompt,
         "Fixes",
         {}},
        {"forced by a padded text code",
         R"({"code":200,"data":{"code":" 1 ","version":"2.0"}})",
         "1.9.3",
         false,
         true,
         QString("1.9.3"),
         Shows::forced,
         "",
         {}},
        {"blank newest, version key",
         R"({"code":200,"data":{"code":0,"newestVersion":" ","version":"2.0"}})",
         "1.9.3",
         true,
         true,
         QString("1.9.3"),
         Shows::prompt,
         prompt,
         {}},
        {"1.2 is not above 1.2.0",
         R"({"code":200,"data":{"code":0,"newestVersion":"1.2"}})",
         "1.2.0",
         true,
         true,
         std::nullopt,
         Shows::nothing,
         {},
         {"success", "You are already on the latest version"}},  // the English text
        {"no update, automatic",
         R"({"code":200,"data":{"code":0,"newestVersion":"1.2"}})",
         "1.2.0",
         false,
         true,
         std::nullopt,
         Shows::nothing,
         {},
         {}},
        {"failure answer, manual",
         R"({"code":500,"msg":"down"})",
         "1.9.3",
         true,
         false,
         keep,
         Shows::nothing,
         {},
         {"warning", "Failed to check for updates"}},
        {"no data, automatic", R"({"code":200})", "1.9.3", false, false, keep, Shows::nothing, {}, {}},
        {"transport failure, manual",
         "<html>",
         "1.9.3",
         true,
         false,
         keep,
         Shows::nothing,
         {},
         {"warning", "Failed to check for updates"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmartDialog::dismissToast();
        // Seeding a value no check would write tells a kept marker from a rewritten or removed
        // one.
        awaitSafe(AppSettingStorageService::setNewVersionNotify(QStringLiteral("old")));
        GlobalParams::setAppversion(c.running);
        // Only the HTML body starts with an angle bracket; it is sent with status 502 to act as
        // the transport failure.
        answer(c.body, c.body.startsWith('<') ? 502 : 200);
        auto checking = VersionUpdateAction::checkAndShow(&window_, c.manual);
        if (c.shows != Shows::nothing) {
            ASSERT_TRUE(spinUntil([this] { return top() != nullptr; }));
            DialogRoute* dialog = top();
            EXPECT_EQ(PDialog::shownTitle(dialog), QStringLiteral("New Version Upgrade"));
            EXPECT_EQ(boxSize(dialog), QSize(440, 200));
            EXPECT_EQ(topMessage(), c.message);
            EXPECT_NE(button("confirmButton"), nullptr);
            EXPECT_EQ(button("cancelButton") != nullptr, c.shows == Shows::prompt);
            EXPECT_EQ(hasCloseButton(dialog), c.shows == Shows::prompt);
            // The check's result is held back until its dialog is closed.
            EXPECT_FALSE(checking.isReady());
            // Only the prompt goes by a click outside; the forced one stays.
            tapBarrier();
            settle();
            EXPECT_EQ(openDialogs(), c.shows == Shows::prompt ? 0 : 1);
            // Closes the forced dialog that survived the click, without which the wait for the
            // result below could not end.
            RootNavigator::instance().popUntilFirst();
        }
        EXPECT_EQ(finish(checking), c.result);
        const std::optional<QString> expected = c.marker == keep ? std::optional<QString>("old") : c.marker;
        EXPECT_EQ(storedMarker(), expected);
        EXPECT_EQ(AppSettingStorageService::newVersionNotifier().value(), expected);
        EXPECT_EQ(toast(), c.toast);
    }
}

TEST_F(VersionUpdateTest, DownloadOpensOnlyWebAddressesAndLeavesTheDialogOpen) {
    recordUrls({"https", "http"});
    // The address carries spaces at both ends; the URLs recorded below show that they are trimmed
    // before opening.
    auto forced = VersionUpdateDialog::show(&window_, QStringLiteral(" https://example.com/Quillet.dmg "), true,
                                            QStringLiteral("Update now"));
    ASSERT_NE(top(), nullptr);
    click(button("confirmButton"));
    // A second click opens the address again, as the dialog stays and its button keeps working.
    click(button("confirmButton"));
    EXPECT_EQ(opened.urls,
              (QList<QUrl>{QUrl("https://example.com/Quillet.dmg"), QUrl("https://example.com/Quillet.dmg")}));
    EXPECT_EQ(openDialogs(), 1);
    EXPECT_FALSE(forced.isReady());
    RootNavigator::instance().popUntilFirst();
    finish(forced);

    // Each of these is refused: the wrong scheme, a blank string, or text with no scheme at all.
    // Refusal shows the toast and leaves the dialog open, so Cancel has to end it.
    for (const char* bad : {"ftp://example.com/app", "file:///etc/passwd", "javascript:alert(1)", "  ", "not a url"}) {
        SCOPED_TRACE(bad);
        SmartDialog::dismissToast();
        EXPECT_FALSE(VersionUpdateDialog::openDownloadUrl(QString::fromLatin1(bad)));
        auto prompt = VersionUpdateDialog::show(&window_, QString::fromLatin1(bad), false, QStringLiteral("New"));
        click(button("confirmButton"));
        EXPECT_EQ(toast(), (std::pair<QString, QString>{"warning", "Download Failed"}));
        EXPECT_EQ(openDialogs(), 1);
        click(button("cancelButton"));
        finish(prompt);
    }
    EXPECT_FALSE(VersionUpdateDialog::openDownloadUrl(std::nullopt));
    EXPECT_EQ(opened.urls.size(), 2);
}

TEST_F(VersionUpdateTest, DownloadAndCloseRechecksOnceAfterTheUserComesBack) {
    recordUrls({"https"});
    int exits = 0;
    const auto oldExit = VersionUpdateDialog::exitApplication();
    // The exit hook is replaced by a counter that also closes the dialog, which lets the flow
    // finish within the test.
    VersionUpdateDialog::exitApplication() = [&exits](QWidget*) {
        ++exits;
        RootNavigator::instance().popUntilFirst();
    };
    answer(R"({"code":200,"data":{"code":0,"newestVersion":"2.0.0"}})");
    int prompts = 0;
    auto flow = VersionUpdateDialog::downloadAndPromptClose(
        &window_, QStringLiteral("https://example.com/app.dmg"), [&prompts] { ++prompts; },
        VersionUpdateAction::defaultService());
    settle();
    EXPECT_EQ(opened.urls, QList<QUrl>{QUrl("https://example.com/app.dmg")});
    EXPECT_EQ(VersionUpdateDialog::resumeListenerCount(), 1);
    EXPECT_TRUE(server.requests().empty());  // nothing until the user is back
    emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    settle();
    EXPECT_TRUE(server.requests().empty());
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    // Two activations in a row must still give one request and one prompt.
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    ASSERT_TRUE(spinUntil([this] { return top() != nullptr; }));
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(prompts, 1);
    EXPECT_EQ(
        topMessage(),
        QStringLiteral("After installing the latest version, please close the current app to complete the upgrade."));
    EXPECT_EQ(button("cancelButton"), nullptr);
    EXPECT_FALSE(hasCloseButton(top()));
    tapBarrier();
    EXPECT_EQ(openDialogs(), 1);
    click(button("confirmButton"));
    EXPECT_EQ(exits, 1);
    finish(flow);
    EXPECT_EQ(VersionUpdateDialog::resumeListenerCount(), 0);

    // The update no longer holds once the user is back: no question.
    answer(R"({"code":200,"data":{"code":0,"newestVersion":"1.9.3"}})");
    auto again = VersionUpdateDialog::downloadAndPromptClose(
        &window_, QStringLiteral("https://example.com/app.dmg"), [&prompts] { ++prompts; },
        VersionUpdateAction::defaultService());
    settle();
    // One activation starts the re-check, which now finds 1.9.3 and ends the flow without calling
    // the prompt callback, so the count stays at one.
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    finish(again);
    EXPECT_EQ(prompts, 1);
    EXPECT_EQ(openDialogs(), 0);

    // An address that cannot be opened: "Download Failed", no waiting, the listener gone.
    auto failed = VersionUpdateDialog::downloadAndPromptClose(
        &window_, QStringLiteral("ftp://example.com/app"), [&prompts] { ++prompts; },
        VersionUpdateAction::defaultService());
    // Finishes with no activation sent, which shows the flow does not wait after a failed opening.
    finish(failed);
    EXPECT_EQ(toast(), (std::pair<QString, QString>{"warning", "Download Failed"}));
    EXPECT_EQ(VersionUpdateDialog::resumeListenerCount(), 0);
    // One request for each of the two flows that opened the address; the failed one never asked
    // the server.
    EXPECT_EQ(server.requests().size(), 2u);
    VersionUpdateDialog::exitApplication() = oldExit;
}

TEST_F(VersionUpdateTest, RedDotShowsOnlyForTheVersionThatFoundTheUpdate) {
    // The marker has to be non-empty and equal to the running version; two empty strings match but
    // still show nothing.
    EXPECT_TRUE(shouldShowNewVersionDot(QString("1.9.3"), "1.9.3"));
    EXPECT_FALSE(shouldShowNewVersionDot(QString("1.9.3"), "2.0.0"));
    EXPECT_FALSE(shouldShowNewVersionDot(QString(""), ""));
    EXPECT_FALSE(shouldShowNewVersionDot(std::nullopt, "1.9.3"));

    // Both widgets exist before the marker is set, so they can only pass by following the
    // notifier.
    NewVersionRedDot dot(6);
    MainTabBarSettingButton settings(nullptr);
    // Fetched anew on each call, so that a check after the marker changes sees the current entry.
    auto settingsEntry = [&settings] { return settings.menu()->items()[2]; };
    EXPECT_FALSE(dot.isDotShown());
    EXPECT_EQ(dot.sizeHint(), QSize(0, 0));
    EXPECT_TRUE(settingsEntry().trailing.isNull());

    awaitSafe(AppSettingStorageService::markNewVersionFound());
    EXPECT_TRUE(dot.isDotShown());
    EXPECT_EQ(dot.size(), QSize(6, 6));
    EXPECT_EQ(render(dot).pixelColor(3, 3), QColor::fromRgba(NewVersionRedDot::kColor));
    EXPECT_FALSE(settingsEntry().trailing.isNull());

    // A start of the new version: the marker still names the old one, so no dot.
    GlobalParams::setAppversion("2.0.0");
    // Together with the new widgets below this plays the part of a restart: the stored marker
    // 1.9.3 now meets a running 2.0.0, and unequal versions mean no dot.
    AppSettingStorageService::resetNotifiers();
    EXPECT_EQ(storedMarker(), QString("1.9.3"));
    NewVersionRedDot afterUpdate(6);
    MainTabBarSettingButton menuAfterUpdate(nullptr);
    EXPECT_FALSE(afterUpdate.isDotShown());
    EXPECT_TRUE(menuAfterUpdate.menu()->items()[2].trailing.isNull());
}

}  // namespace
}  // namespace qp::test
