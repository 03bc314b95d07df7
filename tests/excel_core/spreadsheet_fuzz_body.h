// One fuzz input for each spreadsheet reader: arbitrary bytes through content detection and a
// reader, then what the data dialog computes on every sheet read: the column widths (at every
// resize), the cells of the rows it shows first and the search colouring. A reader may fail with an
// exception; it must never crash, hang or run away with memory. False when the dialog's values break
// their rules.
#pragma once

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>

#include "excel_core/binding/excel_semantics.h"
#include "excel_core/decoder/table_decoder.h"
#include "excel_core/parse/excel_format_detector.h"
#include "excel_core/readers/html_table_strategy.h"
#include "excel_core/readers/spreadsheet_xml_strategy.h"
#include "excel_core/readers/table_parser_strategy.h"
#include "excel_core/readers/xls_parser_strategy.h"
#include "excel_core/readers/xlsx_zip_strategy.h"

namespace qp::fuzz {

enum class SpreadsheetTarget { detect, xlsxZip, xls, spreadsheetXml, html, tableArchive, tableCsv };

// The data dialog on each sheet: widths laid out at two sizes (one width per column, at least 70 and
// at most 300 with four or more columns) and the cells and matches of the first rows it shows.
inline bool showInDataTable(const ExcelSheetList& sheets) {
    for (const ExcelSheetInfo& sheet : sheets) {
        const QStringList columns = sheet.columnNames();
        for (const std::optional<double> available : {std::optional<double>(), std::optional<double>(840)}) {
            const QList<double> widths = ExcelSemantics::columnWidths(available, columns, sheet.data);
            if (widths.size() != columns.size()) {
                return false;
            }
            for (const double width : widths) {
                if (!(width > 0) || (columns.size() >= 4 && (width < 70 || width > 300))) {
                    return false;
                }
            }
        }
        for (int row = 0; row < std::min<int>(int(sheet.data.size()), 20); ++row) {
            for (qsizetype column = 0; column < std::min<qsizetype>(columns.size(), 12); ++column) {
                const std::optional<QString> text = sheet.data[row].value(columns[column], column);
                if (text != sheet.data[row].value(columns[column])) {
                    return false;
                }
                ExcelSemantics::isCellMatched(columns[column], QStringLiteral("A"), row, sheet.data, column);
            }
        }
    }
    return true;
}

inline bool readSpreadsheet(SpreadsheetTarget target, const uint8_t* data, size_t size) {
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        switch (target) {
            case SpreadsheetTarget::detect:
                ExcelFormatDetector::detect(bytes);
                ExcelFormatDetector::decodeText(bytes, 8192);
                break;
            case SpreadsheetTarget::xlsxZip:
                return showInDataTable(XlsxZipStrategy::parseBytes(bytes));
            case SpreadsheetTarget::xls:
                return showInDataTable(XlsParserStrategy::parseBytes(bytes));
            case SpreadsheetTarget::spreadsheetXml:
                return showInDataTable(SpreadsheetXmlStrategy::parseText(ExcelFormatDetector::decodeText(bytes)));
            case SpreadsheetTarget::html:
                return showInDataTable(HtmlTableStrategy::parseText(ExcelFormatDetector::decodeText(bytes)));
            case SpreadsheetTarget::tableArchive:
                return showInDataTable(TableParserStrategy::parseBytes(bytes, QStringLiteral("input.xlsx")));
            case SpreadsheetTarget::tableCsv:
                return showInDataTable(TableParserStrategy::parseBytes(bytes, QStringLiteral("input.csv")));
        }
    } catch (const std::exception&) {
        // a failed read is an answer, not a crash
    }
    return true;
}

}  // namespace qp::fuzz
