/*
 * Paints what lies over the label for a selected item: its frame, its corner handles and the guide
 * lines along its edges. Both paint functions take the item's upright frame from the same
 * conversion to screen coordinates, so guides and frame follow zoom and offset together. A
 * multiple box gets only a dashed outline in place of border and handles, while guide lines are
 * held back from single items when several are selected. Handle images are rendered once per kind
 * and pixel ratio and then shared by later paints.
 */
#include "quillet_pro_pc/pages/edit_main/canvas/canvas_overlays.h"

#include <QHash>
#include <QPainterPath>
#include <cmath>

#include "fluxon_module/canvas/item_geometry.h"
#include "quillet_pro_pc/widgets/image/material_icon.h"
#include "shape_painter/shape_painter.h"

namespace qp {

void paintDashedOutline(QPainter& painter, const QRectF& box, QRgb colour, double strokeWidth, double dash,
                        bool ellipse) {
    ShapePainter dashed;
    dashed.shape = ellipse ? GuideShape::ellipse : GuideShape::roundedRectangle;
    dashed.cornerRadius = 0;
    // The alpha is replaced, not multiplied, so whatever alpha the caller's colour carries is
    // lost.
    QColor halfOpaque = QColor::fromRgba(colour);
    halfOpaque.setAlphaF(0.5);
    dashed.color = halfOpaque;
    dashed.strokeWidth = strokeWidth;
    dashed.dashPattern = {dash, dash};
    painter.save();
    // The shape painter receives only a size, so the origin has to be moved to the box first.
    painter.translate(box.topLeft());
    dashed.paint(painter, box.size());
    painter.restore();
}

namespace CanvasBeEditingWidget {

// Optional hook shared by all canvases; while it is empty, paint skips the mark.
BindingMarkPainter bindingMarkPainter;

namespace {

QString glyphOf(CanvasHandleImage image) {
    switch (image) {
        case CanvasHandleImage::remove:
            return QStringLiteral("close");
        case CanvasHandleImage::copy:
            return QStringLiteral("content_copy");
        case CanvasHandleImage::reedit:
            return QStringLiteral("edit");
        case CanvasHandleImage::locked:
            return QStringLiteral("lock");
        case CanvasHandleImage::zoom:
            return QStringLiteral("open_in_full");
    }
    return {};
}

}  // namespace

// The frame is the upright box around the rotated item, so border, handles and guide lines never
// turn with it.
QRectF frameRect(const DrawAttributeItem& item, const CanvasViewport& viewport) {
    return viewport.toScreen(DrawAttributesItemArg::rotatedAabb(item));
}

// Renders a handle at device resolution on first use and returns the cached image afterwards. The
// static cache has no lock, so calls must stay on one thread.
QImage handlePixmap(CanvasHandleImage image, qreal devicePixelRatio) {
    // A green disc with a white border and the white glyph of the action.
    static QHash<QPair<int, int>, QImage> cache;
    // The ratio is keyed in hundredths, so 1.25 becomes 125 and a floating-point value need not be
    // compared for equality.
    const QPair<int, int> key(int(image), qRound(devicePixelRatio * 100));
    if (const auto found = cache.constFind(key); found != cache.constEnd()) {
        return *found;
    }
    const int side = qRound(kHandleSize * devicePixelRatio);
    QImage pixmap(side, side, QImage::Format_ARGB32_Premultiplied);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing, true);
        // From here on coordinates are logical units; the image itself is larger, for example 25
        // pixels for a 20 unit handle at ratio 1.25.
        painter.scale(devicePixelRatio, devicePixelRatio);
        painter.setPen(QPen(Qt::white, 1.5));
        painter.setBrush(QColor::fromRgba(kFrameColor));
        // The inset is half the 1.5 pen width, so the white border reaches the image's edge
        // without being cut off.
        painter.drawEllipse(QRectF(0.75, 0.75, kHandleSize - 1.5, kHandleSize - 1.5));
        const QPixmap glyph = MaterialIcon::pixmap(glyphOf(image), 12, Qt::white);
        if (!glyph.isNull()) {
            // Offset 4 plus a 12 unit glyph is centred only for a handle size of 20; changing
            // kHandleSize means changing these numbers too.
            painter.drawPixmap(QRectF(4, 4, 12, 12), glyph, QRectF(glyph.rect()));
        }
    }
    // Set only after painting has ended: a painter opened on an image that already has a ratio
    // scales by it itself, and the explicit scale above would then apply twice.
    pixmap.setDevicePixelRatio(devicePixelRatio);
    cache.insert(key, pixmap);
    return pixmap;
}

// Each handle is a square centred on a frame corner, so it reaches half its size beyond the frame.
// The bottom-left corner stays empty unless the item is a picture, and a locked item shows the
// lock where the zoom handle would be. The list order is also the paint order, so on a very small
// frame later handles cover earlier ones.
QList<Handle> handles(const DrawAttributeItem& item, const QRectF& frame) {
    const double h = kHandleSize / 2;
    QList<Handle> list;
    list.append({CanvasHandleImage::remove, QRectF(frame.left() - h, frame.top() - h, kHandleSize, kHandleSize)});
    list.append({CanvasHandleImage::copy, QRectF(frame.right() - h, frame.top() - h, kHandleSize, kHandleSize)});
    if (item.editType == EditType::picture && item.pictureItem) {
        list.append(
            {CanvasHandleImage::reedit, QRectF(frame.left() - h, frame.bottom() - h, kHandleSize, kHandleSize)});
    }
    list.append({item.locked ? CanvasHandleImage::locked : CanvasHandleImage::zoom,
                 QRectF(frame.right() - h, frame.bottom() - h, kHandleSize, kHandleSize)});
    return list;
}

void paint(QPainter& painter, const DrawAttributeItem& item, const CanvasViewport& viewport) {
    if (!item.selected) {
        return;
    }
    const QRectF frame = frameRect(item, viewport);
    painter.save();
    if (DrawAttributesItemArg::isMultipleBox(item)) {
        paintDashedOutline(painter, frame, kFrameColor, 1, 2);
        painter.restore();
        return;
    }
    // A solid 1 px border on the inside of the box.
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QColor colour = QColor::fromRgba(kFrameColor);
    // Rounded outwards to whole pixels, so a frame from 10.3 to 50.6 becomes 10 to 51 and its side
    // strips fill columns 10 and 50. Keeping it as QRectF matters, since right() and bottom() of a
    // QRect are one less and the minus 1 below would be wrong.
    const QRectF box = frame.toAlignedRect();
    painter.fillRect(QRectF(box.left(), box.top(), box.width(), 1), colour);
    painter.fillRect(QRectF(box.left(), box.bottom() - 1, box.width(), 1), colour);
    painter.fillRect(QRectF(box.left(), box.top(), 1, box.height()), colour);
    painter.fillRect(QRectF(box.right() - 1, box.top(), 1, box.height()), colour);
    // Called after the border and before the handles, so handles stay on top of the mark. It gets
    // the unrounded frame and runs with antialiasing off.
    if (bindingMarkPainter) {
        bindingMarkPainter(painter, item, frame);
    }
    // Handles are placed by the unrounded frame and can fall between pixels, so their images are
    // resampled smoothly.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    for (const Handle& handle : handles(item, frame)) {
        painter.drawImage(handle.rect, handlePixmap(handle.image, ratio));
    }
    painter.restore();
}

}  // namespace CanvasBeEditingWidget

namespace CanvasBeEditingMarkLineWidget {

// Gives the screen coordinate of a guide line, x for left and right, y for top and bottom. The net
// shift is -0.25, so an edge at 100 gives 99.75, which paint floors to pixel 99, while an edge at
// 100.25 gives pixel 100.
double lineAt(const QRectF& frame, DashedDirection direction) {
    // The 1 px strip starts 0.75 px before the edge; the line runs through its middle.
    constexpr double kShift = -0.75 + 0.5;
    switch (direction) {
        case DashedDirection::left:
            return frame.left() + kShift;
        case DashedDirection::top:
            return frame.top() + kShift;
        case DashedDirection::right:
            return frame.right() + kShift;
        case DashedDirection::bottom:
            return frame.bottom() + kShift;
    }
    return 0;
}

void paint(QPainter& painter, const DrawAttributeItem& item, const CanvasViewport& viewport, const QRectF& area,
           bool severalSelected) {
    // With several items selected only the multiple box gets guide lines; otherwise each selected
    // item would add four of its own.
    if (!item.selected || (!DrawAttributesItemArg::isMultipleBox(item) && severalSelected)) {
        return;
    }
    const QRectF frame = CanvasBeEditingWidget::frameRect(item, viewport);
    ShapePainter line;
    line.shape = GuideShape::line;
    line.color = QColor::fromRgba(kGuideColor);
    line.strokeWidth = 1;
    line.dashPattern = {4, 4};
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (const DashedDirection direction :
         {DashedDirection::left, DashedDirection::top, DashedDirection::right, DashedDirection::bottom}) {
        const bool horizontal = direction == DashedDirection::top || direction == DashedDirection::bottom;
        // The 1 px strip of the pixel row (or column) the line falls on, so that it stays crisp.
        const double strip = std::floor(lineAt(frame, direction));
        // Saved for each line, because the translations would otherwise add up from one direction
        // to the next.
        painter.save();
        line.axis = horizontal ? Qt::Horizontal : Qt::Vertical;
        // Dashes counted from the work area's edge, so they stand still while the item moves
        // along the line.
        if (horizontal) {
            painter.translate(area.left(), strip);
            line.paint(painter, QSizeF(area.width(), 1));
        } else {
            painter.translate(strip, area.top());
            line.paint(painter, QSizeF(1, area.height()));
        }
        painter.restore();
    }
    painter.restore();
}

}  // namespace CanvasBeEditingMarkLineWidget

}  // namespace qp
