/*
 * Serves files by URL from a folder on disk, downloading when the index has no fresh entry.
 * getFile looks in index_, then in inFlight_ so that callers of the same URL share one download,
 * then waits for a download place, stores the bytes, evicts and saves the index. The index is read
 * once, in the constructor. The tables and the place counter have no lock, so a manager's
 * coroutines have to run on one thread.
 */
#include "data_bridge/cache/custom_cache_manager.h"

#include <qcoro/qcorosignal.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "data_bridge/device/device_info.h"
#include "fluxon_component/values/outside_json.h"

namespace qp {

namespace {
std::unique_ptr<CustomCacheManager>& slot() {
    static std::unique_ptr<CustomCacheManager> manager;
    return manager;
}

}  // namespace

FileCacheConfig CustomCacheManager::defaultConfig() {
    return {QString::fromLatin1(kCacheKey), QString::fromLatin1(kIndexName), kStalePeriodSeconds, kMaxNrOfCacheObjects,
            kMaxConcurrentDownloads};
}

QString CustomCacheManager::defaultFolder(const QString& cacheKey) {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)).filePath(cacheKey);
}

CustomCacheManager& CustomCacheManager::instance() {
    if (!slot()) {
        slot() = std::make_unique<CustomCacheManager>(defaultFolder(QString::fromLatin1(kCacheKey)), httpDownloader());
    }
    return *slot();
}

// Without arguments the shared manager is dropped and the next instance() call builds the default
// one. Either way the old manager is destroyed, which ends the life of references obtained from
// instance() earlier.
void CustomCacheManager::resetInstance(const QString& folder, Downloader downloader) {
    if (folder.isEmpty() && !downloader) {
        slot().reset();
        return;
    }
    slot() =
        std::make_unique<CustomCacheManager>(folder.isEmpty() ? defaultFolder(QString::fromLatin1(kCacheKey)) : folder,
                                             downloader ? std::move(downloader) : httpDownloader());
}

CustomCacheManager::CustomCacheManager(QString folder, Downloader downloader, FileCacheConfig config)
    : folder_(std::move(folder)), downloader_(std::move(downloader)), config_(std::move(config)) {
    // Both limits are at least 1: with no download place acquireDownloadPlace would never leave
    // its loop, and with a file limit of 0 evictIfFull would delete the file getFile has just
    // stored.
    config_.maxConcurrentDownloads = std::max(1, config_.maxConcurrentDownloads);
    config_.maxNrOfCacheObjects = std::max(1, config_.maxNrOfCacheObjects);
    loadIndex();
}

QString CustomCacheManager::indexPath() const {
    return QDir(folder_).filePath(config_.indexName + QStringLiteral(".json"));
}

QCoro::Task<void> CustomCacheManager::acquireDownloadPlace() {
    // The count is tested again after a wake-up, because another caller may have taken the freed
    // place first. With 10 places and running_ at 10, an eleventh caller queues here.
    while (running_ >= config_.maxConcurrentDownloads) {
        auto turn = std::make_shared<OneShotSignal>();
        waiting_.push_back(turn);
        co_await turn->wait(std::chrono::hours(1));
    }
    ++running_;
}

// Frees the place before waking the waiter at the front, which still has to count itself in.
void CustomCacheManager::releaseDownloadPlace() {
    --running_;
    if (!waiting_.empty()) {
        auto next = waiting_.front();
        waiting_.erase(waiting_.begin());
        next->complete();
    }
}

CustomCacheManager::Downloader CustomCacheManager::httpDownloader() {
    return [](QString url) -> QCoro::Task<std::optional<QByteArray>> {
        const QUrl address(url);
        if (!address.isValid() ||
            (address.scheme() != QLatin1String("http") && address.scheme() != QLatin1String("https"))) {
            co_return std::nullopt;
        }
        QNetworkAccessManager manager;
        manager.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
        QNetworkRequest request(address);
        // Aborts the transfer when no data moves for 15 seconds; the reply then finishes with an
        // error, so the wait below ends.
        request.setTransferTimeout(15000);
        std::unique_ptr<QNetworkReply> reply(manager.get(request));
        // A reply that has already finished would not emit the signal again, and waiting for it
        // would hang.
        if (!reply->isFinished()) {
            co_await qCoro(reply.get(), &QNetworkReply::finished);
        }
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() != QNetworkReply::NoError || status < 200 || status > 299) {
            co_return std::nullopt;
        }
        co_return reply->readAll();
    };
}

void CustomCacheManager::loadIndex() {
    QFile file(indexPath());
    if (!file.open(QIODevice::ReadOnly)) {
        return;
    }
    const QByteArray bytes = file.readAll();
    const auto json = OutsideJson::parse<nlohmann::json>(bytes, false);
    if (!json.is_object()) {
        return;
    }
    for (auto it = json.begin(); it != json.end(); ++it) {
        if (it->is_object() && it->contains("file") && (*it)["file"].is_string()) {
            const QString name = QString::fromStdString((*it)["file"].get<std::string>());
            // Only names this cache makes (hex digests) are trusted from the index.
            static const QRegularExpression ours(QStringLiteral("^[0-9a-f]{64}$"));
            if (ours.match(name).hasMatch()) {
                // An entry without a time counts as touched at 0, which puts it first in line for
                // eviction.
                index_.insert(QString::fromStdString(it.key()), {name, it->value("touched", qint64(0))});
            }
        }
    }
}

void CustomCacheManager::saveIndex() const {
    nlohmann::json json = nlohmann::json::object();
    for (auto it = index_.begin(); it != index_.end(); ++it) {
        json[it.key().toStdString()] = {{"file", it->file.toStdString()}, {"touched", it->touched}};
    }
    // QSaveFile writes to a temporary file and replaces the index on commit, so a failed write
    // leaves the previous index whole.
    QSaveFile file(indexPath());
    if (file.open(QIODevice::WriteOnly)) {
        file.write(QByteArray::fromStdString(json.dump()));
        file.commit();
    }
}

void CustomCacheManager::evictIfFull() {
    // Scans the whole table for the smallest touch time, once per removal. With a limit of 2 and
    // times 50, 20 and 90, the entry at 20 goes, along with its file.
    while (index_.size() > config_.maxNrOfCacheObjects) {
        auto oldest = index_.begin();
        for (auto it = index_.begin(); it != index_.end(); ++it) {
            if (it->touched < oldest->touched) {
                oldest = it;
            }
        }
        QFile::remove(QDir(folder_).filePath(oldest->file));
        index_.erase(oldest);
    }
}

QCoro::Task<std::optional<QString>> CustomCacheManager::getFile(QString url) {
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    auto found = index_.find(url);
    if (found != index_.end()) {
        const QString path = QDir(folder_).filePath(found->file);
        // A hit renews the touch time, so the stale period runs from the last use. The renewed
        // time reaches the disk with the next saveIndex.
        if (QFileInfo(path).isFile() && now - found->touched < config_.stalePeriodSeconds) {
            found->touched = now;
            co_return path;
        }
        index_.erase(found);
    }
    if (auto pending = inFlight_.value(url)) {
        co_await pending->done.wait(std::chrono::hours(1));
        co_return pending->result;
    }
    // Nothing is awaited between the lookup above and this insert, so a second caller cannot slip
    // in and start the same download.
    auto pending = std::make_shared<Download>();
    inFlight_.insert(url, pending);
    std::optional<QString> result;
    co_await acquireDownloadPlace();
    try {
        const auto bytes = co_await downloader_(url);
        if (bytes && QDir().mkpath(folder_)) {
            // A SHA-256 digest in hex has 256 / 4 = 64 characters, the form loadIndex accepts; a
            // change of naming here needs a change of that pattern.
            const QString name =
                QString::fromLatin1(QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha256).toHex());
            QSaveFile file(QDir(folder_).filePath(name));
            if (file.open(QIODevice::WriteOnly) && file.write(*bytes) == bytes->size() && file.commit()) {
                index_.insert(url, {name, now});
                evictIfFull();
                saveIndex();
                result = QDir(folder_).filePath(name);
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "CustomCacheManager: fetching %s failed: %s\n", url.toUtf8().constData(), e.what());
    }
    // Reached after success, failure and a caught exception alike. The result is set before done
    // completes, because the waiters read it on waking.
    releaseDownloadPlace();
    inFlight_.remove(url);
    pending->result = result;
    pending->done.complete();
    co_return result;
}

QCoro::Task<std::optional<QByteArray>> CustomCacheManager::getFileToUint8List(QString url) {
    const auto path = co_await getFile(url);
    if (!path) {
        co_return std::nullopt;
    }
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("cannot read the cached file: " + file.errorString().toStdString());
    }
    co_return file.readAll();
}

}  // namespace qp
