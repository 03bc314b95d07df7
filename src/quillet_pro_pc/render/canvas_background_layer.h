// The label's ground: the background colour (white without one) and its picture fitted inside the
// label keeping its aspect ratio, clipped to the label's outline (round for circle labels). The
// picture comes from the background's bytes, or from its address through the download cache; both
// are size-capped before decoding.
#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <QString>

#include "fluxon_component/models/canvas_geometry.h"

namespace qp {

namespace CanvasBackgroundLayer {

// The picture of a background's bytes (a null image without bytes or when they are no picture).
QImage bytesPicture(const CanvasGeometry& geometry);
// The address to fetch the picture from: set only for an image background without bytes.
QString pictureUrl(const CanvasGeometry& geometry);
// The picture at the geometry's address, through the download cache; a null image when there is
// none or it cannot be fetched or decoded. Never throws.
QCoro::Task<QImage> loadUrlPicture(CanvasGeometry geometry);

// Paints in the label box (0, 0, width, height) in millimetres. `picture` is the decoded
// background picture (bytesPicture or loadUrlPicture), or a null image for none.
void paint(QPainter& painter, const CanvasGeometry& geometry, const QImage& picture);

}  // namespace CanvasBackgroundLayer

}  // namespace qp
