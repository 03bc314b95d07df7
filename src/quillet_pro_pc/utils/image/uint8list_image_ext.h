// Turning encoded pictures (a label background) by an angle.
#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>

namespace qp {

namespace Uint8listImageExt {
// The picture decoded (any supported format), turned clockwise by `angle` degrees (quarter turns
// exactly; other angles on a canvas that holds the whole turned picture, the corners transparent)
// and encoded as PNG. Bytes that do not decode, or pictures above the decoding limit, come back
// unchanged.
QByteArray rotateImageData(const QByteArray& bytes, double angle);
// rotateImageData on a worker.
QCoro::Task<QByteArray> rotateImageDataAsync(QByteArray bytes, double angle);
}  // namespace Uint8listImageExt

}  // namespace qp
