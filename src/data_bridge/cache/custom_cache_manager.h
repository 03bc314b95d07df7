// The long-lived caches of files downloaded from the server, keyed by URL. A file is fetched once
// and then served from disk until it is stale or pushed out by the file limit; its name is derived
// from the URL, never taken from it. Each cache has its own settings (name, staleness, file limit
// and how many downloads run at once).
#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "data_bridge/device/device_info.h"

namespace qp {

// The settings of one cache.
struct FileCacheConfig {
    // Names the cache's folder.
    QString cacheKey;
    // Names its information store (the index file, "<name>.json" in the folder).
    QString indexName;
    // A file older than this is fetched again.
    qint64 stalePeriodSeconds = 0;
    // Beyond this many files the least recently used ones are removed.
    int maxNrOfCacheObjects = 0;
    // Downloads running at the same time; further ones wait their turn.
    int maxConcurrentDownloads = 0;
};

class CustomCacheManager {
  public:
    static constexpr const char* kCacheKey = "NetworkUrlCustomCacheKey";
    static constexpr const char* kIndexName = "NetworkUrlDatabaseName";
    static constexpr qint64 kStalePeriodSeconds = 3153600000LL;
    static constexpr int kMaxNrOfCacheObjects = 100000;
    static constexpr int kMaxConcurrentDownloads = 10;

    // The settings of the shared download cache.
    static FileCacheConfig defaultConfig();
    // The folder of a cache in the per-user cache location.
    static QString defaultFolder(const QString& cacheKey);

    // Fetches an http(s) URL; none on any failure.
    using Downloader = std::function<QCoro::Task<std::optional<QByteArray>>(QString url)>;

    static CustomCacheManager& instance();
    // A new cache in `folder` (tests), with another downloader when given.
    static void resetInstance(const QString& folder = {}, Downloader downloader = {});

    CustomCacheManager(QString folder, Downloader downloader, FileCacheConfig config = defaultConfig());

    // The cached file's path, downloading it first when missing; none on any failure.
    QCoro::Task<std::optional<QString>> getFile(QString url);
    // The cached file's bytes; none when getFile gives none; a read failure is raised.
    QCoro::Task<std::optional<QByteArray>> getFileToUint8List(QString url);

    // The plain downloader: GET without credentials, only http and https, 15 s limits.
    static Downloader httpDownloader();
    QString folder() const { return folder_; }
    const FileCacheConfig& config() const { return config_; }
    // Downloads running now (the rest wait for a free place).
    int runningDownloads() const { return running_; }

  private:
    struct Entry {
        QString file;
        qint64 touched = 0;
    };
    void loadIndex();
    void saveIndex() const;
    void evictIfFull();
    QString indexPath() const;
    QCoro::Task<void> acquireDownloadPlace();
    void releaseDownloadPlace();

    QString folder_;
    Downloader downloader_;
    FileCacheConfig config_;
    int running_ = 0;
    std::vector<std::shared_ptr<OneShotSignal>> waiting_;
    QHash<QString, Entry> index_;
    struct Download {
        OneShotSignal done;
        std::optional<QString> result;
    };
    QHash<QString, std::shared_ptr<Download>> inFlight_;
};

}  // namespace qp
