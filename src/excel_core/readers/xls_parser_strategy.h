// The reader of Excel 97-2003 workbooks (compound document with a BIFF8 workbook stream).
#pragma once

#include "excel_core/parse/excel_parse_strategy.h"

namespace qp {

class XlsParserStrategy : public ExcelParseStrategy {
  public:
    QString name() const override { return QStringLiteral("xls_biff8"); }
    QCoro::Task<ExcelSheetList> parseAllSheets(const ExcelSource& source) const override;

    // Every sheet of the workbook, also those without rows. Writes a diagnostic line when the
    // workbook seems to refer to external data.
    static ExcelSheetList parseBytes(const QByteArray& bytes);

    static constexpr const char* kExternalReferenceLog =
        "[excel] 检测到 xls 可能包含外部数据源引用，解析结果可能不完整";
};

}  // namespace qp
