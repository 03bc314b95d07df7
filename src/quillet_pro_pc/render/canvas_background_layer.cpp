/*
 * Loads a label's background picture and paints it over the ground colour. CanvasBackgroundPlan
 * decides whether the picture comes from bytes or from an address, and the two loaders follow it,
 * giving a null image when their source does not apply. paint() does no loading: the caller
 * obtains the image first and passes it in.
 */
#include "quillet_pro_pc/render/canvas_background_layer.h"

#include <QFile>
#include <QSvgRenderer>

#include "data_bridge/cache/custom_cache_manager.h"
#include "fluxon_module/canvas/shaped_container.h"
#include "quillet_pro_pc/render/item_renderers.h"

namespace qp {

namespace CanvasBackgroundLayer {

namespace {

// A drawing is rasterised at its own size, at most this many pixels along its longer side.
constexpr int kMaxDrawingSide = 4096;

QImage rasterDrawing(const QByteArray& bytes) {
    const std::shared_ptr<QSvgRenderer> drawing = ItemPictureDecoder::loadDrawing(bytes);
    if (!drawing) {
        return {};
    }
    QSizeF size = drawing->defaultSize();
    if (size.isEmpty()) {
        // A drawing without a usable size of its own is given a square one.
        size = QSizeF(512, 512);
    }
    // The limits never exceed the drawing's own size, so it is only ever shrunk: 8192 x 2048
    // becomes 4096 x 1024.
    size.scale(std::min<double>(size.width(), kMaxDrawingSide), std::min<double>(size.height(), kMaxDrawingSide),
               Qt::KeepAspectRatio);
    // At least one pixel each way, since a very thin drawing could round to zero and give a null
    // image.
    QImage image(size.toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    drawing->render(&painter, QRectF(QPointF(0, 0), QSizeF(image.size())));
    return image;
}

}  // namespace

QImage bytesPicture(const CanvasGeometry& geometry) {
    const CanvasBackgroundPlan plan = CanvasBackgroundPlan::of(geometry);
    if (plan.child != CanvasBackgroundPlan::Child::bytes) {
        return {};
    }
    return ItemPictureDecoder::decodePicture(plan.bytes);
}

QString pictureUrl(const CanvasGeometry& geometry) {
    const CanvasBackgroundPlan plan = CanvasBackgroundPlan::of(geometry);
    return plan.child == CanvasBackgroundPlan::Child::url ? plan.url : QString();
}

// The geometry is taken by value because it is read again after the co_await, when a caller's
// object might be gone.
QCoro::Task<QImage> loadUrlPicture(CanvasGeometry geometry) {
    const QString url = pictureUrl(geometry);
    if (url.isEmpty() || !isFetchableImageUrl(url)) {
        co_return QImage();
    }
    std::optional<QString> path;
    try {
        auto fetching = CustomCacheManager::instance().getFile(url);
        path = co_await std::move(fetching);
    } catch (const std::exception&) {
        // A failed download is treated like a missing file and ends in a null image.
        path.reset();
    }
    if (!path) {
        co_return QImage();
    }
    QFile file(*path);
    // The size is tested before readAll(), so an oversized file is never loaded into memory.
    if (file.size() > ItemPictureDecoder::kMaxEncodedBytes || !file.open(QIODevice::ReadOnly)) {
        co_return QImage();
    }
    const QByteArray bytes = file.readAll();
    // The declared format picks the decoder; the bytes are not probed.
    const bool svg =
        geometry.background->imageUrlModel && geometry.background->imageUrlModel->format == ImageUrlFormat::svg;
    co_return svg ? rasterDrawing(bytes) : ItemPictureDecoder::decodePicture(bytes);
}

void paint(QPainter& painter, const CanvasGeometry& geometry, const QImage& picture) {
    const CanvasBackgroundPlan plan = CanvasBackgroundPlan::of(geometry);
    ShapedContainer container;
    container.shape = plan.shape;
    container.color = plan.color;
    container.width = geometry.width;
    container.height = geometry.height;
    if (!picture.isNull()) {
        // Capturing by reference is enough, as the container is local and painted before this
        // function returns.
        container.child = [&picture](QPainter& p, const QSizeF& box) {
            QSizeF fitted = QSizeF(picture.size());
            // A 400 x 200 picture in a 50 x 40 box becomes 50 x 25, placed 7.5 from the top.
            fitted.scale(box, Qt::KeepAspectRatio);
            const QPointF at((box.width() - fitted.width()) / 2, (box.height() - fitted.height()) / 2);
            p.setRenderHint(QPainter::SmoothPixmapTransform, true);
            p.drawImage(QRectF(at, fitted), picture);
        };
    }
    container.paint(painter);
}

}  // namespace CanvasBackgroundLayer

}  // namespace qp
