// One parsed sheet: its data rows as maps from column name to cell text.
#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "fluxon_component/values/json_read.h"

namespace qp {

// One data row: column name to cell text, in insertion order. Setting a name that is already there
// replaces its text in place. Rows of one sheet share their list of names; a row keeps texts only
// up to its last given one (the names after it have empty texts).
//
// The rows of a parsed sheet carry the first names of one list of the sheet and share one table of
// where each name of that list sits, so a name is found by one look-up, or at once where the caller
// knows its position (the sheet's columns are the names of its first row, in order).
class ExcelRowMap {
  public:
    // Name to its position in the sheet's list of names.
    using NamePositions = QHash<QString, int>;

    ExcelRowMap() = default;
    // A row whose names are distinct (the builder resolves repeats before); values may be fewer
    // than keys, the missing ones empty. `positions`, when given, holds every name of the row at
    // its position among the keys (and may hold names of the sheet past them); without it names are
    // searched one by one.
    ExcelRowMap(QStringList keys, QStringList values, std::shared_ptr<const NamePositions> positions = nullptr)
        : keys_(std::move(keys)), values_(std::move(values)), positions_(std::move(positions)) {}

    void insert(const QString& key, const QString& value);

    const QStringList& keys() const { return keys_; }
    // One text per name.
    QStringList values() const;
    qsizetype size() const { return keys_.size(); }
    bool isEmpty() const { return keys_.isEmpty(); }
    bool contains(const QString& key) const { return indexOf(key) >= 0; }
    // The position of key among the names; -1 when the row has no such column.
    qsizetype indexOf(const QString& key) const;
    // The text under key; none when the row has no such column.
    std::optional<QString> value(const QString& key) const;
    // The same, where the caller expects key at `position` (the column's place in the sheet): found
    // there without a look-up when the name is that one.
    std::optional<QString> value(const QString& key, qsizetype position) const;
    // The text at a position of the names (empty past the kept texts).
    QString textAt(qsizetype position) const {
        return position >= 0 && position < values_.size() ? values_.at(position) : QString();
    }

    ojson toJson() const;

    bool operator==(const ExcelRowMap& other) const { return keys_ == other.keys_ && values() == other.values(); }

  private:
    QStringList keys_;
    QStringList values_;
    std::shared_ptr<const NamePositions> positions_;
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
