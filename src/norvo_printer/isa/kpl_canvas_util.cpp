/*
 * Fits one page to the width the printer model can print, narrowing the canvas first and cutting
 * the raster only when the room right of the x reference is smaller than the image.
 */
#include "norvo_printer/isa/kpl_canvas_util.h"

#include "norvo_picture/utils/binary_util.h"

namespace qp {

KplCanvasInfo KplCanvasUtil::getValidCanvasInfo(QPoint offset, const QByteArray& bytes, QSize canvasSize,
                                                const BasePrinterInfoTemplate& printerTemplate, QPoint reference,
                                                QSize imageSize) {
    const int m = printerTemplate.maxPaperWidthInDots;
    if (canvasSize.width() <= m) return KplCanvasInfo{bytes, imageSize, canvasSize, reference, offset};

    const QSize clippedCanvas(m, canvasSize.height());
    // 64 bits keep an extreme reference from overflowing. With m 576, reference 100 and image
    // width 560, room is 476 and the new width 480.
    const qint64 room = static_cast<qint64>(m) - reference.x();
    if (room >= imageSize.width()) return KplCanvasInfo{bytes, imageSize, clippedCanvas, reference, offset};

    // ceil(room / 8) * 8, for a room of any sign.
    const qint64 width = (room >= 0 ? (room + 7) / 8 : -((-room) / 8)) * 8;
    // Room from -7 to 0 gives width 0 and passes; room -8 gives width -8 and ends here.
    if (width < 0)
        throw KplCanvasClipError("x reference " + std::to_string(reference.x()) + " lies beyond the printable width " +
                                 std::to_string(m) + ": nothing of the image can be printed");
    const int newWidth = static_cast<int>(width);
    const QByteArray clipped =
        BinaryUtil::cropPotsBytesLeftJustify(newWidth, imageSize.height(), bytes, imageSize.width());
    return KplCanvasInfo{clipped, QSize(newWidth, imageSize.height()), clippedCanvas, reference, offset};
}

}  // namespace qp
