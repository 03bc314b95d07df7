// Conversions of numbers read from outside into integer types. A plain cast of a real outside the
// target's range is undefined behaviour, and an integer cast wraps around (a code of 2^32 + 200 would
// read as 200); these conversions never leave the target's range instead.
#pragma once

#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <utility>

namespace qp {

// The integer closest to the value within To's range.
template <std::integral To, std::integral From>
constexpr To saturatingCast(From value) {
    if (std::cmp_less(value, std::numeric_limits<To>::min())) {
        return std::numeric_limits<To>::min();
    }
    if (std::cmp_greater(value, std::numeric_limits<To>::max())) {
        return std::numeric_limits<To>::max();
    }
    return static_cast<To>(value);
}

// The real truncated toward zero, NaN as 0, and values beyond To's range as its nearest bound.
template <std::integral To>
To saturatingCast(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    // Both bounds as reals: the lower one is exact (a power of two or 0); the upper one rounds up
    // to the next power of two for 64-bit types, so `>=` catches every real that does not fit.
    constexpr double lower = static_cast<double>(std::numeric_limits<To>::min());
    constexpr double upper = static_cast<double>(std::numeric_limits<To>::max());
    if (value <= lower) {
        return std::numeric_limits<To>::min();
    }
    if (value >= upper) {
        return std::numeric_limits<To>::max();
    }
    return static_cast<To>(value);
}

// A JSON number as an integer of type To: integers saturate, reals are truncated and saturate.
template <std::integral To, typename BasicJson>
To saturatingIntOf(const BasicJson& number) {
    if (number.is_number_unsigned()) {
        return saturatingCast<To>(number.template get<std::uint64_t>());
    }
    if (number.is_number_integer()) {
        return saturatingCast<To>(number.template get<std::int64_t>());
    }
    return saturatingCast<To>(number.template get<double>());
}

}  // namespace qp
