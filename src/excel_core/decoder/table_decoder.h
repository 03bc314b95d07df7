// The spreadsheet table decoder: xlsx and OpenDocument spreadsheet archives (read with libzip and
// pugixml) and CSV text, as named tables of cell values (absent, text, number or boolean).
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include "excel_core/parse/excel_cell_value.h"

namespace qp {

struct DecodedTable {
    QString name;
    // rowCount rows of at most columnCount cells each; absent cells are std::monostate, and a row
    // ends after its last present cell (the cells beyond it are absent).
    ExcelRawGrid rows;
    int rowCount = 0;     // rows up to the last one with a present cell
    int columnCount = 0;  // the widest row
};

namespace TableDecoder {

// The tables of an xlsx workbook (it has "xl/workbook.xml") or an OpenDocument spreadsheet (its
// "mimetype" entry says so), in workbook order. Throws FormatException for bytes that are no archive
// and "Table format unsupported" for an archive of another kind; ExcelGridLimitError beyond the
// grid or memory bounds. Sheets and tables are read a row at a time, never as whole documents.
// Dates come as "2024-01-01T00:00:00.000", times of day as "18:00:00".
QList<DecodedTable> decodeArchive(const QByteArray& bytes);
// The same within the bounds of a budget the caller holds (the memory it charges stays charged
// for the tables returned).
QList<DecodedTable> decodeArchive(const QByteArray& bytes, ExcelGridBudget& budget);

// One table "Sheet1" from CSV text (RFC 4180 quoting; blank lines left out).
DecodedTable decodeCsv(QStringView text);
DecodedTable decodeCsv(QStringView text, ExcelGridBudget& budget);

// Bytes as UTF-8 text; malformed UTF-8 throws FormatException naming the byte offset. A leading
// byte-order mark is dropped.
QString decodeStrictUtf8(const QByteArray& bytes);

}  // namespace TableDecoder

}  // namespace qp
