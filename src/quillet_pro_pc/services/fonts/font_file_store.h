// Font files of uploaded and downloaded fonts on this computer: where they are kept
// (`FontFileStore`), what container their first bytes announce (`FontFileHeader`), which display
// name their naming table carries (`FontNameParser`), whether a referenced font is present and
// usable in the text engine (`FontFileInspector`), and the notice of newly downloaded fonts.
//
// Files live in the font folder ("fonts" in the application's documents folder); every saved file
// is copied once into the mirror folder ("fonts" in the font download folder), from which the label
// document's font loading reads. Every name this code joins to a folder is a single safe file name
// whose path stays inside that folder; any other name counts as a missing file and is never read
// or written.
#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

#include "fluxon_component/async/container_hook.h"
#include "fluxon_component/async/observable.h"

namespace qp {

enum class FontContainerFormat { sfnt, ttc, woff, invalidContent };
QString toString(FontContainerFormat format);

enum class FontFileProbeState { present, missing, unsupported, invalidContent, unreadable };
QString toString(FontFileProbeState state);

struct FontFileProbe {
    FontFileProbeState state = FontFileProbeState::missing;
};

enum class FontFileState { usable, missing, unsupported, invalidContent, unreadable };
QString toString(FontFileState state);

struct FontFileInspection {
    QString reference;      // as the caller gave it: URL, path or file name
    QString localFileName;  // the file name taken from it; "" for an empty reference
    FontFileState state = FontFileState::missing;

    // "FontFileInspection(<reference> -> <file name>: FontFileState.<state>)"
    QString toString() const;
};

namespace FontFileHeader {
// The container told by the first four bytes (big-endian tag).
FontContainerFormat probe(const QByteArray& bytes);
// Only single sfnt fonts are registered with the text engine.
bool isEngineSupported(const QByteArray& bytes);
}  // namespace FontFileHeader

namespace FontNameParser {
// The most characters of names decoded from one font (each run of its string storage counts once).
inline constexpr qint64 kMaxDecodedNameChars = qint64(1) << 18;
// The display name from the font's naming table (family, typographic family, full name, then
// PostScript name; within one name id the best-scored platform and language); none for a truncated
// or malformed font. A collection is read through its first font. A font whose names need more
// characters than kMaxDecodedNameChars gives the best name found before.
std::optional<QString> parse(const QByteArray& bytes);
// The same on a worker thread (font files are read from outside: an upload, a download).
QCoro::Task<std::optional<QString>> parseOnWorker(QByteArray bytes);
}  // namespace FontNameParser

class FontFileStore {
  public:
    // The shared store over the application's folders.
    static FontFileStore& instance();
    // A store over "fonts" in the given documents folder and mirror root (tests, tools). An empty
    // root takes the application's folder.
    FontFileStore(QString documentsRoot = {}, QString mirrorRoot = {});

    // The font folder (not created here); throws when the documents folder is unknown.
    QString directory() const;
    // The files of that name in the font and mirror folders; throw for a name that is not one safe
    // file name or would leave the folder.
    QString fileOf(const QString& name) const;
    QString legacyFileOf(const QString& name) const;

    // The font folder file's bytes, else the mirror file's; none when neither is there or on any
    // failure.
    QCoro::Task<std::optional<QByteArray>> read(QString name) const;
    // Whether the file is in the font folder, else in the mirror folder; failures are thrown.
    QCoro::Task<bool> exists(QString name) const;
    // Replaces the font folder file (flushed), then mirrors it when the mirror has none; false on
    // any failure.
    QCoro::Task<bool> save(QString name, QByteArray bytes) const;
    // Writes the font folder file only when it is absent, then mirrors it; failures are swallowed.
    QCoro::Task<void> mirrorLegacyFile(QString name, QByteArray bytes) const;
    // Registers the bytes with the text engine under the name's family; false when refused.
    QCoro::Task<bool> loadIntoEngine(QString name, QByteArray bytes) const;
    // read, then loadIntoEngine; false without bytes.
    QCoro::Task<bool> loadLocal(QString name) const;

  private:
    QString mirrorDirectory() const;
    void ensureDirectory() const;
    void mirrorToLegacy(const QString& name, const QByteArray& bytes) const;

    QString documentsRoot_;
    QString mirrorRoot_;
};

// Stands in for the whole inspection (tests); empty runs the file check.
struct FontInspectHook : ContainerHook<QCoro::Task<FontFileInspection>(QString)> {};

class FontFileInspector {
  public:
    // "" for ""; a web address's last segment before its query and fragment, percent-decoded; else
    // the last segment of the path with backslashes read as slashes.
    static QString localFileNameOf(const QString& reference);
    // A quick look at the first four bytes; loads nothing and writes no cache.
    static QCoro::Task<FontFileProbe> probe(QString reference, const FontFileStore* store = nullptr);
    // Whether the font is present and loads into the text engine. Lasting negative verdicts are
    // remembered for the session; missing and unreadable files are looked at again next time.
    static QCoro::Task<FontFileInspection> inspect(QString reference, const FontFileStore* store = nullptr);
    // The file was loaded: drops its negative verdict and remembers it as loaded.
    static void markUsable(const QString& reference);
    // The file was (re)written: forgets it in both caches; an empty reference forgets everything.
    static void onFontWritten(const QString& reference);
    static void clearSessionCache();

    static FontInspectHook::Function& inspectHook() { return containerHook<FontInspectHook>(); }
};

// The file names of newly downloaded fonts; listeners re-render the items that use them.
Observable<QSet<QString>>& fontDownloadedNotifier();
// A new value of the non-empty names (announced even when equal to the last); nothing for none.
void notifyFontDownloaded(const QStringList& names);

}  // namespace qp
