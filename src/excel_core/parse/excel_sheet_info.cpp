#include "excel_core/parse/excel_sheet_info.h"

namespace qp {

void ExcelRowMap::insert(const QString& key, const QString& value) {
    qsizetype at = keys_.indexOf(key);
    if (at < 0) {
        at = keys_.size();
        keys_.append(key);
    }
    if (values_.size() <= at) {
        values_.resize(at + 1);
    }
    values_[at] = value;
}

QStringList ExcelRowMap::values() const {
    if (values_.size() >= keys_.size()) {
        return values_;
    }
    QStringList all = values_;
    all.resize(keys_.size());
    return all;
}

std::optional<QString> ExcelRowMap::value(const QString& key) const {
    const qsizetype at = keys_.indexOf(key);
    if (at < 0) {
        return std::nullopt;
    }
    return at < values_.size() ? values_.at(at) : QString();
}

ojson ExcelRowMap::toJson() const {
    ojson map = ojson::object();
    for (qsizetype i = 0; i < keys_.size(); ++i) {
        map[keys_.at(i).toStdString()] = i < values_.size() ? values_.at(i).toStdString() : std::string();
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
