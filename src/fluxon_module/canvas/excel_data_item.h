// The binding of a text or code payload to a spreadsheet column.
#pragma once

#include <QString>

#include "fluxon_component/values/json_read.h"

namespace qp {

struct ExcelFieldModel {
    QString originName;   // the name in the file
    QString displayName;  // the name shown to the user

    static ExcelFieldModel fromJson(const ojson& map);
    ojson toJson() const;
    QString toString() const;

    bool operator==(const ExcelFieldModel&) const = default;
};

struct ExcelDataItem {
    QString fileId;
    ExcelFieldModel sheetName;
    ExcelFieldModel cellName;
    bool showCellName = true;

    // "fileId" text and "sheetName"/"cellName" objects are required; "showCellName" defaults to true.
    static ExcelDataItem fromJson(const ojson& map);
    ojson toJson() const;
    QString toString() const;

    bool operator==(const ExcelDataItem&) const = default;
};

}  // namespace qp
