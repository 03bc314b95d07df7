// Turns a reader's raw grid into data rows: header row among the first three rows, distinct column
// names, every cell as text, empty rows left out.
#pragma once

#include <QStringList>

#include "excel_core/parse/excel_cell_value.h"
#include "excel_core/parse/excel_sheet_info.h"

namespace qp::ExcelSheetBuilder {

// The data rows of a grid (rows after the header row that are not empty). With a width, every row
// of the grid stands for a row of that many cells whose cells after its own are absent. A budget,
// when given, is charged for the rows built.
QList<ExcelRowMap> processSheetData(const ExcelRawGrid& rows, qsizetype width = 0, ExcelGridBudget* budget = nullptr);

// The index of the header row: the best score among the first three rows (earliest on equal
// scores, 0 when none scores above 0). Width as for processSheetData.
int determineHeaderRow(const ExcelRawGrid& rows, qsizetype width = 0);

// Column names from the header row (at least width of them); a blank or absent cell gives "列" and
// its 1-based position.
QStringList extractHeaders(const ExcelRawRow& row, qsizetype width = 0);

// Repeated names get "(n)" with their count; generated names are not compared again.
QStringList makeHeadersUnique(const QStringList& headers);

// One data row under the headers; cells beyond the headers go under "额外列n".
ExcelRowMap buildRowData(const QStringList& headers, const ExcelRawRow& row);

// The shown text of a cell (a text at most ExcelCellText::kMaxLength characters, trimmed). A real
// number that is not finite throws FormatException.
QString convertCellValueToString(const ExcelCellValue& value);

// The plain text form used by the header scores: reals in their shortest form that reads back to
// the same value ("12.0", "1e+21"), booleans "true"/"false", date-times with milliseconds.
QString plainText(const ExcelCellValue& value);

// A cell is empty when absent or when its shown text is blank.
bool isEmptyCell(const ExcelCellValue& value);
// Every cell of the row is empty (a row without cells is empty).
bool isEmptyRow(const ExcelRawRow& row);

}  // namespace qp::ExcelSheetBuilder
