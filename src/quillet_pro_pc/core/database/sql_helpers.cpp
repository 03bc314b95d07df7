#include "quillet_pro_pc/core/database/sql_helpers.h"

#include <sqlite3.h>

namespace qp::sql {

long long insert(SQLite::Database& db, const char* table, const SqlColumns& columns) {
    std::string sql = "INSERT INTO " + quoted(table);
    if (columns.empty()) {
        sql += " DEFAULT VALUES";
    } else {
        std::string names;
        std::string marks;
        for (size_t i = 0; i < columns.size(); ++i) {
            names += (i > 0 ? ", " : "") + quoted(columns[i].first);
            marks += (i > 0 ? ", ?" : "?");
        }
        sql += " (" + names + ") VALUES (" + marks + ")";
    }
    SQLite::Statement statement(db, sql);
    for (size_t i = 0; i < columns.size(); ++i) {
        bindSqlValue(statement, static_cast<int>(i + 1), columns[i].second);
    }
    statement.exec();
    return db.getLastInsertRowid();
}

int update(SQLite::Database& db, const char* table, const SqlColumns& columns, const char* whereColumn,
           const SqlValue& whereValue) {
    if (columns.empty()) {
        return 0;
    }
    std::string sql = "UPDATE " + quoted(table) + " SET ";
    for (size_t i = 0; i < columns.size(); ++i) {
        sql += (i > 0 ? ", " : "") + quoted(columns[i].first) + " = ?";
    }
    sql += " WHERE " + quoted(whereColumn) + " = ?";
    SQLite::Statement statement(db, sql);
    int index = 1;
    for (const auto& [name, value] : columns) {
        bindSqlValue(statement, index++, value);
    }
    bindSqlValue(statement, index, whereValue);
    return statement.exec();
}

int variableLimit(SQLite::Database& db) { return sqlite3_limit(db.getHandle(), SQLITE_LIMIT_VARIABLE_NUMBER, -1); }

}  // namespace qp::sql
