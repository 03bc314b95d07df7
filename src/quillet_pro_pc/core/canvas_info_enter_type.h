// Where a label size was made, with the integer code the canvas sizes table stores.
#pragma once

#include <array>
#include <utility>

namespace qp {

enum class CanvasInfoEnterType { def, edit, pdf, pic };

inline constexpr std::array<std::pair<CanvasInfoEnterType, int>, 4> kCanvasInfoEnterTypeCodes{{
    {CanvasInfoEnterType::def, 0},
    {CanvasInfoEnterType::edit, 1},
    {CanvasInfoEnterType::pdf, 2},
    {CanvasInfoEnterType::pic, 3},
}};

constexpr int canvasInfoEnterTypeCode(CanvasInfoEnterType type) {
    for (const auto& [value, code] : kCanvasInfoEnterTypeCodes) {
        if (value == type) {
            return code;
        }
    }
    return 1;
}

}  // namespace qp
