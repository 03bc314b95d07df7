#include "data_bridge/svg/svg_raster.h"

#include <QPainter>
#include <QSvgRenderer>
#include <QXmlStreamReader>
#include <cmath>
#include <optional>
#include <stdexcept>

namespace qp {

namespace {
// The root element's width and height in user units ("12.5" or "12.5px"); none for other units.
std::optional<QSizeF> declaredSize(const QByteArray& svg) {
    QXmlStreamReader xml(svg);
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement) {
            auto number = [&](const char* name) -> std::optional<double> {
                QString text = xml.attributes().value(QLatin1String(name)).toString().trimmed();
                if (text.endsWith(QLatin1String("px"))) {
                    text.chop(2);
                }
                bool ok = false;
                const double v = text.toDouble(&ok);
                return ok && v > 0 ? std::optional<double>(v) : std::nullopt;
            };
            const auto w = number("width");
            const auto h = number("height");
            if (w && h) {
                return QSizeF(*w, *h);
            }
            return std::nullopt;
        }
    }
    return std::nullopt;
}
}  // namespace

PictureInfo SvgUint8ListToImage::toPictureInfo(const QByteArray& svgBytes) {
    QSvgRenderer renderer(svgBytes);
    if (!renderer.isValid()) {
        throw std::runtime_error("not a valid SVG document");
    }
    // Qt gives the document size only in whole units; the declared size keeps its fraction.
    QSizeF size = declaredSize(svgBytes).value_or(QSizeF(renderer.defaultSize()));
    if (size.isEmpty()) {
        size = renderer.viewBoxF().size();
    }
    return {svgBytes, size};
}

QImage SvgUint8ListToImage::pictureInfoToImage(const QByteArray& svgBytes) {
    return PictureInfoExt::pictureInfoToImage(toPictureInfo(svgBytes));
}

QImage PictureInfoExt::pictureInfoToImage(const PictureInfo& picture) {
    const int width = static_cast<int>(std::trunc(picture.size.width()));
    const int height = static_cast<int>(std::trunc(picture.size.height()));
    if (width <= 0 || height <= 0) {
        throw std::runtime_error("the picture has no area");
    }
    QSvgRenderer renderer(picture.svg);
    if (!renderer.isValid()) {
        throw std::runtime_error("not a valid SVG document");
    }
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // Scale 1: the picture's own units are pixels; content beyond the cut size is clipped.
    renderer.render(&painter, QRectF(QPointF(0, 0), picture.size));
    painter.end();
    return image;
}

}  // namespace qp
