// Header-row choice, column names and cell texts of the sheet builder.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "excel_core/parse/excel_sheet_builder.h"
#include "excel_test_support.h"
#include "fluxon_component/format_exception.h"

namespace qp {
namespace {

using namespace ExcelSheetBuilder;

ExcelCellValue t(const char* s) { return QString::fromUtf8(s); }
const ExcelCellValue kAbsent{};

TEST(SheetBuilder, CellTexts) {
    const struct {
        ExcelCellValue value;
        const char* text;
    } cases[] = {
        {12.0, "12"},
        {12.5, "12.50"},
        {0.125, "0.13"},  // an exact half rounds away from zero
        {2.675, "2.67"},  // stored just below 2.675
        {-0.125, "-0.13"},
        {3.14159, "3.14"},
        {1e20, "100000000000000000000"},
        {qint64(-42), "-42"},
        {true, "是"},
        {false, "否"},
        {ExcelDateTime{QDate(2024, 3, 1), 0}, "2024-03-01 00:00:00"},
        {t("  x  "), "x"},
        {kAbsent, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(convertCellValueToString(c.value), QString::fromUtf8(c.text)) << c.text;
    }
    EXPECT_THROW(convertCellValueToString(std::numeric_limits<double>::quiet_NaN()), FormatException);
    EXPECT_THROW(convertCellValueToString(std::numeric_limits<double>::infinity()), FormatException);
}

TEST(SheetBuilder, PlainTextIsTheShortestRoundTripForm) {
    const struct {
        double value;
        const char* text;
    } cases[] = {{12.0, "12.0"},     {0.1, "0.1"},           {1e21, "1e+21"}, {1e20, "100000000000000000000.0"},
                 {1.5e-7, "1.5e-7"}, {0.000001, "0.000001"}, {-2.5, "-2.5"},  {123456.789, "123456.789"}};
    for (const auto& c : cases) {
        EXPECT_EQ(plainText(c.value), QString::fromLatin1(c.text)) << c.text;
    }
}

TEST(SheetBuilder, HeaderRowByScores) {
    // A title row over the header: row 1 scores 1.0 against 0.33.
    const ExcelRawGrid titled{
        {t("员工信息表"), kAbsent, kAbsent}, {t("姓名"), t("年龄"), t("部门")}, {t("张三"), qint64(30), t("研发")}};
    EXPECT_EQ(determineHeaderRow(titled), 1);
    const QList<ExcelRowMap> data = processSheetData(titled);
    ASSERT_EQ(data.size(), 1);
    EXPECT_EQ(data[0].keys(), (QStringList{"姓名", "年龄", "部门"}));
    EXPECT_EQ(data[0].values(), (QStringList{"张三", "30", "研发"}));
    // Numbers only (0.6) under names (1.0).
    EXPECT_EQ(determineHeaderRow({{qint64(1), qint64(2), qint64(3)}, {t("a"), t("b"), t("c")}}), 1);
    // Equal scores keep the earlier row; digit texts count as numbers, padded ones as text.
    EXPECT_EQ(determineHeaderRow({{t("a"), t("1"), kAbsent}, {t("b"), t("2"), kAbsent}}), 0);
    EXPECT_EQ(determineHeaderRow({{t("1"), t("2")}, {t(" 1"), t("2")}}), 1);
    EXPECT_EQ(determineHeaderRow({{}, {kAbsent}, {}}), 0);
}

TEST(SheetBuilder, ColumnNames) {
    EXPECT_EQ(extractHeaders({t("编号"), kAbsent, t("名称"), t("  ")}), (QStringList{"编号", "列2", "名称", "列4"}));
    EXPECT_EQ(makeHeadersUnique({"数量", "数量", "数量"}), (QStringList{"数量", "数量(2)", "数量(3)"}));
    EXPECT_EQ(makeHeadersUnique({"A", "A", "A(2)"}), (QStringList{"A", "A(2)", "A(2)"}));
    EXPECT_EQ(makeHeadersUnique({"x", ""}), (QStringList{"x", "列2"}));
}

TEST(SheetBuilder, RowsShorterLongerAndEmpty) {
    const ExcelRawGrid grid{{t("a"), t("b")}, {t("1")}, {t("   "), kAbsent}, {t("2"), t("3"), t("4"), t("5")}, {}};
    const QList<ExcelRowMap> data = processSheetData(grid);
    ASSERT_EQ(data.size(), 2);
    EXPECT_EQ(data[0].keys(), (QStringList{"a", "b"}));
    EXPECT_EQ(data[0].values(), (QStringList{"1", ""}));
    EXPECT_EQ(data[1].keys(), (QStringList{"a", "b", "额外列1", "额外列2"}));
    EXPECT_EQ(data[1].values(), (QStringList{"2", "3", "4", "5"}));
    // A repeated generated name: the later text takes the earlier place.
    const QList<ExcelRowMap> repeated = processSheetData({{t("A"), t("A"), t("A(2)")}, {t("1"), t("2"), t("3")}});
    ASSERT_EQ(repeated.size(), 1);
    EXPECT_EQ(repeated[0].keys(), (QStringList{"A", "A(2)"}));
    EXPECT_EQ(repeated[0].values(), (QStringList{"1", "3"}));
    EXPECT_TRUE(processSheetData({}).isEmpty());
    EXPECT_TRUE(ExcelSheetInfo{}.columnNames().isEmpty());
}

TEST(SheetBuilder, ShortRowsOfAWideGrid) {
    // A grid whose rows end at their last present cell reads like the same grid padded to its width.
    const ExcelRawGrid ragged{{t("title")}, {t("a"), t("b"), t("c")}, {t("1")}};
    const ExcelRawGrid padded{{t("title"), kAbsent, kAbsent}, {t("a"), t("b"), t("c")}, {t("1"), kAbsent, kAbsent}};
    EXPECT_EQ(determineHeaderRow(ragged, 3), determineHeaderRow(padded));
    EXPECT_EQ(processSheetData(ragged, 3), processSheetData(padded));
    EXPECT_EQ(extractHeaders({t("x")}, 3), (QStringList{"x", "列2", "列3"}));
    // A header of 16,384 columns over 20,000 one-cell rows: the rows share its names and keep one
    // text each, far inside the memory bound.
    ExcelRawGrid wide{ExcelRawRow(16384, t("h"))};
    for (int i = 0; i < 20000; ++i) {
        wide.append({t("x")});
    }
    ExcelGridBudget budget;
    const QList<ExcelRowMap> rows = processSheetData(wide, 0, &budget);
    ASSERT_EQ(rows.size(), 20000);
    EXPECT_EQ(rows.last().size(), 16384);
    EXPECT_EQ(rows.last().values().at(16383), QString());
    EXPECT_LT(budget.bytesUsed(), qint64(8) << 20);
    // Extra cells: a header already named like an extra column takes the extra cell's text, as a
    // later insert would; rows with as many extras share their names.
    const QList<ExcelRowMap> extras =
        processSheetData({{t("额外列2"), t("b")}, {t("1"), t("2"), t("3"), t("4")}, {t("5"), t("6"), t("7"), t("8")}});
    ASSERT_EQ(extras.size(), 2);
    EXPECT_EQ(extras[0].keys(), (QStringList{"额外列2", "b", "额外列1"}));
    EXPECT_EQ(extras[0].values(), (QStringList{"4", "2", "3"}));
    ExcelRowMap inserted = buildRowData({"额外列2", "b"}, {t("1"), t("2")});
    inserted.insert(QStringLiteral("额外列1"), QStringLiteral("3"));
    inserted.insert(QStringLiteral("额外列2"), QStringLiteral("4"));
    EXPECT_EQ(extras[0], inserted);
    EXPECT_EQ(extras[1].value(QStringLiteral("额外列2")), QStringLiteral("8"));
}

// The rows of a sheet find a name through the sheet's table of places, or at the place the caller
// gives: both answer as a search through the row's own names does, for rows with and without extra
// cells (the first row, whose names are the table's columns, with more of them than the others),
// for names only other rows have, and for names the sheet lacks.
TEST(SheetBuilder, RowsFindNamesAsTheirOwnListDoes) {
    const QList<ExcelRowMap> rows = processSheetData({{t("a"), t("b")},
                                                      {t("1"), t("2"), t("3"), t("4"), t("5")},
                                                      {t("6")},
                                                      {t("7"), t("8"), t("9"), t("10"), t("11"), t("12"), t("13")},
                                                      {t("14"), t("15")}});
    ASSERT_EQ(rows.size(), 4);
    const QStringList columns = rows.first().keys();
    EXPECT_EQ(columns, (QStringList{"a", "b", "额外列1", "额外列2", "额外列3"}));
    QStringList names = rows[2].keys();
    names << QStringLiteral("absent") << QString();
    for (qsizetype r = 0; r < rows.size(); ++r) {
        const ExcelRowMap& row = rows[r];
        for (const QString& name : names) {
            const qsizetype own = row.keys().indexOf(name);
            const std::optional<QString> expected =
                own < 0 ? std::nullopt : std::optional<QString>(row.values().at(own));
            EXPECT_EQ(row.indexOf(name), own) << r << " " << name.toStdString();
            EXPECT_EQ(row.value(name), expected) << r << " " << name.toStdString();
            // Any place given, the right one or another: the same answer.
            for (qsizetype place = -1; place <= columns.size(); ++place) {
                EXPECT_EQ(row.value(name, place), expected) << r << " " << name.toStdString() << " at " << place;
            }
        }
    }
    EXPECT_FALSE(rows[1].value(QStringLiteral("额外列2")));
    EXPECT_EQ(rows[2].value(QStringLiteral("额外列5"), 6), QStringLiteral("13"));
    // A name set later is found too, though the sheet's table does not know it.
    ExcelRowMap row = rows[1];
    row.insert(QStringLiteral("late"), QStringLiteral("x"));
    row.insert(QStringLiteral("b"), QStringLiteral("y"));
    EXPECT_EQ(row.value(QStringLiteral("late")), QStringLiteral("x"));
    EXPECT_EQ(row.value(QStringLiteral("b"), 1), QStringLiteral("y"));
    EXPECT_EQ(row.keys(), (QStringList{"a", "b", "late"}));
}

TEST(SheetBuilder, SheetJson) {
    ExcelSheetInfo sheet{QStringLiteral("S"), processSheetData({{t("k")}, {t("v")}}), 2, std::nullopt};
    EXPECT_EQ(sheet.toJson().dump(), R"({"name":"S","data":[{"k":"v"}],"rowCount":2,"columnCount":null})");
    sheet.columnCount = 1;
    EXPECT_EQ(sheet.toJson()["columnCount"], 1);
}

TEST(ExcelDates, CivilArithmeticAndEpochs) {
    EXPECT_EQ(ExcelDates::fromSerial(45292, false)->toCellText(), "2024-01-01 00:00:00");
    EXPECT_EQ(ExcelDates::fromSerial(45292.75, false)->toCellText(), "2024-01-01 18:00:00");
    EXPECT_EQ(ExcelDates::fromSerial(44927, false)->toIsoText(), "2023-01-01T00:00:00.000");
    EXPECT_EQ(ExcelDates::fromSerial(45292 - 1462, true)->toCellText(), "2024-01-01 00:00:00");
    EXPECT_EQ(ExcelDates::fromSerial(0.5 + 1.0 / 86'400'000 * 0.6, false)->toPlainText(), "1899-12-30 12:00:00.001");
    EXPECT_EQ(ExcelDates::fromSerial(2958465, false)->toCellText(), "9999-12-31 00:00:00");
    EXPECT_FALSE(ExcelDates::fromSerial(2958465.5, false));
    EXPECT_FALSE(ExcelDates::fromSerial(0, false));
    EXPECT_TRUE(ExcelDates::isDateFormatCode(QStringLiteral("yyyy/mm/dd")));
    EXPECT_FALSE(ExcelDates::isDateFormatCode(QStringLiteral("0.00\" days\"")));
    EXPECT_FALSE(ExcelDates::isDateFormatCode(QStringLiteral("m/d")));
    EXPECT_FALSE(ExcelDates::isDateFormatCode(QStringLiteral("mm:ss")));
    EXPECT_TRUE(ExcelDates::isDateFormatCode(QStringLiteral("[hh]:mm")));
    EXPECT_FALSE(ExcelDates::formatCodeShowsDate(QStringLiteral("hh:mm")));
}

TEST(ExcelGridBudget, NamesTheLimit) {
    ExcelGridBudget budget;
    EXPECT_NO_THROW(budget.take(1'048'576, 16));
    try {
        budget.take(1'048'577, 1);
        FAIL();
    } catch (const ExcelGridLimitError& e) {
        EXPECT_NE(std::string(e.what()).find("1048576"), std::string::npos);
    }
    EXPECT_THROW(budget.take(1, 16'385), ExcelGridLimitError);
    try {
        budget.take(1'048'576, 16);  // the workbook's cells together pass 25 M
        FAIL();
    } catch (const ExcelGridLimitError& e) {
        EXPECT_NE(std::string(e.what()).find("25000000"), std::string::npos);
    }
    // Memory: charged up to the bound, given back, and a refusal counts nothing.
    ExcelGridBudget memory;
    memory.charge(ExcelGridBudget::kMaxBytes - 10);
    EXPECT_NO_THROW(memory.expect(10));
    try {
        memory.charge(11);
        FAIL();
    } catch (const ExcelGridLimitError& e) {
        EXPECT_NE(std::string(e.what()).find("512 MiB"), std::string::npos);
    }
    EXPECT_EQ(memory.bytesUsed(), ExcelGridBudget::kMaxBytes - 10);
    memory.release(100);
    EXPECT_NO_THROW(memory.charge(110));
}

}  // namespace
}  // namespace qp
