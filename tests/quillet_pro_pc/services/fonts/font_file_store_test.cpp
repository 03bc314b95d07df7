// Font files on this computer: the container header and naming table of real fonts (DejaVu, the
// Noto CJK collection, small fonts written by tests/fixtures/fonts/make_name_fonts.py), the font
// and mirror folders, the quick probe, the inspection with its session verdicts, and the notice of
// downloaded fonts.
#include "quillet_pro_pc/services/fonts/font_file_store.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "quillet_pro_pc/services/fonts/font_file_fuzz_body.h"
#include "support/event_loop.h"
#include "support/fuzz_replay.h"
#include "support/qstring_print.h"

namespace qp {
namespace {

// Both paths are absolute, so tests that use them need these two fonts installed on the machine.
// If one is absent, fileBytes records the failed open and hands back an empty array, and the cases
// built on it then fail as well.
const QString kDejaVu = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
const QString kNotoCjk = QStringLiteral("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc");

// EXPECT_TRUE is used because ASSERT_TRUE may only stand in a function that returns void. After a
// failed open the test goes on with empty bytes but is already marked as failed.
QByteArray fileBytes(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

// The parent folder is made first, so a test can write into a fonts folder that no save has
// created yet. Truncate lets a test replace a file by a shorter one. The QFile closes when the
// helper returns, so the bytes are on disk before the caller probes them. A failed ASSERT_TRUE
// leaves only this helper; the calling test continues.
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

TEST(FontFileHeader, ContainerFromTheFirstFourBytes) {
    struct Case {
        QByteArray bytes;
        FontContainerFormat format;
    };
    // The 00010000 tag is given in hex because a string literal with zero bytes would end at the
    // first of them. Its two extra ff bytes show that what follows the tag does not matter, and
    // "OTT" shows that three bytes are too few for a verdict.
    const QList<Case> cases{
        {QByteArray::fromHex("00010000ffff"), FontContainerFormat::sfnt},
        {"OTTO", FontContainerFormat::sfnt},
        {"true....", FontContainerFormat::sfnt},
        {"typ1", FontContainerFormat::sfnt},
        {"ttcf", FontContainerFormat::ttc},
        {"wOFF", FontContainerFormat::woff},
        {"wOF2", FontContainerFormat::woff},
        {"OTT", FontContainerFormat::invalidContent},
        {"", FontContainerFormat::invalidContent},
        {"%PDF-1.7", FontContainerFormat::invalidContent},
        {fileBytes(kDejaVu).left(64), FontContainerFormat::sfnt},
        {fileBytes(kNotoCjk).left(64), FontContainerFormat::ttc},
    };
    for (const Case& c : cases) {
        // Hex keeps the trace readable for tags that hold unprintable bytes.
        SCOPED_TRACE(c.bytes.left(8).toHex().toStdString());
        EXPECT_EQ(FontFileHeader::probe(c.bytes), c.format);
        // A recognised container is not yet a usable one: ttc and woff are named by probe, and the
        // engine check still refuses them.
        EXPECT_EQ(FontFileHeader::isEngineSupported(c.bytes), c.format == FontContainerFormat::sfnt);
    }
    EXPECT_EQ(toString(FontContainerFormat::ttc), "FontContainerFormat.ttc");
}

TEST(FontNameParser, BestNameOfTheFirstWantedId) {
    struct Case {
        const char* what;
        QByteArray bytes;
        std::optional<QString> name;
    };
    // Read once, because the same bytes serve whole and cut short. The first 20 bytes hold the
    // 12-byte header and 8 of the 16 bytes of the first table record; 11 bytes are one short of
    // the header itself.
    const QByteArray dejaVu = fileBytes(kDejaVu);
    const QList<Case> cases{
        {"real single font", dejaVu, QStringLiteral("DejaVu Sans")},
        // Only the first font of a collection is read.
        {"real collection", fileBytes(kNotoCjk), QStringLiteral("Noto Sans CJK JP")},
        {"collection of fixtures", test::fixtureBytes(QStringLiteral("fonts/fuzz_corpus/ttc_first.ttc")),
         QStringLiteral("Mac Family")},
        // Name ids are tried in order; the scores only choose among records of one id.
        {"family only on Macintosh", test::fixtureBytes(QStringLiteral("fonts/fuzz_corpus/mac_family.ttf")),
         QStringLiteral("Mac Family")},
        {"blank family skipped", test::fixtureBytes(QStringLiteral("fonts/fuzz_corpus/blank_family.ttf")),
         QStringLiteral("Blank Neighbour")},
        // zh-CN beats an earlier en-US; a later zh-CN of the same score does not replace it.
        {"zh-CN after en-US", test::fixtureBytes(QStringLiteral("fonts/fuzz_corpus/zh_after_en.ttf")),
         QStringLiteral("中文字体")},
        {"cut inside the table directory", dejaVu.left(20), std::nullopt},
        {"eleven bytes", dejaVu.left(11), std::nullopt},
        {"collection of no fonts", QByteArray("ttcf") + QByteArray::fromHex("000100000000000000000010"), std::nullopt},
        {"string beyond the end", test::fixtureBytes(QStringLiteral("fonts/regressions/name-string-past-end.ttf")),
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FontNameParser::parse(c.bytes), c.name);
    }
}

// A single font whose naming table holds the records (all Windows Unicode, US English) over the
// string storage: each record names its id and the run of the storage it points at.
struct NameRecord {
    // The fields stand in a different order here than in the file, where the length comes before
    // the offset; nameTableFont puts them right.
    quint16 nameId;
    // Counted in bytes from the start of the string storage, not from the start of the table or
    // the file.
    quint16 offset;
    // Also in bytes, so a UTF-16 run of 4 characters has length 8. At 16 bits a run ends at 65,535
    // bytes, which the 60,000-byte blank run below stays under.
    quint16 length;
};
// Builds the smallest font the parser needs: a 12-byte header, one 16-byte table record and the
// naming table, which therefore starts at byte 28. Offsets and lengths in the records are written
// as given, without a check against the storage, so a caller can make runs that overlap or repeat.
QByteArray nameTableFont(const QList<NameRecord>& records, const QByteArray& storage) {
    QByteArray font;
    // Writes big-endian, as font files require. Only the low 16 bits of the value survive, so a
    // larger number is cut without notice.
    const auto u16 = [&font](quint32 v) { font.append(char(v >> 8)).append(char(v & 0xFF)); };
    const auto u32 = [&](quint32 v) {
        u16(v >> 16);
        u16(v & 0xFFFF);
    };
    u32(0x00010000);
    // One table, so the search fields that follow are 16, 0 and 0: 16 times the largest power of
    // two not above 1, its logarithm, and the remainder.
    u16(1);
    u16(16);
    u16(0);
    u16(0);
    u32(0x6E616D65);  // "name"
    // The checksum is left at zero; the parse tests below still expect a name from such a font.
    u32(0);
    // 12 bytes of header plus 16 of table record.
    u32(28);
    // The table's 6-byte head, 12 bytes for each record, then the storage. With 5,001 records and
    // 60,008 bytes of storage this is 120,026, which needs the 32-bit field.
    u32(quint32(6 + 12 * records.size() + storage.size()));
    u16(0);
    u16(quint32(records.size()));
    // Where the storage starts, counted from the table's start. The field has 16 bits, so 5,460
    // records (65,526) are the most this helper can describe; the 5,001 used below give 60,018.
    u16(quint32(6 + 12 * records.size()));
    for (const NameRecord& r : records) {
        // The order is fixed by the format: platform, encoding, language, name id, length, offset.
        for (const quint32 v : {3u, 1u, 0x409u, quint32(r.nameId), quint32(r.length), quint32(r.offset)}) {
            u16(v);
        }
    }
    return font + storage;
}

// Records that all point at one long blank run decode it once: the name after them is found.
// Distinct runs are decoded up to a bound of characters per font; past it nothing more is read.
TEST(FontNameParser, EachRunDecodedOnceAndCharactersBounded) {
    // Four UTF-16 big-endian characters, 8 bytes, placed first in the storage. The real name thus
    // has offset 0 and the blanks start at offset 8.
    const QByteArray real = QByteArray::fromHex("005200650061006C");  // "Real"
    QByteArray blank;
    // Each round appends one UTF-16 space, giving 30,000 characters in 60,000 bytes, close to the
    // longest run a 16-bit length can name.
    for (int i = 0; i < 30000; ++i) {
        blank.append('\0').append(' ');
    }
    const QByteArray storage = real + blank;
    // Decoded once per record, the blank run would cost 5,000 times 30,000, or 150 million
    // characters, far past the bound. "Real" comes last, so it is found only if a repeated run is
    // charged a single time.
    QList<NameRecord> shared(5000, NameRecord{1, quint16(real.size()), quint16(blank.size())});
    shared.append(NameRecord{1, 0, quint16(real.size())});
    EXPECT_EQ(FontNameParser::parse(nameTableFont(shared, storage)), QStringLiteral("Real"));

    QList<NameRecord> distinct;
    // Run i starts i characters later and is i characters shorter, so all nine end at the same
    // byte, 60,008, yet differ in offset and length. That makes each a run of its own although
    // they overlap almost entirely.
    for (int i = 0; i < 9; ++i) {  // nine runs of nearly 30,000 characters: more than 2^18 together
        distinct.append(NameRecord{1, quint16(real.size() + 2 * i), quint16(blank.size() - 2 * i)});
    }
    // The shortest run has 30,000 - 8 = 29,992 characters, so the nine hold at least 269,928. If
    // the limit is ever raised past that, the test stops here instead of failing below for an
    // unclear reason.
    ASSERT_GT(9 * (blank.size() / 2 - 8), FontNameParser::kMaxDecodedNameChars);
    distinct.append(NameRecord{1, 0, quint16(real.size())});
    EXPECT_EQ(FontNameParser::parse(nameTableFont(distinct, storage)), std::nullopt);
    // Drops indexes 5 to 8, leaving the five longest blank runs (149,990 characters) and the
    // "Real" record behind them.
    distinct.remove(5, 4);  // five runs stay inside the bound
    EXPECT_EQ(FontNameParser::parse(nameTableFont(distinct, storage)), QStringLiteral("Real"));
    // The same off the calling thread.
    EXPECT_EQ(test::await(FontNameParser::parseOnWorker(nameTableFont(shared, storage))), QStringLiteral("Real"));
}

TEST(FontFileFuzzReplay, CorpusAndRegressions) {
    // The replayed function is the body shown in the fuzz header: it returns false when an input
    // breaks one of its rules, so a stored input that once failed is checked again on each run.
    EXPECT_GE(test::replayFuzzInputs(QStringLiteral("fonts"), fuzz::readFontFile), 8);
}

TEST(FontFileInspector, LocalFileNameOfReferences) {
    // The name is the last path part of a URL, a Windows path or a Unix path. Query and fragment
    // are cut whichever comes first: in "b.ttf#frag?x" the question mark belongs to the fragment.
    // Percent escapes are decoded, so %20 becomes a space in the file name. An empty reference
    // gives an empty name.
    const QList<std::pair<QString, QString>> cases{
        {"https://cdn.example.com/fonts/Abc.ttf?v=2#x", "Abc.ttf"},
        {"http://h/a/b.ttf#frag?x", "b.ttf"},
        {"https://h/My%20Font.ttf", "My Font.ttf"},
        {"C:\\fonts\\Abc.ttf", "Abc.ttf"},
        {"/home/u/fonts/Abc.ttf", "Abc.ttf"},
        {"Abc.ttf", "Abc.ttf"},
        {"", ""},
    };
    for (const auto& [reference, name] : cases) {
        EXPECT_EQ(FontFileInspector::localFileNameOf(reference), name) << reference.toStdString();
    }
}

// Each test gets its own pair of temporary folders and a store over them, so the user's fonts are
// not touched. The verdicts of FontFileInspector are not part of the store: they are kept for the
// session and would pass from one test to the next, and several tests reuse file names, so they
// are cleared on both sides of a test.
class FontFileStoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running against folders that could not
        // be made.
        ASSERT_TRUE(documents_.isValid() && mirror_.isValid());
        FontFileInspector::clearSessionCache();
    }
    void TearDown() override { FontFileInspector::clearSessionCache(); }

    QString primary(const QString& name) const { return documents_.filePath(QStringLiteral("fonts/") + name); }
    QString mirrored(const QString& name) const { return mirror_.filePath(QStringLiteral("fonts/") + name); }
    // Passes the fixture's own store, so the answer depends on the temporary folders and on the
    // session verdicts.
    FontFileProbeState probe(const QString& reference) const {
        return test::await(FontFileInspector::probe(reference, &store_)).state;
    }
    FontFileInspection inspect(const QString& reference) const {
        return test::await(FontFileInspector::inspect(reference, &store_));
    }

    QTemporaryDir documents_;
    QTemporaryDir mirror_;
    // Declared after the two folders because its initialiser reads their paths, and members are
    // built in declaration order.
    FontFileStore store_{documents_.path(), mirror_.path()};
};

TEST_F(FontFileStoreTest, SaveWritesTheFontFolderAndMirrorsOnlyOnce) {
    EXPECT_EQ(store_.directory(), QDir(documents_.path()).filePath(QStringLiteral("fonts")));
    ASSERT_TRUE(test::await(store_.save(QStringLiteral("a.ttf"), "first")));
    // The second save tells the copies apart: the font folder takes the new bytes, while the
    // mirror keeps the first ones. The read that follows returns "second", so the font folder wins
    // when both have the file.
    ASSERT_TRUE(test::await(store_.save(QStringLiteral("a.ttf"), "second")));
    EXPECT_EQ(fileBytes(primary(QStringLiteral("a.ttf"))), "second");
    EXPECT_EQ(fileBytes(mirrored(QStringLiteral("a.ttf"))), "first");
    EXPECT_EQ(test::await(store_.read(QStringLiteral("a.ttf"))), QByteArray("second"));

    // mirrorLegacyFile leaves an existing font folder file alone.
    test::await(store_.mirrorLegacyFile(QStringLiteral("a.ttf"), "third"));
    EXPECT_EQ(fileBytes(primary(QStringLiteral("a.ttf"))), "second");
    // This name exists in neither folder, so here mirrorLegacyFile fills both.
    test::await(store_.mirrorLegacyFile(QStringLiteral("b.ttf"), "bee"));
    EXPECT_EQ(fileBytes(primary(QStringLiteral("b.ttf"))), "bee");
    EXPECT_EQ(fileBytes(mirrored(QStringLiteral("b.ttf"))), "bee");
}

TEST_F(FontFileStoreTest, MirrorOnlyFileIsFound) {
    // Written straight to disk, because save would also put a copy in the font folder and hide
    // whether the mirror is searched.
    writeFile(mirrored(QStringLiteral("old.ttf")), fileBytes(kDejaVu));
    EXPECT_TRUE(test::await(store_.exists(QStringLiteral("old.ttf"))));
    EXPECT_EQ(test::await(store_.read(QStringLiteral("old.ttf")))->size(), QFileInfo(kDejaVu).size());
    EXPECT_EQ(probe(QStringLiteral("old.ttf")), FontFileProbeState::present);
    EXPECT_FALSE(test::await(store_.exists(QStringLiteral("none.ttf"))));
    EXPECT_EQ(test::await(store_.read(QStringLiteral("none.ttf"))), std::nullopt);
}

TEST_F(FontFileStoreTest, NamesThatLeaveTheFolderAreNeverReadOrWritten) {
    // A real font placed just outside the fonts folder. Since "../secret.ttf" would lead to an
    // existing, valid file, the refusals below can only come from the check of the name.
    writeFile(documents_.filePath(QStringLiteral("secret.ttf")), fileBytes(kDejaVu));
    for (const QString& name : {QStringLiteral("../secret.ttf"), QStringLiteral(".."), QStringLiteral("a/b.ttf")}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(test::await(store_.save(name, "x")));
        EXPECT_EQ(test::await(store_.read(name)), std::nullopt);
        EXPECT_FALSE(test::await(store_.exists(name)));
        // fileOf throws on such a name, while the asynchronous calls above answer with false or no
        // value. A caller that uses fileOf directly must expect the exception.
        EXPECT_THROW(store_.fileOf(name), std::invalid_argument);
    }
    // The last path part of this reference is "..", and a reference may come from a document, so
    // it ends as a plain missing verdict and not as an exception.
    EXPECT_EQ(inspect(QStringLiteral("https://h/x/..")).state, FontFileState::missing);
    EXPECT_EQ(probe(QStringLiteral("https://h/x/..")), FontFileProbeState::missing);
    EXPECT_FALSE(QFileInfo::exists(documents_.filePath(QStringLiteral("x"))));
}

TEST_F(FontFileStoreTest, ProbeReadsOnlyTheHeader) {
    // The file names promise fonts but the contents decide: "OTT" is one byte short of a tag, and
    // "true-and-nothing-else" passes on its first four bytes alone. For the collection, 4,096
    // bytes are plenty. A present answer therefore says nothing about whether the font would load.
    writeFile(primary(QStringLiteral("ott.ttf")), "OTT");
    writeFile(primary(QStringLiteral("true.ttf")), "true-and-nothing-else");
    writeFile(primary(QStringLiteral("empty.ttf")), "");
    writeFile(primary(QStringLiteral("web.woff2")), "wOF2....");
    writeFile(primary(QStringLiteral("cjk.ttc")), fileBytes(kNotoCjk).left(4096));
    const QList<std::pair<QString, FontFileProbeState>> cases{
        {"ott.ttf", FontFileProbeState::invalidContent},
        {"https://h/fonts/true.ttf?v=1", FontFileProbeState::present},
        {"empty.ttf", FontFileProbeState::invalidContent},
        {"web.woff2", FontFileProbeState::unsupported},
        {"C:\\x\\cjk.ttc", FontFileProbeState::unsupported},
        {"absent.ttf", FontFileProbeState::missing},
        {"", FontFileProbeState::missing},
    };
    for (const auto& [reference, state] : cases) {
        // Compared as text so that a failure prints the names of the states.
        EXPECT_EQ(toString(probe(reference)), toString(state)) << reference.toStdString();
    }
    // A probe writes no verdict: the bad file, once replaced, is judged afresh.
    writeFile(primary(QStringLiteral("ott.ttf")), "OTTO");
    EXPECT_EQ(probe(QStringLiteral("ott.ttf")), FontFileProbeState::present);
}

TEST_F(FontFileStoreTest, InspectionLoadsUsableFontsAndRemembersLastingVerdicts) {
    writeFile(primary(QStringLiteral("DejaVuCopy.ttf")), fileBytes(kDejaVu));
    writeFile(primary(QStringLiteral("cjk.ttc")), fileBytes(kNotoCjk));
    writeFile(primary(QStringLiteral("junk.ttf")), "not a font at all");

    // The inspection keeps the reference as it was given beside the file name taken from it.
    const FontFileInspection usable = inspect(QStringLiteral("https://h/DejaVuCopy.ttf?v=1"));
    EXPECT_EQ(usable.toString(),
              "FontFileInspection(https://h/DejaVuCopy.ttf?v=1 -> DejaVuCopy.ttf: FontFileState.usable)");
    // A loaded font is not read again.
    QFile::remove(primary(QStringLiteral("DejaVuCopy.ttf")));
    EXPECT_EQ(inspect(QStringLiteral("DejaVuCopy.ttf")).state, FontFileState::usable);
    EXPECT_EQ(probe(QStringLiteral("DejaVuCopy.ttf")), FontFileProbeState::present);

    // The collection's verdict is returned as first made, without looking at the disk.
    const FontFileInspection collection = inspect(QStringLiteral("/first/cjk.ttc"));
    EXPECT_EQ(collection.state, FontFileState::unsupported);
    QFile::remove(primary(QStringLiteral("cjk.ttc")));
    // Another folder, the same file name: the stored inspection comes back whole, including its
    // first reference. A caller must not take the reference in the result for the one it passed
    // in.
    const FontFileInspection again = inspect(QStringLiteral("/second/cjk.ttc"));
    EXPECT_EQ(again.reference, "/first/cjk.ttc");
    EXPECT_EQ(again.state, FontFileState::unsupported);
    EXPECT_EQ(probe(QStringLiteral("cjk.ttc")), FontFileProbeState::unsupported);

    EXPECT_EQ(inspect(QStringLiteral("junk.ttf")).state, FontFileState::invalidContent);
    // The disk now has a good font, but nobody has told the inspector, so both inspect and probe
    // keep the bad verdict. Code that writes a font file by its own means must call onFontWritten,
    // as happens next, or the new file is not looked at.
    writeFile(primary(QStringLiteral("junk.ttf")), fileBytes(kDejaVu));
    EXPECT_EQ(inspect(QStringLiteral("junk.ttf")).state, FontFileState::invalidContent);
    EXPECT_EQ(probe(QStringLiteral("junk.ttf")), FontFileProbeState::invalidContent);
    FontFileInspector::onFontWritten(QStringLiteral("junk.ttf"));
    EXPECT_EQ(inspect(QStringLiteral("junk.ttf")).state, FontFileState::usable);

    // Written again: the loaded file is looked at anew.
    FontFileInspector::onFontWritten(QStringLiteral("DejaVuCopy.ttf"));
    // The copy was removed earlier in this test, so once its verdict is dropped the inspection
    // finds nothing.
    EXPECT_EQ(inspect(QStringLiteral("DejaVuCopy.ttf")).state, FontFileState::missing);
    // markUsable replaces the unsupported verdict without looking at the disk: cjk.ttc was deleted
    // above and is still reported usable.
    FontFileInspector::markUsable(QStringLiteral("cjk.ttc"));
    EXPECT_EQ(inspect(QStringLiteral("cjk.ttc")).state, FontFileState::usable);
}

TEST_F(FontFileStoreTest, MissingFilesAreLookedForAgain) {
    // Of the verdicts, missing must not last: a font may be downloaded at any moment, and the same
    // reference has to find it then. The second inspection of Later.ttf below checks this.
    const FontFileInspection missing = inspect(QStringLiteral("https://h/Later.ttf"));
    EXPECT_EQ(missing.state, FontFileState::missing);
    EXPECT_EQ(inspect(QString()).toString(), "FontFileInspection( -> : FontFileState.missing)");
    ASSERT_TRUE(test::await(store_.save(QStringLiteral("Later.ttf"), fileBytes(kDejaVu))));
    EXPECT_EQ(inspect(QStringLiteral("https://h/Later.ttf")).state, FontFileState::usable);
    EXPECT_TRUE(test::await(store_.loadLocal(QStringLiteral("Later.ttf"))));
    EXPECT_FALSE(test::await(store_.loadLocal(QStringLiteral("Nothing.ttf"))));
    // Bytes the engine cannot load give false, not an exception.
    EXPECT_FALSE(test::await(store_.loadIntoEngine(QStringLiteral("Bad.ttf"), "garbage")));
}

TEST(FontDownloadedNotifier, NewNamesAreAnnouncedEveryTime) {
    // The notifier is shared by the whole process, so the spy counts only the signals sent from
    // here on.
    QSignalSpy spy(&fontDownloadedNotifier(), &ObservableBase::changed);
    // Empty names are dropped, and when none is left no signal is sent.
    notifyFontDownloaded({QString(), QString()});
    EXPECT_EQ(spy.count(), 0);
    notifyFontDownloaded({QStringLiteral("Abc.ttf")});
    // Leaves the same set as the call before, yet a second signal is expected. A notifier that
    // stayed silent on an equal value would miss a font that was downloaded again.
    notifyFontDownloaded({QStringLiteral("Abc.ttf"), QString()});
    EXPECT_EQ(spy.count(), 2);
    EXPECT_EQ(fontDownloadedNotifier().value(), QSet<QString>{QStringLiteral("Abc.ttf")});
}

}  // namespace
}  // namespace qp
