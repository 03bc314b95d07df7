// Reads drawn codes back with two independent decoders (zxing-cpp and zbar), and captures label
// items as print pages laid on white paper, one pixel per printer dot.
#pragma once

// zbar first: zxing-cpp defines macros (FormatError, ...) that clash with zbar's C++ classes.
#include <zbar.h>
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

#include <QImage>
#include <QPainter>
#include <optional>
#include <string>

#include "quillet_pro_pc/render/capture/canvas_to_image_widget.h"
#include "support/event_loop.h"

namespace qp::test {

// The item captured as a print page of its own with `margin` mm around it, at `dotsPerMm` (one
// pixel per printer dot), laid on white paper and thresholded to black and white (8-bit grey).
inline QImage renderThresholded(const DrawAttributeItem& item, double dotsPerMm, double margin = 6,
                                ShowItemType look = ShowItemType::print) {
    DrawAttributeItem placed = item;
    placed.origin = QPointF(margin, margin);
    CaptureDataItem page = CaptureDataItem::print(
        {placed}, CanvasGeometry::rectangle(item.size + QSizeF(2 * margin, 2 * margin)), 1, dotsPerMm);
    page.showItemType = look;
    const PreviewCanvasItem captured = await(CanvasToImageWidget::captureWidgetAndPictures(page));
    const QImage ink = QImage::fromData(captured.image, "PNG");
    QImage image(ink.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.drawImage(0, 0, ink);
    }
    QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    for (int y = 0; y < grey.height(); ++y) {
        uchar* line = grey.scanLine(y);
        for (int x = 0; x < grey.width(); ++x) {
            line[x] = line[x] < 128 ? 0 : 255;
        }
    }
    return grey;
}

inline std::optional<std::string> decodeZxing(const QImage& grey) {
    ZXing::DecodeHints hints;
    hints.setTryHarder(true);
    const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum,
                                int(grey.bytesPerLine()));
    const ZXing::Result result = ZXing::ReadBarcode(view, hints);
    if (!result.isValid()) {
        return std::nullopt;
    }
    return result.text();
}

inline std::optional<std::string> decodeZbar(const QImage& grey) {
    using namespace zbar;
    zbar_image_scanner_t* scanner = zbar_image_scanner_create();
    zbar_image_scanner_set_config(scanner, ZBAR_CODABAR, ZBAR_CFG_ENABLE, 1);
    zbar_image_scanner_set_config(scanner, ZBAR_CODE93, ZBAR_CFG_ENABLE, 1);
    zbar_image_t* image = zbar_image_create();
    zbar_image_set_format(image, zbar_fourcc('Y', '8', '0', '0'));
    zbar_image_set_size(image, unsigned(grey.width()), unsigned(grey.height()));
    // zbar reads packed rows; copy the picture without row padding.
    std::string pixels;
    pixels.reserve(size_t(grey.width()) * size_t(grey.height()));
    for (int y = 0; y < grey.height(); ++y) {
        pixels.append(reinterpret_cast<const char*>(grey.constScanLine(y)), size_t(grey.width()));
    }
    zbar_image_set_data(image, pixels.data(), pixels.size(), nullptr);
    std::optional<std::string> text;
    if (zbar_scan_image(scanner, image) > 0) {
        if (const zbar_symbol_t* symbol = zbar_image_first_symbol(image)) {
            text = zbar_symbol_get_data(symbol);
        }
    }
    zbar_image_destroy(image);
    zbar_image_scanner_destroy(scanner);
    return text;
}

}  // namespace qp::test
