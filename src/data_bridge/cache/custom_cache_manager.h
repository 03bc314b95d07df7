// The long-lived cache of files downloaded from the server, keyed by URL. A file is fetched once
// and then served from disk; its name is derived from the URL, never taken from it.
#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "data_bridge/device/device_info.h"

namespace qp {

class CustomCacheManager {
  public:
    static constexpr const char* kCacheKey = "NetworkUrlCustomCacheKey";
    static constexpr const char* kIndexName = "NetworkUrlDatabaseName";
    static constexpr qint64 kStalePeriodSeconds = 3153600000LL;
    static constexpr int kMaxNrOfCacheObjects = 100000;

    // Fetches an http(s) URL; none on any failure.
    using Downloader = std::function<QCoro::Task<std::optional<QByteArray>>(QString url)>;

    static CustomCacheManager& instance();
    // A new cache in `folder` (tests), with another downloader when given.
    static void resetInstance(const QString& folder = {}, Downloader downloader = {});

    CustomCacheManager(QString folder, Downloader downloader);

    // The cached file's path, downloading it first when missing; none on any failure.
    QCoro::Task<std::optional<QString>> getFile(QString url);
    // The cached file's bytes; none when getFile gives none; a read failure is raised.
    QCoro::Task<std::optional<QByteArray>> getFileToUint8List(QString url);

    // The plain downloader: GET without credentials, only http and https, 15 s limits.
    static Downloader httpDownloader();
    QString folder() const { return folder_; }

  private:
    struct Entry {
        QString file;
        qint64 touched = 0;
    };
    void loadIndex();
    void saveIndex() const;
    void evictIfFull();

    QString folder_;
    Downloader downloader_;
    QHash<QString, Entry> index_;
    struct Download {
        OneShotSignal done;
        std::optional<QString> result;
    };
    QHash<QString, std::shared_ptr<Download>> inFlight_;
};

}  // namespace qp
