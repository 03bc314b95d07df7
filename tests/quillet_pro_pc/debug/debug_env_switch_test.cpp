// The server-environment switch at start-up: the marker states, the wipe of the local data (without
// following symbolic links, never outside the application's folders), the fall-back to the
// build-time environment, and the start-up order of `main`.
#include "quillet_pro_pc/debug/debug_env_switch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>

#include "../persist/keyring_session.h"
#include "../shell/shell_fixture.h"
#include "debug_env_marker_fuzz_body.h"
#include "debug_kit/debug_registry.h"
#include "quillet_pro_pc/config/server_config.h"
#include "quillet_pro_pc/core/storage/storage_constants.h"
#include "quillet_pro_pc/debug/app_debug_tools.h"
#include "quillet_pro_pc/render/capture/canvas_to_image_widget.h"
#include "quillet_pro_pc/utils/logger/app_logger.h"
#include "support/fuzz_replay.h"

namespace qp::test {
namespace {

// Runs the start-up switch in two settings: with a hand-built configuration whose callbacks record
// what they are given, and through the application's own start in a temporary home. A typical test
// plants local data and a marker, runs a start, then checks the files, settings, token, log and
// marker left behind. The marker carries the pending state from one start to the next, so its
// exact bytes are compared. A missing file reads as empty bytes here, so tests about presence ask
// QFileInfo instead.
QByteArray envFileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates the parent folders first, since opening a file for writing does not. Old content is
// dropped, so a shorter marker leaves no tail of a longer one.
void putEnvFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Tests change fields of config first and call start() afterwards, because start() is what hands
// the configuration to the switch.
class EnvSwitchStartTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        LogOptions options = AppLogger::defaultOptions();
        options.debugBuild = true;
        AppLogger::resetForTesting(options, [this](LogLevel, const QString& block) { logs << block; });
        // Tokens go to a store in memory, so these tests leave the system keyring alone. The
        // keyring test below swaps in a real store.
        credentials = std::make_shared<MemoryCredentialStore>();
        UserStorageService::setCredentialStore(credentials);
        config.options = {{QStringLiteral("release"), QStringLiteral("正式服 release（r）")},
                          {QStringLiteral("test"), QStringLiteral("测试服 test（t）")},
                          {QStringLiteral("local"), QStringLiteral("本机 local（l）")}};
        config.compileEnvName = QStringLiteral("release");
        config.currentEnvName = [] { return QStringLiteral("release"); };
        // Records the calls: an entry without a name means a fall-back to the build-time
        // environment, while no entry means the callback was not run.
        config.applyEnv = [this](std::optional<QString> name) { applied.push_back(name); };
        // Relative to baseDir: support/db_data is wiped, while its neighbour support/templates has
        // to survive.
        config.wipeFolders = {QStringLiteral("db_data")};
        config.baseDir = path(QStringLiteral("support"));
        config.markerFileName = QStringLiteral("server_env_override.json");
        config.cacheDir = path(QStringLiteral("cache"));
        // Both roles share one folder, so the wipe has to cope with meeting the same path twice.
        config.tempDir = config.cacheDir;
        config.clearPreferences = [this] {
            // Opens the same file that fillLocalData writes. The cleared state reaches the disk
            // when this object is destroyed.
            QSettings settings(path(QStringLiteral("config/settings.ini")), QSettings::IniFormat);
            settings.clear();
        };
        config.removeLoginToken = [] { return UserStorageService::clearCurrentUserToken(); };
        // Leaving the process belongs to a switch made by the user, so a call during these tests
        // is a failure.
        config.exitProcess = [](int) { FAIL() << "no exit at start-up"; };
    }
    // The callbacks in the configuration and the log sink capture the fixture, so both are reset
    // before its members go.
    void TearDown() override {
        DebugEnvSwitch::resetForTesting();
        UserStorageService::setCredentialStore(nullptr);
        AppLogger::resetForTesting();
    }

    QString path(const QString& relative) const { return root.filePath(relative); }
    QString markerPath() const { return DebugEnvSwitch::markerPath(config); }
    // Stands for one start of the process. Calling it twice in a test models a restart over the
    // same files.
    void start() {
        DebugEnvSwitch::configure(config);
        awaitSafe(DebugEnvSwitch::processAtStartup());
    }
    // Searches everything captured since the last clear, so a test that looks at a second start
    // has to clear logs first.
    bool logged(const QString& text) const { return logs.join(QString()).contains(text); }

    // Local data of the old server, and a folder outside the application that a link points into.
    void fillLocalData() {
        putEnvFile(path(QStringLiteral("support/db_data/default_user.db")), "db");
        putEnvFile(path(QStringLiteral("support/templates/t1/pattern_data.json")), "{}");
        putEnvFile(path(QStringLiteral("cache/quillet_pro_cache/print_preview_cache/p.png")), "png");
        putEnvFile(path(QStringLiteral("cache/loose.txt")), "x");
        putEnvFile(path(QStringLiteral("outside/keep.txt")), "keep");
        // The link sits inside the cache folder that gets wiped, so following it would delete
        // outside/keep.txt.
        ASSERT_TRUE(QFile::link(path(QStringLiteral("outside")), path(QStringLiteral("cache/link_to_outside"))));
        QSettings settings(path(QStringLiteral("config/settings.ini")), QSettings::IniFormat);
        settings.setValue(QStringLiteral("CurrentLanguageCode"), QStringLiteral("fr"));
        settings.setValue(QStringLiteral("debug_kit.save_image_on_print"), true);
        // Writes the values out now, so the wipe meets stored settings and not ones still pending
        // in memory.
        settings.sync();
        ASSERT_TRUE(awaitSafe(UserStorageService::saveCurrentUserToken(QStringLiteral("token-of-release"))));
    }

    QTemporaryDir root;
    DebugEnvSwitchConfig config;
    std::vector<std::optional<QString>> applied;
    QStringList logs;
    std::shared_ptr<MemoryCredentialStore> credentials;
};

TEST_F(EnvSwitchStartTest, APendingSwitchWipesTheLocalDataOnceThenAppliesTheEnvironment) {
    fillLocalData();
    // The flag is a JSON true and the environment is one of the three options; both are needed for
    // a wipe.
    putEnvFile(markerPath(), R"({"env":"test","pendingWipe":true})");
    start();

    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("support/db_data"))));
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("support/templates/t1/pattern_data.json"))));
    // The folder itself stays and its content goes. Hidden and system entries are counted too, so
    // a leftover dot file or broken link would show.
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("cache"))).isDir());
    EXPECT_TRUE(QDir(path(QStringLiteral("cache")))
                    .isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System));
    EXPECT_EQ(envFileBytes(path(QStringLiteral("outside/keep.txt"))), "keep") << "a link is removed, not followed";
    // The whole settings file is cleared, the debug switch included, not just the language.
    EXPECT_TRUE(QSettings(path(QStringLiteral("config/settings.ini")), QSettings::IniFormat).allKeys().isEmpty());
    EXPECT_EQ(awaitSafe(UserStorageService::getCurrentUserToken()), std::nullopt);
    // The environment is kept and the flag alone flips. That is what lets the next start apply
    // test again without another wipe.
    EXPECT_EQ(envFileBytes(markerPath()), R"({"env":"test","pendingWipe":false})");
    EXPECT_EQ(applied, (std::vector<std::optional<QString>>{QStringLiteral("test")}));
    EXPECT_TRUE(logged(QStringLiteral("[DebugEnvSwitch] 检测到待生效的环境切换(test)，开始清空本地数据")));
    EXPECT_TRUE(logged(QStringLiteral("[DebugEnvSwitch] 本地数据清空完成，环境已切换为 test")));

    // The second start wipes nothing and applies the same environment.
    putEnvFile(path(QStringLiteral("support/db_data/default_user.db")), "new");
    // Without this, the wipe message of the first start would make the last check fail. The
    // applied list is kept on purpose, so it grows from one entry to two.
    logs.clear();
    start();
    EXPECT_EQ(envFileBytes(path(QStringLiteral("support/db_data/default_user.db"))), "new");
    EXPECT_EQ(applied.size(), 2u);
    EXPECT_EQ(applied.back(), QStringLiteral("test"));
    EXPECT_FALSE(logged(QStringLiteral("开始清空本地数据")));
}

TEST_F(EnvSwitchStartTest, MarkersThatAreNotAPendingKnownEnvironmentWipeNothing) {
    // Without a marker no file is written. A null log means that the log is not checked, not that
    // it must be empty.
    struct Case {
        const char* name;
        std::optional<QByteArray> marker;
        std::optional<QString> appliedEnv;  // none: nothing applied
        const char* log;
    };
    // The flag must be a real boolean: the text "true" still applies test but wipes nothing. An
    // unknown name with a true flag does neither. The oversized marker is valid JSON with a known
    // name and 70 * 1024 = 71680 padding bytes, so its size is the sole reason to refuse it.
    const std::vector<Case> cases{
        {"no marker", std::nullopt, std::nullopt, nullptr},
        {"unknown environment", QByteArray(R"({"env":"staging","pendingWipe":true})"), std::nullopt, nullptr},
        {"flag as text", QByteArray(R"({"env":"test","pendingWipe":"true"})"), QStringLiteral("test"), nullptr},
        {"flag missing", QByteArray(R"({"env":"local"})"), QStringLiteral("local"), nullptr},
        {"env not a text", QByteArray(R"({"env":1,"pendingWipe":true})"), std::nullopt, nullptr},
        {"not an object", QByteArray(R"(["test",true])"), std::nullopt, nullptr},
        {"not JSON", QByteArray("{\"env\":"), std::nullopt, "[DebugEnvSwitch] 读取标记文件失败: "},
        {"too large", QByteArray(R"({"env":"test","pendingWipe":true,"pad":")") + QByteArray(70 * 1024, 'a') + "\"}",
         std::nullopt, "[DebugEnvSwitch] 读取标记文件失败: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Planted afresh for each case, so a wipe in one case cannot hide behind the result of
        // another.
        putEnvFile(path(QStringLiteral("support/db_data/default_user.db")), "db");
        // Clears the marker of the previous case, which the case without one depends on.
        QFile::remove(markerPath());
        if (c.marker) {
            putEnvFile(markerPath(), *c.marker);
        }
        applied.clear();
        logs.clear();
        start();
        EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("support/db_data/default_user.db"))));
        // No call and a call without a name compare alike here, as both leave the build-time
        // environment in use.
        EXPECT_EQ(applied.empty() ? std::nullopt : applied.front(), c.appliedEnv);
        EXPECT_LE(applied.size(), 1u);
        if (c.log) {
            EXPECT_TRUE(logged(QString::fromUtf8(c.log)));
        }
        // Ignored or refused, the marker keeps its bytes: it is neither rewritten nor deleted.
        EXPECT_EQ(c.marker ? envFileBytes(markerPath()) : QByteArray(), c.marker.value_or(QByteArray()));
    }
}

TEST_F(EnvSwitchStartTest, AReleaseBuildIgnoresAMarkerLeftByATestBuild) {
    fillLocalData();
    // The same marker causes a wipe in the first test, so the disabled flag set next is what makes
    // the difference.
    putEnvFile(markerPath(), R"({"env":"test","pendingWipe":true})");
    config.disabled = true;
    start();
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("support/db_data/default_user.db"))));
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("cache/loose.txt"))));
    EXPECT_EQ(awaitSafe(UserStorageService::getCurrentUserToken()), QStringLiteral("token-of-release"));
    EXPECT_TRUE(applied.empty());
    // Nor does applySwitch write one.
    QFile::remove(markerPath());
    // The old marker was removed first, so one found afterwards could come from this call alone.
    // The configuration given by start() is still in force.
    awaitSafe(DebugEnvSwitch::applySwitch(QStringLiteral("local")));
    EXPECT_FALSE(QFileInfo::exists(markerPath()));
}

// The token of one server must not reach another: when it cannot be removed the switch stops, the
// build-time environment serves this start, and the marker stays pending for the next one.
TEST_F(EnvSwitchStartTest, AFailingStepFallsBackToTheBuildTimeEnvironmentAndStaysPending) {
    fillLocalData();
    putEnvFile(markerPath(), R"({"env":"local","pendingWipe":true})");
    // Reports failure by returning false and not by throwing, which must stop the switch just the
    // same.
    config.removeLoginToken = []() -> QCoro::Task<bool> { co_return false; };
    start();
    // Exactly one call, without a name: local is not applied even for a moment.
    EXPECT_EQ(applied, (std::vector<std::optional<QString>>{std::nullopt}));
    // Still pending, so the next start tries the whole wipe again.
    EXPECT_EQ(envFileBytes(markerPath()), R"({"env":"local","pendingWipe":true})");
    EXPECT_TRUE(logged(QStringLiteral("[DebugEnvSwitch] processAtStartup 失败，回退编译期环境: ")));
    EXPECT_FALSE(logged(QStringLiteral("本地数据清空完成")));
}

constexpr const char* kEnvSwitchKeyringSession = "QP_ENV_SWITCH_KEYRING_SESSION";

// Against the real Secret Service: the token the old server gave is gone from the keyring.
TEST_F(EnvSwitchStartTest, TheWipeRemovesTheLoginTokenFromTheSystemKeyring) {
    // Without the variable, the test hands its own name to the session helper and stops. The body
    // below runs when the variable is set. Renaming the test means changing the name in the string
    // as well.
    if (!qEnvironmentVariableIsSet(kEnvSwitchKeyringSession)) {
        expectPassesInKeyringSession(
            kEnvSwitchKeyringSession,
            QStringLiteral("EnvSwitchStartTest.TheWipeRemovesTheLoginTokenFromTheSystemKeyring"));
        return;
    }
    const QString service = QStringLiteral("com.quilletpro.pc.test");
    auto keyring = std::make_shared<KeychainCredentialStore>(service);
    UserStorageService::setCredentialStore(keyring);
    ASSERT_TRUE(awaitSafe(UserStorageService::saveCurrentUserToken(QStringLiteral("token-of-release"))));
    // Asked after the save, so the missing token at the end cannot be explained by a secret that
    // the keyring never took.
    ASSERT_TRUE(keyring->keyringAvailable()) << "the keyring refused the secret";
    putEnvFile(markerPath(), R"({"env":"test","pendingWipe":true})");
    start();
    EXPECT_EQ(applied, (std::vector<std::optional<QString>>{QStringLiteral("test")}));
    // A second store with the same service name stands for the next run, so the answer does not
    // lean on anything the first object may remember.
    KeychainCredentialStore nextRun(service);
    EXPECT_EQ(awaitSafe(nextRun.read(QStringLiteral("LastUserToken"))), std::nullopt);
}

TEST_F(EnvSwitchStartTest, WithoutAConfigurationTheSwitchRefusesAndTheStartGoesOn) {
    // SetUp fills config but does not hand it over; the reset also drops whatever was configured
    // earlier.
    DebugEnvSwitch::resetForTesting();
    // Has to return quietly, since an exception here would end the start. The two calls below are
    // made on request and throw instead.
    awaitSafe(DebugEnvSwitch::processAtStartup());
    for (const auto& attempt :
         std::vector<std::function<void()>>{[] { DebugEnvSwitch::action(); },
                                            [] { awaitSafe(DebugEnvSwitch::applySwitch(QStringLiteral("test"))); }}) {
        try {
            attempt();
            // Reached when the call did not throw. Another exception type is not caught here and
            // fails the test too.
            ADD_FAILURE() << "no error";
        } catch (const std::logic_error& e) {
            EXPECT_EQ(QString::fromUtf8(e.what()),
                      QStringLiteral("DebugEnvSwitch.configure() 未调用：请在 main() 早期注入配置"));
        }
    }
}

TEST(EnvMarkerFuzzReplay, CorpusAndRegressions) {
    // As with the template corpus, the minimum guards against a replay that finds no inputs.
    EXPECT_GE(replayFuzzInputs(QStringLiteral("debug_env_marker"), fuzz::readEnvMarker), 6);
}

// The application's own configuration, in a temporary HOME, through `main`.
class EnvSwitchMainTest : public ShellFixture {
  protected:
    void SetUp() override {
        ShellFixture::SetUp();
        // These values are shared by the whole process, so they are noted here and put back in
        // TearDown, or later tests would run with another target.
        target_ = BuildPlatformTargetExt::name(ServerConfig::buildPlatformTarget());
        environment_ = ServerConfig::compileEnvName();
    }
    void TearDown() override {
        ServerConfig::setCompileTimeValues(target_, environment_);
        DebugEnvSwitch::resetForTesting();
        AppDebugTools::resetForTesting();
        // The base goes last, in the reverse order of SetUp.
        ShellFixture::TearDown();
    }
    QString target_;
    QString environment_;
};

TEST_F(EnvSwitchMainTest, TheTestTargetSwitchesAtTheNextStartAndRegistersItsAction) {
    // Target and environment differ on purpose: the test target allows switching, while the
    // build-time server is release. Set before the configuration is built, because disabled
    // depends on it.
    ServerConfig::setCompileTimeValues(QStringLiteral("test"), QStringLiteral("release"));
    const DebugEnvSwitchConfig config = AppDebugTools::envSwitchConfig();
    EXPECT_FALSE(config.disabled);
    // Guards the test itself: the wipe further down must stay inside the temporary home.
    EXPECT_TRUE(config.baseDir.startsWith(home_.path()));
    EXPECT_TRUE(config.cacheDir.startsWith(home_.path()));
    EXPECT_EQ(config.tempDir, config.cacheDir) << "the user's own cache folder, never the shared /tmp";
    ASSERT_EQ(config.options.size(), 3u);
    EXPECT_TRUE(config.options[1].label.startsWith(QStringLiteral("测试服 test（")));
    // The label ends with the server's base address in brackets, taken from ServerConfig and not
    // written out a second time.
    EXPECT_TRUE(config.options[1].label.endsWith(ServerConfig::httpBasePathOf(u"test") + QStringLiteral("）")));

    // A run on the release server left data, a token and a switch to test.
    DebugEnvSwitch::configure(config);
    awaitSafe(DebugEnvSwitch::applySwitch(QStringLiteral("test")));
    // Asking for a switch just leaves a pending marker; the running process stays on release, as
    // checked before the start.
    EXPECT_EQ(envFileBytes(QDir(config.baseDir).filePath(QStringLiteral("server_env_override.json"))),
              R"({"env":"test","pendingWipe":true})");
    putEnvFile(QDir(config.baseDir).filePath(QStringLiteral("db_data/old.db")), "old");
    // Written as raw INI text: QSettings keeps keys without a group under [General].
    putEnvFile(StorageService::defaultFilePath(), "[General]\nCurrentLanguageCode=fr\n");
    ASSERT_TRUE(awaitSafe(UserStorageService::saveCurrentUserToken(QStringLiteral("release-token"))));
    EXPECT_EQ(ServerConfig::currentEnvName(), QStringLiteral("release"));

    // Nothing is applied by hand from here on: the start-up itself has to process the marker
    // before the services read their data.
    ASSERT_NE(startApp(), nullptr);
    EXPECT_EQ(ServerConfig::currentEnvName(), QStringLiteral("test"));
    EXPECT_FALSE(QFileInfo::exists(QDir(config.baseDir).filePath(QStringLiteral("db_data/old.db"))));
    EXPECT_FALSE(StorageService::instance().getString(StorageConstants::kCurrentLanguageCode).has_value());
    EXPECT_EQ(awaitSafe(UserStorageService::getCurrentUserToken()), std::nullopt);
    EXPECT_EQ(envFileBytes(QDir(config.baseDir).filePath(QStringLiteral("server_env_override.json"))),
              R"({"env":"test","pendingWipe":false})");
    // The registrations of the test target, after the services started.
    QStringList ids;
    for (const DebugAction& action : DebugRegistry::instance().actions()) {
        ids << action.id;
    }
    // Order matters as well as content: the switch action comes first, which the front() call
    // below relies on.
    EXPECT_EQ(ids, (QStringList{QStringLiteral("debug_kit.switch_server_env"),
                                QStringLiteral("template_compat_fixtures"), QStringLiteral("copy_uuid")}));
    EXPECT_EQ(DebugRegistry::instance().actions().front().resolvedSubtitle(),
              QStringLiteral("当前 test · 编译期 release，切换后重启生效"));
    EXPECT_EQ(DebugRegistry::instance().switches().size(), 2u);
}

TEST_F(EnvSwitchMainTest, TheReleaseTargetRegistersNoSwitchActionAndKeepsItsServer) {
    ServerConfig::setCompileTimeValues(QStringLiteral("release"), QStringLiteral("release"));
    // Asked after the target is set, so the files are planted where this build's start would look.
    const QString base = AppDebugTools::envSwitchConfig().baseDir;
    putEnvFile(QDir(base).filePath(QStringLiteral("server_env_override.json")), R"({"env":"test","pendingWipe":true})");
    putEnvFile(QDir(base).filePath(QStringLiteral("db_data/kept.db")), "kept");
    ASSERT_NE(startApp(), nullptr);
    EXPECT_EQ(ServerConfig::currentEnvName(), QStringLiteral("release"));
    EXPECT_TRUE(QFileInfo::exists(QDir(base).filePath(QStringLiteral("db_data/kept.db"))));
    // Switches are collected before actions, so the expected list is two switches and then
    // copy_uuid. The server switch and the template fixtures are absent.
    QStringList ids;
    for (const DebugSwitch& item : DebugRegistry::instance().switches()) {
        ids << item.id;
    }
    for (const DebugAction& action : DebugRegistry::instance().actions()) {
        ids << action.id;
    }
    EXPECT_EQ(ids, (QStringList{QStringLiteral("save_image_on_print"), QStringLiteral("save_canvas_debug_image"),
                                QStringLiteral("copy_uuid")}));

    // The editor's capture keeps its preview canvas through the saver the start-up installed.
    ASSERT_TRUE(CanvasToImageWidget::debugImageSaver());
    awaitSafe(CanvasToImageWidget::debugImageSaver()(QByteArray("png-off"), QStringLiteral("preview_canvas")));
    // The debug switch is still off, so the saver drops the picture and does not even create the
    // folder.
    EXPECT_FALSE(QFileInfo::exists(CanvasDebugImageSaver::folderPath()));
    awaitSafe(DebugRegistry::instance().set(DebugKit::kSaveCanvasDebugImage, true));
    // The same saver now writes, so it reads the switch at the time of the call and needs no new
    // installation. The given name becomes preview_canvas.png.
    awaitSafe(CanvasToImageWidget::debugImageSaver()(QByteArray("png-on"), QStringLiteral("preview_canvas")));
    EXPECT_EQ(envFileBytes(CanvasDebugImageSaver::folderPath() + QStringLiteral("/preview_canvas.png")), "png-on");
}

}  // namespace
}  // namespace qp::test
