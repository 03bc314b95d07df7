/*
 * Renders a label's background and items into an image at a given pixel ratio, as PNG bytes or as
 * a plain QImage. render() sizes the image and sets the painter to millimetres, paint() draws the
 * clipped label, and encodePng() writes the result through libpng. captureWidget puts the whole
 * label into one PNG, after loading a background that has a URL. The two page captures share
 * capturePage, which applies the page to the items, renders those that are not pictures, and
 * returns the pictures as a list beside the image.
 */
#include "quillet_pro_pc/render/capture/canvas_to_image_widget.h"

#include <png.h>
#include <zlib.h>

#include <QElapsedTimer>
#include <QPainterPath>
#include <cmath>

#include "fluxon_component/async/container_hook.h"
#include "fluxon_module/canvas/draw_attributes_list.h"
#include "quillet_pro_pc/document/item_defaults.h"
#include "quillet_pro_pc/render/canvas_background_layer.h"
#include "quillet_pro_pc/render/canvas_case_item_widget.h"
#include "quillet_pro_pc/utils/logger/app_logger.h"

namespace qp {

namespace {
struct CanvasToImageWidgetDebugImageSaverHook : ContainerHook<QCoro::Task<void>(QByteArray, QString)> {};
}  // namespace

// Returned by reference so that a caller can set it; while it is empty, capturePage saves nothing.
CanvasToImageWidget::DebugImageSaver& CanvasToImageWidget::debugImageSaver() {
    return containerHook<CanvasToImageWidgetDebugImageSaverHook>();
}

namespace {

// Pixels along one side: the length at the ratio, rounded up (a rounding error below a millionth
// of a pixel does not add one).
int pixelsAlong(double millimetres, double pixelRatio) {
    const double pixels = millimetres * pixelRatio;
    // One pixel at least, since a QImage without width or height is null and cannot be painted on.
    if (!std::isfinite(pixels) || pixels <= 0) {
        return 1;
    }
    // The cap comes before the conversion, because a double beyond the range of int has no defined
    // result. 40.1 mm at a ratio of 8 is 320.8 and gives 321 pixels.
    return std::max(1, int(std::ceil(std::min(pixels, 1.0e5) - 1e-6)));
}

// PNG through libpng with the "sub" row filter and a light run-length zlib setting: print pages
// are mostly flat and are decoded again at once. Trying every filter on every row, as Qt's and
// OpenCV's writers do, takes about five times as long for a page of no smaller size.
void appendBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<QByteArray*>(png_get_io_ptr(png));
    out->append(reinterpret_cast<const char*>(data), qsizetype(length));
}

// Nothing to flush in a byte array, but libpng must get a function: given null it uses its
// default, which treats the io pointer as a FILE.
void flushNothing(png_structp) {}

// `image` is Format_ARGB32 (blue, green, red, alpha bytes in memory). Only plain data lives here,
// since libpng reports errors by a long jump back into this function.
bool writeRgbaPng(const QImage& image, QByteArray& out) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) {
        return false;
    }
    png_infop info = png_create_info_struct(png);
    // An error in a later libpng call comes back here with a nonzero value, and both structs are
    // freed. `out` may then hold part of a PNG, which encodePng drops.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &out, appendBytes, flushNothing);
    png_set_IHDR(png, info, png_uint_32(image.width()), png_uint_32(image.height()), 8, PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_compression_level(png, 1);
    png_set_compression_strategy(png, Z_RLE);
    png_write_info(png, info);
    // The header promises red first while the rows have blue first; libpng swaps them as it
    // writes.
    png_set_bgr(png);
    for (int y = 0; y < image.height(); ++y) {
        png_write_row(png, const_cast<png_bytep>(image.constScanLine(y)));
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

CanvasToImageWidget::CanvasToImageWidget(CaptureDataItem captureDataItem, QImage backgroundPicture)
    : captureDataItem_(std::move(captureDataItem)), backgroundPicture_(std::move(backgroundPicture)) {}

QSize CanvasToImageWidget::imageSize(const CaptureDataItem& captureDataItem) {
    return QSize(pixelsAlong(captureDataItem.geometry.width, captureDataItem.pixelRatio),
                 pixelsAlong(captureDataItem.geometry.height, captureDataItem.pixelRatio));
}

void CanvasToImageWidget::paint(QPainter& painter, ItemRenderCache* cache) const {
    const CanvasGeometry& geometry = captureDataItem_.geometry;
    const QRectF box(0, 0, geometry.width, geometry.height);
    painter.save();
    QPainterPath outline;
    if (geometry.isCircle()) {
        // A semicircular corner radius: a circle for a square label, a stadium otherwise.
        const double radius = std::min(box.width(), box.height()) / 2;
        outline.addRoundedRect(box, radius, radius);
    } else {
        outline.addRect(box);
    }
    painter.setClipPath(outline, Qt::IntersectClip);
    if (captureDataItem_.showBackground && geometry.background) {
        // A picture handed to the constructor goes first, then the geometry's own bytes.
        // capturePage hands over none, so its background comes from the bytes.
        QImage picture = backgroundPicture_;
        if (picture.isNull()) {
            picture = CanvasBackgroundLayer::bytesPicture(geometry);
        }
        CanvasBackgroundLayer::paint(painter, geometry, picture);
    }
    ItemRenderContext context;
    context.showItemType = captureDataItem_.showItemType;
    context.cache = cache;
    CanvasCaseItemWidget::paintAll(painter, captureDataItem_.items, context);
    painter.restore();
}

QImage CanvasToImageWidget::render(ItemRenderCache* cache) const {
    // Premultiplied for painting. The pixels are undefined until filled, and transparent ones
    // remain outside a round label's outline.
    QImage image(imageSize(captureDataItem_), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    // Scaled by the real pixel count, not by pixelRatio, because imageSize() rounds up. At 40.1 mm
    // and 321 pixels the factor is about 8.005, so the label reaches the last column instead of
    // leaving it partly transparent.
    painter.scale(double(image.width()) / captureDataItem_.geometry.width,
                  double(image.height()) / captureDataItem_.geometry.height);
    paint(painter, cache);
    // Ended by hand because the painter would otherwise still be active on the image while it is
    // returned.
    painter.end();
    return image;
}

QByteArray CanvasToImageWidget::encodePng(const QImage& image) {
    // PNG stores colours not multiplied by alpha: a premultiplied (128, 0, 0, 128) has to be
    // written as (255, 0, 0, 128), or half-transparent edges turn dark.
    const QImage straight = image.convertToFormat(QImage::Format_ARGB32);
    QByteArray bytes;
    if (!writeRgbaPng(straight, bytes)) {
        AppLogger::error(QStringLiteral("Label capture: PNG encoding failed"));
        return {};
    }
    return bytes;
}

QCoro::Task<QByteArray> CanvasToImageWidget::captureWidget(CaptureDataItem captureDataItem) {
    QImage background;
    if (captureDataItem.showBackground && !CanvasBackgroundLayer::pictureUrl(captureDataItem.geometry).isEmpty()) {
        auto loading = CanvasBackgroundLayer::loadUrlPicture(captureDataItem.geometry);
        // Awaited before the item is moved into the widget, since paint() cannot wait for a
        // download.
        background = co_await std::move(loading);
    }
    const CanvasToImageWidget widget(std::move(captureDataItem), std::move(background));
    co_return encodePng(widget.render());
}

QCoro::Task<PreviewCanvasItem> CanvasToImageWidget::captureWidgetAndPictures(CaptureDataItem& captureDataItem) {
    return capturePage(captureDataItem, true);
}

QCoro::Task<PreviewCanvasItem> CanvasToImageWidget::capturePrintPage(CaptureDataItem& captureDataItem) {
    return capturePage(captureDataItem, false);
}

QCoro::Task<PreviewCanvasItem> CanvasToImageWidget::capturePage(CaptureDataItem& captureDataItem, bool encoded) {
    // Must run before the split and the rendering, which both read these items.
    DrawAttributeItemsListDy::dynamicToPage(captureDataItem.items, captureDataItem.page);
    const std::pair<QList<DrawAttributeItem>, QList<DrawAttributeItem>> split =
        DrawAttributesList::separatePictureOrNormal(captureDataItem.items);
    // The image holds the items of split.second alone; the pictures in split.first are left to the
    // receiver to draw.
    const CanvasToImageWidget widget(captureDataItem.copyWith(split.second));
    PreviewCanvasItem page;
    if (encoded) {
        page.image = encodePng(widget.render());
    } else {
        // Kept as a QImage to spare the encoding; page.image stays empty in this case, as
        // page.rendered does in the other.
        page.rendered = widget.render();
    }

    QElapsedTimer timer;
    timer.start();
    for (const DrawAttributeItem& item : split.first) {
        // The pictures bypass paintAll, so hidden ones have to be left out here as well.
        if (!item.isShow) {
            continue;
        }
        // The box is the unturned one in millimetres, and the angle goes from degrees to radians:
        // 90 becomes about 1.571.
        page.pictures.append(PicturePreviewItem{QRectF(item.origin, item.size), item.pictureItem->imageModel,
                                                item.angle * M_PI / 180.0});
    }
    AppLogger::info(QStringLiteral("生成pictures: %1 ms").arg(timer.elapsed()));

    if (const DebugImageSaver save = debugImageSaver()) {
        // A print page is encoded here just for the saver, and the page is returned once saving
        // has finished.
        auto saving = save(encoded ? page.image : encodePng(page.rendered), QStringLiteral("preview_canvas"));
        co_await std::move(saving);
    }
    co_return page;
}

}  // namespace qp
