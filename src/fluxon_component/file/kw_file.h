// Failure-tolerant file helpers: whole-file reads and writes that give an absent result and write a
// console line instead of raising, and the checks that keep names from outside inside their folder.
#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QDir>
#include <QString>
#include <optional>

namespace qp {

namespace KWSafeFileName {
// Whether a single file name is safe to join to a folder: not empty, not "." or "..", without
// path separators, NUL or other control characters.
bool isSafeFileName(const QString& name);
// The last path segment of a URL or path, percent-decoded; none when that is not a safe file name.
std::optional<QString> fromUrl(const QString& urlOrPath);
// Whether `path`, once made canonical (symbolic links resolved as far as they exist), lies inside
// `folder`.
bool staysInside(const QString& folder, const QString& path);
}  // namespace KWSafeFileName

namespace StringSubPath {
// The file's bytes; none (and a console line) on any failure.
QCoro::Task<std::optional<QByteArray>> kwReadAsBytes(QString path);
// The bytes of `directoryPath` joined with `relativePath`; none when that leaves the folder.
QCoro::Task<std::optional<QByteArray>> kwReadAsBytesDirectoryPath(QString relativePath, QString directoryPath);
// Makes sure `directoryPath`/fonts exists and yields the path of `fileName` inside it.
QCoro::Task<QString> kwWriteDirectoryPath(QString fileName, QString directoryPath);
// Writes the bytes to `directoryPath`/fonts/`fileName`, replacing any file; the written file's
// path, or none (and a console line) on any failure, an unsafe name included.
QCoro::Task<std::optional<QString>> kwWriteAsByteToDirectoryPath(QString fileName, QString directoryPath,
                                                                 QByteArray bytes);
}  // namespace StringSubPath

namespace DirectoryKW {
// The directory's path joined with the name.
QString kwPathStringToTailSplice(const QDir& directory, const QString& name);
// The directory's subfolder "fonts" (not created).
QDir kwPathToTailSplice(const QDir& directory);
}  // namespace DirectoryKW

namespace FileStorageManagerDirectory {
// Creates the directory with its parents when missing and yields its path; raises
// std::runtime_error when it cannot be created.
QCoro::Task<QString> kwEnsurePath(QDir directory);
// False when the directory does not exist; otherwise deletes it with everything in it and yields
// true; raises std::runtime_error when the deletion fails.
QCoro::Task<bool> kwDeleteDirectory(QDir directory);
}  // namespace FileStorageManagerDirectory

namespace FileStorageManagerUint8List {
// kwEnsurePath of the directory (its failure is raised), then writes the bytes to the named file,
// replacing any; the file's path, or none (and a debug line) when the write fails or the name is
// not a safe file name.
QCoro::Task<std::optional<QString>> kwWriteToFile(QByteArray bytes, QString fileName, QDir directory);
QCoro::Task<std::optional<QString>> kwWriteToFileFromPath(QByteArray bytes, QString fileName, QString directoryPath);
}  // namespace FileStorageManagerUint8List

}  // namespace qp
