// One fuzz input for the picture bytes of label items (dithered pictures, label backgrounds) and
// the vector drawings of materials: decoded and drawn the way the item painters do. Nothing may
// crash, and a decoded picture stays within the decoder's caps.
#pragma once

#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstddef>
#include <cstdint>

#include "quillet_pro_pc/render/item_renderers.h"

namespace qp::fuzz {

inline bool readItemPicture(const uint8_t* data, size_t size) {
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const QImage picture = ItemPictureDecoder::decodePicture(bytes);
    if (!picture.isNull() &&
        (picture.width() > ItemPictureDecoder::kMaxSide || picture.height() > ItemPictureDecoder::kMaxSide ||
         qint64(picture.width()) * picture.height() > ItemPictureDecoder::kMaxPixels)) {
        return false;
    }
    if (const auto drawing = ItemPictureDecoder::loadDrawing(bytes)) {
        QImage target(24, 24, QImage::Format_ARGB32_Premultiplied);
        target.fill(Qt::transparent);
        QPainter painter(&target);
        drawing->render(&painter, QRectF(0, 0, 24, 24));
    }
    return true;
}

}  // namespace qp::fuzz
