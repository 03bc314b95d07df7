/*
 * Fills a rectangle or ellipse with a colour and paints content cut to the same outline. The fill
 * goes straight to the given painter, while the child draws into a separate layer where everything
 * beyond the outline is erased, so the erasing does not touch what was painted before.
 */
#include "fluxon_module/canvas/shaped_container.h"

#include <algorithm>

#include "fluxon_component/painting/paint_layer.h"

namespace qp {

QPainterPath ShapedContainer::outline() const {
    QPainterPath path;
    const QRectF box(0, 0, width, height);
    if (shape == CanvasShape::circle) {
        path.addEllipse(box);
    } else {
        path.addRect(box);
    }
    return path;
}

void ShapedContainer::paint(QPainter& painter) const {
    // A box without area paints nothing, and the child is not called.
    if (width <= 0 || height <= 0) {
        return;
    }
    const QRectF box(0, 0, width, height);
    const QPainterPath shapePath = outline();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.fillPath(shapePath, color);
    if (child) {
        PaintLayer layer(painter, box);
        if (!layer.isEmpty()) {
            QPainter& content = layer.painter();
            content.setRenderHint(QPainter::Antialiasing, true);
            // Undoes transforms, clips or modes the child sets, which would otherwise distort the
            // erasing below.
            content.save();
            child(content, box.size());
            content.restore();
            // Erase everything outside the outline; the anti-aliased edge keeps partial coverage.
            const double margin = std::max(width, height) + 16;
            QPainterPath outside = shapePath;
            // Under the odd-even rule the shape becomes a hole in the larger rectangle, so only
            // the surroundings are filled.
            outside.setFillRule(Qt::OddEvenFill);
            outside.addRect(box.adjusted(-margin, -margin, margin, margin));
            content.setCompositionMode(QPainter::CompositionMode_DestinationOut);
            content.fillPath(outside, Qt::black);
        }
    }
    painter.restore();
}

}  // namespace qp
