/*
 * Reads worksheets, their rows and their cells by scanning the text, and rebuilds the column
 * positions that the markup leaves implicit. A running column is moved by explicit indexes and
 * merge widths, and gaps are filled with empty strings, so a value's place in its row list is its
 * column. Views into the text pass from level to level, and one budget covers all worksheets
 * together. Padding is checked and charged before it is allocated, since a short attribute can ask
 * for a very wide row.
 */
#include "excel_core/readers/spreadsheet_xml_strategy.h"

#include "excel_core/parse/excel_format_detector.h"
#include "excel_core/parse/excel_numbers.h"
#include "excel_core/parse/excel_sheet_builder.h"
#include "excel_core/readers/text_scan.h"

namespace qp {

using namespace TextScan;

namespace {

// The value after the first `name="` in the text (case ignored), up to the next double quote.
std::optional<QString> valueAfter(QStringView text, QLatin1StringView lowerName) {
    // The name carries its own equals sign and opening quote and must be lower case, because find
    // lowers only the text.
    const qsizetype at = find(text, 0, lowerName);
    if (at < 0) {
        return std::nullopt;
    }
    const qsizetype from = at + lowerName.size();
    const qsizetype close = text.indexOf(QLatin1Char('"'), from);
    if (close < 0) {
        return std::nullopt;
    }
    return text.sliced(from, close - from).toString();
}

std::optional<qint64> intAttribute(QStringView attrs, QLatin1StringView prefixed, QLatin1StringView bare) {
    // Both spellings are tried because attribute() refuses a name that follows a colon, so "index"
    // alone would not find ss:Index. A prefixed value that is no integer does not fall back to the
    // bare name.
    auto raw = attribute(attrs, prefixed);
    if (!raw) {
        raw = attribute(attrs, bare);
    }
    return raw ? ExcelNumbers::parseInteger(raw->trimmed()) : std::nullopt;
}

}  // namespace

ExcelRawGrid SpreadsheetXmlStrategy::parseRows(QStringView text, ExcelGridBudget& budget) {
    ExcelRawGrid grid;
    ElementScanner rows(text, {QLatin1StringView("row")}, Mode::pattern, true);
    Element row;
    while (rows.next(row)) {
        ExcelRawRow cells;
        qint64 column = 0;
        bool any = false;
        ElementScanner cellScanner(row.content, {QLatin1StringView("cell")}, Mode::elementsMayCloseThemselves, true);
        Element cell;
        while (cellScanner.next(cell)) {
            // The index counts from 1 and column from 0. A missing, unreadable or non-positive
            // index leaves the cell at the running column.
            if (const auto index =
                    intAttribute(cell.attributes, QLatin1StringView("ss:index"), QLatin1StringView("index"));
                index && *index >= 1) {
                column = *index - 1;
            }
            ExcelGridBudget::checkShape(1, column + 1);
            QString value;
            if (!cell.selfClosing) {
                if (const auto data = firstElement(cell.content, QLatin1StringView("data"), true)) {
                    // Tags go before references are decoded, so an escaped "&lt;" in the data is
                    // not taken for the start of a tag.
                    value = unescapeXml(removeTags(data->content)).trimmed();
                }
            }
            // Take a first cell "A", then one with index 4 that merges 1 across: column becomes 3,
            // two empty cells are added, the value goes to place 3, and column moves to 5. An
            // index pointing back into the filled part overwrites the value there instead.
            if (cells.size() < column) {
                budget.charge((column - cells.size()) * qint64(sizeof(ExcelCellValue)));
                cells.resize(column, QString());
            }
            budget.charge(ExcelGridBudget::cellBytes(value));
            if (column < cells.size()) {
                cells[column] = value;
            } else {
                cells.append(value);
            }
            any = true;
            const auto merge =
                intAttribute(cell.attributes, QLatin1StringView("ss:mergeacross"), QLatin1StringView("mergeacross"));
            // The cap keeps a huge merge count from overflowing the sum. Merged columns get no
            // cells here; they are padded only if another cell follows.
            column += 1 + (merge && *merge > 0 ? std::min<qint64>(*merge, ExcelGridBudget::kMaxColumns) : 0);
        }
        if (any) {
            ExcelGridBudget::checkShape(grid.size() + 1, 1);
            budget.take(1, cells.size());
            budget.charge(qint64(sizeof(ExcelRawRow)));
            grid.append(std::move(cells));
        }
    }
    return grid;
}

ExcelSheetList SpreadsheetXmlStrategy::parseText(QStringView text) {
    ExcelSheetList sheets;
    ExcelGridBudget budget;
    budget.charge(2 * text.size());
    ElementScanner worksheets(text, {QLatin1StringView("worksheet")}, Mode::pattern, true);
    Element worksheet;
    int k = 0;
    while (worksheets.next(worksheet)) {
        const QStringView whole = text.sliced(worksheet.start, worksheet.end - worksheet.start);
        std::optional<QString> name = valueAfter(whole, QLatin1StringView("ss:name=\""));
        if (!name) {
            name = valueAfter(whole, QLatin1StringView("name=\""));
        }
        // Worksheets without rows are counted too, so the fallback name reflects the position in
        // the file.
        ++k;
        const ExcelRawGrid rows = parseRows(worksheet.content, budget);
        if (rows.isEmpty()) {
            continue;
        }
        ExcelSheetInfo sheet;
        sheet.name = name.value_or(QStringLiteral("Sheet") + QString::number(k));
        sheet.data = ExcelSheetBuilder::processSheetData(rows, 0, &budget);
        sheet.rowCount = int(rows.size());
        sheets.append(std::move(sheet));
    }
    return sheets;
}

QCoro::Task<ExcelSheetList> SpreadsheetXmlStrategy::parseAllSheets(const ExcelSource& source) const {
    QCoro::Task<QByteArray> reading = source.readBytes();
    const QByteArray bytes = co_await std::move(reading);
    const QString text = ExcelFormatDetector::decodeText(bytes);
    co_return parseText(text);
}

}  // namespace qp
