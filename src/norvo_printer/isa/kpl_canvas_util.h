// Clipping of a print canvas and its image to a model's printable width.
#pragma once

#include "norvo_printer/printer_info_template/base_printer_info_template.h"

#include <QByteArray>
#include <QPoint>
#include <QSize>

namespace qp {

struct ValidCanvasInfo {
    QByteArray dotBytes;
    QSize imageSize;
    QSize canvasSize;
    QPoint reference;
    QPoint offset;
};

namespace KplCanvasUtil {
// Unchanged when the canvas is not wider than the template's maxPaperWidthInDots m; otherwise the
// canvas becomes m wide and an image wider than m - reference.x is cut to
// ceil((m - reference.x) / 8) * 8 dots (left part of every row kept; no bytes for width 0).
ValidCanvasInfo getValidCanvasInfo(QPoint offset, const QByteArray &dotBytes, QSize canvasSize,
                                   const BasePrinterInfoTemplate &printerTemplate, QPoint reference, QSize imageSize);
} // namespace KplCanvasUtil

} // namespace qp
