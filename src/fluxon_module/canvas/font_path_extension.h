// Font files of template text. A font path or URL names its file by its last component; the file
// lives at <folder>/fonts/<file name>, and the font registers with the text engine under the file's
// base name, the family that text styles use. The first registration of a family raises the font
// generation, so cached text is measured again with the new font.
//
// A file name that is empty, "." or "..", or holds a separator or control character names no file:
// such a font counts as missing and is never read, written or registered.
#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace qp {

// Fetches the bytes of a font; none when nothing arrived.
using FontDownload = std::function<QCoro::Task<std::optional<QByteArray>>()>;

namespace FontPathExtension {
// The last component of a path (after "/" or "\") or URL (percent-decoded); none when unsafe.
std::optional<QString> fileName(const QString& path);
// The file name without its last extension: the family text styles name the font by.
std::optional<QString> familyName(const QString& path);
// The last components of both paths are equal (a comparison only; it reads nothing).
bool isSameFontName(const QString& path, const QString& other);
// <folder>/fonts/<file name> (logged as "filePathFull == <path>"); none for an unsafe name or a
// path that would leave <folder>/fonts.
std::optional<QString> fontFile(const QString& path, const QString& folder);
// That file when it exists.
QCoro::Task<std::optional<QString>> checkFontFile(QString path, QString folder);
// Registers the bytes under the path's family; false on any error.
QCoro::Task<bool> loadFont(QString path, QByteArray bytes);
// Reads the font file and registers it; false when it cannot be read or registered.
QCoro::Task<bool> readBytesAndLoadFont(QString path, QString folder);
// Awaits the download (timed) and writes what arrived to the font file; the downloaded bytes
// (also when the write failed), none when nothing arrived.
QCoro::Task<std::optional<QByteArray>> saveFile(QString path, FontDownload download, QString folder);
// saveFile, then registers the font from the written file; false when any step fails.
QCoro::Task<bool> saveFileAndReadBytesAndLoadFont(QString path, FontDownload download, QString folder);
// Whether the font is missing: no file, or its registration failed. A present file is registered.
QCoro::Task<bool> checkReadLoad(QString path, QString folder);
}  // namespace FontPathExtension

namespace FontPathsExt {
std::optional<QString> curFontPath(const QStringList& paths);
}

}  // namespace qp
