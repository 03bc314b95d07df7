// One fuzz input for each spreadsheet reader: arbitrary bytes through content detection and a
// reader. A reader may fail with an exception; it must never crash, hang or run away with memory.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <exception>

#include "excel_core/decoder/table_decoder.h"
#include "excel_core/parse/excel_format_detector.h"
#include "excel_core/readers/html_table_strategy.h"
#include "excel_core/readers/spreadsheet_xml_strategy.h"
#include "excel_core/readers/table_parser_strategy.h"
#include "excel_core/readers/xls_parser_strategy.h"
#include "excel_core/readers/xlsx_zip_strategy.h"

namespace qp::fuzz {

enum class SpreadsheetTarget { detect, xlsxZip, xls, spreadsheetXml, html, tableArchive, tableCsv };

inline void readSpreadsheet(SpreadsheetTarget target, const uint8_t* data, size_t size) {
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        switch (target) {
            case SpreadsheetTarget::detect:
                ExcelFormatDetector::detect(bytes);
                ExcelFormatDetector::decodeText(bytes, 8192);
                break;
            case SpreadsheetTarget::xlsxZip:
                XlsxZipStrategy::parseBytes(bytes);
                break;
            case SpreadsheetTarget::xls:
                XlsParserStrategy::parseBytes(bytes);
                break;
            case SpreadsheetTarget::spreadsheetXml:
                SpreadsheetXmlStrategy::parseText(ExcelFormatDetector::decodeText(bytes));
                break;
            case SpreadsheetTarget::html:
                HtmlTableStrategy::parseText(ExcelFormatDetector::decodeText(bytes));
                break;
            case SpreadsheetTarget::tableArchive:
                TableParserStrategy::parseBytes(bytes, QStringLiteral("input.xlsx"));
                break;
            case SpreadsheetTarget::tableCsv:
                TableParserStrategy::parseBytes(bytes, QStringLiteral("input.csv"));
                break;
        }
    } catch (const std::exception&) {
        // a failed read is an answer, not a crash
    }
}

}  // namespace qp::fuzz
