// The painting step that shapes the label canvas: a box of the canvas size filled with a colour,
// round for circle labels and rectangular otherwise, whose content is clipped to that outline with
// anti-aliased edges. The background layer paints the label background through it.
#pragma once

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QSizeF>
#include <functional>

#include "fluxon_component/models/canvas_geometry.h"

namespace qp {

struct ShapedContainer {
    CanvasShape shape = CanvasShape::rectangle;
    // Paints the content into a box of the container's size at the origin; may be empty.
    std::function<void(QPainter& painter, const QSizeF& size)> child;
    QColor color = Qt::white;
    double height = 0;
    double width = 0;

    // A circle (ellipse of the box) for circle labels; the box for rectangle and none.
    QPainterPath outline() const;
    // Paints at the painter's origin; the painter's state is kept.
    void paint(QPainter& painter) const;
};

}  // namespace qp
