// The throw-away folders under the user's cache location, resolved once at start-up.
#pragma once

#include <QString>

namespace qp {

class CacheFilePaths {
  public:
    // Resolves and creates, in this order, "quillet_pro_cache" under `cacheBase` (the user's cache
    // location when empty) and its folders "print_preview_cache", "apiDataCache" and "tempFiles".
    // Raises std::runtime_error when a folder cannot be created.
    static void init(const QString& cacheBase = {});
    static QString cacheRootDirectoryPath();
    static QString printPreviewCacheDirectoryPath();
    static QString apiDataCacheDirectoryPath();
    static QString tempFileCacheDirectoryPath();
};

}  // namespace qp
