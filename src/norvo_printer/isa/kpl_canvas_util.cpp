#include "norvo_printer/isa/kpl_canvas_util.h"

#include "norvo_printer/utils/binary_util.h"

namespace qp {

KplCanvasInfo KplCanvasUtil::getValidCanvasInfo(QPoint offset, const QByteArray &bytes, QSize canvasSize,
                                                  const BasePrinterInfoTemplate &printerTemplate, QPoint reference,
                                                  QSize imageSize)
{
    const int m = printerTemplate.maxPaperWidthInDots;
    if (canvasSize.width() <= m)
        return {bytes, imageSize, canvasSize, reference, offset};
    KplCanvasInfo out{bytes, imageSize, QSize(m, canvasSize.height()), reference, offset};
    const int room = m - reference.x();
    if (room < imageSize.width()) {
        const int width = room <= 0 ? 0 : (room + 7) / 8 * 8;
        out.bytes = width == 0 ? QByteArray()
                                  : BinaryUtil::cropPotsBytesLeftJustify(width, imageSize.height(), bytes,
                                                                         imageSize.width());
        out.imageSize.setWidth(width);
    }
    return out;
}

} // namespace qp
