// A path's contours measured along their length. Each contour is flattened once into line segments
// (curves become short chords), so pieces between two distances along it are cut without
// re-flattening; dashing and other walks along an outline are built on it.
#pragma once

#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QPolygonF>
#include <vector>

namespace qp {

class PathContour {
  public:
    explicit PathContour(QPolygonF points);

    // Every contour of `path` in order, flattened once.
    static QList<PathContour> of(const QPainterPath& path);

    double length() const { return cumulative_.empty() ? 0.0 : cumulative_.back(); }
    // The point at `distance` along the contour (clamped to 0..length).
    QPointF pointAt(double distance) const;
    // Appends the piece from `from` to `to` (each clamped to 0..length) to `out` as a subpath of
    // its own, started with a move; nothing when the piece is empty.
    void appendPiece(QPainterPath& out, double from, double to) const;

  private:
    // Index of the segment [i, i + 1] that holds `distance`.
    qsizetype segmentAt(double distance) const;

    QPolygonF points_;
    std::vector<double> cumulative_;  // distance from the start at each point
};

}  // namespace qp
