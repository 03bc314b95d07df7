/*
 * Paints into a transparent offscreen image and draws it onto the target once, at end() or
 * destruction. The target painter is held by reference, so it must outlive the layer.
 */
#include "fluxon_component/painting/paint_layer.h"

#include <QPaintDevice>
#include <cmath>

namespace qp {

PaintLayer::PaintLayer(QPainter& target, const QRectF& rect) : target_(target) {
    QPaintDevice* device = target.device();
    if (!device || rect.isEmpty()) {
        return;
    }
    const qreal ratio = device->devicePixelRatioF();
    // Rounds outwards so that partly covered edge pixels stay in the layer.
    QRect deviceRect = target.worldTransform().mapRect(rect).toAlignedRect();
    // Only what can reach the device is kept, so a zoomed-in item never allocates more than the
    // target's own size.
    const QRect bounds(0, 0, int(std::ceil(device->width())), int(std::ceil(device->height())));
    if (!bounds.isEmpty()) {
        deviceRect = deviceRect.intersected(bounds);
    }
    if (deviceRect.isEmpty()) {
        return;
    }
    // At ratio 2, a 100 by 50 area gets 200 by 100 pixels.
    image_ = QImage(deviceRect.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    if (image_.isNull()) {
        return;
    }
    image_.setDevicePixelRatio(ratio);
    image_.fill(Qt::transparent);
    deviceOrigin_ = deviceRect.topLeft();
    painter_.begin(&image_);
    painter_.setRenderHints(target.renderHints());
    // The shift comes after the world transform, moving deviceOrigin_ to the image's corner.
    painter_.setTransform(target.worldTransform() * QTransform::fromTranslate(-deviceOrigin_.x(), -deviceOrigin_.y()));
}

PaintLayer::~PaintLayer() { end(); }

void PaintLayer::end() {
    if (ended_) {
        return;
    }
    ended_ = true;
    if (image_.isNull()) {
        return;
    }
    painter_.end();
    target_.save();
    // deviceOrigin_ is already in device coordinates; the world transform would apply twice.
    target_.resetTransform();
    target_.setCompositionMode(QPainter::CompositionMode_SourceOver);
    target_.drawImage(deviceOrigin_, image_);
    target_.restore();
}

}  // namespace qp
