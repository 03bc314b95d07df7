// Soft shadows of rounded boxes (tips, floating panels): the box's outline blurred and laid down in
// layers, each with its own offset, blur and opacity.
#pragma once

#include <QImage>
#include <QList>
#include <QPointF>
#include <QSize>

namespace qp::SoftShadow {

struct Layer {
    QPointF offset;  // in logical pixels
    int blur;        // the blur's spread in logical pixels (about half of it to each side)
    qreal opacity;
};

// The shadow of a box of `box` device pixels with corners of `radius` logical pixels, on an image
// `extent` logical pixels larger on every side, the box's place starting at (extent, extent).
QImage roundedBox(QSize box, qreal radius, int extent, qreal devicePixelRatio, const QList<Layer>& layers);

}  // namespace qp::SoftShadow
