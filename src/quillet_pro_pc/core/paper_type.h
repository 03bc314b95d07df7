// Paper kinds and line-dotted modes of a printer, with the codes the printer settings table stores.
#pragma once

#include <array>
#include <optional>
#include <utility>

namespace qp {

// Declaration order is gap, noGap, blackMark, tattoo; the paper codes are NOT that order.
enum class PaperType { gap, noGap, blackMark, tattoo };

inline constexpr std::array<std::pair<PaperType, int>, 4> kPaperTypeCodes{{
    {PaperType::gap, 0},
    {PaperType::noGap, 2},
    {PaperType::blackMark, 1},
    {PaperType::tattoo, 4},
}};

constexpr int paperTypeCode(PaperType type) {
    for (const auto& [value, code] : kPaperTypeCodes) {
        if (value == type) {
            return code;
        }
    }
    return 0;
}

constexpr std::optional<PaperType> paperTypeFromCode(long long code) {
    for (const auto& [value, c] : kPaperTypeCodes) {
        if (c == code) {
            return value;
        }
    }
    return std::nullopt;
}

enum class AutoDottedType { off, on, auto_ };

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

constexpr std::optional<AutoDottedType> autoDottedTypeFromCode(long long code) {
    for (const auto& [value, c] : kAutoDottedTypeCodes) {
        if (c == code) {
            return value;
        }
    }
    return std::nullopt;
}

}  // namespace qp
