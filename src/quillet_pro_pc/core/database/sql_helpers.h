// Small helpers shared by the data-access objects: reading columns and building bound statements.
#pragma once

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "quillet_pro_pc/core/database/sql_value.h"

namespace qp::sql {

inline QString text(const SQLite::Column& c) { return QString::fromUtf8(c.getText()); }

inline std::optional<QString> optText(const SQLite::Column& c) {
    if (c.isNull()) {
        return std::nullopt;
    }
    return QString::fromUtf8(c.getText());
}

inline std::optional<QByteArray> optBlob(const SQLite::Column& c) {
    if (c.isNull()) {
        return std::nullopt;
    }
    return QByteArray(static_cast<const char*>(c.getBlob()), c.getBytes());
}

inline std::string quoted(const char* name) { return std::string("\"") + name + "\""; }

// INSERT of the present columns (DEFAULT VALUES when none); returns the new row id.
long long insert(SQLite::Database& db, const char* table, const SqlColumns& columns);

// UPDATE of the present columns on the rows where `whereColumn` = `whereValue`; returns the changed count.
// No present column changes nothing and gives 0.
int update(SQLite::Database& db, const char* table, const SqlColumns& columns, const char* whereColumn,
           const SqlValue& whereValue);

// Prepared statements kept by their text, for the many rows of one bulk write: each is prepared once and
// reset for every further use.
class StatementCache {
  public:
    explicit StatementCache(SQLite::Database& db) : db_(db) {}
    SQLite::Database& database() { return db_; }
    // The statement for `sql`, ready for new bindings.
    SQLite::Statement& get(const std::string& sql);

  private:
    SQLite::Database& db_;
    std::unordered_map<std::string, std::unique_ptr<SQLite::Statement>> statements_;
};

// insert and update through a cache of prepared statements.
long long insert(StatementCache& cache, const char* table, const SqlColumns& columns);
int update(StatementCache& cache, const char* table, const SqlColumns& columns, const char* whereColumn,
           const SqlValue& whereValue);

// Largest number of bound parameters of one statement on this connection.
int variableLimit(SQLite::Database& db);

}  // namespace qp::sql
