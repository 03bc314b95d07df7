// The reader of HTML tables, scanning the text with fixed patterns; one sheet per table.
#pragma once

#include "excel_core/parse/excel_cell_value.h"
#include "excel_core/parse/excel_parse_strategy.h"

namespace qp {

class HtmlTableStrategy : public ExcelParseStrategy {
  public:
    QString name() const override { return QStringLiteral("html_table"); }
    QCoro::Task<ExcelSheetList> parseAllSheets(const ExcelSource& source) const override;

    // One sheet per table that has rows, within the grid and memory bounds of one workbook.
    static ExcelSheetList parseText(QStringView text);
    // The cell texts of a table's content, row by row; bounds are checked while reading.
    static ExcelRawGrid parseRows(QStringView text, ExcelGridBudget& budget);
    // A cell's markup as text: line breaks for <br> and </p>, tags removed, references decoded,
    // runs of blanks as one space, trimmed.
    static QString cellText(QStringView html);
    // Named entities, "&#x..." and "&#..." references, then "&amp;", in that order. A reference to a
    // code point above U+10FFFF throws FormatException.
    static QString decodeEntities(const QString& text);
};

}  // namespace qp
