// Stored enumeration codes in label JSON.
#pragma once

#include <cmath>

#include "fluxon_component/enums/enum_table.h"
#include "fluxon_component/values/json_read.h"

namespace qp::EnumJson {

// The code of a number that equals an integer (1 and 1.0 alike); none for anything else.
inline std::optional<int> numberCode(const ojson* v) {
    if (v == nullptr) {
        return std::nullopt;
    }
    if (v->is_number_integer()) {
        const qint64 i =
            v->is_number_unsigned() ? qint64(std::min<quint64>(v->get<quint64>(), 1u << 30)) : v->get<qint64>();
        if (i < -(1 << 30) || i > (1 << 30)) {
            return std::nullopt;
        }
        return int(i);
    }
    if (v->is_number_float()) {
        const double d = v->get<double>();
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < double(1 << 30)) {
            return int(d);
        }
    }
    return std::nullopt;
}

// The code of a JSON integer only (1.0 does not count).
inline std::optional<int> integerCode(const ojson* v) {
    if (v == nullptr || !v->is_number_integer()) {
        return std::nullopt;
    }
    return numberCode(v);
}

// The value whose code equals the number under key, else the fallback.
template <typename E, std::size_t N>
E fromNumber(const EnumTable<E, N>& table, const ojson& map, const char* key, E fallback) {
    const auto code = numberCode(LabelJson::find(map, key));
    return code ? table.fromCode(*code, fallback) : fallback;
}

// The value whose code equals the JSON integer under key, else the fallback.
template <typename E, std::size_t N>
E fromInteger(const EnumTable<E, N>& table, const ojson& map, const char* key, E fallback) {
    const auto code = integerCode(LabelJson::find(map, key));
    return code ? table.fromCode(*code, fallback) : fallback;
}

}  // namespace qp::EnumJson
