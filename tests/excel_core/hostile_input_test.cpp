// Inputs that once crashed the spreadsheet readers, ran away with memory or took seconds: each now
// reads through the parse entry at once, to its data or to the reader's error, and passes every
// reader's fuzz body. Files ending in .gz hold the input gzip-compressed.
#include <gtest/gtest.h>

#include "excel_core/binding/excel_semantics.h"
#include "excel_core/decoder/table_decoder.h"
#include "excel_core/parse/excel_parser.h"
#include "excel_core/parse/excel_sheet_builder.h"
#include "excel_core/readers/html_table_strategy.h"
#include "excel_core/readers/spreadsheet_xml_strategy.h"
#include "excel_core/readers/xlsx_zip_strategy.h"
#include "excel_test_support.h"
#include "spreadsheet_fuzz_body.h"
#include "spreadsheet_regressions.h"
#include "support/event_loop.h"

namespace qp {
namespace {

using test::spreadsheetRegression;
using test::spreadsheetRegressionFiles;

ExcelSheetList parse(const QByteArray& bytes, const QString& name) {
    ExcelParser::instance().facade().clearCache();
    return test::await(ExcelParser::instance().parseAllSheetsFromBytes(bytes, name));
}

// What each input reads to through the parse entry: the error text it fails with, or its sheets'
// row counts and the names and texts of a data row.
struct Outcome {
    const char* file;
    const char* error;   // a part of the error; null when the input reads
    int rows;            // data rows of the first sheet
    int columns;         // names of the checked row
    const char* column;  // a name of that row ...
    const char* text;    // ... and its text
    int row;             // the data row checked
};

TEST(SpreadsheetRegressions, ReadAtOnceToDataOrTheReadersError) {
    const Outcome outcomes[] = {
        // Elements nested tens of thousands deep around a single row (no data row under it; the
        // row itself is read below).
        {"ods-nested-spans-stack-overflow.ods", "无有效数据", 0, 0, nullptr, nullptr, 0},
        {"ods-nested-row-groups-stack-overflow.ods", "无有效数据", 0, 0, nullptr, nullptr, 0},
        // 20,000 runs of 65,536 spaces from 1.7 KB.
        {"ods-text-spaces-2GiB.ods", "text:s", 0, 0, nullptr, nullptr, 0},
        // 40 M empty cells and 25 M cells at one place, from sheet parts of 160 and 275 MB that
        // compress 1000 and 500 times: refused before they are inflated.
        {"xlsx-empty-cells-dom-2GB.xlsx.gz", "256 倍", 0, 0, nullptr, nullptr, 0},
        {"xlsx-textscan-cells-2GB.xlsx.gz", "256 倍", 0, 0, nullptr, nullptr, 0},
        // A header row wider than a grid may be; one 16,384 cells wide over thousands of one-cell
        // rows, whose rows stay one cell.
        {"html-wide-header-2GB.html.gz", "16384", 0, 0, nullptr, nullptr, 0},
        {"ssml-wide-header-2GB.xml.gz", nullptr, 4002, 16384, "列1", "x", 4001},
        {"csv-grid-bound-24s.csv", nullptr, 1524, 16384, "列1", "x", 1523},
        // Thousands of cells beyond a one-cell header, each under its own extra name (HTML rows meet
        // the column bound).
        {"html-extra-columns-hang.html.gz", "16384", 0, 0, nullptr, nullptr, 0},
        {"ssml-extra-columns-hang.xml", nullptr, 8, 16384, "额外列16383", "x", 7},
        // 350,000 "&#" without an end, and a worksheet without a name followed by 500,000 "s".
        {"ssml-char-refs-hang.xml.gz", nullptr, 1, 1, "h", nullptr, 0},
        {"ssml-sheet-name-search-hang.xml.gz", nullptr, 1, 1, "h", "x", 0},
        // Eight sheets of 63 MiB of spaces each (518 KB): each under the floor of one entry, together
        // a thousand times the archive's size.
        {"xlsx-many-mid-sized-entries-ratio.xlsx.gz", "压缩包大小之比", 0, 0, nullptr, nullptr, 0},
        // Read at once; what the data table makes of them is below.
        {"csv-wide-header-column-widths-hang.csv.gz", nullptr, 100, 16384, "c0", "1", 99},
        {"xlsx-long-shared-text-column-widths-hang.xlsx.gz", nullptr, 100000, 1, "h", nullptr, 0},
    };
    QStringList covered;
    for (const Outcome& o : outcomes) {
        const QString file = QString::fromUtf8(o.file);
        covered.append(file);
        const auto [bytes, name] = spreadsheetRegression(file);
        ASSERT_FALSE(bytes.isEmpty()) << o.file;
        if (o.error != nullptr) {
            try {
                parse(bytes, name);
                ADD_FAILURE() << o.file << " read without error";
            } catch (const ExcelParseException& e) {
                EXPECT_NE(std::string(e.what()).find(o.error), std::string::npos) << o.file << ": " << e.what();
            }
            continue;
        }
        ExcelSheetList sheets;
        try {
            sheets = parse(bytes, name);
        } catch (const std::exception& e) {
            ADD_FAILURE() << o.file << ": " << e.what();
            continue;
        }
        ASSERT_FALSE(sheets.isEmpty()) << o.file;
        ASSERT_EQ(sheets[0].data.size(), o.rows) << o.file;
        const ExcelRowMap& row = sheets[0].data[o.row];
        EXPECT_EQ(row.size(), o.columns) << o.file;
        if (o.text != nullptr) {
            EXPECT_EQ(row.value(QString::fromUtf8(o.column)), QString::fromUtf8(o.text)) << o.file;
        }
    }
    // Every regression input has its outcome here.
    covered.sort();
    EXPECT_EQ(spreadsheetRegressionFiles(), covered);
}

TEST(SpreadsheetRegressions, DeeplyNestedOpenDocumentIsRead) {
    for (const char* file : {"ods-nested-spans-stack-overflow.ods", "ods-nested-row-groups-stack-overflow.ods"}) {
        const QList<DecodedTable> tables =
            TableDecoder::decodeArchive(spreadsheetRegression(QString::fromUtf8(file)).first);
        ASSERT_EQ(tables.size(), 1) << file;
        ASSERT_EQ(tables[0].rowCount, 1) << file;
        EXPECT_EQ(ExcelSheetBuilder::convertCellValueToString(tables[0].rows[0][0]), QStringLiteral("x")) << file;
    }
}

// The data table's widths of the sheets that once took tens of seconds to lay out: a header of
// 16,384 names (each name searched in every sampled row), and 100,000 cells naming one shared text
// of 60 MiB (measured whole).
TEST(SpreadsheetRegressions, DataTableWidthsOfWideAndLongSheets) {
    const ExcelSheetList wide =
        parse(spreadsheetRegression(QStringLiteral("csv-wide-header-column-widths-hang.csv.gz")).first,
              QStringLiteral("w.csv"));
    ASSERT_EQ(wide.size(), 1);
    const QList<double> widths = ExcelSemantics::columnWidths(900, wide[0].columnNames(), wide[0].data);
    ASSERT_EQ(widths.size(), 16384);
    EXPECT_EQ(widths.first(), 70);         // "c0" over "1"
    EXPECT_EQ(widths.last(), 50 + 6 * 8);  // "c16383"
    const ExcelSheetList shared =
        parse(spreadsheetRegression(QStringLiteral("xlsx-long-shared-text-column-widths-hang.xlsx.gz")).first,
              QStringLiteral("s.xlsx"));
    ASSERT_EQ(shared.size(), 1);
    EXPECT_EQ(ExcelSemantics::columnWidths(std::nullopt, {"h"}, shared[0].data), QList<double>{65536 + 50});
    EXPECT_EQ(ExcelSemantics::columnWidths(900, {"h"}, shared[0].data), QList<double>{900});
    EXPECT_TRUE(ExcelSemantics::isCellMatched("h", "AAA", 99999, shared[0].data, 0));
}

TEST(SpreadsheetRegressions, PassEveryReadersFuzzBody) {
    using fuzz::SpreadsheetTarget;
    for (const QString& file : spreadsheetRegressionFiles()) {
        const QByteArray bytes = spreadsheetRegression(file).first;
        ASSERT_FALSE(bytes.isEmpty()) << file.toStdString();
        for (const SpreadsheetTarget target :
             {SpreadsheetTarget::detect, SpreadsheetTarget::xlsxZip, SpreadsheetTarget::xls,
              SpreadsheetTarget::spreadsheetXml, SpreadsheetTarget::html, SpreadsheetTarget::tableArchive,
              SpreadsheetTarget::tableCsv}) {
            EXPECT_TRUE(fuzz::readSpreadsheet(target, reinterpret_cast<const uint8_t*>(bytes.constData()),
                                              size_t(bytes.size())))
                << file.toStdString();
        }
    }
}

}  // namespace
}  // namespace qp
