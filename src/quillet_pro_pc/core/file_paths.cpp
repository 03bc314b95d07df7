#include "quillet_pro_pc/core/file_paths.h"

#include <QDir>
#include <QStandardPaths>

namespace qp {

QString& FilePaths::databaseFolder() {
    static QString path;
    return path;
}

bool FilePaths::init(const QString& appSupportDir) {
    const QString root =
        appSupportDir.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) : appSupportDir;
    const QString db = QDir(root).filePath(QStringLiteral("db_data"));
    if (!QDir().mkpath(db)) {
        return false;
    }
    databaseFolder() = db;
    return true;
}

QString FilePaths::databaseFolderPath() { return databaseFolder(); }

void FilePaths::setDatabaseFolderPath(const QString& path) { databaseFolder() = path; }

}  // namespace qp
