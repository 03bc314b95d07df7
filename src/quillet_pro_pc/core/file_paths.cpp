/*
 * Resolves the application's data folders and writes uniquely named files into the cache folders.
 * init fills one process-wide record that the FilePaths getters read, so it has to run before
 * them; until then most of them return an empty string. The FileUtil functions do not use that
 * record and take their folders from CacheFilePaths.
 */
#include "quillet_pro_pc/core/file_paths.h"

#include <QFile>
#include <QStandardPaths>
#include <QUuid>
#include <stdexcept>

namespace qp {

namespace {

struct Paths {
    QString appDataRoot;
    QString database;
    QString printerTemplates;
};

// A function-local static is built on first use, so it does not depend on the initialisation order
// of other globals.
Paths& paths() {
    static Paths p;
    return p;
}

// mkpath also succeeds when the folder already exists, so repeated starts are fine.
QString makeFolder(const QString& path) {
    if (!QDir().mkpath(path)) {
        throw std::runtime_error(("cannot create folder " + path).toStdString());
    }
    return QDir::cleanPath(path);
}

// The body never suspends, so the write blocks the thread that runs it. The folder must already
// exist, since opening a file does not create one.
QCoro::Task<QString> writeUnique(QString folder, QByteArray bytes, QString extension) {
    const QString path = QDir(folder).filePath(FileUtil::uniqueFileName(extension));
    QFile file(path);
    // A write that takes fewer bytes than given counts as a failure, just like a failed open.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        throw std::runtime_error(("cannot write " + path + ": " + file.errorString()).toStdString());
    }
    co_return path;
}

}  // namespace

QCoro::Task<void> FilePaths::init(QString appSupportDir) {
    Paths& p = paths();
    const QString root =
        appSupportDir.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) : appSupportDir;
    if (root.isEmpty()) {
        throw std::runtime_error("no application-data folder");
    }
    // The root comes first because the others lie below it. If a later folder fails, the paths set
    // before it stay set.
    p.appDataRoot = makeFolder(root);
    p.database = makeFolder(QDir(root).filePath(QStringLiteral("db_data")));
    p.printerTemplates = makeFolder(QDir(root).filePath(QStringLiteral("printerTemplates")));
    makeFolder(QDir(root).filePath(QStringLiteral("templates")));
    co_return;
}

QString FilePaths::appDataRootPath() { return paths().appDataRoot; }
QString FilePaths::databaseFolderPath() { return paths().database; }
QString FilePaths::printerTemplateFolderPath() { return paths().printerTemplates; }
QString FilePaths::fontDownloadFolderPath() { return paths().appDataRoot; }
// Unlike the other getters this works before init, by falling back to the platform's
// application-data location.
QString FilePaths::documentsFolderPath() {
    const QString root = paths().appDataRoot.isEmpty()
                             ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                             : paths().appDataRoot;
    return QDir(root).filePath(QStringLiteral("documents"));
}
// The override lasts until init runs again, which sets the database folder anew.
void FilePaths::setDatabaseFolderPath(const QString& path) { paths().database = path; }

QDir FileUtil::getPrintPreviewCacheDir() { return QDir(CacheFilePaths::printPreviewCacheDirectoryPath()); }

QString FileUtil::uniqueFileName(const QString& extension) {
    // "png" and ".png" both give a name ending in ".png".
    const QString dotted = extension.startsWith(QLatin1Char('.')) ? extension : QLatin1Char('.') + extension;
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower() + dotted;
}

QCoro::Task<QString> FileUtil::saveToPrintPreviewCache(QByteArray bytes, QString extension) {
    return writeUnique(CacheFilePaths::printPreviewCacheDirectoryPath(), std::move(bytes), std::move(extension));
}

QCoro::Task<QString> FileUtil::saveToCacheFile(QByteArray bytes, QString extension) {
    return writeUnique(CacheFilePaths::tempFileCacheDirectoryPath(), std::move(bytes), std::move(extension));
}

}  // namespace qp
