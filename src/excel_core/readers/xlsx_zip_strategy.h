// The xlsx reader that scans the XML parts of the archive as text with fixed patterns.
#pragma once

#include <QHash>
#include <QList>
#include <QStringList>

#include "excel_core/parse/excel_cell_value.h"
#include "excel_core/parse/excel_parse_strategy.h"

namespace qp {

class XlsxZipStrategy : public ExcelParseStrategy {
  public:
    QString name() const override { return QStringLiteral("xlsx_zip"); }
    QCoro::Task<ExcelSheetList> parseAllSheets(const ExcelSource& source) const override;

    // The sheets of the archive in the order of their part names; an unreadable archive gives none.
    static ExcelSheetList parseBytes(const QByteArray& bytes);

    // The number-format facts of the cell formats.
    struct DateStyle {
        QList<int> cellFormats;             // number-format id of every cellXfs entry
        QHash<int, QString> customFormats;  // id to format code
        bool isDate(qint64 styleIndex) const;
    };

    static QStringList parseSharedStrings(QStringView text);
    // The same from the part's bytes: UTF-16 (after its byte-order mark) is decoded first; UTF-8 is
    // read as it is, only the texts of the runs decoded, each only as far as a cell keeps.
    static QStringList parseSharedStrings(const QByteArray& bytes);
    static DateStyle parseStyles(QStringView text);
    // The raw grid of a worksheet part from A1 to the last stored cell; a row ends after its last
    // stored cell. Grid and memory bounds are checked while reading.
    static ExcelRawGrid parseSheet(QStringView text, const QStringList& sharedStrings, const DateStyle& styles,
                                   bool date1904, ExcelGridBudget& budget);
    // 1-based column of a reference's leading letters ("AB12" gives 28); 0 without letters.
    static qint64 columnIndex(QStringView reference);
};

}  // namespace qp
