// Application folders, resolved once at start-up: persistent data under the application-data
// folder (`FilePaths`), throw-away data under the per-user cache folder (`CacheFilePaths`), and
// the writers of uniquely named cache files (`FileUtil`).
#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QDir>
#include <QString>

namespace qp {

class FilePaths {
  public:
    // Resolves and creates, in this order: the application-data root (`appSupportDir`, or the
    // platform's application-data location when empty), "db_data", "printerTemplates" and
    // "templates". Raises std::runtime_error when a folder cannot be created.
    static QCoro::Task<void> init(QString appSupportDir = {});

    static QString appDataRootPath();
    static QString databaseFolderPath();
    static QString printerTemplateFolderPath();
    // The base of stored relative file paths (the root itself).
    static QString fontDownloadFolderPath();

    // Points the database folder elsewhere (tests, tools). Does not create it.
    static void setDatabaseFolderPath(const QString& path);
};

class CacheFilePaths {
  public:
    // Resolves and creates "quillet_pro_cache" under `cacheDir` (the per-user cache location when
    // empty) and its "print_preview_cache", "apiDataCache" and "tempFiles" folders. Raises
    // std::runtime_error when a folder cannot be created.
    static QCoro::Task<void> init(QString cacheDir = {});

    static QString cacheRootDirectoryPath();
    static QString printPreviewCacheDirectoryPath();
    static QString apiDataCacheDirectoryPath();
    static QString tempFileCacheDirectoryPath();
};

class FileUtil {
  public:
    static QDir getPrintPreviewCacheDir();
    // Writes the bytes to a new file named by a random UUID and the extension ("png" and ".png"
    // both give ".png") and returns its path. Raises std::runtime_error when the write fails.
    static QCoro::Task<QString> saveToPrintPreviewCache(QByteArray bytes, QString extension);
    static QCoro::Task<QString> saveToCacheFile(QByteArray bytes, QString extension);
    static QString uniqueFileName(const QString& extension);
};

}  // namespace qp
