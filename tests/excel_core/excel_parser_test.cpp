// Content sniffing, text decoding and the parse entry: reader order, messages, the shared cache and
// one parse per key at a time.
#include "excel_core/parse/excel_parser.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFileInfo>
#include <QTemporaryDir>

#include "excel_core/parse/excel_format_detector.h"
#include "excel_core/parse/excel_source.h"
#include "excel_test_support.h"
#include "fluxon_component/async/completer.h"
#include "support/event_loop.h"

namespace qp {
namespace {

using test::await;

// The text ends at the first zero byte, so data with zeros inside must be built with an explicit
// length instead.
QByteArray csv(const char* text) { return QByteArray(text); }

TEST(ExcelFormatDetector, KindsByContent) {
    // Signatures have to match in full: seven of the eight OLE2 bytes are just text, and so is
    // "PK" followed by 01 02. Markup is found in any letter case, and a table tag counts even
    // after a line that looks like CSV.
    const struct {
        QByteArray bytes;
        ExcelContentKind kind;
    } cases[] = {
        {QByteArray("PK\x03\x04rest", 8), ExcelContentKind::zip},
        {QByteArray("PK\x05\x06", 4), ExcelContentKind::zip},
        {QByteArray("PK\x07\x08", 4), ExcelContentKind::zip},
        {QByteArray("PK\x01\x02", 4), ExcelContentKind::text},
        {QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8), ExcelContentKind::ole2},
        {QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A", 7), ExcelContentKind::text},
        {"<?xml?><Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\">", ExcelContentKind::spreadsheetXml},
        {"<?XML version=\"1.0\"?><WORKBOOK>", ExcelContentKind::spreadsheetXml},
        {"<!DOCTYPE HTML><p>", ExcelContentKind::html},
        {"a,b\n<TABLE>", ExcelContentKind::html},
        {"a,b\n1,2\n", ExcelContentKind::text},
        {"", ExcelContentKind::text},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ExcelFormatDetector::detect(c.bytes), c.kind) << c.bytes.toStdString();
    }
    // A marker after the first 8192 bytes is not seen.
    EXPECT_EQ(ExcelFormatDetector::detect(QByteArray(8192, 'x') + "<table>"), ExcelContentKind::text);
}

TEST(ExcelFormatDetector, DecodeText) {
    using ExcelFormatDetector::decodeText;
    // The literal is split after the byte order mark because a hex escape takes in as many hex
    // digits as follow; unsplit, the "a" would become part of \xBF.
    EXPECT_EQ(decodeText(QByteArray("\xEF\xBB\xBF"
                                    "a\xC3\xA9")),
              QString::fromUtf8("aé"));
    // The limit counts raw bytes. Two bytes end inside the three-byte mark, and the partial mark
    // must not turn into replacement characters.
    EXPECT_EQ(decodeText(QByteArray("\xEF\xBB\xBF"
                                    "abc"),
                         2),
              QString());
    // The length 7 is given because the data holds zero bytes: 2 for the mark, 4 for "a" and "b",
    // and 1 left over from "c".
    EXPECT_EQ(decodeText(QByteArray("\xFF\xFE"
                                    "a\0b\0c",
                                    7)),
              QStringLiteral("ab"));  // odd last byte dropped
    // FE FF marks big-endian order, so 4E 2D is read as U+4E2D.
    EXPECT_EQ(decodeText(QByteArray("\xFE\xFF\x4E\x2D", 4)), QString::fromUtf8("中"));
    EXPECT_EQ(decodeText(QByteArray("\xFF\xFE\x00\xD8", 4)).size(), 1);                   // a lone surrogate stays
    // Three bytes keep "a" and two of the three bytes of the next character. That cut sequence
    // becomes one U+FFFD, not two.
    EXPECT_EQ(decodeText(QByteArray("a\xE4\xB8\xAD"), 3), QString::fromUtf8("a\uFFFD"));  // cut by the limit
    // C3 needs a continuation byte and 28 is none, so C3 alone is replaced and the "(" survives.
    EXPECT_EQ(decodeText(QByteArray("\xC3\x28")), QString::fromUtf8("\uFFFD("));
}

TEST(ExcelSource, Keys) {
    // Only the content enters the key, not the file name. It starts with the byte count, 3 for
    // "abc", and changes when a byte does.
    const ExcelBytesSource a(QByteArray("abc"), QStringLiteral("a.csv"));
    const ExcelBytesSource b(QByteArray("abc"), QStringLiteral("other.txt"));
    EXPECT_EQ(a.cacheKey(), b.cacheKey());
    EXPECT_TRUE(a.cacheKey().startsWith(QStringLiteral("bytes:3:")));
    EXPECT_NE(a.cacheKey(), ExcelBytesSource(QByteArray("abd"), QString()).cacheKey());
    // The hash stays below 2^29 = 536870912 for long input too.
    EXPECT_LT(ExcelBytesSource::contentHash(QByteArray(1000, 'z'), 12345), 1u << 29);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("s.csv"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("h\n1\n");
    // The file is closed first so that its size and modification time are final when the key is
    // compared.
    f.close();
    const QFileInfo info(path);
    // The key joins path, modification time in milliseconds and size, here 4 for "h\n1\n", so an
    // edited file gets a new key and is parsed afresh.
    EXPECT_EQ(ExcelPathSource(path).cacheKey(),
              QStringLiteral("path:%1:%2:4").arg(path).arg(info.lastModified().toMSecsSinceEpoch()));
    // A missing file has no time or size, so the key is the bare path. Asking for it does not
    // raise.
    EXPECT_EQ(ExcelPathSource(dir.filePath("none")).cacheKey(), QStringLiteral("path:") + dir.filePath("none"));
    // Both kinds of slash separate folders on every platform, and the letter case of the name is
    // kept.
    EXPECT_EQ(ExcelPathSource(QStringLiteral("a\\b/c.CSV")).fileName(), QStringLiteral("c.CSV"));
}

class ExcelParserTest : public ::testing::Test {
  protected:
    // The parser and its cache are shared by the whole process. Without clearing, results of an
    // earlier test would change the key counts and could hide a failure.
    void SetUp() override { ExcelParser::instance().facade().clearCache(); }
    ExcelParseFacade& facade() { return ExcelParser::instance().facade(); }

    // Returns the message of an expected parse failure. If the parse succeeds, the test is marked
    // as failed and an empty text comes back, so the caller's comparison fails too.
    std::string parseError(const QByteArray& bytes, const QString& name) {
        try {
            await(ExcelParser::instance().parseAllSheetsFromBytes(bytes, name));
        } catch (const ExcelParseException& e) {
            return e.what();
        }
        ADD_FAILURE() << "no error";
        return {};
    }
};

TEST_F(ExcelParserTest, MissingFileKeepsItsOwnError) {
    const QString path = QStringLiteral("/nonexistent/dir/x.xlsx");
    try {
        // The missing file is reported by its own exception type with the path in it, not wrapped
        // in the general "cannot parse" message.
        await(ExcelParser::instance().parseAllSheets(path));
        FAIL();
    } catch (const ExcelFileNotFoundException& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("文件不存在：") + path);
    }
}

TEST_F(ExcelParserTest, FailureMessages) {
    EXPECT_EQ(parseError(QByteArray(), QStringLiteral("empty.csv")),
              "无法解析 Excel 文件（table_parser: 解析成功但无有效数据）");
    // The <table> tag in the first line makes the content HTML in spite of the .csv name. No CSV
    // attempt follows, so the message names just the HTML reader.
    EXPECT_EQ(parseError(csv("id,<table>x\n1,2\n"), QStringLiteral("t.csv")),
              "无法解析 Excel 文件（html_table: 解析成功但无有效数据）");
    const std::string plain = parseError(csv("just text"), QStringLiteral("notes.txt"));
    EXPECT_EQ(plain.rfind("无法解析 Excel 文件（table_parser: ", 0), 0u) << plain;
    // This separator stands between the reports of two readers, so its absence shows that a single
    // reader was tried.
    EXPECT_EQ(plain.find("；"), std::string::npos);
    // A zip that is no spreadsheet: the decoder's error, then the xlsx reader found nothing.
    const QByteArray zip = test::makeZip({{QStringLiteral("readme.txt"), "hello"}});
    // The reports appear in the order in which the readers were tried, joined by the separator.
    EXPECT_EQ(parseError(zip, QStringLiteral("a.zip")),
              "无法解析 Excel 文件（table_parser: Table format unsupported；xlsx_zip: 解析成功但无有效数据）");
    // Content beyond the bounds of a read ends the attempts: no other reader is tried.
    const std::string far =
        parseError(test::readSpreadsheetFixture(QStringLiteral("far_cell.xlsx")), QStringLiteral("f.xlsx"));
    EXPECT_EQ(far.rfind("无法解析 Excel 文件（table_parser: 工作表过大", 0), 0u) << far;
    EXPECT_EQ(far.find("xlsx_zip"), std::string::npos) << far;
    EXPECT_TRUE(facade().cachedKeys().isEmpty());  // failures cache nothing
}

TEST_F(ExcelParserTest, XlsxReaderServesWhenTheDecoderFails) {
    // No workbook part, so the decoder does not take it; the pattern reader finds the sheet.
    const QByteArray xlsx = test::makeXlsx(
        {{QStringLiteral("sheet1.xml"),
          QStringLiteral(R"(<worksheet><sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>h</t></is></c></row>)"
                         R"(<row r="2"><c r="A2"><v>7</v></c></row></sheetData></worksheet>)")}});
    const ExcelSheetList sheets = await(ExcelParser::instance().parseAllSheetsFromBytes(xlsx, QStringLiteral("x")));
    ASSERT_EQ(sheets.size(), 1);
    EXPECT_EQ(sheets[0].name, QStringLiteral("Sheet1"));
    // The first row, "h", is the header and is not part of the row texts, which leaves just the 7.
    EXPECT_EQ(test::rowTexts(sheets[0]), (QList<QStringList>{{"7"}}));
}

TEST_F(ExcelParserTest, CacheIsSharedByContentAndKeepsEightInInsertionOrder) {
    const QByteArray first = csv("h\n1\n");
    const ExcelSheetList a = await(ExcelParser::instance().parseAllSheetsFromBytes(first, QStringLiteral("a.csv")));
    // The same bytes under a name that is no CSV: the cached result, not a new (failing) parse.
    const ExcelSheetList b = await(ExcelParser::instance().parseAllSheetsFromBytes(first, QStringLiteral("a.txt")));
    // A name that is no CSV would fail in a new parse, so equal lists show that the key ignores
    // the name.
    EXPECT_EQ(a, b);
    EXPECT_EQ(facade().cachedKeys().size(), 1);
    const QString firstKey = facade().cachedKeys().first();
    // Seven further contents, with 10 to 16 as their value, join the first one and fill the cache
    // to exactly eight entries.
    for (int i = 0; i < 7; ++i) {
        await(ExcelParser::instance().parseAllSheetsFromBytes(QByteArray("h\n") + QByteArray::number(i + 10) + "\n",
                                                              QStringLiteral("n.csv")));
        await(ExcelParser::instance().parseAllSheetsFromBytes(first, QStringLiteral("a.csv")));  // a hit moves nothing
    }
    EXPECT_EQ(facade().cachedKeys().size(), 8);
    EXPECT_EQ(facade().cachedKeys().first(), firstKey);
    // The ninth entry pushes out the first, even though the first was read a moment ago. The
    // oldest insertion goes, not the least recently used entry.
    await(ExcelParser::instance().parseAllSheetsFromBytes(QByteArray("h\n99\n"), QStringLiteral("n.csv")));
    EXPECT_EQ(facade().cachedKeys().size(), 8);
    EXPECT_FALSE(facade().cachedKeys().contains(firstKey));
}

// A source whose first read waits until the test opens the gate, so a parse is surely running while
// a second caller asks for the same key.
class GatedSource : public ExcelSource {
  public:
    // The gate is taken by value, yet completing the test's own copy releases this one, because
    // copies of a completer share their state.
    GatedSource(QByteArray bytes, Completer<void> gate, int* reads)
        : bytes_(std::move(bytes)), gate_(std::move(gate)), reads_(reads) {}
    QCoro::Task<QByteArray> readBytes() const override {
        // Counted before the wait, so a second read would show at once while the gate is still
        // closed. The counter is outside the object, which lets a const method change it.
        ++*reads_;
        QCoro::Task<void> opened = gate_.future();
        co_await std::move(opened);
        co_return QByteArray(bytes_);
    }
    // The key is fixed and independent of the bytes, so all parses of this source meet under one
    // key.
    QString cacheKey() const override { return QStringLiteral("gated:1"); }
    QString fileName() const override { return QStringLiteral("g.csv"); }

  private:
    QByteArray bytes_;
    Completer<void> gate_;
    int* reads_;
};

TEST_F(ExcelParserTest, OneParsePerKeyWhileItRuns) {
    QTemporaryDir dir;
    Completer<void> gate;
    int reads = 0;
    auto source = std::make_shared<GatedSource>(QByteArray("h\nv\n"), gate, &reads);
    // The first parse waits for its read; the second joins it instead of reading again.
    QCoro::Task<ExcelSheetList> one = facade().parse(source);
    EXPECT_TRUE(facade().isParsing(source->cacheKey()));
    QCoro::Task<ExcelSheetList> two = facade().parse(source);
    EXPECT_EQ(reads, 1);
    // The gate is opened only after both calls were made; otherwise the second could find a
    // finished, cached result and the joining would go untested.
    gate.complete();
    const ExcelSheetList a = await(std::move(one));
    const ExcelSheetList b = await(std::move(two));
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.size(), 1);
    // The running mark has to be removed when the parse ends, or later callers would keep joining
    // a finished one.
    EXPECT_FALSE(facade().isParsing(source->cacheKey()));
    EXPECT_EQ(facade().cachedKeys(), QStringList{source->cacheKey()});

    // Both callers of a failing key get the same error; nothing is cached.
    const QString bad = dir.filePath(QStringLiteral("bad.csv"));
    QFile g(bad);
    ASSERT_TRUE(g.open(QIODevice::WriteOnly));
    g.write("\xFF\xFE\xFD");
    g.close();
    // Neither task is awaited before both are started, so the second call is made while the first
    // may still be running.
    QCoro::Task<ExcelSheetList> three = ExcelParser::instance().parseAllSheets(bad);
    QCoro::Task<ExcelSheetList> four = ExcelParser::instance().parseAllSheets(bad);
    EXPECT_THROW(await(std::move(three)), ExcelParseException);
    EXPECT_THROW(await(std::move(four)), ExcelParseException);
    // The one key left is that of the gated source from above.
    EXPECT_EQ(facade().cachedKeys().size(), 1);
}

TEST_F(ExcelParserTest, ContentDecidesNotTheName) {
    // An ".xls" file that holds an HTML table reads as HTML.
    const QByteArray html = "<html><table><tr><th>名</th></tr><tr><td>值</td></tr></table></html>";
    const ExcelSheetList sheets = await(ExcelParser::instance().parseAllSheetsFromBytes(html, QStringLiteral("x.xls")));
    ASSERT_EQ(sheets.size(), 1);
    EXPECT_EQ(sheets[0].name, QStringLiteral("Sheet1"));
    EXPECT_EQ(test::rowTexts(sheets[0]), (QList<QStringList>{{QString::fromUtf8("值")}}));
}

}  // namespace
}  // namespace qp
