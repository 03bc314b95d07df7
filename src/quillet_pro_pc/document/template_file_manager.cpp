/*
 * Reads, writes and deletes the files of local templates and the cached cloud documents below the
 * application-data root. The coroutines work out the path, hand the blocking file work to a
 * QtConcurrent worker and await its result. Workers report failures as text in a result struct,
 * which is logged after the await. Paths are checked against the template folder before a file is
 * opened or a folder is emptied. Deleting is the exception to the worker scheme: it runs on the
 * caller's thread.
 */
#include "quillet_pro_pc/document/template_file_manager.h"

#include <qcoro/qcorofuture.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>

#include "fluxon_component/file/kw_file.h"
#include "quillet_pro_pc/core/file_paths.h"
#include "quillet_pro_pc/document/pattern_model.h"
#include "quillet_pro_pc/utils/logger/app_logger.h"

namespace qp {

namespace {

// On success path is set and error is empty; on failure path is none and error says why.
struct WriteResult {
    std::optional<QString> path;
    QString error;
};

// Writes <folder>/<fileName> (the folder created when missing) when the target lies inside the
// template folder; a complete new file replaces an old one only once it is written. Runs on workers.
WriteResult writeFileSync(const QString& folder, const QString& fileName, const QByteArray& bytes) {
    // Tested before mkpath, so a refused name leaves no new folder behind.
    if (!KWSafeFileName::isSafeFileName(fileName)) {
        return {std::nullopt, QStringLiteral("not a file name: ") + fileName};
    }
    if (!QDir().mkpath(folder)) {
        return {std::nullopt, QStringLiteral("cannot create folder ") + folder};
    }
    const QString path = QDir(folder).filePath(fileName);
    if (!KWSafeFileName::staysInside(TemplateFilePaths::templateFolderPath(), path)) {
        return {std::nullopt, QStringLiteral("the path leaves the template folder: ") + path};
    }
    QSaveFile file(path);
    // The order matters: commit runs only after a full write. write gives -1 or a smaller count on
    // trouble, and both differ from the size. Without a commit QSaveFile drops its temporary file,
    // so an older file at the path stays as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        return {std::nullopt, file.errorString()};
    }
    return {path, {}};
}

std::optional<QString> logged(const WriteResult& result) {
    if (!result.path) {
        AppLogger::error(QStringLiteral("写入文件失败"), result.error);
    }
    return result.path;
}

// An empty file gives an empty byte array, which is not the same as none: none means that the read
// failed.
struct ReadResult {
    std::optional<QByteArray> bytes;
    QString error;
};

ReadResult readFileSync(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {std::nullopt, file.errorString()};
    }
    QByteArray bytes = file.readAll();
    // readAll cannot report an error itself, so this check is what tells a read that broke off
    // from a complete one.
    if (file.error() != QFileDevice::NoError) {
        return {std::nullopt, file.errorString()};
    }
    return {std::move(bytes), {}};
}

// Takes the path by value because it is needed again for the warning after the coroutine resumes.
QCoro::Task<std::optional<QByteArray>> readOnWorker(QString path) {
    QFuture<ReadResult> reading = QtConcurrent::run(readFileSync, path);
    ReadResult read = co_await std::move(reading);
    if (!read.bytes) {
        AppLogger::warning(QStringLiteral("数据本地读取失败: %1 path: %2").arg(read.error, path));
    }
    co_return std::move(read.bytes);
}

// QDir::filePath returns an absolute argument unchanged, so this function alone does not keep a
// path below the root; the staysInside check in writeFileSync does that.
QString absoluteFolder(const QString& relativeFolder) {
    return QDir(TemplateFilePaths::rootPath()).filePath(relativeFolder);
}

}  // namespace

// ---- paths -------------------------------------------------------------------------------------

QString TemplateFilePaths::rootPath() { return FilePaths::appDataRootPath(); }

QString TemplateFilePaths::templateFolderPath() { return QDir(rootPath()).filePath(kTemplateFolder); }

// The id becomes a folder name, so only digits, or hexadecimal groups with hyphens, may pass.
// "1712345678901234" is accepted; an empty text, ".." and "a/b" are not. The length limit matters
// for the digit form, as a UUID has 36 characters.
bool TemplateFilePaths::isLocalIdFolderName(const QString& localId) {
    static const QRegularExpression pattern(QStringLiteral(
        "^(?:[0-9]+|[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-4[0-9a-fA-F]{3}-[89abAB][0-9a-fA-F]{3}-[0-9a-fA-F]{12})$"));
    return localId.size() <= 64 && pattern.match(localId).hasMatch();
}

// Only joins text and does not check the id; writeTemplateDataFromFinderName has done so before it
// calls this.
QString TemplateFilePaths::documentRelativePath(const QString& localId) {
    return kTemplateFolder + QLatin1Char('/') + localId + QLatin1Char('/') + kDocumentFileName;
}

QString TemplateFilePaths::thumbnailRelativePath(const QString& localId) {
    return kTemplateFolder + QLatin1Char('/') + localId + QLatin1Char('/') + kThumbnailFileName;
}

std::optional<QString> TemplateFilePaths::templateFilePath(const QString& relativePath) {
    // An empty path would mean the root itself, an absolute one would replace the root when joined
    // below, and a zero character would cut the path short in system calls.
    if (relativePath.isEmpty() || QDir::isAbsolutePath(relativePath) || relativePath.contains(QChar(0))) {
        return std::nullopt;
    }
    const QString path = QDir(rootPath()).filePath(relativePath);
    if (!KWSafeFileName::staysInside(templateFolderPath(), path)) {
        return std::nullopt;
    }
    return path;
}

// The result is 64 hexadecimal digits whatever the URL holds, so its slashes and query never reach
// the file system. Writer and reader both derive the name here, and the URL must be the same
// character for character to find the cached file again.
QString TemplateFilePaths::couldCacheFileName(const QString& url) {
    return QString::fromLatin1(QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// ---- writing -----------------------------------------------------------------------------------

QCoro::Task<std::optional<QString>> TemplateFileManagerUint8List::writeToFile(QByteArray bytes, QString folder,
                                                                              QString fileName) {
    // The arguments are copied into the worker call, so the worker does not depend on this
    // coroutine's frame.
    QFuture<WriteResult> writing = QtConcurrent::run(writeFileSync, absoluteFolder(folder), fileName, bytes);
    const WriteResult result = co_await std::move(writing);
    co_return logged(result);
}

QCoro::Task<std::optional<QString>> TemplateFileManagerUint8List::writeToFileFromCouldTemplatePath(QByteArray bytes,
                                                                                                   QString url) {
    const QString folder = TemplateFilePaths::kTemplateFolder + QLatin1Char('/') + TemplateFilePaths::kCouldFolder;
    auto writing = writeToFile(std::move(bytes), folder, TemplateFilePaths::couldCacheFileName(url));
    co_return co_await std::move(writing);
}

QCoro::Task<std::optional<QStringList>> TemplateFileManagerString::writeTemplateDataFromFinderName(
    QString localId, QByteArray pngBytes, const PatternModel& document) {
    if (!TemplateFilePaths::isLocalIdFolderName(localId)) {
        AppLogger::error(QStringLiteral("模板保存失败: not a template folder name"), localId);
        co_return std::nullopt;
    }
    const QString folder = absoluteFolder(TemplateFilePaths::kTemplateFolder + QLatin1Char('/') + localId);
    // Both files are encoded and written on workers at the same time.
    ojson json = document.toJson();
    // The JSON value was built on the calling thread and is moved into the worker, which therefore
    // never touches the caller's document. Turning it into text, the costly part for large
    // pictures, happens on the worker.
    QFuture<WriteResult> documentWrite = QtConcurrent::run([json = std::move(json), folder]() {
        const std::string text = json.dump();
        return writeFileSync(folder, TemplateFilePaths::kDocumentFileName,
                             QByteArray(text.data(), qsizetype(text.size())));
    });
    QFuture<WriteResult> thumbnailWrite =
        QtConcurrent::run(writeFileSync, folder, TemplateFilePaths::kThumbnailFileName, pngBytes);
    // Both workers are already running, so awaiting them in turn does not make the writes
    // sequential.
    const WriteResult documentResult = co_await std::move(documentWrite);
    const WriteResult thumbnailResult = co_await std::move(thumbnailWrite);
    // Both results are logged before either is tested; calling logged inside the condition would
    // skip the second message when the first write failed.
    const bool documentWritten = logged(documentResult).has_value();
    const bool thumbnailWritten = logged(thumbnailResult).has_value();
    if (!documentWritten || !thumbnailWritten) {
        co_return std::nullopt;
    }
    // Relative paths are returned, not the absolute ones the workers wrote to, because template
    // rows store them in this form and templateFilePath refuses absolute ones.
    co_return QStringList{TemplateFilePaths::documentRelativePath(localId),
                          TemplateFilePaths::thumbnailRelativePath(localId)};
}

// ---- reading -----------------------------------------------------------------------------------

QCoro::Task<std::optional<QByteArray>> TemplateFileManagerString::readAsBytesFromPath(QString relativePath) {
    const auto path = TemplateFilePaths::templateFilePath(relativePath);
    if (!path) {
        AppLogger::warning(QStringLiteral("数据本地读取失败: not a template file path: ") + relativePath);
        co_return std::nullopt;
    }
    auto reading = readOnWorker(*path);
    co_return co_await std::move(reading);
}

QCoro::Task<std::optional<QByteArray>> TemplateFileManagerString::readAsBytesFromLocalTemplatePath(
    QString relativePath) {
    auto reading = readAsBytesFromPath(std::move(relativePath));
    co_return co_await std::move(reading);
}

QCoro::Task<std::optional<QByteArray>> TemplateFileManagerString::readAsBytesFromCouldTemplatePath(QString url) {
    const QString relative = TemplateFilePaths::kTemplateFolder + QLatin1Char('/') + TemplateFilePaths::kCouldFolder +
                             QLatin1Char('/') + TemplateFilePaths::couldCacheFileName(url);
    const auto path = TemplateFilePaths::templateFilePath(relative);
    // A document that is not cached yet is an ordinary case, so it returns here without the
    // warning that readOnWorker logs for a failed read.
    if (!path || !QFileInfo::exists(*path)) {
        co_return std::nullopt;
    }
    auto reading = readOnWorker(*path);
    co_return co_await std::move(reading);
}

// ---- deleting ----------------------------------------------------------------------------------

bool TemplateFileManagerFinderNames::deletePathLocalTemplateFiles(const QStringList& localIds) {
    const QString templates = TemplateFilePaths::templateFolderPath();
    for (const QString& localId : localIds) {
        // Must come before the id is joined to the folder, as the folder found is deleted with all
        // its content. A refused id is skipped and the remaining ones are still handled.
        if (!TemplateFilePaths::isLocalIdFolderName(localId)) {
            AppLogger::warning(QStringLiteral("模板文件夹删除跳过: not a template folder name: ") + localId);
            continue;
        }
        const QString folder = QDir(templates).filePath(localId);
        const QFileInfo info(folder);
        // exists() follows links and is false for a link whose target is gone; the second test
        // keeps such a link from being passed over, so that it is removed below.
        if (!info.exists() && !info.isSymLink()) {
            continue;
        }
        // A link is removed itself; what it points to is never followed.
        if (info.isSymLink()) {
            QFile::remove(folder);
            continue;
        }
        if (!KWSafeFileName::staysInside(templates, folder)) {
            AppLogger::warning(QStringLiteral("模板文件夹删除跳过: the folder leaves the template folder: ") + folder);
            continue;
        }
        // removeRecursively carries on past an entry it cannot delete and then returns false, so
        // after this warning the folder may be partly emptied.
        if (!QDir(folder).removeRecursively()) {
            AppLogger::warning(QStringLiteral("模板文件夹删除失败: ") + folder);
        }
    }
    return true;
}

}  // namespace qp
