/*
 * Reads, writes and deletes local files, with checks that keep names and joined paths inside a
 * chosen folder. A joined path is tested by staysInside before the file is opened, and the writers
 * also put the bare name through isSafeFileName. The readers and kwWriteAsByteToDirectoryPath turn
 * failures into an absent result and a console line, while the functions that only create or
 * delete folders throw. The functions share no state, and the coroutines take their arguments by
 * value so that each frame owns its copies.
 */
#include "fluxon_component/file/kw_file.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>
#include <cstdio>
#include <stdexcept>

namespace qp {

namespace {
void consoleLine(const QString& text) { std::fprintf(stderr, "%s\n", text.toUtf8().constData()); }

// Canonical form of a path whose tail may not exist yet: the existing part made canonical, the rest
// appended.
QString canonicalOf(const QString& path) {
    // Cleaning resolves ".." in the text first, so the climb below meets only real names.
    QFileInfo info(QDir::cleanPath(QDir(path).absolutePath()));
    QStringList missing;
    // Climbs to the nearest existing ancestor, prepending so the names keep their order. With only
    // /data/a present, /data/a/new/x.ttf leaves "new", "x.ttf" in missing and /data/a in info.
    while (!info.exists()) {
        missing.prepend(info.fileName());
        const QString parent = info.path();
        // A root is its own parent, so without this stop a root that does not exist would loop
        // forever.
        if (parent == info.filePath()) {
            break;
        }
        info = QFileInfo(parent);
    }
    QString base = info.exists() ? info.canonicalFilePath() : info.absoluteFilePath();
    for (const QString& part : missing) {
        base += QLatin1Char('/') + part;
    }
    // Joining onto the root "/" gives "//new"; cleaning brings it back to "/new", which the prefix
    // comparison in staysInside needs.
    return QDir::cleanPath(base);
}
}  // namespace

namespace KWSafeFileName {

bool isSafeFileName(const QString& name) {
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) {
        return false;
    }
    for (const QChar c : name) {
        // Both separators are refused on every platform, so a name means the same wherever it is
        // used.
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7f) {
            return false;
        }
    }
    return true;
}

std::optional<QString> fromUrl(const QString& urlOrPath) {
    const QUrl url(urlOrPath);
    // A one-letter scheme is taken for a drive letter: "C:/fonts/a.ttf" is handled as a plain
    // path.
    const bool isUrl = url.isValid() && url.scheme().size() > 1;
    // The last segment of the path as sent, then decoded: an encoded "/" inside it stays inside it.
    const QString path = isUrl ? url.path(QUrl::FullyEncoded) : urlOrPath;
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // Text without a slash is used whole; text ending in a slash leaves an empty name, which the
    // check below refuses.
    const QString raw = slash >= 0 ? path.mid(slash + 1) : path;
    const QString last = isUrl ? QUrl::fromPercentEncoding(raw.toUtf8()) : raw;
    // Must run after decoding: "a%2Fb.ttf" holds no slash until it becomes "a/b.ttf", which is
    // then refused.
    if (!isSafeFileName(last)) {
        return std::nullopt;
    }
    return last;
}

bool staysInside(const QString& folder, const QString& path) {
    const QString root = canonicalOf(folder);
    const QString target = canonicalOf(path);
    // The added slash keeps siblings out: for /data/fonts, the path /data/fonts2/a is not inside.
    // The folder itself does not count as inside either.
    return target.startsWith(root + QLatin1Char('/'));
}

}  // namespace KWSafeFileName

namespace StringSubPath {

QCoro::Task<std::optional<QByteArray>> kwReadAsBytes(QString path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        consoleLine(QStringLiteral("本地读取数据失败: %1 path: %2").arg(file.errorString(), path));
        co_return std::nullopt;
    }
    QByteArray bytes = file.readAll();
    // readAll reports failure only through error(); an empty array alone may just be an empty
    // file, which is a successful read.
    if (file.error() != QFileDevice::NoError) {
        consoleLine(QStringLiteral("本地读取数据失败: %1 path: %2").arg(file.errorString(), path));
        co_return std::nullopt;
    }
    consoleLine(QStringLiteral("本地读取数据成功 path: %1").arg(path));
    co_return bytes;
}

QCoro::Task<std::optional<QByteArray>> kwReadAsBytesDirectoryPath(QString relativePath, QString directoryPath) {
    // filePath returns an absolute relativePath unchanged, so the check below has to catch that
    // case as well as "../x".
    const QString path = QDir(directoryPath).filePath(relativePath);
    if (!KWSafeFileName::staysInside(directoryPath, path)) {
        consoleLine(QStringLiteral("本地读取数据失败: path leaves its folder, path: %1").arg(relativePath));
        co_return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        consoleLine(QStringLiteral("本地读取数据失败: %1 path: %2").arg(file.errorString(), relativePath));
        co_return std::nullopt;
    }
    consoleLine(QStringLiteral("本地读取数据成功 path: %1").arg(relativePath));
    co_return file.readAll();
}

// The name is joined without being checked, which is left to the caller. A folder that cannot be
// created throws, and the exception surfaces where the task is awaited.
QCoro::Task<QString> kwWriteDirectoryPath(QString fileName, QString directoryPath) {
    const QDir fonts = DirectoryKW::kwPathToTailSplice(QDir(directoryPath));
    if (fonts.exists()) {
        consoleLine(QStringLiteral("文件夹已存在: %1").arg(fonts.path()));
    } else if (QDir().mkpath(fonts.path())) {
        consoleLine(QStringLiteral("文件夹创建成功: %1").arg(fonts.path()));
    } else {
        throw std::runtime_error("cannot create folder " + fonts.path().toStdString());
    }
    co_return fonts.filePath(fileName);
}

QCoro::Task<std::optional<QString>> kwWriteAsByteToDirectoryPath(QString fileName, QString directoryPath,
                                                                 QByteArray bytes) {
    // The await sits inside the try so that a folder error from kwWriteDirectoryPath also ends as
    // an absent result.
    try {
        if (!KWSafeFileName::isSafeFileName(fileName)) {
            throw std::runtime_error("not a file name: " + fileName.toStdString());
        }
        const QString path = co_await kwWriteDirectoryPath(fileName, directoryPath);
        // Compared with directoryPath rather than its fonts folder: a fonts folder that is a
        // symbolic link leading elsewhere resolves outside directoryPath and is refused.
        if (!KWSafeFileName::staysInside(directoryPath, path)) {
            throw std::runtime_error("path leaves its folder: " + path.toStdString());
        }
        // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
        // write leaves an earlier file of that name as it was.
        QSaveFile file(path);
        // The order matters: commit is reached only when every byte was accepted.
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
            throw std::runtime_error(file.errorString().toStdString());
        }
        consoleLine(QStringLiteral("本地保存数据成功 path: %1").arg(path));
        co_return path;
    } catch (const std::exception& e) {
        consoleLine(QStringLiteral("本地保存数据失败: %1").arg(QString::fromUtf8(e.what())));
        co_return std::nullopt;
    }
}

}  // namespace StringSubPath

namespace DirectoryKW {

QString kwPathStringToTailSplice(const QDir& directory, const QString& name) { return directory.filePath(name); }

QDir kwPathToTailSplice(const QDir& directory) { return QDir(directory.filePath(QStringLiteral("fonts"))); }

}  // namespace DirectoryKW

namespace FileStorageManagerDirectory {

QCoro::Task<QString> kwEnsurePath(QDir directory) {
    if (directory.exists()) {
        qDebug().noquote() << QStringLiteral("文件夹已存在: %1").arg(directory.path());
    } else if (QDir().mkpath(directory.path())) {
        qDebug().noquote() << QStringLiteral("文件夹创建成功: %1").arg(directory.path());
    } else {
        throw std::runtime_error("cannot create folder " + directory.path().toStdString());
    }
    co_return directory.path();
}

QCoro::Task<bool> kwDeleteDirectory(QDir directory) {
    // removeRecursively also reports success for a missing folder, so this test is what makes the
    // false answer possible.
    if (!directory.exists()) {
        co_return false;
    }
    // Removal carries on past entries it cannot delete, so after the exception the folder may be
    // partly emptied.
    if (!directory.removeRecursively()) {
        throw std::runtime_error("cannot delete folder " + directory.path().toStdString());
    }
    qDebug().noquote() << QStringLiteral("文件夹已删除: %1").arg(directory.path());
    co_return true;
}

}  // namespace FileStorageManagerDirectory

namespace FileStorageManagerUint8List {

QCoro::Task<std::optional<QString>> kwWriteToFile(QByteArray bytes, QString fileName, QDir directory) {
    const QString folder = co_await FileStorageManagerDirectory::kwEnsurePath(directory);
    const QString path = QDir(folder).filePath(fileName);
    // The two checks cover different cases: the first refuses separators and "..", the second a
    // plain name that already exists as a symbolic link to a place outside the folder.
    if (!KWSafeFileName::isSafeFileName(fileName) || !KWSafeFileName::staysInside(folder, path)) {
        qDebug().noquote() << QStringLiteral("写入文件失败: not a file name: %1").arg(fileName);
        co_return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        qDebug().noquote() << QStringLiteral("写入文件失败: %1").arg(file.errorString());
        co_return std::nullopt;
    }
    qDebug().noquote() << QStringLiteral("写入文件成功: %1").arg(path);
    co_return path;
}

// Takes the folder as text and otherwise behaves as kwWriteToFile, whose folder exception passes
// through the await.
QCoro::Task<std::optional<QString>> kwWriteToFileFromPath(QByteArray bytes, QString fileName, QString directoryPath) {
    co_return co_await kwWriteToFile(std::move(bytes), std::move(fileName), QDir(directoryPath));
}

}  // namespace FileStorageManagerUint8List

}  // namespace qp
