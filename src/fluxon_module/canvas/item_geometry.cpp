/*
 * Derives the boxes of a label item from its origin, size and angle, tells which handle or region
 * a point hits, and works out the size during a drag. Rotation enters through upright bounds of
 * the turned box, so the handles sit on the corners of those bounds and not on the turned corners
 * of the item itself. A hit test runs from findTapDirectionType through isPointInside to a handle
 * rectangle, whose place comes from the bounds and whose size comes from the FindTabContext.
 * Dragging takes a separate path: scale mode, optional text measurement, then limits. No state is
 * kept between calls.
 */
#include "fluxon_module/canvas/item_geometry.h"

#include <cmath>

#include "fluxon_component/extensions/kw_geometry.h"
#include "fluxon_component/extensions/kw_number.h"
#include "fluxon_module/canvas/find_tab_context.h"

namespace qp {

namespace {
// Pi / 180: an angle of 90 becomes about 1.5708.
constexpr double kDegreesToRadians = 0.017453292519943295;
constexpr double kBottomRightReach = 10;  // screen pixels beyond a handle, each direction
}  // namespace

// Normalizing first swaps the edges of a rectangle with negative width or height, since the
// comparisons need left <= right and top <= bottom. A rectangle from 0 to 10 holds x = 0 but not x
// = 10, so neighbours sharing an edge do not both claim a point on it, and a rectangle without
// width or height holds no point. QRectF::contains would count the far edges too.
bool rectContainsHalfOpen(const QRectF& rect, const QPointF& point) {
    const QRectF r = rect.normalized();
    return point.x() >= r.left() && point.x() < r.right() && point.y() >= r.top() && point.y() < r.bottom();
}

double DrawAttributesItemArg::width(const DrawAttributeItem& i) { return i.size.width(); }

double DrawAttributesItemArg::height(const DrawAttributeItem& i) { return i.size.height(); }

// The midpoint of the unrotated box and also the pivot of rotatedAabb, so turning an item leaves
// its centre in place. Origin (10, 20) with size 40 x 20 gives (30, 30).
QPointF DrawAttributesItemArg::center(const DrawAttributeItem& i) {
    return i.origin + QPointF(i.size.width() / 2, i.size.height() / 2);
}

double DrawAttributesItemArg::radian(const DrawAttributeItem& i) { return i.angle * kDegreesToRadians; }

QRectF DrawAttributesItemArg::rect(const DrawAttributeItem& i) { return QRectF(i.origin, i.size); }

QRectF DrawAttributesItemArg::lRect(const DrawAttributeItem& i) { return QRectF(QPointF(0, 0), i.size); }

QPointF DrawAttributesItemArg::lCenter(const DrawAttributeItem& i) {
    return QPointF(i.size.width() / 2, i.size.height() / 2);
}

// An item at (10, 20) of 40 x 20 turned by 90 degrees has bounds from (20, 10) to (40, 50): the
// sides swap around the centre (30, 30).
QRectF DrawAttributesItemArg::rotatedAabb(const DrawAttributeItem& i) {
    return RectRotate::kwRotateRect(rect(i), center(i), radian(i));
}

double DrawAttributesItemArg::maxY(const DrawAttributeItem& i) { return rotatedAabb(i).bottom(); }

bool DrawAttributesItemArg::isVerticalAngle(const DrawAttributeItem& i) {
    return ConvertDoubleKW::kwIsVerticalAngle(i.angle);
}

bool DrawAttributesItemArg::isAspectRatioLocked(const DrawAttributeItem& i) { return i.scaleMode == ScaleMode::equal; }

// Unlike the height, the width does not depend on the kind of content: being locked or a multiple
// box is all that rules it out.
bool DrawAttributesItemArg::isWidthAdjustable(const DrawAttributeItem& i) { return !isMultipleBox(i) && !i.locked; }

bool DrawAttributesItemArg::isHeightAdjustable(const DrawAttributeItem& i) {
    if (isMultipleBox(i) || i.locked) {
        return false;
    }
    // The shape test stands before the dereference of shapeItem, so items of other kinds do not
    // reach it; keep that order.
    return isRealPicture(i) || isRealMaterial(i) || isRealOneCode(i) || isRealTwoCode(i) ||
           (isRealShape(i) && !VeKShapeItemArg::isLine(*i.shapeItem));
}

// x is the side named by valueType and the result is the opposite one. At 40 x 20 the ratio is 2,
// so width 60 gives height 30 and height 30 gives width 60. Both sides of the item must be
// non-zero for the result to be finite.
double DrawAttributesItemArg::convertByAspectRatio(const DrawAttributeItem& i, SizeValueType valueType, double x) {
    const double ratio = i.size.width() / i.size.height();
    return valueType == SizeValueType::width ? x / ratio : x * ratio;
}

QSizeF DrawAttributesItemArg::dragUpdateSize(const DrawAttributeItem& i, const QPointF& delta,
                                             const TextMeasureCallback& measure, const QSizeF& minSize) {
    const double w = i.size.width();
    const double h = i.size.height();
    QSizeF candidate;
    // With a size of 40 x 20 and a delta of (5, 3), heightOnly gives 40 x 23, widthOnly 45 x 20
    // and nonEqual 45 x 23. In equal mode both sides take the same factor, which keeps the ratio:
    // a factor of 1.5 gives 60 x 30.
    switch (i.scaleMode) {
        case ScaleMode::equal: {
            const double s = KWSize::kwMinSizeScale(i.size, QSizeF(w + delta.x(), h + delta.y()));
            // A box without width or height has no ratio to scale by: it keeps its size and is
            // raised to the minimum below, instead of taking a size of infinities or NaN.
            candidate = std::isfinite(s) ? QSizeF(w * s, h * s) : i.size;
            break;
        }
        case ScaleMode::heightOnly:
            candidate = QSizeF(w, h + delta.y());
            break;
        case ScaleMode::widthOnly:
            candidate = QSizeF(w + delta.x(), h);
            break;
        case ScaleMode::nonEqual:
            candidate = QSizeF(w + delta.x(), h + delta.y());
            break;
    }
    // The callback receives the dragged candidate as originItemSize, not the item's present size.
    // Without a callback, or when it returns none, the candidate stands.
    if (isRegardAsText(i) && measure) {
        const TextMeasureRequest request{*i.textItem, candidate, i.editType, i.angle, TextCalculateSizeType::drag};
        if (const std::optional<QSizeF> measured = measure(request)) {
            candidate = *measured;
        }
    }
    // The limits come last so that they also bind a size returned by the text measurement.
    return KWSize::kwEnsureMinMaxSize(candidate, minSize, i.scaleMode == ScaleMode::equal);
}

// Turns about the local centre, so the result need not start at (0, 0): 40 x 20 at 90 degrees
// gives bounds from (10, -10) to (30, 30).
QRectF DrawAttributesItemLabel::lRectRotate(const DrawAttributeItem& i) {
    return RectRotate::kwRotateRect(DrawAttributesItemArg::lRect(i), DrawAttributesItemArg::lCenter(i),
                                    DrawAttributesItemArg::radian(i));
}

QRectF DrawAttributesItemLabel::rectRotate(const DrawAttributeItem& i) { return DrawAttributesItemArg::rotatedAabb(i); }

namespace {
// Taken off a corner, this centres the handle on it: a 6 x 6 handle for corner (20, 10) starts at
// (17, 7).
QPointF halfHandle(const QSizeF& handle) { return QPointF(handle.width() / 2, handle.height() / 2); }
}  // namespace

QPointF DrawAttributeItemFind::tlOrigin(const DrawAttributeItem& i, const FindTabContext& ctx) {
    return DrawAttributesItemArg::rotatedAabb(i).topLeft() - halfHandle(ctx.tlSizeDot());
}

QPointF DrawAttributeItemFind::trOrigin(const DrawAttributeItem& i, const FindTabContext& ctx) {
    return DrawAttributesItemArg::rotatedAabb(i).topRight() - halfHandle(ctx.trSizeDot());
}

QPointF DrawAttributeItemFind::blOrigin(const DrawAttributeItem& i, const FindTabContext& ctx) {
    return DrawAttributesItemArg::rotatedAabb(i).bottomLeft() - halfHandle(ctx.blSizeDot());
}

QPointF DrawAttributeItemFind::brOrigin(const DrawAttributeItem& i, const FindTabContext& ctx) {
    return DrawAttributesItemArg::rotatedAabb(i).bottomRight() - halfHandle(ctx.brSizeDot());
}

QRectF DrawAttributeItemFind::tlRect(const DrawAttributeItem& i, const FindTabContext& ctx) {
    return QRectF(tlOrigin(i, ctx), ctx.tlSizeDot());
}

QRectF DrawAttributeItemFind::trRect(const DrawAttributeItem& i, const FindTabContext& ctx) {
    return QRectF(trOrigin(i, ctx), ctx.trSizeDot());
}

QRectF DrawAttributeItemFind::blRect(const DrawAttributeItem& i, const FindTabContext& ctx) {
    return QRectF(blOrigin(i, ctx), ctx.blSizeDot());
}

// Dividing by the scale turns screen pixels into label units, so the extra reach looks equally
// large at each zoom: at scale 2 it is 5 units. The origin stays that of the plain handle, so the
// area grows to the right and downwards, away from the item.
QRectF DrawAttributeItemFind::brHitRect(const DrawAttributeItem& i, const FindTabContext& ctx) {
    const double reach = kBottomRightReach / ctx.scale();
    return QRectF(brOrigin(i, ctx), ctx.brSizeDot() + QSizeF(reach, reach));
}

// inside and outSide test the same bounds, so for outSide a true result still means that the point
// lies within them.
bool DrawAttributeItemFind::isPointInside(const DrawAttributeItem& i, const FindTabContext& ctx, const QPointF& point,
                                          TapDirectionType tapDirectionType) {
    switch (tapDirectionType) {
        case TapDirectionType::topLeft:
            return rectContainsHalfOpen(tlRect(i, ctx), point);
        case TapDirectionType::topRight:
            return rectContainsHalfOpen(trRect(i, ctx), point);
        case TapDirectionType::bottomLeft:
            return rectContainsHalfOpen(blRect(i, ctx), point);
        case TapDirectionType::bottomRight:
            return rectContainsHalfOpen(brHitRect(i, ctx), point);
        case TapDirectionType::inside:
        case TapDirectionType::outSide:
            return rectContainsHalfOpen(DrawAttributesItemArg::rotatedAabb(i), point);
    }
    return false;
}

// The handles come before the inside test because each is centred on a corner and partly covers
// the bounds; tested later, that part would count as inside. Where handles of a small item
// overlap, the earlier test wins, so top-left beats bottom-right.
TapDirectionType DrawAttributeItemFind::findTapDirectionType(const DrawAttributeItem& i, const QPointF& point,
                                                             const FindTabContext& ctx) {
    if (isPointInside(i, ctx, point, TapDirectionType::topLeft)) {
        return TapDirectionType::topLeft;
    }
    if (isPointInside(i, ctx, point, TapDirectionType::topRight)) {
        return TapDirectionType::topRight;
    }
    // For other items a point on this corner falls through to the later tests and may end as
    // inside or outSide.
    if (DrawAttributesItemArg::isRealPicture(i) && isPointInside(i, ctx, point, TapDirectionType::bottomLeft)) {
        return TapDirectionType::bottomLeft;
    }
    if (isPointInside(i, ctx, point, TapDirectionType::bottomRight)) {
        return TapDirectionType::bottomRight;
    }
    if (isPointInside(i, ctx, point, TapDirectionType::inside)) {
        return TapDirectionType::inside;
    }
    return TapDirectionType::outSide;
}

}  // namespace qp
