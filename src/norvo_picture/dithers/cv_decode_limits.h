// The limits on pictures decoded from outside bytes. Header-only, so that the runner can lower
// OpenCV's own limit before it loads the application library (and OpenCV with it).
#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace qp::CvImageUtils {

// Largest picture (in pixels) that is decoded from outside bytes (134 megapixels, 16384 x 8192).
inline constexpr qint64 kMaxDecodedPixels = qint64(1) << 27;
// Most memory decoding one picture may hold at once, the decoder's own buffers included: an 8-bit
// four-channel picture of kMaxDecodedPixels (512 MiB). Deeper pictures (16-bit, 32-bit reals) and
// formats whose decoders keep a second copy are limited to fewer pixels. The grey decode adds at
// most a quarter of this for its 8-bit result, so a picture at the cap stays under 1 GB.
inline constexpr qint64 kMaxDecodedBytes = kMaxDecodedPixels * 4;
// Widest and tallest picture OpenCV decodes.
inline constexpr qint64 kMaxDecodedSide = qint64(1) << 20;

// OpenCV reads its own pixel limit from the environment once, when its image codecs are loaded;
// this lowers it to kMaxDecodedPixels. It takes effect only when called before that library is
// loaded (the runner calls it first thing, before it loads the application library).
inline void lowerOpenCvPixelLimit() { qputenv("OPENCV_IO_MAX_IMAGE_PIXELS", QByteArray::number(kMaxDecodedPixels)); }

}  // namespace qp::CvImageUtils
