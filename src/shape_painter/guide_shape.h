// The outlines the shape painter strokes over its whole paint area.
#pragma once

#include "fluxon_component/enums/enum_table.h"

namespace qp {

enum class GuideShape { line, roundedRectangle, ellipse, triangle };

inline constexpr EnumTable<GuideShape, 4> kGuideShapeTable{"GuideShape",
                                                           {{{GuideShape::line, "line", 0},
                                                             {GuideShape::roundedRectangle, "roundedRectangle", 1},
                                                             {GuideShape::ellipse, "ellipse", 2},
                                                             {GuideShape::triangle, "triangle", 3}}}};

}  // namespace qp
