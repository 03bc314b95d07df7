// The limits on pictures decoded from outside bytes. Header-only, so that the runner can lower
// OpenCV's own limit before it loads the application library (and OpenCV with it).
#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace qp::CvImageUtils {

// Largest picture (in pixels) that is decoded from outside bytes.
inline constexpr qint64 kMaxDecodedPixels = qint64(1) << 28;
// Most memory one decoded picture may take: an 8-bit four-channel picture of kMaxDecodedPixels.
// Deeper pictures (16-bit, 32-bit reals) are limited to fewer pixels.
inline constexpr qint64 kMaxDecodedBytes = kMaxDecodedPixels * 4;
// Widest and tallest picture OpenCV decodes.
inline constexpr qint64 kMaxDecodedSide = qint64(1) << 20;

// OpenCV reads its own pixel limit from the environment once, when its image codecs are loaded;
// this lowers it to kMaxDecodedPixels. It takes effect only when called before that library is
// loaded (the runner calls it first thing, before it loads the application library).
inline void lowerOpenCvPixelLimit() {
    qputenv("OPENCV_IO_MAX_IMAGE_PIXELS", QByteArray::number(kMaxDecodedPixels));
}

}  // namespace qp::CvImageUtils
