#include "norvo_printer/isa/kpl_canvas_util.h"

#include "norvo_printer/utils/binary_util.h"

namespace qp {

ValidCanvasInfo KplCanvasUtil::getValidCanvasInfo(QPoint offset, const QByteArray &dotBytes, QSize canvasSize,
                                                  const BasePrinterInfoTemplate &printerTemplate, QPoint reference,
                                                  QSize imageSize)
{
    const int m = printerTemplate.maxPaperWidthInDots;
    if (canvasSize.width() <= m)
        return {dotBytes, imageSize, canvasSize, reference, offset};
    ValidCanvasInfo out{dotBytes, imageSize, QSize(m, canvasSize.height()), reference, offset};
    const int room = m - reference.x();
    if (room < imageSize.width()) {
        const int width = room <= 0 ? 0 : (room + 7) / 8 * 8;
        out.dotBytes = width == 0 ? QByteArray()
                                  : BinaryUtil::cropPotsBytesLeftJustify(width, imageSize.height(), dotBytes,
                                                                         imageSize.width());
        out.imageSize.setWidth(width);
    }
    return out;
}

} // namespace qp
