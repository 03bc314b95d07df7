// Label items for the canvas tests, built the way the editor makes them.
#pragma once

#include <QBuffer>
#include <QImage>
#include <memory>

#include "fluxon_module/canvas/draw_attribute_item.h"
#include "norvo_picture/dithers/threshold_filters.h"

namespace qp::test {

// Newly built items start out selected, so the flag is cleared here and tests select what they
// need. The origin comes before the size in these helpers, while the call below takes them the
// other way round.
inline DrawAttributeItem item(EditType kind, QPointF origin, QSizeF size, const ItemInit::Payloads& payloads = {}) {
    DrawAttributeItem i = ItemInit::drawAttributeItemDef(kind, size, origin, payloads);
    i.selected = false;
    return i;
}

// Each call builds a new item with its own id, so two items with equal content still count as
// different.
inline DrawAttributeItem textItem(QPointF origin = {10, 10}, QSizeF size = {20, 10}, const QString& content = "Text") {
    VEKTextItem text;
    text.content = content;
    return item(EditType::text, origin, size, {.textItem = text});
}

inline DrawAttributeItem shapeItem(ShapeType type, QPointF origin = {10, 10}, QSizeF size = {20, 10}) {
    VEKShapeItem shape;
    shape.shapeType = type;
    return item(EditType::shape, origin, size, {.shapeItem = shape});
}

// The caller gives the kind because both decals and borders carry a material payload. The address
// is only stored in the item; nothing is loaded here.
inline DrawAttributeItem materialItem(EditType kind, QPointF origin = {10, 10}, QSizeF size = {20, 10},
                                      const QString& url = "https://materials.example/a.svg") {
    VEKMaterialItem material;
    material.imagePath = url;
    return item(kind, origin, size, {.materialItem = material});
}

// A grey PNG of the given size.
inline QByteArray pngBytes(int width, int height, int grey = 100) {
    // This format has one byte per pixel, so the grey value has to lie between 0 and 255.
    QImage image(width, height, QImage::Format_Grayscale8);
    image.fill(grey);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // Saving needs an open device. The buffer writes straight into the byte array, which therefore
    // holds the whole PNG when it is returned.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A picture whose edited image is `bytes`, with a dithering algorithm and, when `dithered`, a preview.
inline DrawAttributeItem pictureItem(const QByteArray& bytes, bool dithered, QPointF origin = {10, 10},
                                     QSizeF size = {20, 10}) {
    // The numbers 8 and 4 are fixed and not read from the bytes, so a 600 by 600 PNG carries them
    // too. Tests must not expect them to match the real image.
    NpFileImage image{bytes, 8, 4, NpFileImageType::png};
    // The same image fills the first two fields, and the preview stays empty unless the caller
    // asks for one.
    EditAndFilterModel model{image, image, std::nullopt, std::make_shared<StandardDither>(128)};
    if (dithered) {
        model.afterDitherImageModel = image;
    }
    return item(EditType::picture, origin, size, {.pictureItem = VEKPictureItem{model}});
}

}  // namespace qp::test
