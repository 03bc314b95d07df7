// Label shape of a canvas size or template, with the integer shape code stored and sent for it.
#pragma once

#include <array>
#include <cstdint>

namespace qp {

enum class CanvasShape { none, circle, rectangle };

// Shape codes in declaration order; the code is also the shape's JSON value ("shapeType").
inline constexpr std::array<std::pair<CanvasShape, int>, 3> kCanvasShapeCodes{{
    {CanvasShape::none, 0},
    {CanvasShape::circle, 1},
    {CanvasShape::rectangle, 2},
}};

constexpr int shapeTypeCode(CanvasShape shape) {
    for (const auto& [value, code] : kCanvasShapeCodes) {
        if (value == shape) {
            return code;
        }
    }
    return 2;
}

}  // namespace qp
