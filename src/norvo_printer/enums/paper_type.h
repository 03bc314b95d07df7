#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace qp {

// Paper kinds a printer can be loaded with. Two fixed encodings are in use: the value name (stored
// as a template's default paper type) and the paper code (the supported-paper list and the KPL
// paper byte). Note the codes: noGap is 2 and blackMark is 1; 3 is no paper type.
enum class PaperType { gap, noGap, blackMark, tattoo };

namespace PaperTypeCodes {
struct Entry {
    PaperType value;
    std::string_view name;
    int code;
};
inline constexpr std::array<Entry, 4> kTable{{
    {PaperType::gap, "gap", 0},
    {PaperType::noGap, "noGap", 2},
    {PaperType::blackMark, "blackMark", 1},
    {PaperType::tattoo, "tattoo", 4},
}};
}  // namespace PaperTypeCodes

constexpr int paperTypeCode(PaperType t) {
    for (const auto& e : PaperTypeCodes::kTable)
        if (e.value == t) return e.code;
    return 0;
}

constexpr std::string_view paperTypeName(PaperType t) {
    for (const auto& e : PaperTypeCodes::kTable)
        if (e.value == t) return e.name;
    return "gap";
}

// The value with this paper code, or none when no value has it.
constexpr std::optional<PaperType> paperTypeFromCode(long long code) {
    for (const auto& e : PaperTypeCodes::kTable)
        if (e.code == code) return e.value;
    return std::nullopt;
}

// The value with exactly this name (case-sensitive), or none.
constexpr std::optional<PaperType> paperTypeFromName(std::string_view name) {
    for (const auto& e : PaperTypeCodes::kTable)
        if (e.name == name) return e.value;
    return std::nullopt;
}

}  // namespace qp
