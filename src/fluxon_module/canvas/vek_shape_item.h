// The payload of a shape item.
#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "fluxon_component/enums/enum_table.h"
#include "fluxon_component/values/json_read.h"
#include "fluxon_module/canvas/edit_type.h"

namespace qp {

enum class ShapeType { line, rectangle, roundedRectangle, circle, ellipse, triangle };
inline constexpr EnumTable<ShapeType, 6> kShapeTypeTable{"ShapeType",
                                                         {{{ShapeType::line, "line", 0},
                                                           {ShapeType::rectangle, "rectangle", 1},
                                                           {ShapeType::roundedRectangle, "roundedRectangle", 2},
                                                           {ShapeType::circle, "circle", 3},
                                                           {ShapeType::ellipse, "ellipse", 4},
                                                           {ShapeType::triangle, "triangle", 5}}}};

struct VEKShapeItem {
    double strokeWidth = 0;  // mm
    ShapeType shapeType = ShapeType::line;
    bool isDash = false;
    QString dashValues;         // reals separated by "," (dash, gap, ...)
    double roundedCorner = -1;  // -1 when the document stores none

    static VEKShapeItem fromJson(const ojson& map);
    ojson toJson() const;
    QString toString() const;

    VEKShapeItem copyWith(std::optional<QString> dashValues = std::nullopt, std::optional<bool> isDash = std::nullopt,
                          std::optional<double> roundedCorner = std::nullopt,
                          std::optional<ShapeType> shapeType = std::nullopt,
                          std::optional<double> strokeWidth = std::nullopt) const;

    static double strokeWidthFrom(const ojson* value);

    bool operator==(const VEKShapeItem&) const = default;
};

namespace DashValuesExt {
// Each ","-separated part as a real; a part that does not parse (an empty one too) gives 0.
QList<double> dashValuesList(const QString& text);
}  // namespace DashValuesExt

namespace VeKShapeItemArg {
inline bool isLine(const VEKShapeItem& s) { return s.shapeType == ShapeType::line; }
// The dash pattern; an empty pattern of a dashed outline is "1,1,1,1".
QList<double> dashValuesList(const VEKShapeItem& s);
}  // namespace VeKShapeItemArg

namespace ShapeTypeExt {
// The resize mode a shape asks for: line widthOnly, circle equal, ellipse and rounded rectangle
// nonEqual; rectangle and triangle none (the caller keeps its own).
std::optional<ScaleMode> scaleModeFromAngle(ShapeType type);
}  // namespace ShapeTypeExt

}  // namespace qp
