// Brings up, once per process and in a fixed order, what the first view expects: the window and its
// title bar, the overlay looks, the settings store, the cache and data folders, the language, the
// API response cache, the global parameters, the current user's database, the cache cleaner and the
// network listener.
#pragma once

#include <qcoro/qcorotask.h>

#include <QSizeF>
#include <QString>
#include <functional>
#include <stdexcept>

#include "quillet_pro_pc/core/app_window.h"
#include "quillet_pro_pc/utils/cache/api_response_cache_util.h"
#include "quillet_pro_pc/utils/cache/cache_cleaner.h"

namespace qp {

class AppServiceManager {
  public:
    static AppServiceManager& instance();
    static void resetInstance();

    // Runs the sequence once. A failing step is logged and raised; the window, settings-store,
    // language and database steps raise a std::runtime_error whose text is the step's prefix
    // followed by the cause. A second call after a successful one only logs a warning.
    QCoro::Task<void> initialize();
    bool isInitialized() const { return initialized_; }

    // The window options for a primary display of this size.
    static WindowOptions windowOptionsFor(QSizeF display);

    // Where the settings, data and cache folders live (tests); empty means the platform's folders.
    struct Locations {
        QString settingsFile;
        QString appDataDir;
        QString cacheDir;
    };
    Locations locations;

    // Binding the API response cache to its folder, and starting the cache cleaner (every 6 hours);
    // tests may replace them.
    std::function<QCoro::Task<void>()> apiResponseCacheInit = [] { return ApiResponseCacheUtil::instance().init(); };
    std::function<void()> startScheduledCleaning = [] { CacheCleaner::instance().startScheduledCleaning(); };

  private:
    AppServiceManager() = default;
    QCoro::Task<void> run();
    void initializeWindowManager();
    void initializeOverlayLooks();

    bool initialized_ = false;
};

}  // namespace qp
