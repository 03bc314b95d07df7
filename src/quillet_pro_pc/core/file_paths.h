// Application folders, resolved once at start-up: persistent data under the application-data
// folder (`FilePaths`); the cache folders are `CacheFilePaths` and their file helpers `FileUtil`.
#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QDir>
#include <QString>

#include "quillet_pro_pc/utils/cache/cache_cleaner.h"
#include "quillet_pro_pc/utils/cache/cache_file_paths.h"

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
    // The application's own documents folder, "documents" under the application-data root (never
    // the user's Documents). Not created here.
    static QString documentsFolderPath();

    // Points the database folder elsewhere (tests, tools). Does not create it.
    static void setDatabaseFolderPath(const QString& path);
};

}  // namespace qp
