/*
 * Finds, sets and serialises cell texts by column name. Lookups go through indexOf, which uses the
 * shared position table when the row has one and a linear search otherwise; the position found
 * then indexes the texts. The text list may be shorter than the name list, so the readers here
 * give an empty text for a name past its end.
 */
#include "excel_core/parse/excel_sheet_info.h"

namespace qp {

namespace {

// Names of one sheet are mostly the same strings, shared: equal when they share their characters.
bool sameName(const QString& a, const QString& b) {
    return a.size() == b.size() && (a.constData() == b.constData() || a == b);
}

}  // namespace

void ExcelRowMap::insert(const QString& key, const QString& value) {
    qsizetype at = indexOf(key);
    if (at < 0) {
        at = keys_.size();
        keys_.append(key);
        positions_.reset();  // the sheet's table does not know the new name
    }
    // Texts may stop before this name: with names a, b, c and one kept text, setting c grows the
    // list to three and leaves b empty.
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

qsizetype ExcelRowMap::indexOf(const QString& key) const {
    if (!positions_) {
        return keys_.indexOf(key);
    }
    const auto it = positions_->constFind(key);
    // The table can also hold names that only longer rows have, so a position at or past this
    // row's name count means the column is absent here.
    if (it == positions_->cend() || *it >= keys_.size()) {
        return -1;
    }
    return sameName(keys_.at(*it), key) ? *it : keys_.indexOf(key);
}

std::optional<QString> ExcelRowMap::value(const QString& key) const {
    const qsizetype at = indexOf(key);
    if (at < 0) {
        return std::nullopt;
    }
    return textAt(at);
}

std::optional<QString> ExcelRowMap::value(const QString& key, qsizetype position) const {
    if (position >= 0 && position < keys_.size() && sameName(keys_.at(position), key)) {
        return textAt(position);
    }
    return value(key);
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
