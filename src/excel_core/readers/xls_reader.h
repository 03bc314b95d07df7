// Excel 97-2003 workbooks: the BIFF8 records of the workbook stream read into dense sheet grids.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include "excel_core/parse/excel_cell_value.h"

namespace qp {

struct XlsSheetData {
    QString name;
    ExcelRawGrid rows;  // cells without a value are empty texts
    int rowCount = 0;
    int columnCount = 0;
};

namespace XlsReader {

// The sheets of the workbook in BOUNDSHEET order. Throws the container's format errors and
// ExcelGridLimitError for a grid beyond the bounds.
QList<XlsSheetData> read(const QByteArray& bytes);
// The same within the bounds of a budget the caller holds (the grids stay charged to it).
QList<XlsSheetData> read(const QByteArray& bytes, ExcelGridBudget& budget);

// The sheets of a workbook stream already taken out of its container.
QList<XlsSheetData> readWorkbookStream(const QByteArray& stream);

// True when the workbook seems to refer to external data (a SUPBOOK record of 1024 bytes or more);
// never throws.
bool containsExternalReferences(const QByteArray& bytes);

// RK number encoding: a 30-bit integer or the upper half of a double, optionally divided by 100.
double rkToDouble(quint32 rk);

// The strings of an SST record and its CONTINUE records, given as their data chunks.
QStringList readSharedStrings(const QList<QByteArray>& chunks);

}  // namespace XlsReader

}  // namespace qp
