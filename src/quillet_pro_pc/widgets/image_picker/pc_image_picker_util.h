// Picking pictures from disk and turning them into bounded image records.
//
// The system picker (QFileDialog, which is the desktop portal's file chooser where Qt's portal
// theme is active) offers the desktop picture endings; the chosen files are decoded (QImage, or
// the SVG renderer for ".svg"), under the decoding pixel limit, scaled to fit a maximum size (never
// enlarged) and encoded as PNG, on worker threads, with the results in the order of the files.
//
//   auto picked = co_await PcImagePickerUtil::pickSingleImage(this);
//   if (picked) { use(picked->first.fileBytes); }
#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <utility>

#include "norvo_picture/models/image_edit_module/np_file_image.h"

class QWidget;

namespace qp {

struct ImagePickerConfig {
    // Pictures larger than this (in pixels) are scaled down to fit.
    QSize maxSize{3000, 3000};
    // Whether picking removes the loading overlay when it ends (otherwise the caller does).
    bool dismissLoadingWhenDone = true;
};

// A picked file.
struct XFile {
    QString path;
    bool operator==(const XFile&) const = default;
};

// The records of the pictures and the files picked; a file that is no picture has no record.
struct PickedImages {
    QList<NpFileImage> images;
    QList<XFile> files;
};

// The message to the rotation worker.
struct RotateParams {
    QByteArray bgUint8List;
    double angle = 0;
};

class ImagePickerHandler {
  public:
    // Shows the system picker for one or several pictures; the chosen paths, empty when cancelled.
    using FileChooser = std::function<QCoro::Task<QStringList>(bool multiple)>;

    // None for a count of 0 or less, a cancelled picker or nothing chosen.
    static QCoro::Task<std::optional<QList<XFile>>> pickImagesToFile(int maxCount);

    // The picker's filter: the twelve desktop picture endings, in lower and upper case.
    static QString nameFilter();
    // Where the system picker starts: the user's Pictures folder, else the home folder.
    static QString startFolder();
    // Replaces the system picker (tests); an empty function restores it.
    static void setFileChooser(FileChooser chooser);
};

namespace XFileExt {
// The picture of a file: SVG rendered, anything else decoded by Qt's readers; a null image when it
// cannot be decoded or announces more than the decoding pixel limit.
QImage decodeToUiImageSync(const QString& path);
QCoro::Task<QImage> decodeToUiImage(XFile file);
// The size a picture gets in `maxSize`: unchanged when it fits; else scaled to the maximum width,
// and to the maximum height when still too high (or when only too high); never enlarged.
QSizeF targetSize(QSizeF picture, QSize maxSize);
// The picture scaled into `maxSize` (bilinear, sides truncated to whole pixels) as a PNG record;
// none on any failure.
std::optional<NpFileImage> getImageNotOverSizeSync(const QString& path, QSize maxSize);
QCoro::Task<std::optional<NpFileImage>> getImageNotOverSize(XFile file, QSize maxSize = {3000, 3000});
}  // namespace XFileExt

namespace XFileList {
// The records of the files with a desktop picture ending, converted at the same time on workers;
// files that give none are left out; the order of the list is kept.
QCoro::Task<QList<NpFileImage>> getImageNotOverSize(QList<XFile> files, QSize maxSize = {3000, 3000});
}  // namespace XFileList

namespace Uint8listImageExt {
// The picture rotated by `angle` degrees (exact for quarter turns, otherwise onto a bounding box
// that holds the whole turned picture) as PNG; bytes that are no picture come back unchanged.
QByteArray rotateImageData(const RotateParams& params);
QCoro::Task<QByteArray> rotateImageDataAsync(QByteArray bytes, double angle);
}  // namespace Uint8listImageExt

class PcImagePickerUtil {
  public:
    // Picks up to `maxCount` pictures. More files than that ask whether to keep the first ones
    // (naming `totalLimit`); a refusal gives none. The loading overlay shows while the files are
    // converted.
    static QCoro::Task<std::optional<PickedImages>> pickImages(QWidget* context, int maxCount,
                                                               ImagePickerConfig config = {}, int totalLimit = 100);
    // One picture and its file; none when cancelled. A file that cannot be read as a picture gives
    // none too, with a warning, and never leaves the overlay up.
    static QCoro::Task<std::optional<std::pair<NpFileImage, XFile>>> pickSingleImage(QWidget* context,
                                                                                     ImagePickerConfig config = {});
    // The yes/no question "at most <limit> pictures at a time"; true when confirmed.
    static QCoro::Task<bool> confirmOverLimit(QWidget* context, int limit);
};

}  // namespace qp
