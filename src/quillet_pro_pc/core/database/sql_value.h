// Values bound to statement parameters, and present-or-absent column values of partial rows.
#pragma once

#include <SQLiteCpp/Statement.h>

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace qp {

// SQL NULL, INTEGER, REAL, TEXT or BLOB.
using SqlValue = std::variant<std::monostate, std::int64_t, double, QString, QByteArray>;

inline SqlValue sqlText(const std::optional<QString>& text) {
    return text ? SqlValue(*text) : SqlValue(std::monostate{});
}
inline SqlValue sqlBlob(const std::optional<QByteArray>& bytes) {
    return bytes ? SqlValue(*bytes) : SqlValue(std::monostate{});
}

// Binds `value` to the 1-based parameter `index`.
inline void bindSqlValue(SQLite::Statement& statement, int index, const SqlValue& value) {
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                statement.bind(index);
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                statement.bind(index, static_cast<int64_t>(v));
            } else if constexpr (std::is_same_v<T, double>) {
                statement.bind(index, v);
            } else if constexpr (std::is_same_v<T, QString>) {
                statement.bind(index, v.toStdString());
            } else {
                statement.bind(index, static_cast<const void*>(v.constData()), static_cast<int>(v.size()));
            }
        },
        value);
}

// A column value of a partial row: absent (insert uses the default, update keeps the stored value)
// or present (possibly NULL for a nullable column).
template <typename T>
struct Value {
    bool present = false;
    T value{};

    Value() = default;
    Value(T v) : present(true), value(std::move(v)) {}  // NOLINT(google-explicit-constructor)
    static Value absent() { return Value(); }

    bool operator==(const Value&) const = default;
};

// The present columns of a partial row, in table order: (column name, value).
using SqlColumns = std::vector<std::pair<const char*, SqlValue>>;

}  // namespace qp
