// The reader that hands the content to the spreadsheet table decoder: archives (xlsx, OpenDocument)
// and, for a file named *.csv, CSV text.
#pragma once

#include "excel_core/parse/excel_parse_strategy.h"

namespace qp {

class TableParserStrategy : public ExcelParseStrategy {
  public:
    QString name() const override { return QStringLiteral("table_parser"); }
    QCoro::Task<ExcelSheetList> parseAllSheets(const ExcelSource& source) const override;

    static ExcelSheetList parseBytes(const QByteArray& bytes, const QString& fileName);
};

}  // namespace qp
