// Extension families on sizes, rectangles, points and edge insets: fitting, minimum sizes, rotation.
// Angles of the rotation members are in radians.
#pragma once

#include <QList>
#include <QMarginsF>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <array>
#include <optional>

#include "fluxon_component/extensions/geometry_types.h"

namespace qp {

namespace KWSize {
// This size fitted into the box with its aspect ratio kept. A size larger than the box shrinks until
// it fits; a size that fits both ways is scaled up to touch the box when `fillWithRadio` is true and
// returned unchanged otherwise.
QSizeF kwContainIn(const QSizeF& self, const QSizeF& box, bool fillWithRadio = true);

// This size raised to at least `minSize` (there is no upper bound). With `keepAspectRatio` the
// size's own ratio is kept; a degenerate (near zero) size is replaced by the minimum but keeps the
// ratio taken from the original size (1 when its height is near zero).
QSizeF kwEnsureMinMaxSize(const QSizeF& self, const QSizeF& minSize, bool keepAspectRatio = true);

// (other width / width, other height / height).
QPointF kwSizeScale(const QSizeF& self, const QSizeF& other);

// The smaller of the two factors of kwSizeScale.
double kwMinSizeScale(const QSizeF& self, const QSizeF& other);

// The smaller of width and height.
double kwValueMin(const QSizeF& self);

// The offset of this size's top-left corner when placed in the box with the alignment.
QPointF kwAlignIn(const QSizeF& self, const QSizeF& box, const Alignment& alignment);
}  // namespace KWSize

namespace KWRect {
// The rectangle grown outward by the insets.
QRectF kwAugmentInsets(const QRectF& self, const QMarginsF& insets);

// The rectangle moved so that its left and top are the given ones (an absent one keeps its value);
// width and height are unchanged.
QRectF copy(const QRectF& self, std::optional<double> left = std::nullopt, std::optional<double> top = std::nullopt);
}  // namespace KWRect

namespace OffsetRotate {
// The point rotated by `angle` radians about `center`.
QPointF kwRotate(const QPointF& self, const QPointF& center, double angle);
}  // namespace OffsetRotate

namespace RectRotate {
// The four corners rotated about `center`, in the order top-left, top-right, bottom-left, bottom-right.
std::array<QPointF, 4> kwRectRotateFourVertices(const QRectF& self, const QPointF& center, double angle);

// The smallest axis-aligned rectangle holding every point; an empty list gives the null rectangle
// (0, 0, 0, 0).
QRectF kwGetBounds(const QList<QPointF>& points);

// The axis-aligned bounds of the rectangle rotated about `center`.
QRectF kwRotateRect(const QRectF& self, const QPointF& center, double angle);
}  // namespace RectRotate

namespace EdgeInsetsScale {
// Each of the four sides divided by `scale` (keeps a margin's on-screen size under a zoom).
QMarginsF scaleIn(const QMarginsF& self, double scale);
}  // namespace EdgeInsetsScale

namespace BorderRadiusExt {
// Radii of 1000 on all four corners: a pill or circle for any control smaller than 2000 pixels.
BorderRadius semicircle();
}  // namespace BorderRadiusExt

}  // namespace qp
