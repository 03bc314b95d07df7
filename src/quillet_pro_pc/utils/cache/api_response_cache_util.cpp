/*
 * Keeps one JSON value per key as a file in a folder held by the single instance. init must run
 * first: before it, storing throws while reading just gives none. Both getters share one file
 * reader and then check the shape they promise. No coroutine here awaits anything, so the disk
 * work runs on the calling thread.
 */
#include "quillet_pro_pc/utils/cache/api_response_cache_util.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QUuid>
#include <stdexcept>

#include "fluxon_component/values/outside_json.h"
#include "quillet_pro_pc/utils/cache/cache_file_paths.h"

namespace qp {

ApiResponseCacheUtil& ApiResponseCacheUtil::instance() {
    static ApiResponseCacheUtil util;
    return util;
}

QCoro::Task<void> ApiResponseCacheUtil::init(QString folder) {
    // Only the path is set; the folder itself is created by the first store.
    folder_ = folder.isEmpty() ? CacheFilePaths::apiDataCacheDirectoryPath() : folder;
    co_return;
}

QString ApiResponseCacheUtil::cacheFileName(const QString& key) {
    static const QUuid urlNamespace(QStringLiteral("6ba7b811-9dad-11d1-80b4-00c04fd430c8"));
    // The name is a hash of the key, so the same key finds its file after a restart and characters
    // such as "/" never reach the path. Changing the namespace would orphan the stored files.
    return QUuid::createUuidV5(urlNamespace, key).toString(QUuid::WithoutBraces).toLower();
}

QCoro::Task<void> ApiResponseCacheUtil::storeCacheDataList(nlohmann::ordered_json value, QString key) {
    const QString folder = instance().folder_;
    if (folder.isEmpty()) {
        throw std::runtime_error("ApiResponseCacheUtil is not initialised");
    }
    // Encode first: a value that cannot be encoded leaves the stored entry untouched.
    const std::string text = value.dump();
    if (!QDir().mkpath(folder)) {
        throw std::runtime_error("cannot create the API cache folder " + folder.toStdString());
    }
    QSaveFile file(QDir(folder).filePath(cacheFileName(key)));
    if (!file.open(QIODevice::WriteOnly)) {
        throw std::runtime_error("cannot open the cache file: " + file.errorString().toStdString());
    }
    // A short write skips commit, and QSaveFile then discards its temporary file.
    if (file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()) ||
        !file.commit()) {
        throw std::runtime_error("cannot write the cache file: " + file.errorString().toStdString());
    }
    co_return;
}

std::optional<nlohmann::ordered_json> ApiResponseCacheUtil::readFile(const QString& key) {
    const QString folder = instance().folder_;
    if (folder.isEmpty()) {
        return std::nullopt;
    }
    QFile file(QDir(folder).filePath(cacheFileName(key)));
    if (!file.exists() || !file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    // With false, malformed text yields a discarded value to test for instead of an exception.
    auto parsed = OutsideJson::parse(bytes, false);
    if (parsed.is_discarded()) {
        return std::nullopt;
    }
    return parsed;
}

QCoro::Task<std::optional<nlohmann::ordered_json>> ApiResponseCacheUtil::getCacheData(QString key) {
    auto value = readFile(key);
    // Any JSON value can be stored, so a list kept under this key gives none here and needs
    // getCacheDataList.
    if (!value || !value->is_object()) {
        co_return std::nullopt;
    }
    co_return value;
}

QCoro::Task<std::optional<std::vector<nlohmann::ordered_json>>> ApiResponseCacheUtil::getCacheDataList(QString key) {
    auto value = readFile(key);
    if (!value || !value->is_array()) {
        co_return std::nullopt;
    }
    std::vector<nlohmann::ordered_json> list;
    for (const auto& element : *value) {
        // One wrong element rejects everything: [{"a": 1}, 5] gives none, whereas a stored []
        // gives an empty list.
        if (!element.is_object()) {
            co_return std::nullopt;
        }
        list.push_back(element);
    }
    co_return list;
}

}  // namespace qp
