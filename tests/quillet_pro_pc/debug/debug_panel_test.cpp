// The debug panel on a shown window: its tiles in registration order, switches kept in the settings
// store, the actions of both build targets, the server-environment dialogs, and the print path's
// image saving and cache-folder opening.
#include <qcoro/qcorotimer.h>

#include <QLabel>
#include <QScopeGuard>
#include <QTest>

#include "../pages/shell_pages_fixture.h"
#include "debug_kit/debug_registry.h"
#include "quillet_pro_pc/config/server_config.h"
#include "quillet_pro_pc/core/app_blocs.h"
#include "quillet_pro_pc/core/database/user_database_service.h"
#include "quillet_pro_pc/core/file_paths.h"
#include "quillet_pro_pc/core/user/user_bloc.h"
#include "quillet_pro_pc/debug/app_debug_tools.h"
#include "quillet_pro_pc/debug/debug_env_switch_dialog.h"
#include "quillet_pro_pc/debug/debug_panel_page.h"
#include "quillet_pro_pc/debug/template_compat/pc_template_compat_config.h"
#include "quillet_pro_pc/debug/template_compat/template_compat_debug_page.h"
#include "quillet_pro_pc/utils/logger/app_logger.h"
#include "ui_kit/switch/adaptive_switch.h"

namespace qp::test {
namespace {

// Every control a keyboard reaches below `root` has a name for assistive technology.
QStringList unnamedControls(QWidget* root) {
    // Collects "Class#objectName" strings rather than a count, so a failed comparison with an
    // empty list prints the controls that lack a name.
    QStringList unnamed;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        // Visibility is taken relative to `root`, so a child hidden inside it is skipped.
        // `TabFocus` is one bit of the policy: `StrongFocus` contains it and passes, `ClickFocus`
        // does not and is skipped.
        if (!w->isVisibleTo(root) || !(w->focusPolicy() & Qt::TabFocus)) {
            continue;
        }
        // A widget without an accessibility interface counts as unnamed too; the null test has to
        // stay first, as the second half dereferences `iface`.
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
        if (!iface || iface->text(QAccessible::Name).isEmpty()) {
            unnamed << QString::fromLatin1(w->metaObject()->className()) + QLatin1Char('#') + w->objectName();
        }
    }
    return unnamed;
}

// Fixture over state that outlives a single test: the compile-time server values, the registered
// debug tools, the environment switch and the handler for file addresses. SetUp saves or resets
// each of them and TearDown puts them back, so tests may override them freely.
class DebugPanelTest : public ShellPagesFixture {
  protected:
    void SetUp() override {
        ShellPagesFixture::SetUp();
        // Both values are read before a test can override them; TearDown hands the same pair back
        // to `setCompileTimeValues`.
        target_ = BuildPlatformTargetExt::name(ServerConfig::buildPlatformTarget());
        environment_ = ServerConfig::compileEnvName();
        AppDebugTools::resetForTesting();
        // As `main` does before anything registers the actions.
        DebugEnvSwitchConfig config = AppDebugTools::envSwitchConfig();
        // Replaces the real process exit by a test failure, so an unexpected restart shows up as a
        // failed test instead of ending the run. The environment test installs its own recorder
        // over this one.
        config.exitProcess = [](int) { ADD_FAILURE() << "the process would end"; };
        DebugEnvSwitch::configure(config);
        // File addresses go to the fixture, where `opened.urls` lists them, instead of to the
        // desktop's file browser.
        recordUrls({"file"});
    }
    void TearDown() override {
        // QDesktopServices keeps its handlers for the whole process, so this one is taken out here
        // and not left to the next test.
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        ServerConfig::setCompileTimeValues(target_, environment_);
        DebugEnvSwitch::resetForTesting();
        AppDebugTools::resetForTesting();
        // The base goes last, mirroring SetUp, where it comes first.
        ShellPagesFixture::TearDown();
    }

    // The panel as a page of its own dialog.
    DebugPanelPage* openPanel() {
        // Closes what an earlier call or test step left open, so `top()` is the new panel's dialog
        // and `openDialogs()` counts from one. Tiles taken from an earlier panel should be fetched
        // again from the returned one.
        RootNavigator::instance().popUntilFirst();
        settle();
        CustomDialogOptions options;
        options.title = DebugPanelPage::title();
        // The completion is kept in a member so that it outlives this call; a second `openPanel`
        // replaces it.
        panelRoute_ = PDialog::openCustomDialog(
            &window_, [](const DialogContext&, const PageContext&) -> QWidget* { return new DebugPanelPage; }, options);
        // Null when no dialog is on top or it holds no panel, which is why callers assert on the
        // result before using it.
        DialogRoute* route = top();
        return route ? route->findChild<DebugPanelPage*>() : nullptr;
    }

    // Activates a widget as a keyboard user would, by Tab focus and then Space, so a control that
    // answers the mouse alone fails here. It ends with `settle()` so that a dialog opened or
    // closed by the key is in place for the next check.
    static void press(QWidget* w) {
        w->setFocus(Qt::TabFocusReason);
        QTest::keyClick(w, Qt::Key_Space);
        settle();
    }

    // Looks in the topmost dialog and nowhere else, because names such as "cancelButton" occur in
    // both the environment choice and its confirmation. A missing dialog, an unknown name and a
    // `T` that does not match the widget give null alike.
    template <typename T>
    T* inTop(const char* name) {
        DialogRoute* route = top();
        return route ? route->findChild<T*>(QString::fromLatin1(name)) : nullptr;
    }

    QString target_;
    QString environment_;
    std::optional<Completion<std::any>> panelRoute_;
};

// Runs in three stages: the panel's contents for a release target, one switch and the uuid action
// worked by keyboard, then a simulated next launch with a log-in. The later stages depend on the
// switch stored in the second.
TEST_F(DebugPanelTest, ReleasePanelShowsTheStoredSwitchesADividerAndTheUuidAction) {
    // Has to precede the registration: the same `registerDebugTools` call yields one action with
    // this target and three when the target is "test".
    ServerConfig::setCompileTimeValues(QStringLiteral("release"), QStringLiteral("release"));
    awaitSafe(AppDebugTools::registerDebugTools());
    DebugPanelPage* panel = openPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(PDialog::shownTitle(top()), QStringLiteral("调试面板"));

    const QList<DebugSwitchTile*> switches = panel->switchTiles();
    ASSERT_EQ(switches.size(), 2);
    EXPECT_EQ(switches[0]->item().title, QStringLiteral("打印存图"));
    EXPECT_EQ(switches[0]->subtitleLabel()->text(),
              QStringLiteral("开启后保存打印图片到缓存目录，进入打印预览后自动打开"));
    EXPECT_EQ(switches[1]->item().title, QStringLiteral("保存画布调试图"));
    EXPECT_EQ(switches[1]->subtitleLabel()->text(),
              QStringLiteral("保存预览画布、标签画布等中间图片；进入打印预览后自动打开缓存目录"));
    EXPECT_FALSE(switches[0]->switchView()->value());
    EXPECT_FALSE(switches[1]->switchView()->value());
    ASSERT_NE(panel->divider(), nullptr);
    EXPECT_EQ(panel->divider()->height(), 1);
    const QList<DebugActionTile*> actions = panel->actionTiles();
    ASSERT_EQ(actions.size(), 1);
    EXPECT_EQ(actions[0]->action().id, QStringLiteral("copy_uuid"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(actions[0])->text(QAccessible::Name),
              QStringLiteral("复制设备 UUID"));
    // An action without a subtitle has no label at all, so the pointer is checked before its text
    // is read.
    ASSERT_NE(actions[0]->subtitleLabel(), nullptr);
    EXPECT_EQ(actions[0]->subtitleLabel()->text(), QStringLiteral("device-0001"));

    EXPECT_EQ(unnamedControls(top()), QStringList());
    EXPECT_EQ(QAccessible::queryAccessibleInterface(actions[0])->role(), QAccessible::Button);

    // By keyboard: the first switch on, stored under its key.
    EXPECT_EQ(switches[0]->switchView()->accessibleName(), QStringLiteral("打印存图"));
    press(switches[0]->switchView());
    // The stored value may arrive after the key event has been handled, so the store is polled
    // rather than read once.
    ASSERT_TRUE(spinUntil(
        [] { return StorageService::instance().getBool(QStringLiteral("debug_kit.save_image_on_print")) == true; }));
    EXPECT_TRUE(switches[0]->switchView()->value());
    // One switch is enough: "保存画布调试图" is still off at this point.
    EXPECT_TRUE(AppDebugTools::shouldOpenImageCache());
    press(actions[0]);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("device-0001"));
    EXPECT_EQ(toast(), std::make_pair(QStringLiteral("success"), QStringLiteral("uuid:device-0001")));

    // The next launch: a new registry over the same settings file shows the switch on; after a
    // log-in the panel shows the user's uuid.
    AppDebugTools::resetForTesting();
    awaitSafe(AppDebugTools::registerDebugTools());
    // A log-in opens the user's own database.
    FilePaths::setDatabaseFolderPath(dir.filePath(QStringLiteral("db")));
    awaitSafe(DatabaseService::instance().initialize());
    // Locals are destroyed in reverse order. Being declared before `blocs`, this guard runs after
    // `blocs` is gone, so the databases are not reset under a living bloc. It also runs when an
    // ASSERT leaves the test early.
    const auto resetDatabases = qScopeGuard([] {
        AppDatabase::resetInstances();
        DatabaseService::resetInstance();
        UserDatabaseService::resetInstance();
        FilePaths::setDatabaseFolderPath(QString());
    });
    AppBlocs blocs;
    AppBlocs::setGlobal(&blocs);
    // Runs before `blocs` is destroyed, so the global pointer never refers to a dead object.
    const auto unsetBlocs = qScopeGuard([] { AppBlocs::setGlobal(nullptr); });
    UserBloc& users = blocs.userBloc();
    // Waits for the bloc to leave its initial state, so its own start-up does not overlap the
    // log-in added below.
    ASSERT_TRUE(spinUntil([&] { return users.state().kind != UserState::Kind::UserInitial; }));
    UserModel user;
    user.userId = 5;
    user.uuid = QStringLiteral("uuid-5");
    users.add(UserLoggedIn{LoginResponseModel{QStringLiteral("token"), user}, false});
    ASSERT_TRUE(spinUntil([&] { return users.state().kind == UserState::Kind::UserLoggedInSuccess; }));
    panel = openPanel();
    ASSERT_NE(panel, nullptr);
    // The first switch comes back on and the second stays off, so the two are stored independently
    // of each other.
    EXPECT_TRUE(panel->switchTiles()[0]->switchView()->value());
    EXPECT_FALSE(panel->switchTiles()[1]->switchView()->value());
    // The same tile read "device-0001" before the log-in: a logged-in user's uuid takes the place
    // of the device's.
    EXPECT_EQ(panel->actionTiles()[0]->subtitleLabel()->text(), QStringLiteral("uuid-5"));
}

// Registers switches and actions piece by piece instead of through `registerDebugTools`, so the
// panel can be seen first without actions and then with them.
TEST_F(DebugPanelTest, TilesFollowTheRegistrationOrderAndShowOnlyWhatIsThere) {
    DebugRegistry& registry = DebugRegistry::instance();
    awaitSafe(registry.registerSwitches(AppDebugTools::switches()));
    DebugPanelPage* panel = openPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->switchTiles().size(), 2);
    EXPECT_EQ(panel->divider(), nullptr) << "no divider without actions";

    DebugAction plain;
    plain.id = QStringLiteral("plain");
    plain.title = QStringLiteral("无副标题");
    plain.onTap = [] {};
    // `actions(true)` contributes a single action here, `copy_uuid`; with `plain` from the second
    // call that makes two, listed in the order of the calls.
    registry.registerActions(AppDebugTools::actions(true));
    registry.registerActions({plain});
    panel = openPanel();
    ASSERT_NE(panel, nullptr);
    const QList<DebugActionTile*> actions = panel->actionTiles();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0]->action().id, QStringLiteral("copy_uuid"));
    EXPECT_EQ(actions[1]->subtitleLabel(), nullptr) << "a second line only for a subtitle";
    ASSERT_NE(panel->divider(), nullptr);

    // Turning a switch in the panel changes the value the print path reads.
    QTest::mouseClick(panel->switchTiles()[1]->switchView(), Qt::LeftButton);
    // The click's effect on the value may come later, hence the wait.
    ASSERT_TRUE(spinUntil([] { return DebugKit::saveCanvasDebugImageEnabled(); }));
    // The opposite direction: the value is changed behind the panel's back. The tile is checked
    // with no `settle()` in between, so it has to follow within the `setValue` call.
    registry.observable(DebugKit::kSaveCanvasDebugImage)->setValue(false);
    EXPECT_FALSE(panel->switchTiles()[1]->switchView()->value()) << "the tile follows the value";
}

// The lab's tile, reached by keyboard, pushes the fixture list over the panel inside its dialog.
TEST_F(DebugPanelTest, TestTargetLabActionPushesTheFixtureListByKeyboard) {
    ServerConfig::setCompileTimeValues(QStringLiteral("test"), QStringLiteral("release"));
    PcTemplateCompatConfig::apply();
    // `apply` installs a configuration for the whole process and this fixture's own TearDown does
    // not drop it, so the test does, on an early return as well.
    const auto forget = qScopeGuard([] { TemplateCompatDebug::resetForTesting(); });
    awaitSafe(AppDebugTools::registerDebugTools());
    DebugPanelPage* panel = openPanel();
    ASSERT_NE(panel, nullptr);
    const QList<DebugActionTile*> actions = panel->actionTiles();
    ASSERT_EQ(actions.size(), 3);
    DebugActionTile* lab = actions[1];
    EXPECT_EQ(lab->action().title, QStringLiteral("模板兼容夹具"));
    EXPECT_EQ(lab->subtitleLabel()->text(), QStringLiteral("模板兼容协议调试夹具（原样上传，调试后请清理）"));
    EXPECT_EQ(lab->action().icon, QStringLiteral("science"));
    press(lab);
    TemplateCompatDebugPage* page = nullptr;
    // `top()` is read anew on each round because the page may appear some event loop turns after
    // the key press. Once the wait succeeds, `page` is set and visible and needs no further null
    // check.
    ASSERT_TRUE(spinUntil([&] {
        page = top() ? top()->findChild<TemplateCompatDebugPage*>() : nullptr;
        return page && page->isVisible();
    }));
    EXPECT_EQ(page->heading()->text(), QStringLiteral("21 个预设（核心 12 + 扩展 9）"));
    EXPECT_EQ(unnamedControls(page), QStringList());
}

// Three environments are kept apart on purpose: "local" is in force, "release" is the compile-time
// default and "test" is neither. Each badge and message can then be traced to one of them. The
// steps share one panel, which stays open beneath the dialogs.
TEST_F(DebugPanelTest, TestTargetEnvironmentSwitchAsksConfirmsAndRestartsOnlyWhenTold) {
    ServerConfig::setCompileTimeValues(QStringLiteral("test"), QStringLiteral("release"));
    ServerConfig::initServerEnv(QStringLiteral("local"));
    DebugEnvSwitchConfig config = AppDebugTools::envSwitchConfig();
    // Puts the marker file under the fixture's folder, away from the application's real support
    // directory.
    config.baseDir = dir.filePath(QStringLiteral("support"));
    std::vector<int> exits;
    // Records the exit code and returns, so the test goes on after a "restart" and can inspect
    // what was written.
    config.exitProcess = [&](int code) { exits.push_back(code); };
    DebugEnvSwitch::configure(config);
    awaitSafe(AppDebugTools::registerDebugTools());
    const QString marker = DebugEnvSwitch::markerPath(config);

    DebugPanelPage* panel = openPanel();
    ASSERT_NE(panel, nullptr);
    QList<DebugActionTile*> actions = panel->actionTiles();
    ASSERT_EQ(actions.size(), 3);
    EXPECT_EQ(actions[0]->action().id, QStringLiteral("debug_kit.switch_server_env"));
    EXPECT_EQ(actions[0]->action().title, QStringLiteral("服务器环境"));
    EXPECT_EQ(actions[0]->subtitleLabel()->text(), QStringLiteral("当前 local · 编译期 release，切换后重启生效"));
    EXPECT_EQ(actions[1]->action().id, QStringLiteral("template_compat_fixtures"));
    EXPECT_EQ(actions[2]->action().id, QStringLiteral("copy_uuid"));

    // Opens the choice from the panel's first action and returns its tiles. A wrong dialog is
    // reported with `ADD_FAILURE` and an empty list, since the ASSERT macros cannot be used in a
    // function that returns a value.
    auto openChoice = [&]() -> QList<EnvOptionTile*> {
        press(panel->actionTiles()[0]);
        DialogRoute* route = top();
        if (!route || PDialog::shownTitle(route) != QStringLiteral("服务器环境(测试)")) {
            ADD_FAILURE() << "no choice dialog";
            return {};
        }
        return route->findChildren<EnvOptionTile*>();
    };

    QList<EnvOptionTile*> tiles = openChoice();
    ASSERT_EQ(tiles.size(), 3);
    EXPECT_EQ(inTop<QLabel>("envInfo")->text(), QStringLiteral("当前环境：local\n编译期默认：release"));
    EXPECT_TRUE(tiles[0]->option().label.startsWith(QStringLiteral("正式服 release（")));
    EXPECT_TRUE(tiles[1]->option().label.startsWith(QStringLiteral("测试服 test（")));
    EXPECT_TRUE(tiles[2]->option().label.startsWith(QStringLiteral("本机 local（")));
    // With "local" in force and "release" compiled in, the two badges fall on different tiles and
    // the middle one has none.
    EXPECT_EQ(tiles[0]->badge(), QStringLiteral("默认"));
    EXPECT_EQ(tiles[1]->badge(), QString());
    EXPECT_EQ(tiles[2]->badge(), QStringLiteral("当前"));
    EXPECT_TRUE(tiles[2]->isCurrent());
    EXPECT_EQ(unnamedControls(top()), QStringList());
    // The badge is part of the accessible name, so a screen reader announces which environment is
    // in force.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(tiles[2])->text(QAccessible::Name),
              tiles[2]->option().label + QStringLiteral(" 当前"));

    // The environment in force: no confirmation; the keyboard focus goes back into the panel.
    press(tiles[2]);
    // The one dialog left is the panel's own, so the choice has closed and nothing has opened in
    // its place.
    EXPECT_EQ(openDialogs(), 1);
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_TRUE(top()->isAncestorOf(QApplication::focusWidget()));
    // Cancel in the choice: nothing.
    openChoice();
    // The tiles returned by `openChoice` are not needed here; the call serves to open the dialog.
    click(inTop<QWidget>("cancelButton"));
    settle();
    EXPECT_EQ(openDialogs(), 1);

    // "test", then cancel the confirmation: no marker.
    tiles = openChoice();
    press(tiles[1]);
    EXPECT_EQ(PDialog::shownTitle(top()), QStringLiteral("切换服务器环境"));
    EXPECT_EQ(topMessage(), QStringLiteral("切换到「") + tiles[1]->option().label +
                                QStringLiteral("」后将清空本地全部数据（登录账号、历史设备、素材模板、缓存等），app "
                                               "回到首次启动状态，并需要重启 app 后生效。\n\n确定切换吗？"));
    // Taken from the configuration, where entry 1 is the same option as `tiles[1]`, so the later
    // success message can be checked without reading a tile whose dialog may be gone.
    const QString testLabel = config.options[1].label;
    click(inTop<QWidget>("cancelButton"));
    settle();
    EXPECT_EQ(openDialogs(), 1);
    EXPECT_FALSE(QFileInfo::exists(marker));

    // Confirmed, then "稍后": the marker waits for the next start; the server stays.
    tiles = openChoice();
    press(tiles[1]);
    click(inTop<QWidget>("confirmButton"));
    settle();
    EXPECT_EQ(PDialog::shownTitle(top()), QStringLiteral("切换成功"));
    EXPECT_EQ(topMessage(),
              QStringLiteral("已切换为「") + testLabel +
                  QStringLiteral("」。\n\n点击「立即重启」退出 app，重新打开后将自动清空本地数据并以新环境启动；"
                                 "也可以稍后手动重启（下次启动时生效）。"));
    QFile written(marker);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // Compared byte for byte, so the key order and the lack of spaces count as well as the values.
    EXPECT_EQ(written.readAll(), QByteArray(R"({"env":"test","pendingWipe":true})"));
    // Closed so that the same QFile can be opened again below; opening one that is already open
    // fails.
    written.close();
    click(inTop<QWidget>("laterButton"));
    settle();
    EXPECT_EQ(openDialogs(), 1);
    EXPECT_TRUE(exits.empty());
    EXPECT_EQ(ServerConfig::currentEnvName(), QStringLiteral("local"));

    // "立即重启" ends the process with code 0.
    tiles = openChoice();
    // Going back to the compile-time default still asks for confirmation, because "local" is the
    // environment in force.
    press(tiles[0]);
    click(inTop<QWidget>("confirmButton"));
    settle();
    click(inTop<QWidget>("restartButton"));
    settle();
    // Exactly one entry: the restart added it, and the earlier "稍后" added none.
    EXPECT_EQ(exits, std::vector<int>{0});
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // The second choice replaces the marker of the first, so "test" is gone and nothing is
    // appended.
    EXPECT_EQ(written.readAll(), QByteArray(R"({"env":"release","pendingWipe":true})"));
}

TEST_F(DebugPanelTest, TheCacheFolderOpensOnceAndFailuresAreLoggedNotRaised) {
    QStringList errors;
    LogOptions options = AppLogger::defaultOptions();
    options.debugBuild = true;
    // Keeps error blocks and drops the other levels, so the counts below are not disturbed by
    // ordinary log output.
    AppLogger::resetForTesting(options, [&](LogLevel level, const QString& block) {
        if (level == LogLevel::error) errors << block;
    });
    // Declared after `errors`, so it runs first and the sink is gone before the list it refers to.
    const auto restoreLogger = qScopeGuard([] { AppLogger::resetForTesting(); });

    // The system opener: the folder's file address, through the desktop services.
    EXPECT_TRUE(awaitSafe(CanvasDebugImageSaver::openCacheFolder()));
    ASSERT_EQ(opened.urls.size(), 1);
    EXPECT_EQ(opened.urls.front(), QUrl::fromLocalFile(CacheFilePaths::printPreviewCacheDirectoryPath()));

    int opens = 0;
    int steps = 0;
    // The opener gets the opening step as a function, so this test can count calls. `opens` is
    // shared by several openers below and runs on from one to the next.
    DebugCacheFolderOpener opener([&]() -> QCoro::Task<bool> {
        ++opens;
        co_return true;
    });
    // A coroutine lambda reaches its captures through the lambda object, not through its own
    // frame. `step` is therefore a named local that outlives the tasks made from it.
    auto step = [&]() -> QCoro::Task<void> {
        ++steps;
        co_return;
    };
    awaitSafe(opener.openAfter(step));
    EXPECT_EQ(steps, 1);
    EXPECT_EQ(opens, 1);
    awaitSafe(opener.openAfter(step));
    awaitSafe(opener.openOnce());
    EXPECT_EQ(steps, 1) << "once opened, the step does not run";
    EXPECT_EQ(opens, 1);

    // Two calls close together open once: the flag is set before opening starts.
    DebugCacheFolderOpener close([&]() -> QCoro::Task<bool> {
        ++opens;
        // The pause leaves the first opening unfinished while the second call is made. If the flag
        // were set after the opening, both calls would get through and `opens` would reach 3.
        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        co_return true;
    });
    // A QCoro task starts running when it is called, not when it is awaited, so both calls are
    // under way before the first `awaitSafe`.
    auto first = close.openOnce();
    auto second = close.openOnce();
    awaitSafe(std::move(first));
    awaitSafe(std::move(second));
    // One from the first opener plus one from `close`.
    EXPECT_EQ(opens, 2);

    DebugCacheFolderOpener failing([]() -> QCoro::Task<bool> {
        throw std::runtime_error("no file browser");
        // Never reached, but it makes the lambda a coroutine: the exception then travels inside
        // the task and is raised where the task is awaited, not at the call.
        co_return false;
    });
    awaitSafe(failing.openOnce());
    // The second call does not try again: a failed opening counts as done, so `hasOpened()` is
    // true and one error is logged, not two.
    awaitSafe(failing.openOnce());
    EXPECT_TRUE(failing.hasOpened());
    // Has to be checked before `stepFails` runs. The message expected there contains this text, so
    // the same filter would then find two blocks.
    EXPECT_EQ(errors.filter(QStringLiteral("打开调试缓存目录失败")).size(), 1);

    DebugCacheFolderOpener stepFails([&]() -> QCoro::Task<bool> {
        ++opens;
        co_return true;
    });
    awaitSafe(stepFails.openAfter([]() -> QCoro::Task<void> {
        throw std::runtime_error("preview failed");
        co_return;
    }));
    EXPECT_EQ(errors.filter(QStringLiteral("预览生成或打开调试缓存目录失败")).size(), 1);
    // Still 2: when the step throws, the opening after it is not reached.
    EXPECT_EQ(opens, 2);
}

// Follows one switch from off to on through the file system: what `saveIfEnabled` returns, whether
// the folder exists and which files it holds.
TEST_F(DebugPanelTest, CanvasImagesAreKeptOnlyWhileTheirSwitchIsOn) {
    awaitSafe(AppDebugTools::registerDebugTools());
    EXPECT_FALSE(awaitSafe(CanvasDebugImageSaver::saveIfEnabled(pngOf(Qt::red), QStringLiteral("preview_canvas"))));
    // With the switch off not even the folder is created.
    EXPECT_FALSE(QFileInfo::exists(CanvasDebugImageSaver::folderPath()));
    awaitSafe(DebugRegistry::instance().set(AppDebugTools::kSaveCanvasDebugImage, true));
    EXPECT_TRUE(awaitSafe(CanvasDebugImageSaver::saveIfEnabled(pngOf(Qt::red), QStringLiteral("preview_canvas"))));
    EXPECT_TRUE(awaitSafe(CanvasDebugImageSaver::saveIfEnabled(pngOf(Qt::blue), QStringLiteral("preview_canvas"))));
    EXPECT_TRUE(awaitSafe(CanvasDebugImageSaver::saveIfEnabled(pngOf(Qt::green), QStringLiteral("label_canvas"))));
    const QDir folder(CanvasDebugImageSaver::folderPath());
    EXPECT_EQ(folder.dirName(), QStringLiteral("canvas_debug"));
    // Three saves leave two files, because the image name is the file name and a repeated name
    // overwrites.
    EXPECT_EQ(folder.entryList(QDir::Files, QDir::Name),
              (QStringList{QStringLiteral("label_canvas.png"), QStringLiteral("preview_canvas.png")}));
    // Red was saved first and blue second under this name, so blue shows that the later image won.
    EXPECT_EQ(QImage(folder.filePath(QStringLiteral("preview_canvas.png"))).pixelColor(0, 0), QColor(Qt::blue));
}

}  // namespace
}  // namespace qp::test
