// A box border whose four sides are painted as dashes. It takes the same room as a solid border
// with the same sides; only painting differs. Square-cornered boxes get dashes laid out edge by
// edge with half a dash at every corner, so adjacent edges meet in a full corner dash; rounded boxes
// and circles get dashes spread evenly around the whole outline.
#pragma once

#include <QList>
#include <QMarginsF>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QRectF>
#include <QString>
#include <cstddef>
#include <functional>
#include <optional>

#include "fluxon_component/extensions/border_side.h"
#include "fluxon_component/extensions/geometry_types.h"

namespace qp {

enum class BoxShape { rectangle, circle };

// A piece (from, to) of an edge or outline, as distances along it.
struct DashRange {
    double from = 0;
    double to = 0;
    bool operator==(const DashRange&) const = default;
};

// The painting form of a dashed border: its sides, dash and gap lengths, phase and square caps.
struct DashStyle {
    BorderSide top;
    BorderSide right;
    BorderSide bottom;
    BorderSide left;
    double dash = 0;
    double gap = 0;
    double phase = 0;
    Qt::PenCapStyle cap = Qt::SquareCap;

    // Drawn: a style other than none and a width above 0.
    static bool isEnabled(const BorderSide& side);
    bool hasEnabledSide() const;
    // The first enabled side in the order top, right, bottom, left; the empty side when none is.
    BorderSide primarySide() const;
    // The rectangle whose edges are the centre lines of the sides' strokes.
    QRectF insetOf(const QRectF& rect) const;
    QPen strokePaint(const BorderSide& side) const;
    QList<DashRange> edgeRanges(double length) const;
    QList<DashRange> loopRanges(double length) const;
};

struct DashedBorder {
    BorderSide top;
    BorderSide right;
    BorderSide bottom;
    BorderSide left;
    double dashLength = 4;
    std::optional<double> space;  // the gap; unset means equal to dashLength
    double phase = 0;             // offset of the dashes along a rounded or circular outline

    // The same side on all four edges.
    static DashedBorder all(const BorderSide& side, double dashLength, std::optional<double> space = std::nullopt,
                            double phase = 0);

    // The gap as painted.
    double resolvedSpace() const { return space.value_or(dashLength); }
    // The room the border takes inside the box, as a solid border with the same sides would.
    QMarginsF dimensions() const;
    // The border itself for t = 1; otherwise every side scaled by t and the dash, space and phase
    // multiplied by t.
    DashedBorder scale(double t) const;
    DashStyle style() const;

    // `shape` is the box's shape; a border radius, even a zero one, spreads the dashes evenly
    // around the rounded outline instead of laying them out edge by edge.
    void paint(QPainter& painter, const QRectF& rect, BoxShape shape = BoxShape::rectangle,
               std::optional<BorderRadius> borderRadius = std::nullopt) const;

    // "DashedBorder(all: <side>, dashLength: 6.0, space: 6.0)", the four sides named one by one
    // when they differ, and ", phase: <phase>" before the ")" when the phase is not 0.
    QString toString() const;

    // Sides, dash length, space (as painted) and phase.
    bool operator==(const DashedBorder& other) const;
};
size_t qHash(const DashedBorder& border, size_t seed = 0) noexcept;

namespace DashedBorderPaint {

void paintDashedBorder(QPainter& painter, const QRectF& rect, const DashStyle& style,
                       std::optional<BorderRadius> borderRadius, BoxShape shape);
// Square corners: every enabled edge dashed on its own, with half dashes at its ends.
void paintStraightEdges(QPainter& painter, const QRectF& rect, const DashStyle& style);
// A rounded rectangle (or, with `circle`, the circle of the shorter side) dashed all the way
// around in the first enabled side's colour and width.
void paintLoop(QPainter& painter, const QRectF& rect, const DashStyle& style,
               std::optional<BorderRadius> borderRadius = std::nullopt, bool circle = false);
void paintDashedLine(QPainter& painter, const QPointF& from, const QPointF& to, const BorderSide& side,
                     const DashStyle& style);
// For every contour of `path`, the pieces `rangesForLength(contour length)` gives, each started
// with a move.
QPainterPath dashedPath(const QPainterPath& path, const std::function<QList<DashRange>(double)>& rangesForLength);

// Half a dash at each end of an edge of length L, n − 1 full dashes between them and the gaps
// stretched to fit; one solid range when no gap fits.
QList<DashRange> uniformEdgeSegments(double length, double dash, double gap);
// Dashes of exact length spread evenly around a closed outline of length L, shifted by the phase;
// a dash that crosses the outline's start point is split in two.
QList<DashRange> uniformLoopSegments(double length, double dash, double phase, double gap);

}  // namespace DashedBorderPaint

}  // namespace qp
