// One fuzz input for the application icon reader: any bytes decode to nothing or to an RGBA picture
// within the icon limits.
#pragma once

#include <QImage>
#include <cstddef>
#include <cstdint>

#include "quillet_pro_pc/app_entry.h"

namespace qp::fuzz {

// Returns false when a decoded picture broke the rule above.
inline bool readIconPng(const uint8_t* data, size_t size) {
    const QImage image = decodeIconPng(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    return image.isNull() || (image.format() == QImage::Format_RGBA8888 && image.width() >= 1 && image.height() >= 1 &&
                              image.width() <= kIconPngMaxSide && image.height() <= kIconPngMaxSide);
}

}  // namespace qp::fuzz
