/*
 * Chooses a decoder by file name, CSV text for a name ending in ".csv" in any case and an archive
 * otherwise, then turns each decoded table into a sheet. Decoding and sheet building draw on the
 * same budget.
 */
#include "excel_core/readers/table_parser_strategy.h"

#include "excel_core/decoder/table_decoder.h"
#include "excel_core/parse/excel_sheet_builder.h"

namespace qp {

ExcelSheetList TableParserStrategy::parseBytes(const QByteArray& bytes, const QString& fileName) {
    ExcelGridBudget budget;
    QList<DecodedTable> tables;
    if (fileName.toLower().endsWith(QLatin1String(".csv"))) {
        // A UTF-8 byte yields at most one UTF-16 code unit, so two bytes per input byte is an
        // upper bound.
        budget.charge(2 * bytes.size());  // the text
        const QString text = TableDecoder::decodeStrictUtf8(bytes);
        tables.append(TableDecoder::decodeCsv(text, budget));
    } else {
        tables = TableDecoder::decodeArchive(bytes, budget);
    }
    ExcelSheetList sheets;
    for (const DecodedTable& table : tables) {
        ExcelSheetInfo sheet;
        sheet.name = table.name;
        sheet.data = ExcelSheetBuilder::processSheetData(table.rows, table.columnCount, &budget);
        sheet.rowCount = table.rowCount;
        sheet.columnCount = table.columnCount;
        sheets.append(std::move(sheet));
    }
    return sheets;
}

QCoro::Task<ExcelSheetList> TableParserStrategy::parseAllSheets(const ExcelSource& source) const {
    QCoro::Task<QByteArray> reading = source.readBytes();
    const QByteArray bytes = co_await std::move(reading);
    // The source is a reference used again after the wait, so it must outlive the task.
    co_return parseBytes(bytes, source.fileName());
}

}  // namespace qp
