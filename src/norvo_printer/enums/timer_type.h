#pragma once

#include <optional>
#include <string_view>

namespace qp {

// Kind of a printer timer, with the integer the KPL timer reply carries.
enum class TimerType { countdown = 0, clock = 1 };

constexpr int timerTypeValue(TimerType t) { return static_cast<int>(t); }

// The value carrying v, or none.
constexpr std::optional<TimerType> timerTypeFromValue(long long v) {
    if (v == 0) return TimerType::countdown;
    if (v == 1) return TimerType::clock;
    return std::nullopt;
}

constexpr std::string_view timerTypeName(TimerType t) { return t == TimerType::clock ? "clock" : "countdown"; }

}  // namespace qp
