// The size of an encoded picture read from its header alone, for every format that OpenCV's
// decoder may take, so that a picture can be refused before anything is allocated for it.
#pragma once

#include <QByteArrayView>
#include <QtGlobal>
#include <optional>

namespace qp {

struct EncodedImageHeader {
    const char* format = "";  // "png", "jpeg", "bmp", "webp", "tiff", "pnm", "pam", "pfm", "sunras", "hdr", "jpeg2000"
    qint64 width = 0;
    qint64 height = 0;
    // The most bytes per pixel that decoding the picture holds at once: the decoded matrix and the
    // decoder's own buffers (a second copy of reals for PFM, HDR and real-valued TIFF, OpenJPEG's
    // 32-bit samples, libwebp's picture beside the matrix).
    qint64 bytesPerPixel = 0;
};

namespace EncodedImageHeaderReader {

// The header of the picture, recognised by the same leading bytes, in the same order, as OpenCV
// picks its decoder. None when the bytes are of a format whose size is not read here (DICOM,
// OpenEXR, GDAL's formats) or when the header is cut short or malformed; width and height are
// given as stored (they may be 0 or negative).
std::optional<EncodedImageHeader> read(QByteArrayView bytes);

}  // namespace EncodedImageHeaderReader

}  // namespace qp
