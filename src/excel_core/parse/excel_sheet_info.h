// One parsed sheet: its data rows as maps from column name to cell text.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "fluxon_component/values/json_read.h"

namespace qp {

// One data row: column name to cell text, in insertion order. Setting a name that is already there
// replaces its text in place. Rows of one sheet share their list of names; a row keeps texts only
// up to its last given one (the names after it have empty texts).
class ExcelRowMap {
  public:
    ExcelRowMap() = default;
    // A row whose names are distinct (the builder resolves repeats before); values may be fewer
    // than keys, the missing ones empty.
    ExcelRowMap(QStringList keys, QStringList values) : keys_(std::move(keys)), values_(std::move(values)) {}

    void insert(const QString& key, const QString& value);

    const QStringList& keys() const { return keys_; }
    // One text per name.
    QStringList values() const;
    qsizetype size() const { return keys_.size(); }
    bool isEmpty() const { return keys_.isEmpty(); }
    bool contains(const QString& key) const { return keys_.contains(key); }
    // The text under key; none when the row has no such column.
    std::optional<QString> value(const QString& key) const;

    ojson toJson() const;

    bool operator==(const ExcelRowMap& other) const { return keys_ == other.keys_ && values() == other.values(); }

  private:
    QStringList keys_;
    QStringList values_;
};

struct ExcelSheetInfo {
    QString name;
    QList<ExcelRowMap> data;
    int rowCount = 0;
    std::optional<int> columnCount;

    // The names of the first data row, in order; empty without data.
    QStringList columnNames() const { return data.isEmpty() ? QStringList() : data.first().keys(); }

    // {"name", "data", "rowCount", "columnCount"} (columnCount null when absent).
    ojson toJson() const;

    bool operator==(const ExcelSheetInfo&) const = default;
};

using ExcelSheetList = QList<ExcelSheetInfo>;

}  // namespace qp
