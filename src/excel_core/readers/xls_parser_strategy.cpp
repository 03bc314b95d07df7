/*
 * Turns the bytes of an xls workbook into sheet infos. The check for external references only adds
 * a log line; then the raw grids and the sheets processed from them draw on one budget, so the
 * limits hold for the workbook as a whole and not for each sheet.
 */
#include "excel_core/readers/xls_parser_strategy.h"

#include <QDebug>

#include "excel_core/parse/excel_sheet_builder.h"
#include "excel_core/readers/xls_reader.h"

namespace qp {

ExcelSheetList XlsParserStrategy::parseBytes(const QByteArray& bytes) {
    if (XlsReader::containsExternalReferences(bytes)) {
        qInfo().noquote() << QString::fromUtf8(kExternalReferenceLog);
    }
    ExcelGridBudget budget;
    ExcelSheetList sheets;
    for (const XlsSheetData& data : XlsReader::read(bytes, budget)) {
        ExcelSheetInfo sheet;
        sheet.name = data.name;
        sheet.data = ExcelSheetBuilder::processSheetData(data.rows, 0, &budget);
        sheet.rowCount = data.rowCount;
        sheet.columnCount = data.columnCount;
        sheets.append(std::move(sheet));
    }
    return sheets;
}

QCoro::Task<ExcelSheetList> XlsParserStrategy::parseAllSheets(const ExcelSource& source) const {
    QCoro::Task<QByteArray> reading = source.readBytes();
    const QByteArray bytes = co_await std::move(reading);
    co_return parseBytes(bytes);
}

}  // namespace qp
