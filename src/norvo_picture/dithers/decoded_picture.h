// A picture's pixels as decoding its encoded bytes unchanged gives them (cv::IMREAD_UNCHANGED),
// kept so that the picture is dithered again without being decoded again. Shared between the
// ditherings that read it, and never written: a step that would write works on its own copy.
#pragma once

#include <QImage>
#include <memory>
#include <opencv2/core.hpp>

namespace qp {

using DecodedPicture = std::shared_ptr<const cv::Mat>;

namespace DecodedPictureExt {
// The matrix itself (it shares its pixels, which nobody writes any more).
inline DecodedPicture of(cv::Mat mat) {
    if (mat.empty()) {
        return nullptr;
    }
    return std::make_shared<const cv::Mat>(std::move(mat));
}
// The B, G, R, A pixels of a 32-bit image (Format_ARGB32 or RGB32) as an 8-bit four-channel matrix,
// without a copy: the image stays alive as long as the matrix does.
inline DecodedPicture ofBgraImage(QImage image) {
    if (image.isNull() || image.depth() != 32) {
        return nullptr;
    }
    auto* mat = new cv::Mat(image.height(), image.width(), CV_8UC4, const_cast<uchar*>(image.constBits()),
                            static_cast<size_t>(image.bytesPerLine()));
    return DecodedPicture(mat, [image](const cv::Mat* m) { delete m; });
}
// Bytes the pixels take.
inline qint64 byteSize(const DecodedPicture& picture) {
    return picture ? qint64(picture->total()) * qint64(picture->elemSize()) : 0;
}
}  // namespace DecodedPictureExt

}  // namespace qp
