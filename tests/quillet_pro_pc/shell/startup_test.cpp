#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QNetworkInformation>
#include <QScopeGuard>
#include <functional>
#include <optional>
#include <utility>

#include "fluxon_component/timing/timer_source.h"
#include "norvo_printer/connector/ipp_connector.h"
#include "norvo_printer/norvo_printer.h"
#include "quillet_pro_pc/app_entry.h"
#include "quillet_pro_pc/config/app_config.h"
#include "quillet_pro_pc/core/file_paths.h"
#include "quillet_pro_pc/core/network/network_service.h"
#include "quillet_pro_pc/core/square_loading_widget.h"
#include "quillet_pro_pc/core/storage/storage_constants.h"
#include "quillet_pro_pc/shell/icon_png_fuzz_body.h"
#include "quillet_pro_pc/utils/logger/app_logger.h"
#include "shell_fixture.h"
#include "support/fuzz_replay.h"
#include "support/http_test_server.h"
#include "template_compat_debug/host/template_compat_debug.h"

namespace qp::test {
namespace {

class StartupTest : public ShellFixture {};

TEST_F(StartupTest, RealSequenceInATemporaryHome) {
    LanguageService::instance().setLocaleSource([] {
        return QList<Locale>{Locale::fromTag(u"fr-FR"), Locale::fromTag(u"de-DE")};
    });
    GlobalParams::setDeviceIdentifierSource([] { return QString(); });  // no machine identifier
    awaitSafe(AppServiceManager::instance().initialize());
    EXPECT_TRUE(AppServiceManager::instance().isInitialized());

    // Folders under the per-user data and cache locations of this HOME.
    for (const QString& folder :
         {FilePaths::databaseFolderPath(), FilePaths::printerTemplateFolderPath(),
          QDir(FilePaths::appDataRootPath()).filePath(QStringLiteral("templates")),
          CacheFilePaths::printPreviewCacheDirectoryPath(), CacheFilePaths::apiDataCacheDirectoryPath(),
          CacheFilePaths::tempFileCacheDirectoryPath()}) {
        EXPECT_TRUE(QFileInfo(folder).isDir()) << folder.toStdString();
        EXPECT_TRUE(folder.startsWith(home_.path())) << folder.toStdString();
    }
    EXPECT_TRUE(CacheFilePaths::cacheRootDirectoryPath().endsWith(QStringLiteral("/quillet_pro_cache")));

    // Language from the system's locales, not written back.
    EXPECT_EQ(LanguageService::instance().currentLanguage(), SupportedLanguage::french);
    EXPECT_EQ(CurrentLanguage::value(), SupportedLanguage::french);
    EXPECT_FALSE(StorageService::instance().getString(StorageConstants::kCurrentLanguageCode).has_value());

    // The fallback device identifier is made once and stored.
    const QString udid = GlobalParams::deviceUdid();
    EXPECT_FALSE(udid.isEmpty());
    EXPECT_EQ(StorageService::instance().getString(StorageConstants::kDeviceUdid), udid);
    EXPECT_FALSE(GlobalParams::appversion().isEmpty());

    // The anonymous user's database: chosen but not opened until the first statement.
    const QString dbFile = AppDatabase::databaseFilePath(QStringLiteral("default_user"));
    EXPECT_TRUE(dbFile.startsWith(FilePaths::databaseFolderPath()));
    EXPECT_FALSE(QFileInfo::exists(dbFile));
    const int version = awaitSafe(DatabaseService::instance().database()->run<int>(
        [](SQLite::Database& db) { return db.execAndGet("PRAGMA user_version").getInt(); }));
    EXPECT_EQ(version, 3);
    EXPECT_TRUE(QFileInfo::exists(dbFile));

    // The window: at least its minimum size.
    AppWindow* window = WindowManager::instance().window();
    EXPECT_GE(window->width(), window->minimumWidth());
    EXPECT_GE(window->height(), window->minimumHeight());

    // A second call returns at once and changes nothing.
    awaitSafe(AppServiceManager::instance().initialize());
    EXPECT_EQ(GlobalParams::deviceUdid(), udid);
}

// Runs a check when the window it watches is shown.
class ShowHook : public QObject {
  public:
    explicit ShowHook(std::function<void()> atShow) : atShow_(std::move(atShow)) {}

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show && atShow_) {
            std::exchange(atShow_, nullptr)();
        }
        return false;
    }

  private:
    std::function<void()> atShow_;
};

TEST_F(StartupTest, TheWindowIsShownBeforeTheLaterStepsRun) {
    // The window is on the screen while the settings, folders and database are still being set up, so a
    // start never waits for them (nor for the first view) to show it.
    std::optional<QStringList> foldersAtShow;
    ShowHook hook([&] {
        QStringList folders;
        for (QDirIterator it(home_.path(), QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                             QDirIterator::Subdirectories);
             it.hasNext();) {
            folders << it.next();
        }
        foldersAtShow = folders;
    });
    AppWindow* window = WindowManager::instance().window();
    window->installEventFilter(&hook);
    awaitSafe(AppServiceManager::instance().initialize());
    window->removeEventFilter(&hook);
    ASSERT_TRUE(foldersAtShow.has_value()) << "the window was not shown during the start-up";
    ASSERT_TRUE(QFileInfo(FilePaths::databaseFolderPath()).isDir());
    EXPECT_FALSE(foldersAtShow->contains(FilePaths::databaseFolderPath()));
    EXPECT_TRUE(window->isVisible());
}

TEST_F(StartupTest, NetworkReachabilityLoadsOnTheTurnAfterTheWindowIsShown) {
    if (QNetworkInformation::instance()) {
        GTEST_SKIP() << "a reachability backend was loaded earlier in this process";
    }
    QStringList warnings;
    LogOptions options = AppLogger::defaultOptions();
    options.debugBuild = true;
    AppLogger::resetForTesting(options, [&](LogLevel level, const QString& block) {
        if (level == LogLevel::warning) warnings << block;
    });
    const auto restoreLogger = qScopeGuard([] { AppLogger::resetForTesting(); });
    const QString noBackend = QStringLiteral("[NetworkListener] no reachability backend on this system");
    std::optional<bool> backendLoadedAtShow;
    ShowHook hook([&] { backendLoadedAtShow = QNetworkInformation::instance() != nullptr; });
    WindowManager::instance().window()->installEventFilter(&hook);
    awaitSafe(AppServiceManager::instance().initialize());
    EXPECT_EQ(QNetworkInformation::instance(), nullptr);
    EXPECT_FALSE(warnings.join(QString()).contains(noBackend));

    ASSERT_TRUE(spinUntil([&] { return backendLoadedAtShow.has_value(); }));
    EXPECT_FALSE(*backendLoadedAtShow);
    settle();
    if (!QNetworkInformation::instance()) {
        // Where no backend loads (no system bus here), the listener tried right after the window showed.
        EXPECT_TRUE(warnings.join(QString()).contains(noBackend));
        ASSERT_FALSE(QNetworkInformation::loadDefaultBackend());
        return;
    }
    // Loaded right after, and the listener hears its changes.
    EXPECT_TRUE(QObject::disconnect(QNetworkInformation::instance(), &QNetworkInformation::reachabilityChanged, nullptr,
                                    nullptr));
}

TEST_F(StartupTest, StartUpPutsTheNetworkTransportsIntoThePrinterRegistry) {
    NpConnectors& registry = NpConnectors::instance();
    registry.ippConnector = nullptr;
    registry.ippAdapterState = nullptr;
    registry.socketConnector = nullptr;
    NorvoPrinter::apSessionFactory() = nullptr;

    ASSERT_NE(startApp(), nullptr);
    EXPECT_EQ(registry.ippConnector, static_cast<BaseConnector*>(&IppConnector::instance()));
    EXPECT_EQ(registry.ippAdapterState, static_cast<ConnectorAdapterState*>(&IppConnector::instance()));
    ASSERT_NE(registry.socketConnector, nullptr);
    EXPECT_TRUE(static_cast<bool>(NorvoPrinter::apSessionFactory()));
    // Both are started and scanned with the others once the SDK initialises.
    const std::vector<BaseConnector*> listed = registry.allAvailableConnectors();
    EXPECT_NE(std::find(listed.begin(), listed.end(), registry.ippConnector), listed.end());
    EXPECT_NE(std::find(listed.begin(), listed.end(), registry.socketConnector), listed.end());
}

TEST_F(StartupTest, StartUpInstallsTheLabConfigurationWithTheCapturedValues) {
    // An earlier start-up in this process may have installed one already.
    TemplateCompatDebug::resetForTesting();
    ASSERT_NE(startApp(), nullptr);
    ASSERT_TRUE(TemplateCompatDebug::isConfigured());
    const TemplateCompatDebugConfig& config = TemplateCompatDebug::config();
    EXPECT_EQ(config.appVersion, GlobalParams::appversion());
    EXPECT_EQ(config.deviceId, GlobalParams::deviceUdid());
    EXPECT_FALSE(config.deviceId.isEmpty());
    TemplateCompatDebug::resetForTesting();
}

TEST_F(StartupTest, AStoredIdentifierIsUsedWhenTheMachineHasNone) {
    awaitSafe(StorageService::instance().init(homePath(QStringLiteral("settings.ini"))));
    awaitSafe(StorageService::instance().setString(StorageConstants::kDeviceUdid, QStringLiteral("stored-udid")));
    GlobalParams::setDeviceIdentifierSource([] { return QString(); });
    awaitSafe(GlobalParams::init());
    EXPECT_EQ(GlobalParams::deviceUdid(), QStringLiteral("stored-udid"));
    EXPECT_EQ(StorageService::instance().getString(StorageConstants::kDeviceUdid), QStringLiteral("stored-udid"));
    // A machine identifier leaves the setting alone.
    GlobalParams::setDeviceIdentifierSource([] { return QStringLiteral("machine"); });
    awaitSafe(GlobalParams::init());
    EXPECT_EQ(GlobalParams::deviceUdid(), QStringLiteral("machine"));
    EXPECT_EQ(StorageService::instance().getString(StorageConstants::kDeviceUdid), QStringLiteral("stored-udid"));
    // With no user, the uuid is the device's and the user id the anonymous one.
    EXPECT_EQ(GlobalParams::uuid(), QStringLiteral("machine"));
    EXPECT_EQ(GlobalParams::userId(), QStringLiteral("default_user"));
    EXPECT_EQ(GlobalParams::currentUnit(), SupportedUnit::mm);
}

TEST_F(StartupTest, AFailingStepStopsTheSequenceAndNamesTheStep) {
    // The settings file would have to live inside a regular file.
    QFile blocker(homePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    AppServiceManager::instance().locations.settingsFile = homePath(QStringLiteral("blocker/settings.ini"));
    try {
        awaitSafe(AppServiceManager::instance().initialize());
        FAIL() << "start-up went on";
    } catch (const std::runtime_error& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(QStringLiteral("存储服务初始化失败: "))) << e.what();
    }
    EXPECT_FALSE(AppServiceManager::instance().isInitialized());
    EXPECT_FALSE(LanguageService::instance().currentLanguage().has_value());
    EXPECT_FALSE(DatabaseService::instance().isInitialized());
    EXPECT_TRUE(QDir(home_.path()).entryList({QStringLiteral("db_data")}, QDir::Dirs, QDir::NoSort).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(homePath(QStringLiteral(".qttest/share"))));
}

TEST(WindowOptions, FollowThePrimaryDisplay) {
    struct Case {
        QSizeF display, size, minimum;
    };
    const Case cases[] = {
        {{1280, 800}, {1152, 680}, {1060, 740}},
        {{2560, 1440}, {1440, 810}, {1060, 740}},
        {{1024, 768}, {921.6, 652.8}, {1024, 740}},
    };
    for (const Case& c : cases) {
        const WindowOptions options = AppServiceManager::windowOptionsFor(c.display);
        EXPECT_NEAR(options.size.width(), c.size.width(), 1e-9);
        EXPECT_NEAR(options.size.height(), c.size.height(), 1e-9);
        EXPECT_EQ(options.minimumSize, c.minimum);
        EXPECT_TRUE(options.center);
        EXPECT_EQ(options.titleBarStyle, TitleBarStyle::hidden);
        EXPECT_EQ(options.backgroundColor.alpha(), 0);
        // The window itself opens at least at the minimum size, within the display.
        const QSizeF open = kWindowOpenSize(c.display);
        EXPECT_GE(open.width(), std::min(c.minimum.width(), c.display.width()));
        EXPECT_GE(open.height(), std::min(c.minimum.height(), c.display.height()));
        EXPECT_LE(open.width(), c.display.width());
        EXPECT_LE(open.height(), c.display.height());
    }
    EXPECT_EQ(kWindowOpenSize({1280, 800}), QSizeF(1152, 740));
}

TEST(SquareLoading, SideAndMessageLines) {
    EXPECT_EQ(SquareLoadingWidget::sideFor({80, 60}), 110);
    EXPECT_EQ(SquareLoadingWidget::sideFor({150, 90}), 150);
    EXPECT_EQ(SquareLoadingWidget::sideFor({260, 120}), 200);

    SquareLoadingWidget empty{QString()};
    EXPECT_EQ(empty.side(), 110);
    EXPECT_TRUE(empty.messageLines().isEmpty());

    const QString longMessage = QStringLiteral(
        "Loading the label templates of your account, please wait a little while the printer "
        "settings and the fonts of every template are downloaded and checked");
    SquareLoadingWidget loading(longMessage);
    EXPECT_GE(loading.side(), 110);
    EXPECT_LE(loading.side(), 200);
    EXPECT_EQ(loading.width(), loading.height());
    ASSERT_EQ(loading.messageLines().size(), 2);
    EXPECT_TRUE(loading.messageLines()[1].endsWith(QChar(0x2026)));
}

// The device information reaches the server through the hook the start-up installs; a refused
// upload is tried again every 600 s until the server takes it, then never again for that identifier.
TEST_F(StartupTest, DeviceInformationUploadRetriesUntilTheServerTakesIt) {
    HttpTestServer server;
    ASSERT_TRUE(server.listen());
    NetworkService::resetInstance(NetworkSettings{QUrl(server.baseUrl().toString() + QStringLiteral("/api"))});
    const auto restoreNetwork = qScopeGuard([] { NetworkService::resetInstance(); });
    const QString uploadPath = QStringLiteral("/api/printerAuth/user/recordUserLog");
    int answerCode = 500;
    server.route("POST", uploadPath, [&](const RecordedRequest&) {
        return HttpTestResponse::json(QByteArrayLiteral(R"({"code":)") + QByteArray::number(answerCode) + "}");
    });
    server.setFallback([](const RecordedRequest&) { return HttpTestResponse::json(R"({"code":500})"); });
    auto uploads = [&] {
        std::vector<RecordedRequest> found;
        for (const RecordedRequest& r : server.requests()) {
            if (r.path == uploadPath) {
                found.push_back(r);
            }
        }
        return found;
    };
    ManualTimerSource clock;
    ScopedTimerSource useClock(clock);
    ASSERT_TRUE(awaitSafe(UserStorageService::saveCurrentUserToken(QStringLiteral("token-1"))));

    // The start-up starts the task; the first answer refuses the upload.
    ASSERT_NE(startApp(), nullptr);
    ASSERT_TRUE(spinUntil([&] { return uploads().size() == 1 && GlobalCallbacks::uploadDeviceInfoRetryPending(); }));
    const RecordedRequest first = uploads().front();
    EXPECT_EQ(first.method, "POST");
    const Json body = Json::parse(first.body.toStdString());
    ASSERT_TRUE(body.is_object());
    EXPECT_EQ(body.size(), 3u);
    EXPECT_EQ(body.value("uuid", ""), GlobalParams::uuid().toStdString());
    EXPECT_FALSE(body.value("phoneModel", "").empty());
    EXPECT_FALSE(body.value("systemVersion", "").empty());
    EXPECT_EQ(first.header("Authorization"), QByteArray("token-1"));
    EXPECT_FALSE(StorageService::instance().getString(StorageConstants::kUploadedDeviceInfoUdid).has_value());

    // Retried every 600 s until the server takes it, then never again for this identifier.
    clock.advance(599'999);
    settle();
    EXPECT_EQ(uploads().size(), 1u);
    answerCode = 200;
    clock.advance(1);
    ASSERT_TRUE(spinUntil([&] { return uploads().size() == 2 && !GlobalCallbacks::uploadDeviceInfoRetryPending(); }));
    EXPECT_EQ(StorageService::instance().getString(StorageConstants::kUploadedDeviceInfoUdid), GlobalParams::uuid());
    clock.advance(1'800'000);
    settle();
    EXPECT_EQ(uploads().size(), 2u);
}

// The application icon is read with libpng (the image format plug-ins would load Qt Svg at start): the
// same pixels as Qt's own PNG reader, and nothing from bytes that are not an icon-sized PNG.
TEST(ApplicationIconTest, DecodesIconPngsAndRefusesTheRest) {
    EXPECT_GE(replayFuzzInputs(QStringLiteral("icon_png"), fuzz::readIconPng), 5);

    const QByteArray iconBytes = fixtureBytes(QStringLiteral("icon_png/fuzz_corpus/icon48.png"));
    const QImage icon = decodeIconPng(iconBytes);
    ASSERT_EQ(icon.size(), QSize(48, 48));
    EXPECT_EQ(icon, QImage::fromData(iconBytes, "PNG").convertToFormat(QImage::Format_RGBA8888));
    const QImage greyAlpha = decodeIconPng(fixtureBytes(QStringLiteral("icon_png/fuzz_corpus/grey_alpha.png")));
    ASSERT_EQ(greyAlpha.size(), QSize(3, 2));
    EXPECT_EQ(greyAlpha.pixel(2, 1), qRgba(200, 200, 200, 128));

    const struct {
        const char* what;
        QByteArray bytes;
    } refused[] = {
        {"cut short", fixtureBytes(QStringLiteral("icon_png/fuzz_corpus/cut.png"))},
        {"2000 x 2000 pixels", fixtureBytes(QStringLiteral("icon_png/fuzz_corpus/too_big.png"))},
        {"no bytes", QByteArray()},
        {"not a PNG", QByteArrayLiteral("GIF89a not a png")},
        {"a PNG followed by more than an icon file may hold", iconBytes + QByteArray(kIconPngMaxBytes, '\0')},
    };
    for (const auto& input : refused) {
        EXPECT_TRUE(decodeIconPng(input.bytes).isNull()) << input.what;
    }
}

// The login dialog at start: opened by the main tab screen when nobody is logged in, closed by a
// log-in; a start with a stored user opens none.
TEST_F(StartupTest, TheLoginDialogOpensAtAStartWithoutAStoredUserAndALogInClosesIt) {
    ASSERT_NE(startApp(true), nullptr);
    ASSERT_TRUE(spinUntil([] { return startLoginDialog() != nullptr; }));
    EXPECT_EQ(RootNavigator::instance().routes().size(), 1u);
    UserModel user;
    user.userId = 8;
    user.uuid = QStringLiteral("u-8");
    user.userName = QStringLiteral("eva@example.com");
    app_->blocs()->userBloc().add(UserLoggedIn{LoginResponseModel{QStringLiteral("tok-8"), user}, false});
    EXPECT_TRUE(spinUntil([] { return RootNavigator::instance().routes().empty(); }));
    EXPECT_TRUE(app_->blocs()->userBloc().state().hasLoggedIn());
}

TEST_F(StartupTest, AStartWithAStoredUserOpensNoLoginDialog) {
    // The settings file the start opens (the platform's one when none is set).
    awaitSafe(StorageService::instance().init(AppServiceManager::instance().locations.settingsFile));
    UserModel user;
    user.userId = 9;
    user.uuid = QStringLiteral("u-9");
    user.userName = QStringLiteral("ida@example.com");
    ASSERT_TRUE(awaitSafe(UserStorageService::saveCurrentUser(user)));
    ASSERT_TRUE(awaitSafe(UserStorageService::saveCurrentUserToken(QStringLiteral("tok-9"))));
    StorageService::resetInstance();

    ASSERT_NE(startApp(true), nullptr);
    UserBloc& users = app_->blocs()->userBloc();
    ASSERT_TRUE(spinUntil([&] { return users.state().kind == UserState::Kind::UserInitialized; }));
    settle();
    EXPECT_TRUE(users.state().hasLoggedIn());
    EXPECT_TRUE(RootNavigator::instance().routes().empty());
}

}  // namespace
}  // namespace qp::test
