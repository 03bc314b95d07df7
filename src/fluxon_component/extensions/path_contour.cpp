/*
 * Measures flattened contours and cuts pieces out of them by distance. The constructor stores a
 * running length for each point, and the lookups search that table by bisection. The table has one
 * entry per point, starts at 0 and never decreases; segmentAt relies on this.
 */
#include "fluxon_component/extensions/path_contour.h"

#include <algorithm>
#include <cmath>

namespace qp {

// Points (0, 0), (3, 4), (3, 10) give the distances 0, 5, 11.
PathContour::PathContour(QPolygonF points) : points_(std::move(points)) {
    cumulative_.reserve(size_t(points_.size()));
    double total = 0.0;
    for (qsizetype i = 0; i < points_.size(); ++i) {
        if (i > 0) {
            const QPointF d = points_[i] - points_[i - 1];
            total += std::hypot(d.x(), d.y());
        }
        cumulative_.push_back(total);
    }
}

QList<PathContour> PathContour::of(const QPainterPath& path) {
    QList<PathContour> contours;
    const QList<QPolygonF> polygons = path.toSubpathPolygons();
    contours.reserve(polygons.size());
    for (const QPolygonF& polygon : polygons) {
        contours.append(PathContour(polygon));
    }
    return contours;
}

// Needs at least two points, or the clamp's upper bound falls below 0; both callers check this
// first.
qsizetype PathContour::segmentAt(double distance) const {
    // The last point whose distance is not above `distance`, kept one short of the end so that
    // [i, i + 1] is always a segment.
    const auto it = std::upper_bound(cumulative_.begin(), cumulative_.end(), distance);
    const qsizetype index = qsizetype(it - cumulative_.begin()) - 1;
    return std::clamp<qsizetype>(index, 0, points_.size() - 2);
}

QPointF PathContour::pointAt(double distance) const {
    if (points_.size() < 2) {
        return points_.isEmpty() ? QPointF() : points_.first();
    }
    const double d = std::clamp(distance, 0.0, length());
    const qsizetype i = segmentAt(d);
    const double span = cumulative_[size_t(i) + 1] - cumulative_[size_t(i)];
    // Repeated points make a segment of zero length, which must not be divided by. In the example
    // above, distance 8 lies halfway along the second segment, at (3, 7).
    const double t = span > 0 ? (d - cumulative_[size_t(i)]) / span : 0.0;
    return points_[i] + (points_[i + 1] - points_[i]) * t;
}

void PathContour::appendPiece(QPainterPath& out, double from, double to) const {
    if (points_.size() < 2) {
        return;
    }
    const double a = std::clamp(from, 0.0, length());
    const double b = std::clamp(to, 0.0, length());
    // Also drops a reversed range.
    if (!(a < b)) {
        return;
    }
    out.moveTo(pointAt(a));
    // Every inner vertex strictly between the two ends keeps the piece on the contour's corners.
    for (qsizetype i = segmentAt(a) + 1; i < points_.size() && cumulative_[size_t(i)] < b; ++i) {
        out.lineTo(points_[i]);
    }
    out.lineTo(pointAt(b));
}

}  // namespace qp
