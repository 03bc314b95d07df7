/*
 * Brings the application's services up in a fixed order: the window and overlay looks first, then
 * settings, file paths, language, global parameters and the database, with network listening left
 * to a later turn of the event loop. initialize() is the way in: it skips repeated calls, logs a
 * failure and passes it on, while run() does the steps and awaits the asynchronous ones in turn.
 * The locations and the two optional functions are read by run(), so they have to be set before
 * initialize() is called.
 */
#include "quillet_pro_pc/core/app_service_manager.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <memory>

#include "quillet_pro_pc/config/app_config.h"
#include "quillet_pro_pc/core/database/user_database_service.h"
#include "quillet_pro_pc/core/file_paths.h"
#include "quillet_pro_pc/core/global_callbacks.h"
#include "quillet_pro_pc/core/global_params.h"
#include "quillet_pro_pc/core/localization/language_service.h"
#include "quillet_pro_pc/core/square_loading_widget.h"
#include "quillet_pro_pc/core/storage/storage_service.h"
#include "quillet_pro_pc/utils/logger/app_logger.h"
#include "ui_kit/overlay/kw_smart_dialog_utils.h"

namespace qp {

namespace {

std::unique_ptr<AppServiceManager>& serviceManagerSlot() {
    static std::unique_ptr<AppServiceManager> s;
    return s;
}

QString causeText(const std::exception& e) { return QString::fromUtf8(e.what()); }

// Called from a catch block to name the failed step. The new exception is always a
// std::runtime_error, so the original type is lost and only its text survives behind the prefix.
// initialize() logs the same failure once more as a failed start.
[[noreturn]] void raiseStep(const QString& prefix, const std::exception& e) {
    AppLogger::error(prefix + causeText(e));
    throw std::runtime_error((prefix + causeText(e)).toStdString());
}

// The outer widget is transparent space around the visible box: 30 pixels at the sides, 50 above
// and below. It is returned without a parent; the label belongs to it through the layout.
QWidget* toastView(QWidget*, const QString& message, QWidget*) {
    auto* outer = new QWidget;
    auto* outerLayout = new QHBoxLayout(outer);
    outerLayout->setContentsMargins(30, 50, 30, 50);
    auto* box = new QLabel(message);
    box->setAlignment(Qt::AlignCenter);
    box->setWordWrap(true);
    box->setStyleSheet(QStringLiteral("color: white; background: #606060; border-radius: 20px; padding: 10px 25px;"));
    outerLayout->addWidget(box);
    return outer;
}

}  // namespace

// Created on demand, so a call after resetInstance() yields a new manager. References taken before
// the reset are then invalid.
AppServiceManager& AppServiceManager::instance() {
    if (!serviceManagerSlot()) {
        serviceManagerSlot().reset(new AppServiceManager());
    }
    return *serviceManagerSlot();
}

void AppServiceManager::resetInstance() { serviceManagerSlot().reset(); }

WindowOptions AppServiceManager::windowOptionsFor(QSizeF display) {
    WindowOptions options;
    // On a 1920 by 1080 display this is 1440 by 810, since 90% of the width (1728) and 85% of the
    // height (918) both exceed the caps.
    options.size = kWindowCalcDefaultSize(display);
    options.center = true;
    options.minimumSize = kWindowMinSize(display);
    options.backgroundColor = Qt::transparent;
    options.skipTaskbar = false;
    options.titleBarStyle = TitleBarStyle::hidden;
    return options;
}

void AppServiceManager::initializeWindowManager() {
    AppLogger::info(QStringLiteral("[AppServiceManager] 初始化窗口管理"));
    WindowManager& manager = WindowManager::instance();
    // The options are set before the window is asked to show, so that it first appears with its
    // final size and without a title bar.
    manager.setOptions(windowOptionsFor(manager.primaryDisplaySize()));
    manager.showAndFocusWhenReady();  // not awaited
    AppLogger::info(QStringLiteral("[AppServiceManager] 窗口管理初始化完成"));
}

// Sets shared defaults of the overlay utility, so it has to run before the first loading or toast
// overlay is shown.
void AppServiceManager::initializeOverlayLooks() {
    KWSmartDialogUtils::defaultMaskColor = QColor(Qt::transparent);
    KWSmartDialogUtils::customLoadingBuilder() = [](QWidget*, const QString& message, QWidget*) -> QWidget* {
        return new SquareLoadingWidget(message);
    };
    KWSmartDialogUtils::customToastBuilder() = &toastView;
}

QCoro::Task<void> AppServiceManager::initialize() {
    if (initialized_) {
        AppLogger::warning(QStringLiteral("[AppServiceManager] 服务已初始化，跳过重复调用"));
        co_return;
    }
    AppLogger::info(QStringLiteral("[AppServiceManager] 开始初始化应用服务"));
    try {
        co_await run();
    } catch (const std::exception& e) {
        AppLogger::error(QStringLiteral("[AppServiceManager] 应用服务初始化失败: ") + causeText(e));
        // Rethrows the same exception, so the caller that awaits initialize() learns that the
        // start failed.
        throw;
    }
    // Set only after every step has succeeded: after a failure the next call runs all the steps
    // again from the first.
    initialized_ = true;
    AppLogger::info(QStringLiteral("[AppServiceManager] 所有应用服务初始化完成"));
}

// Window, storage, language and database failures get a prefix that names the step. An exception
// from the path, response cache or global parameter steps reaches initialize() as it was thrown.
QCoro::Task<void> AppServiceManager::run() {
    try {
        initializeWindowManager();
    } catch (const std::exception& e) {
        raiseStep(QStringLiteral("窗口管理初始化失败: "), e);
    }
    // The title bar belongs to the window manager on this platform: nothing to style.
    initializeOverlayLooks();

    AppLogger::info(QStringLiteral("[AppServiceManager] 初始化存储服务"));
    try {
        co_await StorageService::instance().init(locations.settingsFile);
    } catch (const std::exception& e) {
        raiseStep(QStringLiteral("存储服务初始化失败: "), e);
    }
    AppLogger::info(QStringLiteral("[AppServiceManager] 存储服务初始化完成"));

    CacheFilePaths::init(locations.cacheDir);
    // Awaited, so the steps below start only once the application's data paths are set up.
    co_await FilePaths::init(locations.appDataDir);

    AppLogger::info(QStringLiteral("[AppServiceManager] 初始化语言服务"));
    try {
        co_await LanguageService::instance().initialize();
    } catch (const std::exception& e) {
        raiseStep(QStringLiteral("语言服务初始化失败: "), e);
    }
    AppLogger::info(QStringLiteral("[AppServiceManager] 语言服务初始化完成"));

    // Optional: with no function set, the start goes on without this step. When set, it is awaited
    // like the others and its exception ends the start.
    if (apiResponseCacheInit) {
        co_await apiResponseCacheInit();
    }
    co_await GlobalParams::init();

    AppLogger::info(QStringLiteral("[AppServiceManager] 初始化数据库服务"));
    try {
        co_await DatabaseService::instance().initialize();
    } catch (const std::exception& e) {
        raiseStep(QStringLiteral("数据库服务初始化失败: "), e);
    }
    AppLogger::info(QStringLiteral("[AppServiceManager] 数据库服务初始化完成"));

    // Optional as well, and reached only when the database has been initialised.
    if (startScheduledCleaning) {
        startScheduledCleaning();  // not awaited
    }
    // Network reachability draws nothing in the first window: its backend (GLib's network monitor, the
    // system bus) loads on the event loop's turn after the window is shown (queued behind the showing).
    QTimer::singleShot(0, qApp, [] { auto started = NetworkListener::init(); });
}

}  // namespace qp
