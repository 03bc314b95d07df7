/*
 * Keeps font files on disk, tells from their first bytes whether the engine can take them, and
 * reads a font's name out of its naming table. The store writes to a main folder, adds a copy to a
 * mirror folder, and looks in that order when reading. The inspector reduces a reference to a bare
 * file name and keeps its verdicts for the session in two shared collections, one of refused and
 * one of loaded names. Those verdicts answer before the disk does, so onFontWritten has to be
 * called after a file is replaced; the store does not call it itself.
 */
#include "quillet_pro_pc/services/fonts/font_file_store.h"

#include <qcoro/qcorofuture.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>
#include <stdexcept>

#include "fluxon_component/file/kw_file.h"
#include "fluxon_module/canvas/font_path_extension.h"
#include "fluxon_module/canvas/vek_text_item.h"
#include "quillet_pro_pc/core/file_paths.h"
#include "quillet_pro_pc/core/font_file_manager.h"

namespace qp {

namespace {

const QString kFonts = QStringLiteral("fonts");

// Reads four bytes, most significant first: 00 01 00 00 gives 0x00010000. There is no range check,
// so the caller must know that at + 4 lies within the bytes. The unsigned cast keeps bytes above
// 0x7F from being sign-extended.
quint32 tagAt(const QByteArray& bytes, qsizetype at) {
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData()) + at;
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

}  // namespace

QString toString(FontContainerFormat format) {
    switch (format) {
        case FontContainerFormat::sfnt:
            return QStringLiteral("FontContainerFormat.sfnt");
        case FontContainerFormat::ttc:
            return QStringLiteral("FontContainerFormat.ttc");
        case FontContainerFormat::woff:
            return QStringLiteral("FontContainerFormat.woff");
        // This case leaves the switch for the shared return at the end. With no default label, a
        // compiler can warn when a new format is added but not handled.
        case FontContainerFormat::invalidContent:
            break;
    }
    return QStringLiteral("FontContainerFormat.invalidContent");
}

QString toString(FontFileProbeState state) {
    switch (state) {
        case FontFileProbeState::present:
            return QStringLiteral("FontFileProbeState.present");
        case FontFileProbeState::missing:
            return QStringLiteral("FontFileProbeState.missing");
        case FontFileProbeState::unsupported:
            return QStringLiteral("FontFileProbeState.unsupported");
        case FontFileProbeState::invalidContent:
            return QStringLiteral("FontFileProbeState.invalidContent");
        case FontFileProbeState::unreadable:
            break;
    }
    return QStringLiteral("FontFileProbeState.unreadable");
}

QString toString(FontFileState state) {
    switch (state) {
        case FontFileState::usable:
            return QStringLiteral("FontFileState.usable");
        case FontFileState::missing:
            return QStringLiteral("FontFileState.missing");
        case FontFileState::unsupported:
            return QStringLiteral("FontFileState.unsupported");
        case FontFileState::invalidContent:
            return QStringLiteral("FontFileState.invalidContent");
        case FontFileState::unreadable:
            break;
    }
    return QStringLiteral("FontFileState.unreadable");
}

QString FontFileInspection::toString() const {
    // The qp:: prefix is needed because the member toString hides the free functions of the same
    // name.
    return QStringLiteral("FontFileInspection(") + reference + QStringLiteral(" -> ") + localFileName +
           QStringLiteral(": ") + qp::toString(state) + QLatin1Char(')');
}

// ---- container header ---------------------------------------------------------------------------

FontContainerFormat FontFileHeader::probe(const QByteArray& bytes) {
    // Guards the unchecked read below; shorter input, empty input included, counts as invalid
    // content.
    if (bytes.size() < 4) {
        return FontContainerFormat::invalidContent;
    }
    // Four bytes decide the answer, so a file's head is enough, as FontFileInspector::probe uses
    // it. An sfnt answer says nothing about the rest of the file.
    switch (tagAt(bytes, 0)) {
        case 0x00010000:  // TrueType
        case 0x4F54544F:  // OTTO
        case 0x74727565:  // true
        case 0x74797031:  // typ1
            return FontContainerFormat::sfnt;
        // A collection has its own answer because the engine check refuses it, while
        // FontNameParser can still read a name from its first font.
        case 0x74746366:  // ttcf
            return FontContainerFormat::ttc;
        case 0x774F4646:  // wOFF
        case 0x774F4632:  // wOF2
            return FontContainerFormat::woff;
        default:
            return FontContainerFormat::invalidContent;
    }
}

bool FontFileHeader::isEngineSupported(const QByteArray& bytes) { return probe(bytes) == FontContainerFormat::sfnt; }

// ---- naming table -------------------------------------------------------------------------------

namespace {

// Big-endian reads that refuse to leave the bytes (offsets are 64-bit, so no sum overflows).
struct Reader {
    // Held by reference, so the bytes must outlive the reader.
    const QByteArray& bytes;
    // The end may touch the size but not pass it: in 100 bytes, 4 bytes at 96 fit and 4 at 97 do
    // not.
    bool fits(qint64 at, qint64 length) const { return at >= 0 && length >= 0 && at + length <= bytes.size(); }
    std::optional<quint32> u16(qint64 at) const {
        if (!fits(at, 2)) {
            return std::nullopt;
        }
        const auto* p = reinterpret_cast<const uchar*>(bytes.constData()) + at;
        return (quint32(p[0]) << 8) | quint32(p[1]);
    }
    std::optional<quint32> u32(qint64 at) const {
        if (!fits(at, 4)) {
            return std::nullopt;
        }
        return tagAt(bytes, at);
    }
};

// Where the font's table directory starts: 0 for a single font, the first font's offset for a
// collection. The tag is read unchecked, which relies on parse having refused input under 12
// bytes.
std::optional<qint64> sfntOffset(const Reader& r) {
    if (tagAt(r.bytes, 0) != 0x74746366) {
        return 0;
    }
    // The first font's offset sits in bytes 12 to 15, after the 12-byte collection header.
    if (r.bytes.size() < 16) {
        return std::nullopt;
    }
    const auto fonts = r.u32(8);
    const auto first = r.u32(12);
    // A collection without fonts, or whose first font has no room for its 12-byte directory
    // header, gives no name.
    if (!fonts || *fonts == 0 || !first || *first == 0 || !r.fits(*first, 12)) {
        return std::nullopt;
    }
    return qint64(*first);
}

std::optional<qint64> findTable(const Reader& r, qint64 font, quint32 tag) {
    if (!r.fits(font, 12)) {
        return std::nullopt;
    }
    // Dereferencing is fine because the check above covers these bytes.
    const quint32 tables = *r.u16(font + 4);
    for (quint32 i = 0; i < tables; ++i) {
        // Records of 16 bytes follow the 12-byte header, so in a single font the third one (i = 2)
        // starts at byte 44.
        const qint64 record = font + 12 + qint64(i) * 16;
        if (!r.fits(record, 16)) {
            return std::nullopt;
        }
        if (*r.u32(record) == tag) {
            // Table offsets count from the start of the file, in a collection too, so font is not
            // added. The offset is not checked here; readBestName does that.
            return qint64(*r.u32(record + 8));
        }
    }
    return std::nullopt;
}

// Ranks the records that share a name id; the higher score wins. With Windows Unicode records (3,
// 1), Simplified Chinese comes before Traditional Chinese, then US English, then other languages.
// So a US English record at 90 beats another Windows language at 70, a Unicode platform record at
// 60 and a Macintosh one at 40.
int nameScore(quint32 platform, quint32 encoding, quint32 language) {
    if (platform == 3 && encoding == 1) {
        switch (language) {
            case 0x0804:
                return 100;
            case 0x0404:
                return 95;
            case 0x0409:
                return 90;
            default:
                return 70;
        }
    }
    if (platform == 0) {
        return 60;
    }
    if (platform == 3) {
        return 50;
    }
    if (platform == 1) {
        return 40;
    }
    return 10;
}

// Each name record points at a run of the string storage: decoded once whichever records share it,
// and no more characters of one font than kMaxDecodedNameChars (real fonts stay far below; a file
// whose records all point at long or overlapping runs stops there).
class NameDecoder {
  public:
    explicit NameDecoder(const Reader& r) : r_(r) {}

    // The trimmed text of the run; none once the font's characters are used up.
    std::optional<QString> decode(quint32 platform, qint64 at, qint64 length) {
        // Platforms 0 and 3 store big-endian UTF-16; text of the others is read as Latin-1. The
        // run must already be known to lie inside the bytes, because both branches below read
        // without a check of their own.
        const bool utf16 = platform == 0 || platform == 3;
        const Run run{utf16, at, length};
        // A run seen before costs nothing from the allowance, even if its text was empty.
        if (const auto known = decoded_.constFind(run); known != decoded_.cend()) {
            return *known;
        }
        const qint64 chars = utf16 ? length / 2 : length;
        // The cost is checked before decoding, so one huge run cannot exceed the allowance.
        if (chars > left_) {
            return std::nullopt;
        }
        left_ -= chars;
        QString text;
        if (utf16) {
            text.reserve(chars);
            // A last odd byte is dropped: a length of 5 yields the units at 0 and 2, matching the
            // 2 characters counted above.
            for (qint64 i = 0; i + 1 < length; i += 2) {
                text.append(QChar(char16_t(*r_.u16(at + i))));
            }
        } else {
            text = QString::fromLatin1(r_.bytes.constData() + at, length);
        }
        text = text.trimmed();
        decoded_.insert(run, text);
        return text;
    }

  private:
    struct Run {
        // The encoding is part of the key because the same bytes give different text as UTF-16 and
        // as Latin-1.
        bool utf16;
        qint64 at;
        qint64 length;
        bool operator==(const Run&) const = default;
    };
    friend size_t qHash(const Run& run, size_t seed) { return qHashMulti(seed, run.utf16, run.at, run.length); }

    const Reader& r_;
    QHash<Run, QString> decoded_;
    // Shared by all name ids of one font, since readBestName uses a single decoder for its four
    // passes. Characters are counted before trimming.
    qint64 left_ = FontNameParser::kMaxDecodedNameChars;
};

std::optional<QString> readBestName(const Reader& r, qint64 table) {
    if (!r.fits(table, 6)) {
        return std::nullopt;
    }
    const quint32 count = *r.u16(table + 2);
    // The storage offset counts from the table and each record's offset from the storage: a table
    // at 1000 with storage at 54 and a record offset of 20 puts the text at 1074.
    const qint64 strings = table + *r.u16(table + 4);
    NameDecoder decoder(r);
    // Family name first, then typographic family, full name and PostScript name. A later id is
    // tried only when the earlier ones gave no usable text.
    for (const quint32 wanted : {1u, 16u, 4u, 6u}) {
        int bestScore = -1;
        QString best;
        for (quint32 i = 0; i < count; ++i) {
            const qint64 record = table + 6 + qint64(i) * 12;
            if (!r.fits(record, 12)) {
                // Later records lie further out still, so the pass ends here; the best name found
                // so far still counts.
                break;
            }
            const quint32 platform = *r.u16(record);
            const quint32 nameId = *r.u16(record + 6);
            const qint64 length = *r.u16(record + 8);
            const qint64 at = strings + *r.u16(record + 10);
            // A record with no text, or with text outside the file, is skipped so that one bad
            // record does not cost the font its name.
            if (nameId != wanted || length == 0 || !r.fits(at, length)) {
                continue;
            }
            const int score = nameScore(platform, *r.u16(record + 2), *r.u16(record + 4));
            // Tested before decoding, so the allowance is spent only on records that could win. On
            // equal scores the first record stays.
            if (score <= bestScore) {
                continue;
            }
            const std::optional<QString> name = decoder.decode(platform, at, length);
            // The allowance is used up: the best name of this id is returned if there is one, and
            // no further id is tried.
            if (!name) {
                return best.isEmpty() ? std::nullopt : std::optional<QString>(best);
            }
            // The best score is left alone for a blank name, so a later record with a lower score
            // but real text can still be chosen.
            if (name->isEmpty()) {
                continue;
            }
            bestScore = score;
            best = *name;
        }
        if (!best.isEmpty()) {
            return best;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<QString> FontNameParser::parse(const QByteArray& bytes) {
    // Covers the unchecked tag read in sfntOffset and the smallest table directory header.
    if (bytes.size() < 12) {
        return std::nullopt;
    }
    const Reader reader{bytes};
    const std::optional<qint64> font = sfntOffset(reader);
    if (!font) {
        return std::nullopt;
    }
    const std::optional<qint64> table = findTable(reader, *font, 0x6E616D65);
    if (!table) {
        return std::nullopt;
    }
    return readBestName(reader, *table);
}

QCoro::Task<std::optional<QString>> FontNameParser::parseOnWorker(QByteArray bytes) {
    // The bytes are moved into the task, so the worker thread owns what it reads whatever the
    // caller does meanwhile.
    QFuture<std::optional<QString>> parsing = QtConcurrent::run([bytes = std::move(bytes)] { return parse(bytes); });
    co_return co_await std::move(parsing);
}

// ---- store --------------------------------------------------------------------------------------

namespace {

// Replaces the file with the bytes, flushed to disk before it takes the old one's place.
bool writeWhole(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    // A short write, as on a full disk, counts as a failure. Nothing is committed then, and the
    // file already at the path stays as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

std::optional<QByteArray> readWhole(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    // readAll can return part of the data after an error, so the error is checked before the bytes
    // are handed out. An empty file gives empty bytes, not none.
    if (file.error() != QFileDevice::NoError) {
        return std::nullopt;
    }
    return bytes;
}

// The file of the name inside the folder; throws for a name that could leave it.
QString safeFileIn(const QString& folder, const QString& name) {
    if (!KWSafeFileName::isSafeFileName(name)) {
        throw std::invalid_argument("not a plain font file name");
    }
    // The joined path is checked as well as the name. Callers have to expect the exception; it
    // keeps a refused name from ever becoming a path.
    const QString path = QDir(folder).filePath(name);
    if (!KWSafeFileName::staysInside(folder, path)) {
        throw std::invalid_argument("font file outside its folder");
    }
    return path;
}

}  // namespace

FontFileStore& FontFileStore::instance() {
    static FontFileStore store;
    return store;
}

FontFileStore::FontFileStore(QString documentsRoot, QString mirrorRoot)
    : documentsRoot_(std::move(documentsRoot)), mirrorRoot_(std::move(mirrorRoot)) {}

QString FontFileStore::directory() const {
    // The root is looked up on each call, so a store built with an empty root follows the
    // application's documents folder.
    const QString root = documentsRoot_.isEmpty() ? FilePaths::documentsFolderPath() : documentsRoot_;
    // An empty root would make the path relative to the working directory, so it is refused
    // instead.
    if (root.isEmpty()) {
        throw std::runtime_error("no documents folder");
    }
    return QDir(root).filePath(kFonts);
}

QString FontFileStore::mirrorDirectory() const {
    const QString root = mirrorRoot_.isEmpty() ? FontFileManagerString::fontDownloadFolderPath() : mirrorRoot_;
    if (root.isEmpty()) {
        throw std::runtime_error("no font download folder");
    }
    return QDir(root).filePath(kFonts);
}

QString FontFileStore::fileOf(const QString& name) const { return safeFileIn(directory(), name); }

QString FontFileStore::legacyFileOf(const QString& name) const { return safeFileIn(mirrorDirectory(), name); }

// The main folder is preferred, and the mirror is tried only when the main folder has no such
// file. A refused name or a missing root folder ends as no bytes, so callers need no exception
// handling for those.
QCoro::Task<std::optional<QByteArray>> FontFileStore::read(QString name) const {
    try {
        const QString primary = fileOf(name);
        if (QFileInfo(primary).isFile()) {
            co_return readWhole(primary);
        }
        const QString mirror = legacyFileOf(name);
        if (QFileInfo(mirror).isFile()) {
            co_return readWhole(mirror);
        }
    } catch (const std::exception&) {
    }
    co_return std::nullopt;
}

// Unlike read, this lets the exception for a missing root folder through; inspect relies on that
// to answer unreadable instead of missing.
QCoro::Task<bool> FontFileStore::exists(QString name) const {
    if (!KWSafeFileName::isSafeFileName(name)) {
        co_return false;
    }
    co_return QFileInfo(fileOf(name)).isFile() || QFileInfo(legacyFileOf(name)).isFile();
}

void FontFileStore::ensureDirectory() const {
    if (!QDir().mkpath(directory())) {
        throw std::runtime_error("cannot create the font folder");
    }
}

// A best-effort copy: a file already in the mirror is left as it is, and errors are dropped, so
// the outcome of save depends on the main file alone.
void FontFileStore::mirrorToLegacy(const QString& name, const QByteArray& bytes) const {
    try {
        const QString mirror = legacyFileOf(name);
        if (QFileInfo::exists(mirror) || !QDir().mkpath(mirrorDirectory())) {
            return;
        }
        writeWhole(mirror, bytes);
    } catch (const std::exception&) {
    }
}

QCoro::Task<bool> FontFileStore::save(QString name, QByteArray bytes) const {
    try {
        const QString file = fileOf(name);
        // Has to come before the write, because opening the file for writing does not create its
        // folder.
        ensureDirectory();
        if (!writeWhole(file, bytes)) {
            co_return false;
        }
        mirrorToLegacy(name, bytes);
        co_return true;
    } catch (const std::exception&) {
        co_return false;
    }
}

// Fills in whichever of the two copies is missing. A file already present in either folder is not
// overwritten, whatever the bytes passed in.
QCoro::Task<void> FontFileStore::mirrorLegacyFile(QString name, QByteArray bytes) const {
    try {
        const QString file = fileOf(name);
        if (!QFileInfo::exists(file)) {
            ensureDirectory();
            writeWhole(file, bytes);
        }
        mirrorToLegacy(name, bytes);
    } catch (const std::exception&) {
    }
    co_return;
}

// Turns an exception from the engine loader into false, so callers have one kind of failure to
// handle.
QCoro::Task<bool> FontFileStore::loadIntoEngine(QString name, QByteArray bytes) const {
    try {
        auto loading = FontPathExtension::loadFont(name, bytes);
        co_return co_await std::move(loading);
    } catch (const std::exception&) {
        co_return false;
    }
}

// Goes straight from disk to the engine: unlike inspect, it does not check the header or record a
// verdict.
QCoro::Task<bool> FontFileStore::loadLocal(QString name) const {
    auto reading = read(name);
    const std::optional<QByteArray> bytes = co_await std::move(reading);
    if (!bytes) {
        co_return false;
    }
    auto loading = loadIntoEngine(name, *bytes);
    co_return co_await std::move(loading);
}

// ---- inspector ----------------------------------------------------------------------------------

namespace {

// Keyed by the bare file name, so two references that end in the same name share one verdict.
// Neither this nor the set below is locked, so both belong to a single thread.
QHash<QString, FontFileInspection>& sessionInvalid() {
    static QHash<QString, FontFileInspection> verdicts;
    return verdicts;
}

QSet<QString>& loadedLocalNames() {
    static QSet<QString> names;
    return names;
}

// Stores refusals only; usable names are recorded by markUsable. inspect passes only unsupported
// and invalid content through here and returns missing and unreadable directly, so a file that
// arrives later is noticed.
FontFileInspection remember(FontFileInspection inspection) {
    switch (inspection.state) {
        case FontFileState::missing:
        case FontFileState::unreadable:
        case FontFileState::invalidContent:
        case FontFileState::unsupported:
            sessionInvalid().insert(inspection.localFileName, inspection);
            break;
        case FontFileState::usable:
            break;
    }
    return inspection;
}

}  // namespace

QString FontFileInspector::localFileNameOf(const QString& reference) {
    if (reference.isEmpty()) {
        return {};
    }
    if (FontUploadPolicy::isFontUrl(reference)) {
        QString path = reference;
        // The query and fragment are cut before the last slash is looked for, so a slash inside
        // them does not matter, and before decoding, so an encoded question mark stays part of the
        // name. An address ending in /My%20Font.ttf?v=2 gives "My Font.ttf".
        path.truncate(path.indexOf(QLatin1Char('?')) < 0 ? path.size() : path.indexOf(QLatin1Char('?')));
        path.truncate(path.indexOf(QLatin1Char('#')) < 0 ? path.size() : path.indexOf(QLatin1Char('#')));
        // Downloads are saved under the decoded name, so the decoded name is the one looked for.
        return QUrl::fromPercentEncoding(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1).toUtf8());
    }
    QString path = reference;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Without a slash lastIndexOf gives -1, so the whole text is the name; a path that ends in a
    // slash gives an empty one. Percent signs in local paths are kept as they are.
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// The cheap check: it reads at most four bytes, does not load the font and records no verdict. A
// store passed in must outlive the task, and the session's verdicts apply to it too.
QCoro::Task<FontFileProbe> FontFileInspector::probe(QString reference, const FontFileStore* store) {
    const FontFileStore& files = store ? *store : FontFileStore::instance();
    const QString name = localFileNameOf(reference);
    // The decoded name can contain a separator again, for instance from %2F, so it is checked
    // before it is used in a path.
    if (name.isEmpty() || !KWSafeFileName::isSafeFileName(name)) {
        co_return FontFileProbe{FontFileProbeState::missing};
    }
    if (const auto verdict = sessionInvalid().constFind(name); verdict != sessionInvalid().cend()) {
        // The probe has fewer answers to give here: a remembered refusal other than unsupported is
        // reported as invalid content.
        co_return FontFileProbe{verdict->state == FontFileState::unsupported ? FontFileProbeState::unsupported
                                                                             : FontFileProbeState::invalidContent};
    }
    // A font loaded in this session counts as present without a look at the disk.
    if (loadedLocalNames().contains(name)) {
        co_return FontFileProbe{FontFileProbeState::present};
    }
    try {
        QString path = files.fileOf(name);
        if (!QFileInfo(path).isFile()) {
            path = files.legacyFileOf(name);
            if (!QFileInfo(path).isFile()) {
                co_return FontFileProbe{FontFileProbeState::missing};
            }
        }
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            co_return FontFileProbe{FontFileProbeState::unreadable};
        }
        if (file.size() < 1) {
            co_return FontFileProbe{FontFileProbeState::invalidContent};
        }
        const QByteArray head = file.read(std::min<qint64>(file.size(), 4));
        // The size was at least 1, so getting nothing back means the read failed; that differs
        // from the empty file above.
        if (head.isEmpty()) {
            co_return FontFileProbe{FontFileProbeState::unreadable};
        }
        switch (FontFileHeader::probe(head)) {
            case FontContainerFormat::sfnt:
                co_return FontFileProbe{FontFileProbeState::present};
            case FontContainerFormat::ttc:
            case FontContainerFormat::woff:
                co_return FontFileProbe{FontFileProbeState::unsupported};
            case FontContainerFormat::invalidContent:
                break;
        }
        co_return FontFileProbe{FontFileProbeState::invalidContent};
    } catch (const std::exception&) {
        co_return FontFileProbe{FontFileProbeState::unreadable};
    }
}

QCoro::Task<FontFileInspection> FontFileInspector::inspect(QString reference, const FontFileStore* store) {
    // A hook that is set replaces the whole inspection, the session's verdicts included.
    if (const auto& hook = inspectHook()) {
        auto hooked = hook(reference);
        co_return co_await std::move(hooked);
    }
    const FontFileStore& files = store ? *store : FontFileStore::instance();
    const QString name = localFileNameOf(reference);
    if (name.isEmpty()) {
        co_return FontFileInspection{reference, QString(), FontFileState::missing};
    }
    if (!KWSafeFileName::isSafeFileName(name)) {
        // A name that could leave the font folder names no file of ours: nothing is read.
        co_return FontFileInspection{reference, name, FontFileState::missing};
    }
    // A refused font is not read again in this session. The stored inspection is returned whole,
    // so its reference is the one from the first inspection.
    if (const auto verdict = sessionInvalid().constFind(name); verdict != sessionInvalid().cend()) {
        co_return *verdict;
    }
    if (loadedLocalNames().contains(name)) {
        co_return FontFileInspection{reference, name, FontFileState::usable};
    }
    bool present = false;
    try {
        auto checking = files.exists(name);
        present = co_await std::move(checking);
    } catch (const std::exception&) {
        co_return FontFileInspection{reference, name, FontFileState::unreadable};
    }
    if (!present) {
        co_return FontFileInspection{reference, name, FontFileState::missing};
    }
    auto reading = files.read(name);
    const std::optional<QByteArray> bytes = co_await std::move(reading);
    // The file was there a moment ago, so having no bytes now is treated like an empty file, and
    // the refusal is remembered.
    if (!bytes || bytes->isEmpty()) {
        co_return remember({reference, name, FontFileState::invalidContent});
    }
    // The whole file is in memory, but its header decides first, so collections and web fonts do
    // not reach the engine.
    switch (FontFileHeader::probe(*bytes)) {
        case FontContainerFormat::ttc:
        case FontContainerFormat::woff:
            co_return remember({reference, name, FontFileState::unsupported});
        case FontContainerFormat::invalidContent:
            co_return remember({reference, name, FontFileState::invalidContent});
        case FontContainerFormat::sfnt:
            break;
    }
    // The engine has the last word: a file with a good header but a body it refuses ends as
    // invalid content.
    auto loading = files.loadIntoEngine(name, *bytes);
    if (co_await std::move(loading)) {
        markUsable(name);
        co_return FontFileInspection{reference, name, FontFileState::usable};
    }
    co_return remember({reference, name, FontFileState::invalidContent});
}

// Moves the name from the refused to the loaded collection, so the next inspect answers at once
// without reading or loading.
void FontFileInspector::markUsable(const QString& reference) {
    const QString name = localFileNameOf(reference);
    if (name.isEmpty()) {
        return;
    }
    sessionInvalid().remove(name);
    loadedLocalNames().insert(name);
}

// Forgets both verdicts on the name, so the next inspect reads the new bytes and loads them again.
void FontFileInspector::onFontWritten(const QString& reference) {
    const QString name = localFileNameOf(reference);
    if (name.isEmpty()) {
        // Without a name there is no telling which file changed, so all verdicts are dropped.
        clearSessionCache();
        return;
    }
    sessionInvalid().remove(name);
    loadedLocalNames().remove(name);
}

void FontFileInspector::clearSessionCache() {
    sessionInvalid().clear();
    loadedLocalNames().clear();
}

// ---- notifier -----------------------------------------------------------------------------------

Observable<QSet<QString>>& fontDownloadedNotifier() {
    static Observable<QSet<QString>> notifier;
    return notifier;
}

// Empty names are dropped and repeats merge: "a.ttf", "" and "a.ttf" announce one name. If nothing
// is left, listeners are not called.
void notifyFontDownloaded(const QStringList& names) {
    QSet<QString> keys;
    for (const QString& name : names) {
        if (!name.isEmpty()) {
            keys.insert(name);
        }
    }
    if (keys.isEmpty()) {
        return;
    }
    // Equal sets in a row are announced too: each download is news to the listeners.
    if (!fontDownloadedNotifier().setValue(keys)) {
        fontDownloadedNotifier().refresh();
    }
}

}  // namespace qp
