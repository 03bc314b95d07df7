/*
 * Connects the application's debug switches, actions and server environment choice to the debug
 * kit, and saves and opens debug images. registerDebugTools() installs the preference access
 * first, then awaits the switches and registers the actions last. envSwitchConfig() only fills in
 * values and callbacks; the clearing and exiting they describe happen when the callbacks are
 * called. The image functions turn a standard exception into a log entry and false, and
 * DebugCacheFolderOpener ties opening the folder to a preview step, at most once per object.
 */
#include "quillet_pro_pc/debug/app_debug_tools.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QGuiApplication>
#include <QSettings>
#include <QStandardPaths>
#include <QUrl>
#include <cstdlib>
#include <stdexcept>

#include "debug_kit/debug_image_saver.h"
#include "debug_kit/debug_registry.h"
#include "quillet_pro_pc/config/server_config.h"
#include "quillet_pro_pc/core/global_params.h"
#include "quillet_pro_pc/core/storage/storage_service.h"
#include "quillet_pro_pc/core/storage/user_storage_service.h"
#include "quillet_pro_pc/debug/template_compat/template_compat_debug_page.h"
#include "quillet_pro_pc/utils/cache/cache_file_paths.h"
#include "quillet_pro_pc/utils/logger/app_logger.h"
#include "quillet_pro_pc/widgets/toast/app_toast.h"

namespace qp {

std::vector<DebugSwitch> AppDebugTools::switches() {
    return {
        {kSaveImageOnPrint, QStringLiteral("打印存图"),
         QStringLiteral("开启后保存打印图片到缓存目录，进入打印预览后自动打开")},
        {kSaveCanvasDebugImage, QStringLiteral("保存画布调试图"),
         QStringLiteral("保存预览画布、标签画布等中间图片；进入打印预览后自动打开缓存目录")},
    };
}

std::vector<DebugAction> AppDebugTools::actions(bool release) {
    std::vector<DebugAction> actions;
    // A release build offers only the copy action; other builds list the environment switch and
    // the fixture action before it.
    if (!release) {
        actions.push_back(DebugEnvSwitch::action());
        actions.push_back(PcTemplateCompatActions::fixtureAction());
    }
    DebugAction copyUuid;
    copyUuid.id = kCopyUuid;
    copyUuid.title = QStringLiteral("复制设备 UUID");
    // The subtitle and the tap handler each ask for the uuid when they are called, not when the
    // list is built.
    copyUuid.subtitleBuilder = [] { return GlobalParams::uuid(); };
    copyUuid.icon = QStringLiteral("content_copy");
    copyUuid.onTap = [] {
        const QString uuid = GlobalParams::uuid();
        QGuiApplication::clipboard()->setText(uuid);
        AppToast::success(QStringLiteral("uuid:") + uuid);
    };
    actions.push_back(std::move(copyUuid));
    return actions;
}

QCoro::Task<void> AppDebugTools::registerDebugTools() {
    // The callbacks are in place before the first registration, so any stored switch value read or
    // written through them while registering goes to StorageService.
    DebugRegistry::instance().setPreferences(DebugPreferences{
        [](const QString& key) { return StorageService::instance().getBool(key); },
        [](QString key, bool value) { return StorageService::instance().setBool(std::move(key), value); },
    });
    auto registering = DebugKit::registerSwitches(switches());
    co_await std::move(registering);
    // Reached only after the switches are registered; if that throws, no actions are added.
    DebugKit::registerActions(actions(ServerConfig::buildPlatformTarget() == BuildPlatformTarget::release));
}

DebugEnvSwitchConfig AppDebugTools::envSwitchConfig() {
    DebugEnvSwitchConfig config;
    for (const auto& [id, name] : {std::pair{QStringLiteral("release"), QStringLiteral("正式服 release")},
                                   std::pair{QStringLiteral("test"), QStringLiteral("测试服 test")},
                                   std::pair{QStringLiteral("local"), QStringLiteral("本机 local")}}) {
        // The label joins the name and the base path of that environment, with the path in
        // full-width brackets, while the bare id such as "test" stays the option's key.
        config.options.push_back(
            {id, name + QStringLiteral("（") + ServerConfig::httpBasePathOf(id) + QStringLiteral("）")});
    }
    config.compileEnvName = ServerConfig::compileEnvName();
    // A callback, so the answer follows a later change of environment; the compiled name above is
    // read once, here.
    config.currentEnvName = [] { return ServerConfig::currentEnvName(); };
    config.applyEnv = [](std::optional<QString> name) { ServerConfig::initServerEnv(std::move(name)); };
    // The same release test that keeps the switch out of the action list also disables it in the
    // configuration.
    config.disabled = ServerConfig::buildPlatformTarget() == BuildPlatformTarget::release;
    config.wipeFolders = {QStringLiteral("db_data")};
    config.baseDir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    config.markerFileName = QStringLiteral("server_env_override.json");
    // On this platform the application's cache folder and its temporary folder are one: the user's
    // own cache folder of the application (never the shared system temporary folder).
    config.cacheDir = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    config.tempDir = config.cacheDir;
    config.clearPreferences = [] {
        // The store is not open yet: its file is cleared on the same path.
        QSettings settings(StorageService::defaultFilePath(), QSettings::IniFormat);
        settings.clear();
        // sync() writes the cleared file now instead of when settings is destroyed. QSettings
        // reports failure through status() and does not throw, so the check has to come after this
        // call.
        settings.sync();
        if (settings.status() != QSettings::NoError) {
            throw std::runtime_error("cannot write " + StorageService::defaultFilePath().toStdString());
        }
    };
    config.removeLoginToken = [] { return UserStorageService::clearCurrentUserToken(); };
    // std::_Exit ends the process without running destructors or exit handlers, so nothing can
    // write to the wiped folders on the way out. Whatever must be kept has to be on disk before
    // this call.
    config.exitProcess = [](int code) { std::_Exit(code); };
    return config;
}

bool AppDebugTools::shouldOpenImageCache() {
    // One switch is enough, since both kinds of image are kept under the preview cache.
    return DebugKit::saveImageOnPrintEnabled() || DebugKit::saveCanvasDebugImageEnabled();
}

void AppDebugTools::resetForTesting() { DebugRegistry::resetInstance(); }

QString CanvasDebugImageSaver::folderPath() {
    // A subfolder of the directory that openCacheFolder() opens, so the canvas images can be
    // reached from there.
    return QDir(CacheFilePaths::printPreviewCacheDirectoryPath()).filePath(QStringLiteral("canvas_debug"));
}

QCoro::Task<bool> CanvasDebugImageSaver::saveIfEnabled(QByteArray pngBytes, QString name) {
    if (!DebugKit::saveCanvasDebugImageEnabled()) {
        // False stands both for switched off and for a failed save; only the failure leaves a log
        // entry.
        co_return false;
    }
    try {
        // name is passed without a move because the catch block still needs it for the log text.
        auto saving = DebugImageSaver::saveImageBytesToDirIfEnabled(std::move(pngBytes), folderPath(), name);
        co_return co_await std::move(saving);
    } catch (const std::exception& e) {
        AppLogger::error(QStringLiteral("保存画布调试图失败（") + name + QStringLiteral("）"), &e);
        co_return false;
    }
}

QCoro::Task<bool> CanvasDebugImageSaver::openCacheFolder() {
    const QString folder = CacheFilePaths::printPreviewCacheDirectoryPath();
    bool accepted = false;
    try {
        // A refusal comes back as false and not as an exception, so it is logged separately below.
        // True means only that the system took the request, not that a window appeared.
        accepted = QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
    } catch (const std::exception& e) {
        AppLogger::error(QStringLiteral("打开画布调试缓存目录失败"), &e);
        co_return false;
    }
    if (!accepted) {
        AppLogger::error(QStringLiteral("打开画布调试缓存目录失败"),
                         QStringLiteral("the system did not open ") + folder);
    }
    co_return accepted;
}

DebugCacheFolderOpener::DebugCacheFolderOpener(OpenFunction open) : open_(std::move(open)) {}

QCoro::Task<void> DebugCacheFolderOpener::openAfter(std::function<QCoro::Task<void>()> step) {
    // Once the folder has been opened, step is skipped as well, so it must not hold work that is
    // needed every time.
    if (opened_) {
        co_return;
    }
    try {
        if (step) {
            auto running = step();
            // If step throws, opened_ is still false and a later call can try again.
            co_await std::move(running);
        }
        auto opening = openOnce();
        co_await std::move(opening);
    } catch (const std::exception& e) {
        AppLogger::error(QStringLiteral("预览生成或打开调试缓存目录失败"), &e);
    }
}

QCoro::Task<void> DebugCacheFolderOpener::openOnce() {
    // Tested again because another call may have opened the folder while step was suspended in
    // openAfter().
    if (opened_) {
        co_return;
    }
    // Set before the await, so a second call arriving while open_ is suspended returns at once. It
    // is not reset on failure: each object makes one attempt, and an empty open_ uses it up too.
    opened_ = true;
    try {
        if (open_) {
            auto opening = open_();
            co_await std::move(opening);
        }
    } catch (const std::exception& e) {
        AppLogger::error(QStringLiteral("打开调试缓存目录失败"), &e);
    }
}

}  // namespace qp
