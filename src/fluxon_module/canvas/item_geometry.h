// Geometry of label items for the canvas: boxes in label space (millimetres), rotated bounds, the
// corner handles and what a pointer hits, which sides may be resized, and the size while a handle
// is dragged. Pure functions of an item; nothing here changes one.
//
// Rectangles contain points half-open: the left and top edges are inside, the right and bottom
// edges outside.
#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <functional>
#include <optional>

#include "fluxon_module/canvas/draw_attribute_item.h"

namespace qp {

class FindTabContext;

enum class TapDirectionType { inside, topLeft, topRight, bottomLeft, bottomRight, outSide };
inline constexpr EnumTable<TapDirectionType, 6> kTapDirectionTypeTable{
    "TapDirectionType",
    {{{TapDirectionType::inside, "inside", 0},
      {TapDirectionType::topLeft, "topLeft", 1},
      {TapDirectionType::topRight, "topRight", 2},
      {TapDirectionType::bottomLeft, "bottomLeft", 3},
      {TapDirectionType::bottomRight, "bottomRight", 4},
      {TapDirectionType::outSide, "outSide", 5}}}};

enum class SizeValueType { width, height };

// The editor's text re-measuring callback: the size the item's box must take for that text at
// that size, or none when the item keeps its size.
struct TextMeasureRequest {
    VEKTextItem textItem;
    QSizeF originItemSize;
    EditType editType = EditType::text;
    double angle = 0;
    TextCalculateSizeType calculateSizeType = TextCalculateSizeType::drag;
};
using TextMeasureCallback = std::function<std::optional<QSizeF>(const TextMeasureRequest& request)>;

// Half-open containment.
bool rectContainsHalfOpen(const QRectF& rect, const QPointF& point);

namespace DrawAttributesItemArg {
double width(const DrawAttributeItem& i);
double height(const DrawAttributeItem& i);
QPointF center(const DrawAttributeItem& i);
double radian(const DrawAttributeItem& i);
QRectF rect(const DrawAttributeItem& i);
QRectF lRect(const DrawAttributeItem& i);  // at (0, 0): the item's own space
QPointF lCenter(const DrawAttributeItem& i);
// The axis-aligned bounds of rect rotated about center.
QRectF rotatedAabb(const DrawAttributeItem& i);
// The bottom edge of the rotated bounds.
double maxY(const DrawAttributeItem& i);
bool isVerticalAngle(const DrawAttributeItem& i);
bool isAspectRatioLocked(const DrawAttributeItem& i);
bool isWidthAdjustable(const DrawAttributeItem& i);
// Only pictures, materials, codes and shapes other than lines have an adjustable height.
bool isHeightAdjustable(const DrawAttributeItem& i);
// The other side for side value x at the item's aspect ratio.
double convertByAspectRatio(const DrawAttributeItem& i, SizeValueType valueType, double x);
// The size while a handle is dragged by delta: the resize mode's candidate, re-measured for
// text-like items, then at least minSize (keeping the ratio in equal mode).
QSizeF dragUpdateSize(const DrawAttributeItem& i, const QPointF& delta, const TextMeasureCallback& measure,
                      const QSizeF& minSize);
}  // namespace DrawAttributesItemArg

namespace DrawAttributesItemLabel {
// The rotated bounds in the item's own space.
QRectF lRectRotate(const DrawAttributeItem& i);
QRectF rectRotate(const DrawAttributeItem& i);
}  // namespace DrawAttributesItemLabel

namespace DrawAttributeItemFind {
// Corners of the rotated bounds less half a handle: where each handle's rectangle starts.
QPointF tlOrigin(const DrawAttributeItem& i, const FindTabContext& ctx);
QPointF trOrigin(const DrawAttributeItem& i, const FindTabContext& ctx);
QPointF blOrigin(const DrawAttributeItem& i, const FindTabContext& ctx);
QPointF brOrigin(const DrawAttributeItem& i, const FindTabContext& ctx);
QRectF tlRect(const DrawAttributeItem& i, const FindTabContext& ctx);
QRectF trRect(const DrawAttributeItem& i, const FindTabContext& ctx);
QRectF blRect(const DrawAttributeItem& i, const FindTabContext& ctx);
// The bottom-right handle's hit area: 10 / zoom larger than a handle in each direction.
QRectF brHitRect(const DrawAttributeItem& i, const FindTabContext& ctx);
bool isPointInside(const DrawAttributeItem& i, const FindTabContext& ctx, const QPointF& point,
                   TapDirectionType tapDirectionType = TapDirectionType::inside);
// The handle or region under the point: top-left, top-right, bottom-left (real pictures only),
// bottom-right, inside the rotated bounds, else outSide.
TapDirectionType findTapDirectionType(const DrawAttributeItem& i, const QPointF& point, const FindTabContext& ctx);
}  // namespace DrawAttributeItemFind

}  // namespace qp
