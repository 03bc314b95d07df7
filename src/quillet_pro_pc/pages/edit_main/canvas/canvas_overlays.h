// What is drawn over selected items on the canvas, in work-area pixels so that it keeps its size at
// any zoom: the editing frame (an axis-aligned 1 px frame around the item's turned shape with its
// four corner handles, or a dashed box for the multi-selection box), the slot of the bound-item
// mark, and the guide lines through the bounds of a dragged or resized item.
#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <functional>

#include "fluxon_module/canvas/draw_attribute_item.h"
#include "ui_kit/palette/palette.h"

namespace qp {

// Where the label lies in the work area: the unscaled label box at `position`, scaled by `scale`
// (pixels per millimetre) about its own centre.
struct CanvasViewport {
    QPointF position;
    double scale = 1;
    QSizeF label;

    // The label's top-left corner on screen.
    QPointF labelTopLeft() const { return position + QPointF(label.width() / 2, label.height() / 2) * (1 - scale); }
    QPointF toScreen(const QPointF& millimetres) const { return labelTopLeft() + millimetres * scale; }
    QRectF toScreen(const QRectF& millimetres) const {
        return QRectF(toScreen(millimetres.topLeft()), millimetres.size() * scale);
    }
    QPointF toLabel(const QPointF& screen) const { return (screen - labelTopLeft()) / scale; }
};

// Strokes a dashed outline over `box` (work-area pixels): a rectangle, or an ellipse when asked,
// in `colour` at half opacity.
void paintDashedOutline(QPainter& painter, const QRectF& box, QRgb colour, double strokeWidth, double dash,
                        bool ellipse = false);

// The handle pictures.
enum class CanvasHandleImage { remove, copy, reedit, locked, zoom };

namespace CanvasBeEditingWidget {

inline constexpr QRgb kFrameColor = Palette::kPrimary;
inline constexpr double kHandleSize = 20;

// The frame box of an item: its turned bounds on screen.
QRectF frameRect(const DrawAttributeItem& item, const CanvasViewport& viewport);
// A handle picture, kHandleSize logical pixels square at the device pixel ratio.
QImage handlePixmap(CanvasHandleImage image, qreal devicePixelRatio);
// The handles an item shows and where (screen rectangles), in drawing order.
struct Handle {
    CanvasHandleImage image;
    QRectF rect;
};
QList<Handle> handles(const DrawAttributeItem& item, const QRectF& frame);

// Paints the frame parts of a selected item (nothing for an unselected one).
void paint(QPainter& painter, const DrawAttributeItem& item, const CanvasViewport& viewport);

// Paints the mark of an item bound to a spreadsheet column over its frame box; installed by the
// spreadsheet binding, nothing without it.
using BindingMarkPainter = std::function<void(QPainter& painter, const DrawAttributeItem& item, const QRectF& frame)>;
extern BindingMarkPainter bindingMarkPainter;

}  // namespace CanvasBeEditingWidget

namespace CanvasBeEditingMarkLineWidget {

inline constexpr QRgb kGuideColor = Palette::kAlignGuide;

enum class DashedDirection { left, top, right, bottom };

// The guide lines of a selected item while it is dragged or resized: four dashed lines through
// the left, top, right and bottom edges of its turned bounds, across the whole `area`. None for
// an ordinary item while several are selected (the selection box shows them then).
void paint(QPainter& painter, const DrawAttributeItem& item, const CanvasViewport& viewport, const QRectF& area,
           bool severalSelected);
// The screen coordinate of one line (x for left and right, y for top and bottom); it is drawn on
// the pixel row or column that holds it.
double lineAt(const QRectF& frame, DashedDirection direction);

}  // namespace CanvasBeEditingMarkLineWidget

}  // namespace qp
