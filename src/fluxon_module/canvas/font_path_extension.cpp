/*
 * Maps font paths, local or URL, to a file name and a family name, and loads the font data into
 * Qt's font database. The file name is the common key: the family, the location under the fonts
 * folder and the name used for saving all derive from it, and a path without a usable one yields
 * nothing or false. Two process-wide containers remember what has been registered, so repeated
 * loads of the same data are cheap.
 */
#include "fluxon_module/canvas/font_path_extension.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHash>
#include <QSet>
#include <QUrl>

#include "fluxon_component/extensions/kw_async_measure.h"
#include "fluxon_component/file/kw_file.h"
#include "fluxon_module/canvas/vek_text_item.h"
#include "text_layout_core/text_fonts.h"

namespace qp {

namespace {

const QString kFontsFolder = QStringLiteral("fonts");

// Families registered so far in this process; the first registration of each raises the generation.
QSet<QString>& bumpedFontNames() {
    static QSet<QString> names;
    return names;
}

// The fonts already handed to the engine, by family and content, so that opening the same template
// again does not register the same file once more.
QHash<QString, QByteArray>& registeredDigests() {
    // Holds one digest per family, the latest: different content under the same family is
    // registered again and replaces the entry.
    static QHash<QString, QByteArray> digests;
    return digests;
}

bool hasUrlScheme(const QString& path) {
    // A colon at index 1 is a drive and -1 means there is none; "https:" has it at 5 and passes on
    // to the QUrl checks.
    const qsizetype colon = path.indexOf(QLatin1Char(':'));
    // "C:\..." is a drive letter, not a scheme.
    return colon > 1 && QUrl(path).isValid() && !QUrl(path).scheme().isEmpty();
}

}  // namespace

namespace {
// The last component of a path (after "/" or "\") or of a URL's path (percent-decoded; an encoded
// "/" stays inside the component), whether or not it is a usable file name.
QString lastComponent(const QString& path) {
    if (hasUrlScheme(path)) {
        // Cutting happens on the encoded form and decoding after it: "a%2Fb.ttf" is kept whole and
        // becomes "a/b.ttf". Decoding first would cut it to "b.ttf". A query is not part of
        // path(), so "My%20Font.ttf?v=2" gives "My Font.ttf".
        const QString encoded = QUrl(path).path(QUrl::FullyEncoded);
        return QUrl::fromPercentEncoding(encoded.mid(encoded.lastIndexOf(QLatin1Char('/')) + 1).toUtf8());
    }
    // Takes the later of the two separators: "C:\f\a.ttf" gives -1 and 4, so the name starts at 5.
    // With neither, the cut is -1 and the whole text is the name.
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}
}  // namespace

std::optional<QString> FontPathExtension::fileName(const QString& path) {
    const QString name = lastComponent(path);
    // The check sees the decoded name, the same text that later goes into file paths.
    if (!KWSafeFileName::isSafeFileName(name)) {
        return std::nullopt;
    }
    return name;
}

std::optional<QString> FontPathExtension::familyName(const QString& path) {
    const std::optional<QString> name = fileName(path);
    if (!name) {
        return std::nullopt;
    }
    return FontUploadPolicy::fontFamilyOf(*name);
}

bool FontPathExtension::isSameFontName(const QString& path, const QString& other) {
    // Compares the raw components, so names that fileName refuses can still match. Folders are
    // ignored, while case counts.
    return lastComponent(path) == lastComponent(other);
}

// Only builds the path and checks that it stays in the fonts folder; whether the file exists is
// left to checkFontFile.
std::optional<QString> FontPathExtension::fontFile(const QString& path, const QString& folder) {
    const std::optional<QString> name = fileName(path);
    if (!name) {
        return std::nullopt;
    }
    const QString fonts = QDir(folder).filePath(kFontsFolder);
    const QString full = QDir(fonts).filePath(*name);
    qDebug().noquote() << QStringLiteral("filePathFull == ") + full;
    if (!KWSafeFileName::staysInside(fonts, full)) {
        return std::nullopt;
    }
    return full;
}

QCoro::Task<std::optional<QString>> FontPathExtension::checkFontFile(QString path, QString folder) {
    const std::optional<QString> file = fontFile(path, folder);
    if (file && QFileInfo(*file).isFile()) {
        co_return file;
    }
    co_return std::nullopt;
}

QCoro::Task<bool> FontPathExtension::loadFont(QString path, QByteArray bytes) {
    const std::optional<QString> family = familyName(path);
    if (!family || family->isEmpty() || bytes.isEmpty()) {
        co_return false;
    }
    const QByteArray digest = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
    // An unknown family yields an empty array, which never equals a 32-byte SHA-256 digest, so its
    // first load always registers.
    if (registeredDigests().value(*family) != digest) {
        const int id = QFontDatabase::addApplicationFontFromData(bytes);
        // Qt reports data it cannot use as -1. Leaving before the digest is stored lets a later
        // call try the same bytes again.
        if (id < 0) {
            co_return false;
        }
        // The family derived from the file name can differ from the names inside the font data, so
        // both are passed on together.
        FontFamilyAliases::add(*family, QFontDatabase::applicationFontFamilies(id));
        registeredDigests().insert(*family, digest);
    }
    // Stands outside the digest check and acts once per family; loading the same bytes again
    // changes nothing and still returns true.
    if (!bumpedFontNames().contains(*family)) {
        bumpedFontNames().insert(*family);
        FontLoadGeneration::increment();
    }
    co_return true;
}

QCoro::Task<bool> FontPathExtension::readBytesAndLoadFont(QString path, QString folder) {
    const std::optional<QString> name = fileName(path);
    if (!name) {
        co_return false;
    }
    auto read = StringSubPath::kwReadAsBytesDirectoryPath(kFontsFolder + QLatin1Char('/') + *name, folder);
    const std::optional<QByteArray> bytes = co_await std::move(read);
    if (!bytes) {
        co_return false;
    }
    // Passes the original path rather than the file's location, since loadFont derives the family
    // from it.
    auto load = loadFont(path, *bytes);
    co_return co_await std::move(load);
}

QCoro::Task<std::optional<QByteArray>> FontPathExtension::saveFile(QString path, FontDownload download,
                                                                   QString folder) {
    const std::optional<QString> name = fileName(path);
    // Checked before the download is started, so an unusable name costs no transfer.
    if (!name || !download) {
        co_return std::nullopt;
    }
    std::optional<QByteArray> bytes;
    try {
        // The callback is invoked inside the try as well, so an exception thrown before its task
        // exists is handled like one raised while waiting.
        auto timed = AsyncMeasure::kwMeasureTime(download(), QStringLiteral("字体Byte下载"));
        bytes = co_await std::move(timed);
    } catch (const std::exception& e) {
        qWarning().noquote() << QStringLiteral("字体下载失败: ") + QString::fromUtf8(e.what());
        co_return std::nullopt;
    }
    if (!bytes || bytes->isEmpty()) {
        co_return std::nullopt;
    }
    // Runs outside the try, so an exception from writing reaches the caller, unlike a failed
    // download, which gives none.
    auto write = StringSubPath::kwWriteAsByteToDirectoryPath(*name, folder, *bytes);
    co_await std::move(write);
    co_return bytes;
}

QCoro::Task<bool> FontPathExtension::saveFileAndReadBytesAndLoadFont(QString path, FontDownload download,
                                                                     QString folder) {
    auto save = saveFile(path, std::move(download), folder);
    const std::optional<QByteArray> bytes = co_await std::move(save);
    if (!bytes) {
        co_return false;
    }
    auto load = readBytesAndLoadFont(path, folder);
    co_return co_await std::move(load);
}

// The result is inverted: true means the font is not loaded. A missing file or one that fails to
// load gives true, a loaded one false.
QCoro::Task<bool> FontPathExtension::checkReadLoad(QString path, QString folder) {
    auto check = checkFontFile(path, folder);
    const std::optional<QString> file = co_await std::move(check);
    if (!file) {
        co_return true;
    }
    auto load = readBytesAndLoadFont(path, folder);
    const bool loaded = co_await std::move(load);
    co_return !loaded;
}

std::optional<QString> FontPathsExt::curFontPath(const QStringList& paths) {
    // Calling first() on an empty list is not allowed, hence the check.
    if (paths.isEmpty()) {
        return std::nullopt;
    }
    return paths.first();
}

}  // namespace qp
