// SVG bytes to a raster image at the picture's intrinsic size.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QSizeF>

namespace qp {

// A parsed vector picture with its intrinsic size.
struct PictureInfo {
    QByteArray svg;
    QSizeF size;
};

namespace SvgUint8ListToImage {
// Parses the SVG; raises std::runtime_error when it is not a valid SVG document.
PictureInfo toPictureInfo(const QByteArray& svgBytes);
// toPictureInfo, then PictureInfoExt::pictureInfoToImage.
QImage pictureInfoToImage(const QByteArray& svgBytes);
}  // namespace SvgUint8ListToImage

namespace PictureInfoExt {
// The picture drawn at scale 1 onto an image of its intrinsic width and height, each cut toward
// zero; raises std::runtime_error for an empty size.
QImage pictureInfoToImage(const PictureInfo& picture);
}  // namespace PictureInfoExt

}  // namespace qp
