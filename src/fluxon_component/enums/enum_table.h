// Compile-time tables that join the values of an enumeration to their names and stored codes.
#pragma once

#include <QString>
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace qp {

template <typename E, typename Code = int>
struct EnumEntry {
    E value;
    std::string_view name;
    Code code;
};

// One row per value, in declaration order. `typeName` is used by the text form "Type.value".
template <typename E, std::size_t N, typename Code = int>
struct EnumTable {
    std::string_view typeName;
    std::array<EnumEntry<E, Code>, N> entries;

    static constexpr std::size_t size() { return N; }

    // Position of `value` in the table, or N when absent.
    constexpr std::size_t indexOf(E value) const {
        for (std::size_t i = 0; i < N; ++i) {
            if (entries[i].value == value) {
                return i;
            }
        }
        return N;
    }

    constexpr Code codeOf(E value) const {
        const std::size_t i = indexOf(value);
        return i < N ? entries[i].code : Code{};
    }

    constexpr std::string_view nameOf(E value) const {
        const std::size_t i = indexOf(value);
        return i < N ? entries[i].name : std::string_view{};
    }

    constexpr std::optional<E> fromCode(Code code) const {
        for (const auto& entry : entries) {
            if (entry.code == code) {
                return entry.value;
            }
        }
        return std::nullopt;
    }

    // The value stored under `code`, or `fallback` for a code no value carries.
    constexpr E fromCode(Code code, E fallback) const { return fromCode(code).value_or(fallback); }

    constexpr std::optional<E> fromName(std::string_view name) const {
        for (const auto& entry : entries) {
            if (entry.name == name) {
                return entry.value;
            }
        }
        return std::nullopt;
    }

    // "TypeName.valueName", the text form every shared enumeration shows.
    QString toString(E value) const {
        const std::string_view name = nameOf(value);
        return QString::fromLatin1(typeName.data(), qsizetype(typeName.size())) + QLatin1Char('.') +
               QString::fromLatin1(name.data(), qsizetype(name.size()));
    }
};

}  // namespace qp
