// Writing byte buffers and encoded pictures into the cache folders under fresh unique names.
#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QString>

#include "norvo_picture/models/image_edit_module/np_file_image.h"

namespace qp {

namespace FileSaveToCacheExt {
// The bytes as a new file in the temporary-files cache folder; the file's path.
QCoro::Task<QString> saveToCacheFile(QByteArray bytes, QString extension);
}  // namespace FileSaveToCacheExt

namespace NpfileimageExt {
// The file extension of the picture's type: ".png", ".bmp", ".jpg" or ".jpeg".
QString fileExtension(const NpFileImage& image);
// The picture's encoded bytes as a new file in the temporary-files cache folder; the file's path.
QCoro::Task<QString> saveToCacheFile(NpFileImage image);
// The picture's encoded bytes as a new file in the print-preview cache folder; the file's path.
QCoro::Task<QString> saveToPrintPreviewCache(NpFileImage image);
}  // namespace NpfileimageExt

}  // namespace qp
