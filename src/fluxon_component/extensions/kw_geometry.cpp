/*
 * Computes fitted, raised and aligned sizes, grown or moved rectangles, and rotated points with
 * their bounds. The functions are pure: they work on their arguments and return new values.
 * Rotation is layered: a rectangle becomes four corners, each goes through the point rotation, and
 * the bounds are taken from the results.
 */
#include "fluxon_component/extensions/kw_geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qp {

namespace {
constexpr double kEpsilon = 1e-10;
constexpr double kInfinity = std::numeric_limits<double>::infinity();

double clampAtLeast(double value, double lower) { return std::clamp(value, lower, kInfinity); }
}  // namespace

QSizeF KWSize::kwContainIn(const QSizeF& self, const QSizeF& box, bool fillWithRadio) {
    const double w = self.width();
    const double h = self.height();
    const double boxW = box.width();
    const double boxH = box.height();
    // Tries the width as the limiting side first: 400x100 in a 200x100 box gives 200x50. A NaN
    // width also takes this path.
    if (w > boxW || std::isnan(w) || std::isnan(boxW)) {
        const double height = h * boxW / w;
        // The negated comparison also accepts a NaN height, which is then returned rather than
        // passed on to the height-limited case.
        if (!(height > boxH)) {
            return {boxW, height};
        }
    } else if (!(h > boxH)) {
        if (fillWithRadio) {
            // The smaller factor is the one that fits both ways: 50x20 in 200x100 has factors 4
            // and 5, so it becomes 200x80.
            const double scale = std::min(boxW / w, boxH / h);
            return {w * scale, h * scale};
        }
        return self;
    }
    // Reached when the height limits, directly or after the width attempt came out too high:
    // 400x300 in 200x100 would be 200x150, so it becomes about 133.3x100.
    return {w * boxH / h, boxH};
}

QSizeF KWSize::kwEnsureMinMaxSize(const QSizeF& self, const QSizeF& minSize, bool keepAspectRatio) {
    const double minW = minSize.width();
    const double minH = minSize.height();
    if (!keepAspectRatio) {
        // The outer clamp matters for a negative minimum: neither side may end below zero.
        return {clampAtLeast(clampAtLeast(self.width(), minW), 0.0),
                clampAtLeast(clampAtLeast(self.height(), minH), 0.0)};
    }
    // Taken before the size may be replaced below, so it still describes the original. For 100x0
    // with a minimum of 40x20 the ratio is 1, the size becomes 40x20, and the steps after that
    // give 40x40.
    const double ratio =
        std::fabs(self.height()) >= kEpsilon ? std::fabs(self.width()) / std::fabs(self.height()) : 1.0;
    double width = std::fabs(self.width());
    double height = std::fabs(self.height());
    if (width < kEpsilon || height < kEpsilon) {
        width = minW;
        height = minH;
    }
    // The ratio test stops a replaced size from returning early when the minimum has another ratio
    // than the original.
    if (width >= minW && height >= minH && std::fabs(width / height - ratio) < kEpsilon) {
        return {width, height};
    }
    // The larger of the two factors lifts both sides to their minimum: 50x20 with a minimum of
    // 100x60 needs 2 and 3, so 3 gives 150x60.
    double scale = 1.0;
    if (width < minW) {
        scale = std::max(scale, minW / width);
    }
    if (height < minH) {
        scale = std::max(scale, minH / height);
    }
    const double newWidth = clampAtLeast(width * scale, minW);
    // A size with (near) zero width has ratio 0; its height then follows the scaled height so the
    // result stays finite and not below the minimum.
    const double newHeight =
        ratio >= kEpsilon ? clampAtLeast(width * scale / ratio, minH) : clampAtLeast(height * scale, minH);
    return {std::fabs(newWidth), std::fabs(newHeight)};
}

// Needs a receiver with non-zero width and height, as both are divisors.
QPointF KWSize::kwSizeScale(const QSizeF& self, const QSizeF& other) {
    return {other.width() / self.width(), other.height() / self.height()};
}

double KWSize::kwMinSizeScale(const QSizeF& self, const QSizeF& other) {
    const QPointF scale = kwSizeScale(self, other);
    return std::min(scale.x(), scale.y());
}

double KWSize::kwValueMin(const QSizeF& self) { return std::min(self.width(), self.height()); }

// Maps -1, 0 and 1 to none, half and all of the spare room: 40 in 100 gives 0, 30 or 60. A size
// larger than the box has negative room, so its offset can be negative.
QPointF KWSize::kwAlignIn(const QSizeF& self, const QSizeF& box, const Alignment& alignment) {
    return {(box.width() - self.width()) * (alignment.x + 1.0) / 2.0,
            (box.height() - self.height()) * (alignment.y + 1.0) / 2.0};
}

QRectF KWRect::kwAugmentInsets(const QRectF& self, const QMarginsF& insets) {
    return QRectF(QPointF(self.left() - insets.left(), self.top() - insets.top()),
                  QPointF(self.right() + insets.right(), self.bottom() + insets.bottom()));
}

QRectF KWRect::copy(const QRectF& self, std::optional<double> left, std::optional<double> top) {
    return {left.value_or(self.left()), top.value_or(self.top()), self.width(), self.height()};
}

// Moves the centre to the origin, turns, and moves back. With y pointing down a positive angle
// looks clockwise: a quarter turn about the origin takes (1, 0) to (0, 1).
QPointF OffsetRotate::kwRotate(const QPointF& self, const QPointF& center, double angle) {
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    const double dx = self.x() - center.x();
    const double dy = self.y() - center.y();
    return {dx * c - dy * s + center.x(), dx * s + dy * c + center.y()};
}

std::array<QPointF, 4> RectRotate::kwRectRotateFourVertices(const QRectF& self, const QPointF& center, double angle) {
    return {OffsetRotate::kwRotate(self.topLeft(), center, angle),
            OffsetRotate::kwRotate(self.topRight(), center, angle),
            OffsetRotate::kwRotate(self.bottomLeft(), center, angle),
            OffsetRotate::kwRotate(self.bottomRight(), center, angle)};
}

QRectF RectRotate::kwGetBounds(const QList<QPointF>& points) {
    if (points.isEmpty()) {
        return {};
    }
    // Starting from a real point rather than from zero keeps the origin out of the bounds.
    double left = points.first().x();
    double top = points.first().y();
    double right = left;
    double bottom = top;
    for (const QPointF& p : points) {
        left = std::min(left, p.x());
        top = std::min(top, p.y());
        right = std::max(right, p.x());
        bottom = std::max(bottom, p.y());
    }
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

// The result is upright, so it can be larger than the turned shape. A 4x2 rectangle turned a
// quarter about its own centre gives 2x4 bounds, up to rounding.
QRectF RectRotate::kwRotateRect(const QRectF& self, const QPointF& center, double angle) {
    const auto corners = kwRectRotateFourVertices(self, center, angle);
    return kwGetBounds(QList<QPointF>(corners.begin(), corners.end()));
}

QMarginsF EdgeInsetsScale::scaleIn(const QMarginsF& self, double scale) {
    return {self.left() / scale, self.top() / scale, self.right() / scale, self.bottom() / scale};
}

BorderRadius BorderRadiusExt::semicircle() { return BorderRadius::circular(1000.0); }

}  // namespace qp
