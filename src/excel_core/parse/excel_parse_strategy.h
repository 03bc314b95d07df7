// A spreadsheet reader, and the error of a parse that no reader could read.
#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <stdexcept>

#include "excel_core/parse/excel_sheet_info.h"
#include "excel_core/parse/excel_source.h"

namespace qp {

class ExcelParseStrategy {
  public:
    virtual ~ExcelParseStrategy() = default;
    virtual QString name() const = 0;
    // The sheets of the source; the reader reads the bytes itself. The source outlives the call.
    virtual QCoro::Task<ExcelSheetList> parseAllSheets(const ExcelSource& source) const = 0;
};

// Every reader tried failed or found no data row.
class ExcelParseException : public std::runtime_error {
  public:
    explicit ExcelParseException(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

}  // namespace qp
