#pragma once

#include <QByteArray>
#include <QPoint>
#include <QSize>
#include <stdexcept>

#include "norvo_printer/printer_info_template/base_printer_info_template.h"

namespace qp {

// A clip that leaves no room for the image: the x reference lies 8 dots or more beyond the
// model's printable width. The print job fails with this error.
class KplCanvasClipError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The canvas, raster and image of one page after clipping to the printable width (all in dots).
struct KplCanvasInfo {
    QByteArray bytes{};
    QSize imageSize{};
    QSize canvasSize{};
    QPoint reference{};
    QPoint offset{};

    friend bool operator==(const KplCanvasInfo&, const KplCanvasInfo&) = default;
};

namespace KplCanvasUtil {

// Clips a page to the model's maxPaperWidthInDots m, for every language: a canvas not wider than m
// passes unchanged; a wider one becomes m wide, and when m minus the x reference is less than the
// image width, the image width becomes ceil((m - x reference) / 8) * 8 and every raster row keeps
// its left part (an empty raster for width 0). Height, reference and offset never change.
// A negative width would follow (x reference >= m + 8): KplCanvasClipError. A raster shorter
// than its image size fails with std::out_of_range.
KplCanvasInfo getValidCanvasInfo(QPoint offset, const QByteArray& bytes, QSize canvasSize,
                                 const BasePrinterInfoTemplate& printerTemplate, QPoint reference, QSize imageSize);

}  // namespace KplCanvasUtil

}  // namespace qp
