#include "quillet_pro_pc/utils/cache/cache_file_paths.h"

#include <QDir>
#include <QStandardPaths>
#include <stdexcept>

namespace qp {

namespace {
struct Paths {
    QString root, printPreview, apiData, tempFiles;
};
Paths& paths() {
    static Paths p;
    return p;
}
QString ensure(const QString& path) {
    if (!QDir().mkpath(path)) {
        throw std::runtime_error("cannot create folder " + path.toStdString());
    }
    return path;
}
}  // namespace

void CacheFilePaths::init(const QString& cacheBase) {
    const QString base =
        cacheBase.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::CacheLocation) : cacheBase;
    Paths p;
    p.root = ensure(QDir(base).filePath(QStringLiteral("quillet_pro_cache")));
    p.printPreview = ensure(QDir(p.root).filePath(QStringLiteral("print_preview_cache")));
    p.apiData = ensure(QDir(p.root).filePath(QStringLiteral("apiDataCache")));
    p.tempFiles = ensure(QDir(p.root).filePath(QStringLiteral("tempFiles")));
    paths() = p;
}

QString CacheFilePaths::cacheRootDirectoryPath() { return paths().root; }
QString CacheFilePaths::printPreviewCacheDirectoryPath() { return paths().printPreview; }
QString CacheFilePaths::apiDataCacheDirectoryPath() { return paths().apiData; }
QString CacheFilePaths::tempFileCacheDirectoryPath() { return paths().tempFiles; }

}  // namespace qp
