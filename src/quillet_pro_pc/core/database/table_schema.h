// Declarations of the tables of a user database: column names, SQL types, null rules and defaults.
#pragma once

#include <string>
#include <vector>

namespace qp {

struct ColumnSpec {
    const char* name;
    const char* sqlType;  // "TEXT", "INTEGER", "REAL", "BLOB"
    bool notNull;
    const char* defaultSql;  // SQL of the constant default, or nullptr
    bool requiredOnInsert;
    const char* constraint;  // extra column constraint ("UNIQUE", "PRIMARY KEY AUTOINCREMENT") or nullptr
};

struct TableSchema {
    const char* name;
    std::vector<ColumnSpec> columns;
    std::vector<const char*> primaryKey;  // table-level primary key columns (empty: none)

    // "CREATE TABLE IF NOT EXISTS" with every current column.
    std::string createSql() const;
    // "ALTER TABLE ... ADD COLUMN" for one declared column.
    std::string addColumnSql(const char* column) const;
    const ColumnSpec* column(const char* name) const;
};

// The seven tables in their declaration and creation order.
namespace AppTables {
const TableSchema& canvasInfo();
const TableSchema& pattern();
const TableSchema& materialInfo();
const TableSchema& fontNameItem();
const TableSchema& printerSetting();
const TableSchema& nfcPattern();
const TableSchema& pdfHistory();
const std::vector<const TableSchema*>& all();
}  // namespace AppTables

}  // namespace qp
