// The readers on small hand-made inputs: the pattern xlsx reader, the SpreadsheetML and HTML
// readers, CSV and archive decoding, BIFF8 records and the compound document.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QtEndian>

#include "excel_core/decoder/table_decoder.h"
#include "excel_core/decoder/zip_archive.h"
#include "excel_core/parse/excel_sheet_builder.h"
#include "excel_core/readers/compound_file.h"
#include "excel_core/readers/html_table_strategy.h"
#include "excel_core/readers/spreadsheet_xml_strategy.h"
#include "excel_core/readers/table_parser_strategy.h"
#include "excel_core/readers/text_scan.h"
#include "excel_core/readers/xls_parser_strategy.h"
#include "excel_core/readers/xls_reader.h"
#include "excel_core/readers/xlsx_zip_strategy.h"
#include "excel_test_support.h"
#include "fluxon_component/format_exception.h"

namespace qp {
namespace {

using test::rowTexts;

// Reads a bare run of rows, without a worksheet element or a zip around it. The budget is created
// anew for each call, so the cells charged for one expectation cannot push a later one over a
// limit. Without the optional arguments a t="s" cell has no string to point to and no style marks
// a date.
ExcelRawGrid sheetGrid(const QString& xml, const QStringList& strings = {},
                       const XlsxZipStrategy::DateStyle& styles = {}) {
    ExcelGridBudget budget;
    return XlsxZipStrategy::parseSheet(xml, strings, styles, false, budget);
}

// The grid's texts, every row as wide as the widest (a row ends after its last present cell).
QString gridText(const ExcelRawGrid& grid) {
    // Two passes are needed because the widest row may come last: the first pass finds the width,
    // the second pads to it.
    qsizetype width = 0;
    for (const ExcelRawRow& row : grid) {
        width = std::max(width, row.size());
    }
    QStringList rows;
    for (const ExcelRawRow& row : grid) {
        QStringList cells;
        for (qsizetype j = 0; j < width; ++j) {
            // Padding makes an absent cell and an empty one look the same, so an expectation that
            // must tell them apart has to look at the row's own size. At width 3 a row without
            // cells reads "||".
            cells.append(j < row.size() ? ExcelSheetBuilder::convertCellValueToString(row[j]) : QString());
        }
        rows.append(cells.join(QLatin1Char('|')));
    }
    return rows.join(QLatin1Char('/'));
}

// Positions decide the layout here: a reference can leave a gap, which has to come out as empty
// cells or rows instead of moving the later values to the left or up.
TEST(XlsxZipReader, CellsRowsAndValues) {
    const QStringList strings{QStringLiteral("s0")};
    // Self-closing B2, then a shared string; cells without r follow on; a row without r follows r="5".
    EXPECT_EQ(gridText(sheetGrid(QStringLiteral(R"(<row r="2"><c r="B2" s="1"/><c r="C2" t="s"><v>0</v></c></row>)"),
                                 strings)),
              QStringLiteral("||/|| s0").remove(QLatin1Char(' ')));
    // The cell at C1 leaves B empty and moves the cell after it to D, which sets the width to 4.
    // r="3" leaves the second row empty, and the row after it, having no r, becomes the fourth:
    // 1||2|3, then |||, 4||| and 5|||.
    EXPECT_EQ(gridText(sheetGrid(QStringLiteral(R"(<row><c><v>1</v></c><c r="C1"><v>2</v></c><c><v>3</v></c></row>)"
                                                R"(<row r="3"><c><v>4</v></c></row><row><c><v>5</v></c></row>)"))),
              QStringLiteral("1||2|3/|||/4|||/5|||"));
    // One cell per conversion rule, in upper and lower case tags. Index 9 points past the single
    // shared string and gives an empty text. A boolean without a value is 否. "&amp;lt;" is
    // unescaped once, to "&lt;", not twice to "<". The two runs of the inline string are joined,
    // keeping the space before b. The last cell's reference starts with "$", which yields no
    // column, so its x appears nowhere in the nine expected texts.
    const QString values = QStringLiteral(
        R"(<ROW r="1"><C t="s"><v>9</v></C><c t="b"><v>1</v></c><c t="b"/><c t="e"><v>#DIV/0!</v></c>)"
        R"(<c><v> 00123 </v></c><c><v>1.5e2</v></c><c><v>abc &amp;lt;</v></c><c t="str"><v>&#20013;&amp;</v></c>)"
        R"(<c t="inlineStr"><is><r><t>a</t></r><r><t xml:space="preserve"> b</t></r></is></c><c r="$A1"><v>x</v></c></ROW>)");
    const ExcelRawGrid grid = sheetGrid(values, strings);
    ASSERT_EQ(grid.size(), 1);
    EXPECT_EQ(gridText(grid), QString::fromUtf8("|是|否|#DIV/0!|123|150|abc &lt;|中&|a b"));
    // " 00123 " has to be stored as an integer and not as text; the joined texts alone would not
    // show which of the two the grid holds.
    EXPECT_TRUE(std::holds_alternative<qint64>(grid[0][4]));
    // Rows that hold no cell add nothing to the grid, even when the row element names its number.
    EXPECT_TRUE(sheetGrid(QStringLiteral("<row r=\"1\"></row><row/>")).isEmpty());
    // Numbers at the ends of the integer range only meet the grid bounds.
    EXPECT_THROW(
        sheetGrid(QStringLiteral(R"(<row r="9223372036854775807"><c><v>1</v></c></row><row><c><v>2</v></c></row>)")),
        ExcelGridLimitError);
    // The same two rows in a whole archive, for the other xlsx reader. The first row carries the
    // largest signed 64-bit number and the second has no r, so counting on by one would overflow;
    // the bound has to stop the read before that.
    const QByteArray far = test::makeZip(
        {{QStringLiteral("xl/workbook.xml"), R"(<workbook><sheets><sheet name="a" r:id="r1"/></sheets></workbook>)"},
         {QStringLiteral("xl/_rels/workbook.xml.rels"),
          R"(<Relationships><Relationship Id="r1" Target="worksheets/a.xml"/></Relationships>)"},
         {QStringLiteral("xl/worksheets/a.xml"),
          R"(<worksheet><sheetData><row r="9223372036854775807"><c><v>1</v></c></row><row><c><v>2</v></c></row></sheetData></worksheet>)"}});
    EXPECT_THROW(TableDecoder::decodeArchive(far), ExcelGridLimitError);
}

// A cell keeps at most 32,767 characters: cut as it is read, by both xlsx readers, in shared and
// inline strings, in runs and in plain values; never between the halves of a surrogate pair, and
// references near the cut read as in the whole text.
TEST(XlsxZipReader, CellTextsKeepAtMost32767Characters) {
    // Lengths here are UTF-16 units, as QString counts them, so one emoji takes two.
    constexpr qsizetype kMax = ExcelCellText::kMaxLength;
    EXPECT_EQ(ExcelCellText::bounded(QString(kMax + 5, QLatin1Char('x'))).size(), kMax);
    // 32,766 letters and an emoji make 32,768 units. A cut at 32,767 would keep half of the pair,
    // so the whole emoji goes and 32,766 remain.
    EXPECT_EQ(ExcelCellText::bounded(QString(kMax - 1, QLatin1Char('x')) + QStringLiteral("😀")).size(), kMax - 1);
    EXPECT_EQ(ExcelCellText::bounded(QStringLiteral("short")), QStringLiteral("short"));
    // Each of these characters takes three bytes in UTF-8: 32,770 of them are 98,310 bytes. The
    // bound must count decoded characters; counted in bytes, the text would be cut to about a
    // third of what a cell may keep.
    const QByteArray cjk = QString(kMax + 3, QChar(0x4E2D)).toUtf8();
    EXPECT_EQ(ExcelCellText::fromUtf8(cjk.constData()), QString(kMax, QChar(0x4E2D)));
    for (const QString& text : {QString(kMax - 2, QLatin1Char('a')) + QStringLiteral("&#x1F600;&amp;bc"),
                                QString(kMax - 3, QLatin1Char('a')) + QStringLiteral("&#0000000065;&lt;&#x4E2D;z"),
                                QStringLiteral("&#65;").repeated(int(kMax) + 10)}) {
        // The limits lie on both sides of the places where references expand. In the first text
        // the emoji fills units 32,766 and 32,767, so the limit kMax - 1 ends between its halves.
        // unescapeXml must then give the same half as left() does: it cuts by count alone, and
        // keeping pairs whole is the work of ExcelCellText::bounded.
        for (const qsizetype limit : {qsizetype(0), qsizetype(1), kMax - 1, kMax, kMax + 1}) {
            EXPECT_EQ(TextScan::unescapeXml(text, limit), TextScan::unescapeXml(text).left(limit)) << limit;
        }
    }

    // The cut has to come after unescaping. The raw text has 32,766 letters followed by "&lt;bcd";
    // cut raw at 32,767 it would end in a bare "&", while unescaped first it ends in "<", which is
    // exactly the last character allowed.
    const QString longText = QString(kMax - 1, QLatin1Char('a')) + QStringLiteral("&lt;bcd");
    const QString expected = QString(kMax - 1, QLatin1Char('a')) + QLatin1Char('<');
    // The long text goes into the second row three ways: by shared string, as the first of two
    // runs, and as a plain value. The first run already fills the cell, so the "more" of the
    // second must be dropped and all three cells come out equal. The first row supplies the column
    // names, which leaves one data row.
    const QString sheet =
        QStringLiteral(
            R"(<worksheet><sheetData><row r="1"><c t="inlineStr"><is><t>h1</t></is></c>)"
            R"(<c t="inlineStr"><is><t>h2</t></is></c><c t="inlineStr"><is><t>h3</t></is></c></row>)"
            R"(<row r="2"><c t="s"><v>0</v></c><c t="inlineStr"><is><r><t>%1</t></r><r><t>more</t></r></is></c>)"
            R"(<c t="str"><v>%1</v></c></row></sheetData></worksheet>)")
            .arg(longText);
    const QString shared = QStringLiteral("<sst><si><t>%1</t></si></sst>").arg(longText);
    const QByteArray xlsx = test::makeXlsx(
        {{QStringLiteral("sheet1.xml"), sheet}}, shared, {},
        QStringLiteral(R"(<workbook><sheets><sheet name="S" sheetId="1" r:id="rId1"/></sheets></workbook>)"),
        QStringLiteral(R"(<Relationships><Relationship Id="rId1" Target="worksheets/sheet1.xml"/></Relationships>)"));
    // Both entry points must agree on the cut, as the same workbook can be read through either.
    for (const ExcelSheetList& sheets :
         {XlsxZipStrategy::parseBytes(xlsx), TableParserStrategy::parseBytes(xlsx, QStringLiteral("a.xlsx"))}) {
        ASSERT_EQ(sheets.size(), 1);
        ASSERT_EQ(sheets[0].data.size(), 1);
        EXPECT_EQ(sheets[0].data[0].values(), (QStringList{expected, expected, expected}));
    }
}

// The shared strings read from the part's UTF-8 bytes are those read from its decoded text: runs,
// phonetic runs left out, tags in any case, references, damaged and cut sequences, an item without
// its end, a byte-order mark; a UTF-16 part is decoded first. A long text is cut as a cell keeps it.
TEST(XlsxZipReader, SharedStringsFromBytesAsFromText) {
    // The broken sequences stand directly before a "<". A decoder that skips as many bytes as the
    // lead byte announces would swallow that "<" and lose the tag: E4 B8 lacks its third byte, C3
    // its second, F0 9F 98 its fourth.
    const QByteArray damaged = QByteArray("<si><t>a\xE4\xB8<b\xFF\xC3</t></si><si><T>\xF0\x9F\x98</T></si>");
    const QByteArray cases[] = {
        "<sst><si><t>plain</t></si><si><r><t>ru</t></r><rPh><t>skip</t></rPh><r><t xml:space=\"p\">n</t></r></si>"
        "<SI><T>&lt;&#x4E2D;&#20013;&amp;amp;</T></SI><si/><si><t/></si><si></si></sst>",
        QString(QStringLiteral("<si><t>中文 😀 ünï</t></si><si><t>x</t>")).toUtf8(),
        damaged,
        "\xEF\xBB\xBF<si><t>bom</t></si>",
        "<si><t>&#x1F600;" + QByteArray(40000, 'w') + "</t><t>more</t></si><si><t>" +
            QString(40000, QChar(0x4E2D)).toUtf8() + "</t></si>",
        "<si><t>a</t></si><si><t>unended",
    };
    // No literal results are listed: decoding the bytes first and reading the text is the
    // reference, and the byte reader has to match it item for item. A change to the rules of one
    // must therefore be made in the other too.
    for (const QByteArray& bytes : cases) {
        const QStringList fromText =
            XlsxZipStrategy::parseSharedStrings(QStringView(ExcelFormatDetector::decodeText(bytes)));
        EXPECT_EQ(XlsxZipStrategy::parseSharedStrings(bytes), fromText) << bytes.left(60).toStdString();
        // Checking the reference's lengths is enough, since the byte reader's list was just
        // compared with it.
        for (const QString& text : fromText) {
            EXPECT_LE(text.size(), ExcelCellText::kMaxLength);
        }
    }
    const QString utf16 = QStringLiteral("<si><t>中 &amp; x</t></si>");
    QByteArray little("\xFF\xFE");
    // The units are copied in the machine's own byte order, which agrees with the FF FE mark on a
    // little-endian host. The size is doubled because append counts bytes, not units.
    little.append(reinterpret_cast<const char*>(utf16.utf16()), utf16.size() * 2);
    EXPECT_EQ(XlsxZipStrategy::parseSharedStrings(little), QStringList{QStringLiteral("中 & x")});
}

// A number becomes a date through two lookups: the cell's s picks an entry of cellXfs, and the
// format number found there is a built-in date format or has a custom code that must be examined.
TEST(XlsxZipReader, DatesByStyle) {
    // Format 164 has the letters d, a, y and s inside a quoted literal. They are text to print and
    // must not turn the number into a date, whereas the unquoted letters of 165 must.
    XlsxZipStrategy::DateStyle styles = XlsxZipStrategy::parseStyles(
        QStringLiteral(R"(<numFmts><numFmt numFmtId="164" formatCode="0.00&quot; days&quot;"/>)"
                       R"(<numFmt numFmtId="165" formatCode="yyyy/mm/dd"/></numFmts>)"
                       R"(<cellXfs count="4"><xf numFmtId="0"/><xf numFmtId="14"/>)"
                       R"(<xf numFmtId="164"/><xf numFmtId="165"/></cellXfs>)"));
    // The position in this list is what a cell's s refers to: s="2" means format 164, s="3" format
    // 165.
    ASSERT_EQ(styles.cellFormats, (QList<int>{0, 14, 164, 165}));
    EXPECT_EQ(styles.customFormats.value(164), QStringLiteral("0.00\" days\""));
    // Serial 45292.75 is 2024-01-01 plus three quarters of a day, 18:00. The 3.5 under format 164
    // keeps its two decimals but loses the quoted text. A serial of 0 stays 0 even with a date
    // style, and s="9", beyond the four formats, leaves the number as it is.
    EXPECT_EQ(
        gridText(sheetGrid(QStringLiteral(R"(<row><c s="1"><v>44927</v></c><c s="1"><v>45292.75</v></c>)"
                                          R"(<c s="2"><v>3.5</v></c><c s="3"><v>45292</v></c><c s="1"><v>0</v></c>)"
                                          R"(<c s="9"><v>45292</v></c></row>)"),
                           {}, styles)),
        QStringLiteral("2023-01-01 00:00:00|2024-01-01 18:00:00|3.50|2024-01-01 00:00:00|0|45292"));
}

// Each part holds its own number as its value, so a pair such as "十=10" proves that the name was
// joined to the right part and not merely listed in the right place.
TEST(XlsxZipReader, SheetOrderNamesAndColumns) {
    EXPECT_EQ(XlsxZipStrategy::columnIndex(u"A1"), 1);
    // Letters count in base 26 without a zero: AB is 1 * 26 + 2 = 28. The digits after them are
    // ignored.
    EXPECT_EQ(XlsxZipStrategy::columnIndex(u"AB12"), 28);
    // 0 means that no column was found, as a reference has to start with a letter; real columns
    // start at 1.
    EXPECT_EQ(XlsxZipStrategy::columnIndex(u"$A$1"), 0);
    const QString cell =
        QStringLiteral(R"(<row r="1"><c t="inlineStr"><is><t>h</t></is></c></row><row r="2"><c><v>%1</v></c></row>)");
    // The three relationship targets are written differently on purpose: relative, absolute from
    // the archive's root, and with a backslash. All have to lead to the part, or the sheet would
    // not get its workbook name.
    const QByteArray xlsx = test::makeXlsx(
        {{QStringLiteral("sheet2.xml"), cell.arg(2)},
         {QStringLiteral("sheet10.xml"), cell.arg(10)},
         {QStringLiteral("sheet1.xml"), cell.arg(1)},
         {QStringLiteral("sheet3.xml"), QStringLiteral("<row></row>")}},
        {}, {},
        QStringLiteral(
            R"(<workbook><sheets><sheet name="R&amp;D" sheetId="1" r:id="rId1"/>)"
            R"(<sheet name="二" sheetId="2" r:id="rId2"/><sheet name="十" sheetId="3" r:id="rId3"/></sheets></workbook>)"),
        QStringLiteral(R"(<Relationships><Relationship Id="rId1" Target="worksheets/sheet1.xml"/>)"
                       R"(<Relationship Id="rId2" Target="/xl/worksheets/sheet2.xml"/>)"
                       R"(<Relationship Id="rId3" Target="worksheets\sheet10.xml"/></Relationships>)"));
    const ExcelSheetList sheets = XlsxZipStrategy::parseBytes(xlsx);
    QStringList names;
    for (const auto& s : sheets) {
        names.append(s.name + QLatin1Char('=') + s.data.first().values().first());
    }
    // The order is that of the part names compared as text, where "sheet10.xml" comes before
    // "sheet2.xml". It is neither the order in the zip (2, 10, 1, 3) nor that of the workbook (1,
    // 2, 10). The part sheet3.xml has no cells and gives no sheet.
    EXPECT_EQ(names, (QStringList{"R&D=1", "十=10", "二=2"}));
    // This reader leaves the column count unset, so a caller must not expect a number here.
    EXPECT_FALSE(sheets[0].columnCount);
    // Bytes that are no zip give an empty list, not an exception; TableDecoder::decodeArchive
    // throws for such input.
    EXPECT_TRUE(XlsxZipStrategy::parseBytes("not a zip").isEmpty());
}

// A scan that looks for the end of each open tag up to the end of the text, and starts again at
// the next tag, does work that grows with the square of the input.
TEST(XlsxZipReader, UnclosedTagsScanInLinearTime) {
    QString text =
        QStringLiteral(R"(<row r="1"><c t="inlineStr"><is><t>h</t></is></c></row><row r="2"><c><v>1</v></c></row>)");
    // None of these tags has a ">", so every search for one fails. The two complete rows in front
    // must still be read, and the tail must add no row.
    text += QStringLiteral("<row ").repeated(200000) + QStringLiteral("<c ").repeated(200000);
    QElapsedTimer timer;
    timer.start();
    const ExcelRawGrid grid = sheetGrid(text);
    EXPECT_EQ(grid.size(), 2);
    // Not a timing test: a quadratic scan of 400k open tags would take minutes, not seconds.
    EXPECT_LT(timer.elapsed(), 60'000);
    // The same for the other two text readers, where nothing is ever closed: no cell is completed,
    // so there is no sheet.
    const QString xml = QStringLiteral("<Worksheet><Table>") + QStringLiteral("<Row><Cell>").repeated(100000);
    EXPECT_TRUE(SpreadsheetXmlStrategy::parseText(xml).isEmpty());
    EXPECT_TRUE(
        HtmlTableStrategy::parseText(QStringLiteral("<table>") + QStringLiteral("<tr><td").repeated(100000)).isEmpty());
}

// A cell's column comes from the cells before it unless ss:Index sets it, and ss:MergeAcross moves
// the cells that follow.
TEST(SpreadsheetXmlReader, WorksheetsRowsAndCells) {
    const QString xml = QStringLiteral(
        R"(<?xml version="1.0"?><Workbook xmlns:ss="urn:schemas-microsoft-com:office:spreadsheet">)"
        R"(<Worksheet ss:Name="销售"><Table><Row><Cell><Data>名称</Data></Cell><Cell><Data>值</Data></Cell>)"
        R"(<Cell><Data>备注</Data></Cell></Row>)"
        R"(<Row><Cell/><Cell><Data ss:Type="String">x</Data></Cell></Row>)"
        R"(<ss:Row><ss:Cell ss:Index="3"><ss:Data ss:Type="String"><B>粗</B> &amp;lt;&#10;y</ss:Data></ss:Cell></ss:Row>)"
        R"(<Row><Cell ss:MergeAcross="1"><Data>m</Data></Cell><Cell><Data>z</Data></Cell></Row></Table></Worksheet>)"
        R"(<ss:Worksheet><Table></Table></ss:Worksheet><Worksheet x:SheetName="n"><Row><Cell><Data>h</Data></Cell></Row>)"
        R"(<Row><Cell><Data>v</Data></Cell></Row></Worksheet></Workbook>)");
    const ExcelSheetList sheets = SpreadsheetXmlStrategy::parseText(xml);
    // Three worksheets are given but two come back: the one with an empty table is left out. The
    // last has its rows directly under the worksheet, without a Table element, and is still read.
    ASSERT_EQ(sheets.size(), 2);
    EXPECT_EQ(sheets[0].name, QString::fromUtf8("销售"));
    // This count includes the header row, while rowTexts lists the three data rows below it.
    EXPECT_EQ(sheets[0].rowCount, 4);
    // The empty first cell keeps its column, so x stands under the second name. ss:Index="3"
    // leaves two empty cells in front; its text loses the B tags, is unescaped once and keeps the
    // line break from "&#10;". The merged m covers columns 1 and 2, so z lands in column 3.
    EXPECT_EQ(rowTexts(sheets[0]),
              (QList<QStringList>{{"", "x", ""}, {"", "", QString::fromUtf8("粗 &lt;\ny")}, {"m", "", "z"}}));
    EXPECT_EQ(sheets[1].name, QStringLiteral("n"));  // "Name=" inside a longer attribute name
    // The widest permitted column is 16,384, and this index is one past it. It has to be refused
    // before a row is filled up to that column.
    EXPECT_THROW(SpreadsheetXmlStrategy::parseText(QStringLiteral(
                     R"(<Worksheet><Row><Cell ss:Index="16385"><Data>x</Data></Cell></Row></Worksheet>)")),
                 ExcelGridLimitError);
}

// The header cells name the columns, and markup inside a cell is reduced to text: a br, or the
// border between two paragraphs, becomes a line break.
TEST(HtmlTableReader, TablesCellsAndEntities) {
    const QString html = QStringLiteral(
        "<table></table><TABLE border=1><tr><th>a</th><th>b</th></tr>"
        "<tr><td>first<br/>second</td><td><p>p1</p><p>p2</p></td></tr>"
        "<tr><td> A&amp;lt;B &nbsp;&#x4E2D;&#X4E2D;&#20013;&#38;amp;</td><td>\t x \r y </td></tr></table>");
    const ExcelSheetList sheets = HtmlTableStrategy::parseText(html);
    ASSERT_EQ(sheets.size(), 1);
    // The table without rows gives no sheet but still takes a number, so the first sheet returned
    // is called Sheet2.
    EXPECT_EQ(sheets[0].name, QStringLiteral("Sheet2"));
    // "&amp;lt;" ends as "&lt;", while "&#38;amp;" ends as "&": the numeric reference first yields
    // "&amp;", which is then decoded as a named one. Changing the order of the replacements would
    // change one of these results. "&#X4E2D;" with a capital X is left as written, and runs of
    // blanks, "&nbsp;" among them, shrink to one space.
    EXPECT_EQ(rowTexts(sheets[0]),
              (QList<QStringList>{{"first\nsecond", "p1\np2"}, {QString::fromUtf8("A&lt;B 中&#X4E2D;中&"), "x y"}}));
    // Two kinds of bad number differ: one too long for an integer stays in the text as it was,
    // while one that parses but lies past the last code point, 10FFFF, throws.
    EXPECT_EQ(HtmlTableStrategy::decodeEntities(QStringLiteral("&#99999999999999999999;")),
              QStringLiteral("&#99999999999999999999;"));
    EXPECT_THROW(HtmlTableStrategy::decodeEntities(QStringLiteral("&#x110000;")), FormatException);
}

TEST(TableDecoder, CsvLines) {
    // The input mixes the cases that a split at commas and line ends would get wrong: a comma, a
    // doubled quote and a line break inside quotes, a quote in the middle of an unquoted field,
    // and a last line without an end.
    const DecodedTable t = TableDecoder::decodeCsv(
        QStringLiteral("a,\"b,c\",\"say \"\"hi\"\"\"\r\n\r\n  \nx\"y,\"multi\r\nline\",3,4\nlast"));
    EXPECT_EQ(t.name, QStringLiteral("Sheet1"));
    // The blank line and the line of two spaces are not rows, which leaves the first line, the one
    // starting with x"y, and last.
    EXPECT_EQ(t.rowCount, 3);
    EXPECT_EQ(t.columnCount, 4);
    // A quote that does not open the field is an ordinary character, so x"y stays whole. The CR LF
    // inside the quoted field becomes a single line feed.
    EXPECT_EQ(gridText(t.rows), QStringLiteral("a|b,c|say \"hi\"|/x\"y|multi\nline|3|4/last|||"));
    EXPECT_EQ(t.rows[0].size(), 3);  // the fourth cell of the first row is absent
    // The byte-order mark is removed, not returned as a character. The literal is split because
    // "a" is a hexadecimal digit and would otherwise be read as part of the \xBF escape.
    EXPECT_EQ(TableDecoder::decodeStrictUtf8(QByteArray("\xEF\xBB\xBF"
                                                        "a")),
              QStringLiteral("a"));
    // In order: an overlong form of zero, a surrogate half, a code point above 10FFFF, a sequence
    // cut off by the end, and a byte that never occurs in UTF-8. The strict decoder has to refuse
    // each one instead of putting a replacement character in its place.
    for (const char* bad : {"\xC0\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "a\xE4\xB8", "\xFF"}) {
        EXPECT_THROW(TableDecoder::decodeStrictUtf8(QByteArray(bad)), FormatException) << bad;
    }
}

TEST(TableDecoder, XlsxValuesAndLimits) {
    // Sheet A is small; sheet B has three cells, two in the corners of the first row and one at
    // the start of the last row. The grid they span is 1,048,576 * 16,384 = 17,179,869,184 cells,
    // so the bound has to be checked on the extent and not on the cells present.
    const QByteArray xlsx = test::makeZip(
        {{QStringLiteral("xl/workbook.xml"),
          R"(<x:workbook xmlns:x="m" xmlns:r="r"><x:workbookPr date1904="true"/><x:sheets><x:sheet name="A" r:id="r1"/>)"
          R"(<x:sheet name="B" r:id="r2"/></x:sheets></x:workbook>)"},
         {QStringLiteral("xl/_rels/workbook.xml.rels"),
          R"(<Relationships><Relationship Id="r1" Target="./worksheets/../worksheets/s.xml"/>)"
          R"(<Relationship Id="r2" Target="worksheets/t.xml"/></Relationships>)"},
         {QStringLiteral("xl/styles.xml"),
          R"(<styleSheet><numFmts><numFmt numFmtId="170" formatCode="hh:mm"/></numFmts><cellXfs><xf numFmtId="0"/>)"
          R"(<xf numFmtId="14"/><xf numFmtId="21"/><xf numFmtId="170"/></cellXfs></styleSheet>)"},
         {QStringLiteral("xl/worksheets/s.xml"),
          R"(<!DOCTYPE w [<!ENTITY e "EXPANDED">]><x:worksheet xmlns:x="m"><x:sheetData><x:row r="2"><x:c r="B2" s="1"><x:v>43830</x:v></x:c>)"
          R"(<x:c s="2"><x:v>0.75</x:v></x:c><x:c s="3"><x:v>0.5</x:v></x:c><x:c t="b"><x:v>1</x:v></x:c>)"
          R"(<x:c t="inlineStr"><x:is><x:t>&e;</x:t></x:is></x:c><x:c/></x:row></x:sheetData></x:worksheet>)"},
         {QStringLiteral("xl/worksheets/t.xml"),
          R"(<worksheet><sheetData><row r="1"><c r="A1"><v>1</v></c><c r="XFD1"><v>2</v></c></row>)"
          R"(<row r="1048576"><c r="A1048576"><v>3</v></c></row></sheetData></worksheet>)"}});
    // One sheet beyond the bound fails the whole archive, including the sheet in front of it. The
    // message is searched for the limit, so a different grid error would not pass for this one.
    try {
        TableDecoder::decodeArchive(xlsx);
        FAIL();
    } catch (const ExcelGridLimitError& e) {
        EXPECT_NE(std::string(e.what()).find("25000000"), std::string::npos) << e.what();
    }
}

TEST(TableDecoder, XlsxSheetsAreReadRowByRow) {
    // Wraps one sheet part in the least an archive needs to reach it: the workbook names the
    // sheet, and the relationship leads from its id to the part.
    auto sheet = [](const QByteArray& xml) {
        return test::makeZip({{QStringLiteral("xl/workbook.xml"),
                               R"(<workbook><sheets><sheet name="a" r:id="r1"/></sheets></workbook>)"},
                              {QStringLiteral("xl/_rels/workbook.xml.rels"),
                               R"(<Relationships><Relationship Id="r1" Target="worksheets/a.xml"/></Relationships>)"},
                              {QStringLiteral("xl/worksheets/a.xml"), xml}});
    };
    // Comments, CDATA, processing instructions and quoted ">" around and inside rows; rows outside
    // sheetData are not cells.
    const QList<DecodedTable> tables = TableDecoder::decodeArchive(sheet(
        R"(<?xml version="1.0"?><!-- <row> --><worksheet a=">"><sheetPr><row><c><v>9</v></c></row></sheetPr>)"
        R"(<sheetData><row r="1"><c t="str" q="/>"><v><![CDATA[</row>]]></v></c><!-- </row> --><c><v>2</v></c></row>)"
        R"(<row/><x:row xmlns:x="m"><x:c t="inlineStr"><x:is><x:t>y &amp; z</x:t></x:is></x:c></x:row></sheetData></worksheet>)"));
    ASSERT_EQ(tables.size(), 1);
    EXPECT_EQ(gridText(tables[0].rows), QStringLiteral("</row>|2/|/y & z|"));  // <row/> is the empty second row
    // Tags that do not nest, in a row or around it, and an element left open.
    for (const char* broken : {"<worksheet><sheetData><row><c></row></c></sheetData></worksheet>",
                               "<worksheet><sheetData><row></row></sheetdata></worksheet>",
                               "<worksheet><sheetData><row><c><v>1</v></c></row>",
                               "<worksheet><sheetData><row><c a=\"1></c></row></sheetData></worksheet>"}) {
        // This reader compares tag names by case, so "</sheetdata>" does not close sheetData,
        // although the pattern reader accepts ROW for row. In the last input the unclosed quote
        // takes in everything up to the end.
        EXPECT_THROW(TableDecoder::decodeArchive(sheet(broken)), FormatException) << broken;
    }
    // A row's nodes are charged to the read's memory before they are built: with 1 MiB left, a row
    // of 16,000 cells is refused; on its own it reads.
    const QByteArray wide = sheet("<worksheet><sheetData><row>" + QByteArray("<c><v>1</v></c>").repeated(16000) +
                                  "</row></sheetData></worksheet>");
    ExcelGridBudget nearlyUsed;
    nearlyUsed.charge(ExcelGridBudget::kMaxBytes - (1 << 20));
    EXPECT_THROW(TableDecoder::decodeArchive(wide, nearlyUsed), ExcelGridLimitError);
    // The second read gets a budget of its own. 16,000 columns are below the 16,384 allowed, so
    // the refusal before it came from the memory and not from the width.
    EXPECT_EQ(TableDecoder::decodeArchive(wide)[0].columnCount, 16000);
    // A shared string counts once, however many cells show it: 20,000 cells of 32,000 characters.
    const QByteArray shown = test::makeZip(
        {{QStringLiteral("xl/workbook.xml"), R"(<workbook><sheets><sheet name="a" r:id="r1"/></sheets></workbook>)"},
         {QStringLiteral("xl/_rels/workbook.xml.rels"),
          R"(<Relationships><Relationship Id="r1" Target="worksheets/a.xml"/></Relationships>)"},
         {QStringLiteral("xl/sharedStrings.xml"), "<sst><si><t>" + QByteArray(32000, 'w') + "</t></si></sst>"},
         {QStringLiteral("xl/worksheets/a.xml"),
          "<worksheet><sheetData>" +
              ("<row>" + QByteArray(R"(<c t="s"><v>0</v></c>)").repeated(10) + "</row>").repeated(2000) +
              "</sheetData></worksheet>"}});
    // The budget is passed in so that its total can be read afterwards. Charged per cell, the text
    // would come to 20,000 * 32,000 = 640,000,000 characters; one copy is 64,000 bytes in UTF-16,
    // and the 8 MiB leave room for the cells themselves.
    ExcelGridBudget sharedBudget;
    const QList<DecodedTable> many = TableDecoder::decodeArchive(shown, sharedBudget);
    EXPECT_EQ(many[0].rowCount, 2000);
    EXPECT_LT(sharedBudget.bytesUsed(), qint64(8) << 20);
    // So are the cells of CSV text.
    ExcelGridBudget csvBudget;
    // As above, 1 MiB is left. The text has just 160,000 characters but makes 80,000 cells, and
    // their charge is what runs over.
    csvBudget.charge(ExcelGridBudget::kMaxBytes - (1 << 20));
    EXPECT_THROW(TableDecoder::decodeCsv(QStringLiteral("a,b\n").repeated(40000), csvBudget), ExcelGridLimitError);
}

TEST(TableDecoder, ArchivesOfOtherKinds) {
    // Input that is no zip at all throws, so a caller need not tell an empty result from an
    // unreadable one.
    EXPECT_THROW(TableDecoder::decodeArchive("plain text"), FormatException);
    try {
        // A proper zip whose mimetype names a text document, not a spreadsheet. The exact message
        // is compared because the other failures of this decoder throw the same type.
        TableDecoder::decodeArchive(
            test::makeZip({{QStringLiteral("mimetype"), "application/vnd.oasis.opendocument.text"}}));
        FAIL();
    } catch (const FormatException& e) {
        EXPECT_STREQ(e.what(), "Table format unsupported");
    }
    // Trailing repeated empty rows and cells are counted, never stored.
    const QByteArray ods = test::makeZip(
        {{QStringLiteral("mimetype"), "application/vnd.oasis.opendocument.spreadsheet"},
         {QStringLiteral("content.xml"),
          R"(<office:document-content xmlns:office="o" xmlns:table="t" xmlns:text="x"><office:body><office:spreadsheet>)"
          R"(<table:table table:name="表"><table:table-row><table:table-cell office:value-type="string"><text:p>h<text:s text:c="2"/>i</text:p>)"
          R"(<text:p>j</text:p></table:table-cell><table:table-cell table:number-columns-repeated="16000"/></table:table-row>)"
          R"(<table:table-row table:number-rows-repeated="2"><table:table-cell office:value-type="time" office:time-value="PT18H00M00S"/>)"
          R"(<table:table-cell office:value-type="date" office:date-value="2024-07-01T12:30:00"/></table:table-row>)"
          R"(<table:table-row table:number-rows-repeated="1048000"><table:table-cell table:number-columns-repeated="1024"/></table:table-row>)"
          R"(</table:table></office:spreadsheet></office:body></office:document-content>)"}});
    // The content has a header row with 16,000 empty cells after its text, a row repeated twice,
    // and 1,048,000 empty rows of 1,024 cells. Storing those last rows alone would take over a
    // billion cells.
    const QList<DecodedTable> tables = TableDecoder::decodeArchive(ods);
    ASSERT_EQ(tables.size(), 1);
    EXPECT_EQ(tables[0].name, QString::fromUtf8("表"));
    // One header row and the repeated row twice make 3; the empty tail adds neither rows nor
    // columns to the size.
    EXPECT_EQ(tables[0].rowCount, 3);
    EXPECT_EQ(tables[0].columnCount, 2);
    // text:s with a count of 2 gives two spaces between h and i, and the second paragraph starts a
    // new line. The duration is shown as a clock time, the date with milliseconds.
    EXPECT_EQ(gridText(tables[0].rows),
              QStringLiteral("h  i\nj|/18:00:00|2024-07-01T12:30:00.000/18:00:00|2024-07-01T12:30:00.000"));
    // Tables are read row by row: rows inside header rows and groups count, rows of a table inside a
    // cell do not, and a table without rows is still a table.
    const QByteArray grouped = test::makeZip(
        {{QStringLiteral("mimetype"), "application/vnd.oasis.opendocument.spreadsheet"},
         {QStringLiteral("content.xml"),
          R"(<office:document-content><office:body><office:spreadsheet><table:table table:name="a &amp; b">)"
          R"(<table:table-header-rows><table:table-row><table:table-cell office:value-type="string"><text:p>h</text:p>)"
          R"(</table:table-cell></table:table-row></table:table-header-rows><table:table-row-group><table:table-rows>)"
          R"(<table:table-row><table:table-cell office:value-type="string"><text:p>x</text:p><table:table>)"
          R"(<table:table-row><table:table-cell office:value-type="string"><text:p>inner</text:p></table:table-cell>)"
          R"(</table:table-row></table:table></table:table-cell></table:table-row></table:table-rows></table:table-row-group>)"
          R"(</table:table><table:table table:name="空"/></office:spreadsheet></office:body></office:document-content>)"}});
    const QList<DecodedTable> two = TableDecoder::decodeArchive(grouped);
    ASSERT_EQ(two.size(), 2);
    EXPECT_EQ(two[0].name, QStringLiteral("a & b"));
    // The nested table's row belongs to the content of a cell: it adds no row of its own, and its
    // "inner" does not get into the text of the outer cell either.
    EXPECT_EQ(gridText(two[0].rows), QStringLiteral("h/x"));
    EXPECT_EQ(two[1].name, QString::fromUtf8("空"));
    EXPECT_EQ(two[1].rowCount, 0);
    // A run of repeated cells beyond the cell bound is refused before any of it is stored.
    const QByteArray runs = test::makeZip(
        {{QStringLiteral("mimetype"), "application/vnd.oasis.opendocument.spreadsheet"},
         {QStringLiteral("content.xml"),
          R"(<office:document-content><office:body><office:spreadsheet><table:table>)"
          R"(<table:table-row table:number-rows-repeated="1000000"><table:table-cell office:value-type="float")"
          R"( office:value="1" table:number-columns-repeated="16384"/></table:table-row>)"
          R"(</table:table></office:spreadsheet></office:body></office:document-content>)"}});
    // A single cell element stands for 1,000,000 * 16,384 = 16,384,000,000 cells, so the product
    // of the two repeat counts has to be checked before any copying starts.
    try {
        TableDecoder::decodeArchive(runs);
        FAIL();
    } catch (const ExcelGridLimitError& e) {
        EXPECT_NE(std::string(e.what()).find("25000000"), std::string::npos) << e.what();
    }
}

// The budget belongs to the archive and not to one entry: reads add up until the 5 MiB are used.
TEST(ZipArchive, InflatesWithinItsBudget) {
    const QByteArray big(3 << 20, ' ');
    const QByteArray zip = test::makeZip({{QStringLiteral("a"), big}, {QStringLiteral("b"), big}});
    ZipArchive archive(zip, qint64(5) << 20);
    EXPECT_EQ(archive.read(QStringLiteral("a"))->size(), big.size());
    // A name that is not in the archive gives an empty result, not an exception, which lets a
    // reader ask for optional parts. Asking must not disturb the reads around it.
    EXPECT_FALSE(archive.read(QStringLiteral("missing")));
    EXPECT_THROW(archive.read(QStringLiteral("b")), FormatException);  // 6 MiB in all
}

TEST(ZipArchive, LargeEntriesInflateAtMost256Fold) {
    QByteArray numbers;
    // Digits from a fixed multiplicative sequence, wrapping at 32 bits, are the same in every run
    // but hardly repeat, so they deflate far less than 256 times. They stand for an honest large
    // sheet that must get through.
    for (quint32 x = 1; numbers.size() < (1 << 20); x = x * 1103515245u + 12345u) {
        numbers += "<c><v>" + QByteArray::number(x % 100000) + "</v></c>";
    }
    const QByteArray zeros(qint64(1) << 20, '\0');
    const QByteArray zip = test::makeZip({{QStringLiteral("numbers"), numbers},
                                          {QStringLiteral("zeros"), zeros},
                                          {QStringLiteral("few zeros"), zeros.left(256 << 10)}});
    // The floor is set to 512 KiB so that entries of 1 MiB are already held to the ratio; the
    // budget keeps its default so that it cannot be the reason for a refusal.
    ZipArchive archive(zip, ZipArchive::kDefaultBudget, qint64(512) << 10);
    EXPECT_EQ(archive.read(QStringLiteral("numbers"))->size(), numbers.size());
    EXPECT_EQ(archive.read(QStringLiteral("few zeros"))->size(), 256 << 10);  // below the floor
    // Same size class as the numbers, also above the floor, but a megabyte of zeros deflates about
    // a thousand times. The difference between the two results is therefore the ratio alone.
    try {
        archive.read(QStringLiteral("zeros"));
        FAIL();
    } catch (const FormatException& e) {
        EXPECT_NE(std::string(e.what()).find("256"), std::string::npos) << e.what();
    }
}

// Entries each below the floor are held to the ratio together, against the whole archive's size:
// refused before the entry that would pass it is inflated, and at once when a reader announces them.
TEST(ZipArchive, ManyMidSizedEntriesInflateAtMost256FoldTogether) {
    const QByteArray zeros(400 << 10, '\0');
    QList<QPair<QString, QByteArray>> entries;
    QStringList names;
    for (int i = 0; i < 8; ++i) {
        names.append(QStringLiteral("part%1").arg(i));
        entries.append({names.last(), zeros});
    }
    // The steps below depend on how large this archive comes out, so the size is asserted first:
    // between 3,200 and 4,799 bytes. With another compression the test would stop there instead of
    // failing further down for no visible reason.
    const QByteArray zip = test::makeZip(entries);
    // Two entries pass the floor, three the ratio.
    ASSERT_GE(zip.size() * 256, 2 * zeros.size());
    ASSERT_LT(zip.size() * 256, 3 * zeros.size());
    const qint64 floor = qint64(512) << 10;
    ZipArchive archive(zip, ZipArchive::kDefaultBudget, floor);
    // All eight entries together are 3,200 KiB, far over the ratio. The announcement must not use
    // up anything when it throws, since the same archive goes on to read two entries.
    EXPECT_THROW(archive.expectToRead(names), FormatException);
    EXPECT_EQ(archive.read(names[0])->size(), zeros.size());
    // With this entry the total is 800 KiB, over the floor of 512 KiB but still within 256 times
    // the archive's size. Passing the floor does not refuse a read by itself; it makes the ratio
    // count.
    EXPECT_EQ(archive.read(names[1])->size(), zeros.size());
    const qint64 left = archive.budgetLeft();
    try {
        archive.read(names[2]);
        FAIL();
    } catch (const FormatException& e) {
        EXPECT_NE(std::string(e.what()).find("压缩包大小之比超过 256 倍"), std::string::npos) << e.what();
    }
    EXPECT_EQ(archive.budgetLeft(), left);  // nothing of it was kept
    // The same entries under a floor above their sum read.
    ZipArchive roomy(zip, ZipArchive::kDefaultBudget, qint64(8) << 20);
    // The sum, a little over 3 MiB, stays under the floor of 8 MiB, so the ratio is not applied,
    // neither to the announcement nor to the reads.
    roomy.expectToRead(names);
    for (const QString& name : names) {
        EXPECT_EQ(roomy.read(name)->size(), zeros.size());
    }
}

// ---- BIFF8 ---------------------------------------------------------------------------------------

QByteArray record(quint16 type, const QByteArray& data) {
    QByteArray r(4, '\0');
    qToLittleEndian<quint16>(type, r.data());
    qToLittleEndian<quint16>(quint16(data.size()), r.data() + 2);
    return r + data;
}

QByteArray le16(quint16 v) {
    QByteArray b(2, '\0');
    qToLittleEndian(v, b.data());
    return b;
}
QByteArray le32(quint32 v) {
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}
QByteArray leDouble(double v) {
    quint64 bits;
    // The double's bits are copied into an integer so that its bytes can be put in little-endian
    // order whatever the host's own order is.
    std::memcpy(&bits, &v, 8);
    QByteArray b(8, '\0');
    qToLittleEndian(bits, b.data());
    return b;
}
// The six bytes that start a cell's record: row and column, both counted from 0, and the index of
// the XF entry that decides how a number is shown.
QByteArray cell(quint16 row, quint16 col, quint16 xf) { return le16(row) + le16(col) + le16(xf); }

// The two lowest bits of an RK value are flags: bit 0 divides by 100, and bit 1 says that the
// upper 30 bits are a signed integer instead of the top of a double. 0x0A is 1010 in binary:
// integer flag set, 10 >> 2 = 2.
TEST(BiffReader, RkValues) {
    EXPECT_EQ(XlsReader::rkToDouble(0x0000000A), 2.0);
    EXPECT_EQ(XlsReader::rkToDouble(0x3FF00000), 1.0);
    EXPECT_EQ(XlsReader::rkToDouble(0x3FF00001), 0.01);
    // The shift must keep the sign: the upper 30 bits are all ones, which is -1. Shifted as an
    // unsigned number they would give 1073741823.
    EXPECT_EQ(XlsReader::rkToDouble(0xFFFFFFFE), -1.0);
}

TEST(BiffReader, SharedStringsAcrossContinuations) {
    // "ab" (1-byte), "" , then "中文x" whose characters change width at the chunk boundary.
    const QByteArray first = le32(3) + le32(3) + le16(2) +
                             QByteArray(
                                 "\x00"
                                 "ab",
                                 3) +
                             le16(0) + QByteArray(1, '\0') + le16(3) + QByteArray("\x01", 1) + le16(0x4E2D);
    // A string continued in the next chunk starts there with a new flag byte: 1 for two bytes per
    // character, 0 for one. It applies to the rest of the string and may differ from the flag
    // before it.
    const QByteArray second = QByteArray("\x01", 1) + le16(0x6587) + QByteArray("\x00", 1);
    // The last string has flag 8, formatting runs: their count stands between the flag and the
    // characters, and four bytes per run follow the text. Both have to be skipped, or a string
    // after it would start at the wrong place.
    const QByteArray third = QByteArray("\x00", 1) + "x" + le16(1) + QByteArray("\x08", 1) + le16(1) + "y" + le32(0);
    // Four strings come back although the header announces three: the reader goes on to the end of
    // the data.
    EXPECT_EQ(XlsReader::readSharedStrings({first, second.left(3), third}),
              (QStringList{"ab", "", QString::fromUtf8("中文x"), "y"}));
}

TEST(BiffReader, SheetRecords) {
    QByteArray globals;
    // Zero selects the 1900 date system, which is why serial 45292 is 2024-01-01 further down.
    globals += record(0x0022, le16(0));
    globals += record(0x00E0, le16(0) + le16(0) + QByteArray(16, '\0'));   // XF 0: general
    globals += record(0x00E0, le16(0) + le16(14) + QByteArray(16, '\0'));  // XF 1: date
    globals += record(0x00FC, le32(1) + le32(1) + le16(1) +
                                  QByteArray("\x00"
                                             "s",
                                             2));
    // The sheet's records are built apart from the globals because the globals must name the
    // position at which these begin.
    QByteArray sheet;
    sheet += record(0x0809, QByteArray(16, '\0'));
    sheet += record(0x0204, cell(0, 0, 0) + le16(4) +
                                QByteArray("\x00"
                                           "head",
                                           5));                 // LABEL
    // Row 1 has no record at all and must still show up as an empty row between the header and
    // this one.
    sheet += record(0x027E, cell(2, 0, 0) + le32(0x0000000A));  // RK 2
    // Several RK cells in one record: row 2, first column 1, then an XF index and a value for each
    // cell, and the last column, 2, at the end. The values are 1 and 0.01.
    sheet += record(0x00BD, le16(2) + le16(1) + le16(0) + le32(0x3FF00000) + le16(0) + le32(0x3FF00001) + le16(2));
    sheet += record(0x0203, cell(3, 0, 1) + leDouble(45292.0));  // NUMBER as date
    // The same number under XF 0 stays 45292; the style alone makes the difference between the two
    // cells.
    sheet += record(0x0203, cell(3, 1, 0) + leDouble(45292.0));
    sheet +=
        record(0x0006, cell(4, 0, 0) + QByteArray("\x00\x00\x00\x00\x00\x00", 6) + le16(0xFFFF) + QByteArray(6, '\0'));
    // The formula record before this one ends its result with FFFF and has type 0, which means a
    // text that follows in a record of its own. The text has no position, so the reader has to
    // remember the cell it belongs to.
    sheet += record(0x0207, le16(2) + QByteArray("\x00"
                                                 "ok",
                                                 3));  // its text
    // Result type 1 is a boolean held in the third byte, here true.
    sheet +=
        record(0x0006, cell(4, 1, 0) + QByteArray("\x01\x00\x01\x00\x00\x00", 6) + le16(0xFFFF) + QByteArray(6, '\0'));
    // Result type 2 is an error code. It shows as an empty cell, as the error in the BOOLERR
    // record further down does.
    sheet +=
        record(0x0006, cell(4, 2, 0) + QByteArray("\x02\x00\x07\x00\x00\x00", 6) + le16(0xFFFF) + QByteArray(6, '\0'));
    sheet += record(0x0205, cell(5, 0, 0) + QByteArray("\x01\x00", 2));  // TRUE
    sheet += record(0x0205, cell(5, 1, 0) + QByteArray("\x07\x01", 2));  // #DIV/0!: nothing
    sheet += record(0x00FD, cell(5, 2, 0) + le32(0));                    // "s"
    // A string index past the table gives no cell, so the fourth column does not count and the
    // sheet stays three columns wide.
    sheet += record(0x00FD, cell(5, 3, 0) + le32(1));                    // beyond: nothing
    sheet += record(0x000A, {});
    const QByteArray eof = record(0x000A, {});
    const QString name = QStringLiteral("表");
    // The name is written as one two-byte character, so this works for a sheet name of length 1.
    // The length byte is taken from the name, but no more than its first character is stored.
    auto boundSheet = [&](quint32 position) {
        return record(0x0085, le32(position) + QByteArray("\x00\x00", 2) + QByteArray(1, char(name.size())) +
                                  QByteArray("\x01", 1) + le16(name.at(0).unicode()));
    };
    // The globals hold the sheet's position, and that position depends on their own size. The
    // record is equally long for any position, so one with 0 can be measured first: 70 + 14 + 4
    // puts the sheet at byte 88.
    const qsizetype sheetAt = globals.size() + boundSheet(0).size() + eof.size();
    const QByteArray stream = globals + boundSheet(quint32(sheetAt)) + eof + sheet;
    const QList<XlsSheetData> sheets = XlsReader::readWorkbookStream(stream);
    ASSERT_EQ(sheets.size(), 1);
    EXPECT_EQ(sheets[0].name, name);
    EXPECT_EQ(sheets[0].rowCount, 6);
    EXPECT_EQ(sheets[0].columnCount, 3);
    EXPECT_EQ(gridText(sheets[0].rows),
              QString::fromUtf8("head||/||/2|1|0.01/2024-01-01 00:00:00|45292|/ok|是|/是||s"));
}

// The damaged files are each made from a fresh copy of one good file by changing a few bytes, so
// an error can be traced to that one change.
TEST(CompoundFile, HeaderChecksAndStreams) {
    const QByteArray tiny = test::readSpreadsheetFixture(QStringLiteral("tiny.xls"));
    const CompoundFile file = CompoundFile::parse(tiny);
    const QByteArray stream = file.readWorkbookStream();
    EXPECT_GT(stream.size(), 0);
    bool small = false;
    for (const auto& e : file.entries()) {
        // Streams below 4,096 bytes are kept in the mini stream, which has its own sector chain.
        // The check guards the fixture: with a larger workbook stream the read above would no
        // longer go through that path.
        small |= e.name == QLatin1String("Workbook") && e.size < 4096;
    }
    EXPECT_TRUE(small) << "the fixture's workbook stream lies in the mini stream";

    // Compares the whole message, so input refused at a different stage than intended fails the
    // test. Exceptions of another type are not caught here.
    auto expectError = [](const QByteArray& bytes, const char* text) {
        try {
            XlsReader::read(bytes);
            ADD_FAILURE() << text;
        } catch (const FormatException& e) {
            EXPECT_EQ(QString::fromUtf8(e.what()), QString::fromUtf8(text));
        }
    };
    // One byte short of the 512-byte header.
    expectError(tiny.left(511), "不是有效的 Excel 97-2003 文件");
    // The stream's name changed: no workbook.
    QByteArray renamed = tiny;
    // Directory names are stored in UTF-16, so every second byte is zero, and the length is passed
    // because a plain C string would end at the first of them.
    const QByteArray utf16Workbook("W\0o\0r\0k\0b\0o\0o\0k\0", 16);
    const qsizetype at = renamed.indexOf(utf16Workbook);
    ASSERT_GT(at, 0);
    // The replacement has the same length, so that nothing after it moves and the offsets in the
    // file still hold.
    renamed.replace(at, 2, QByteArray("X\0", 2));
    expectError(renamed, "xls 中找不到 Workbook 数据流");
    // "Book" is found like "Workbook".
    QByteArray book = tiny;
    book.replace(at, 16, QByteArray("B\0o\0o\0k\0\0\0\0\0\0\0\0\0", 16));
    // The directory entry keeps the length of its name at offset 64, in bytes and with the closing
    // zero: (4 + 1) * 2 = 10. Without this change the entry would still claim the length of
    // "Workbook".
    qToLittleEndian<quint16>(10, book.data() + at + 64);
    EXPECT_EQ(CompoundFile::parse(book).readWorkbookStream(), stream);
    // A directory chain that starts outside the file.
    QByteArray noDirectory = tiny;
    // Offset 48 of the header holds the first sector of the directory; this number lies far beyond
    // the end of the small file.
    qToLittleEndian<quint32>(0x00FFFFF0, noDirectory.data() + 48);
    expectError(noDirectory, "xls 目录结构损坏");
    // A sector shift whose offsets would not fit is refused; shift 0 means 512-byte sectors.
    QByteArray shifted = tiny;
    // Offset 30 holds the sector size as a power of two. 40 would mean sectors of 2^40 bytes,
    // which no 32-bit size can hold.
    qToLittleEndian<quint16>(40, shifted.data() + 30);
    EXPECT_THROW(XlsReader::read(shifted), FormatException);
    QByteArray zeroShift = tiny;
    qToLittleEndian<quint16>(0, zeroShift.data() + 30);
    EXPECT_EQ(CompoundFile::parse(zeroShift).sectorSize(), 512u);
}

}  // namespace
}  // namespace qp
