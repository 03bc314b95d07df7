// An offscreen layer for painting steps that need their own compositing (holes punched out of a
// fill, a child masked to a shape): drawn into a transparent ARGB32_Premultiplied image at the
// target's resolution, then composited onto the target in one step.
//
//     {
//         PaintLayer layer(painter, QRectF(QPointF(), size));
//         layer.painter().fillRect(QRectF(QPointF(), size), colour);
//         layer.painter().setCompositionMode(QPainter::CompositionMode_DestinationOut);
//         ...                                   // what is drawn now erases the fill
//     }                                         // composited here (or by end())
#pragma once

#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QRectF>

namespace qp {

class PaintLayer {
  public:
    // A layer covering `rect` in the target painter's current coordinates. The layer painter has the
    // target's world transform and render hints, so the same drawing code works on either.
    PaintLayer(QPainter& target, const QRectF& rect);
    ~PaintLayer();
    PaintLayer(const PaintLayer&) = delete;
    PaintLayer& operator=(const PaintLayer&) = delete;

    QPainter& painter() { return painter_; }
    // Nothing lands on the target: the layer lies outside the target device.
    bool isEmpty() const { return image_.isNull(); }

    // Draws the layer onto the target with source-over (once; the destructor calls it).
    void end();

  private:
    QPainter& target_;
    QImage image_;
    QPainter painter_;
    QPoint deviceOrigin_;
    bool ended_ = false;
};

}  // namespace qp
