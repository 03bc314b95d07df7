// The reader of XML spreadsheets (Excel 2003 SpreadsheetML), scanning the text with fixed patterns.
#pragma once

#include "excel_core/parse/excel_cell_value.h"
#include "excel_core/parse/excel_parse_strategy.h"

namespace qp {

class SpreadsheetXmlStrategy : public ExcelParseStrategy {
  public:
    QString name() const override { return QStringLiteral("spreadsheet_xml"); }
    QCoro::Task<ExcelSheetList> parseAllSheets(const ExcelSource& source) const override;

    // One sheet per worksheet that has rows. Element names match with or without a namespace prefix.
    static ExcelSheetList parseText(QStringView text);
    // The text grid of a worksheet's content: a cell's ss:Index and ss:MergeAcross set its column.
    static ExcelRawGrid parseRows(QStringView text, ExcelGridBudget& budget);
};

}  // namespace qp
