// The API response cache: the last server answer of a few screens, one JSON file per key in the
// API-data cache folder, named by the version-5 UUID of the key.
#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

namespace qp {

class ApiResponseCacheUtil {
  public:
    static ApiResponseCacheUtil& instance();

    // Binds the cache to the API-data folder of CacheFilePaths (or to `folder` when given).
    QCoro::Task<void> init(QString folder = {});
    QString apiDataCacheDirectoryPath() const { return folder_; }

    // Stores any JSON value under the key, replacing what was there. The new text is encoded first
    // and written to a temporary file that replaces the old one only when complete, so a failed
    // store keeps the previous entry. Errors (not bound, encoding, writing) are raised.
    static QCoro::Task<void> storeCacheDataList(nlohmann::ordered_json value, QString key);
    // The stored JSON object of the key; none when there is none or it cannot be read as an object.
    static QCoro::Task<std::optional<nlohmann::ordered_json>> getCacheData(QString key);
    // The stored JSON list of objects; none when absent, unreadable or any element is not an object.
    static QCoro::Task<std::optional<std::vector<nlohmann::ordered_json>>> getCacheDataList(QString key);
    // The file name of a key: the version-5 UUID of the key in the URL namespace, lower case.
    static QString cacheFileName(const QString& key);

  private:
    ApiResponseCacheUtil() = default;
    static std::optional<nlohmann::ordered_json> readFile(const QString& key);
    QString folder_;
};

}  // namespace qp
