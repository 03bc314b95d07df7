#include "excel_core/parse/excel_sheet_info.h"

namespace qp {

void ExcelRowMap::insert(const QString& key, const QString& value) {
    const qsizetype at = keys_.indexOf(key);
    if (at >= 0) {
        values_[at] = value;
        return;
    }
    keys_.append(key);
    values_.append(value);
}

std::optional<QString> ExcelRowMap::value(const QString& key) const {
    const qsizetype at = keys_.indexOf(key);
    return at < 0 ? std::nullopt : std::optional<QString>(values_.at(at));
}

ojson ExcelRowMap::toJson() const {
    ojson map = ojson::object();
    for (qsizetype i = 0; i < keys_.size(); ++i) {
        map[keys_.at(i).toStdString()] = values_.at(i).toStdString();
    }
    return map;
}

ojson ExcelSheetInfo::toJson() const {
    ojson rows = ojson::array();
    for (const ExcelRowMap& row : data) {
        rows.push_back(row.toJson());
    }
    ojson map = ojson::object();
    map["name"] = name.toStdString();
    map["data"] = std::move(rows);
    map["rowCount"] = rowCount;
    map["columnCount"] = columnCount ? ojson(*columnCount) : ojson(nullptr);
    return map;
}

}  // namespace qp
