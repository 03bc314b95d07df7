#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace qp {

// Line dotting of a print job; a job turns dotting on only for `on`.
enum class AutoDottedType { off, on, auto_ };

constexpr std::string_view autoDottedTypeName(AutoDottedType t) {
    switch (t) {
        case AutoDottedType::off:
            return "off";
        case AutoDottedType::on:
            return "on";
        case AutoDottedType::auto_:
            return "auto";
    }
    return "off";
}

// The integer code the printer settings table stores for each mode.
inline constexpr std::array<std::pair<AutoDottedType, int>, 3> kAutoDottedTypeCodes{{
    {AutoDottedType::off, 0},
    {AutoDottedType::on, 1},
    {AutoDottedType::auto_, 2},
}};

constexpr int autoDottedTypeCode(AutoDottedType type) {
    for (const auto& [value, code] : kAutoDottedTypeCodes) {
        if (value == type) {
            return code;
        }
    }
    return 0;
}

// The mode stored under `code`, or none when no mode has it.
constexpr std::optional<AutoDottedType> autoDottedTypeFromCode(long long code) {
    for (const auto& [value, c] : kAutoDottedTypeCodes) {
        if (c == code) {
            return value;
        }
    }
    return std::nullopt;
}

}  // namespace qp
