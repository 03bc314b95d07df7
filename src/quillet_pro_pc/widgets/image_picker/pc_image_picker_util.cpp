/*
 * Takes files chosen by the user and turns them into PNG records in memory. PcImagePickerUtil
 * drives the sequence: ImagePickerHandler supplies the paths, an excess is confirmed and cut, and
 * XFileList converts the files while a loading overlay is up. Decoding, scaling and rotating are
 * plain blocking functions, and their coroutine counterparts run them through runOnWorker(). A
 * picture that cannot be converted yields an empty result instead of an exception, so the others
 * still come through.
 */
#include "quillet_pro_pc/widgets/image_picker/pc_image_picker_util.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImageReader>
#include <QStandardPaths>
#include <QTransform>
#include <QVariantList>
#include <cmath>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "data_bridge/svg/svg_raster.h"
#include "fluxon_component/async/container_hook.h"
#include "fluxon_component/drop/drop_item_type.h"
#include "fluxon_component/extensions/kw_async_measure.h"
#include "fluxon_component/extensions/kw_geometry.h"
#include "norvo_picture/dithers/cv_image_utils.h"
#include "norvo_picture/dithers/image_codecs.h"
#include "norvo_picture/utils/worker.h"
#include "quillet_pro_pc/core/navigation/root_navigator.h"
#include "quillet_pro_pc/l10n/translate_keys.h"
#include "quillet_pro_pc/utils/logger/app_logger.h"
#include "quillet_pro_pc/widgets/dialog/dialog_frame.h"
#include "quillet_pro_pc/widgets/toast/app_toast.h"
#include "ui_kit/overlay/kw_smart_dialog_utils.h"

namespace qp {

namespace {

const QString kMeasureLabel = QStringLiteral("选择图片，修改尺寸");

// The product is taken in floating point, so sides such as 100000 x 100000 cannot overflow an int
// before the comparison.
bool withinPixelLimit(QSizeF size) { return size.width() * size.height() <= double(CvImageUtils::kMaxDecodedPixels); }

// The static dialog functions return only once the dialog is closed, so this coroutine never
// suspends; it is a task to match the FileChooser signature.
QCoro::Task<QStringList> chooseWithFileDialog(bool multiple) {
    QWidget* parent = RootNavigator::instance().host();
    const QString filter = ImagePickerHandler::nameFilter();
    if (multiple) {
        co_return QFileDialog::getOpenFileNames(parent, QString(), ImagePickerHandler::startFolder(), filter);
    }
    const QString path = QFileDialog::getOpenFileName(parent, QString(), ImagePickerHandler::startFolder(), filter);
    // A cancelled single pick returns an empty path; an empty list makes it look the same as a
    // cancelled multiple pick.
    co_return path.isEmpty() ? QStringList() : QStringList{path};
}

struct ImageFileChooserHook : ContainerHook<QCoro::Task<QStringList>(bool)> {};
ImagePickerHandler::FileChooser& chooserCell() { return containerHook<ImageFileChooserHook>(); }

QImage decodeBytes(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Applies the orientation stored in the picture, such as an EXIF rotation, so callers get it
    // upright.
    reader.setAutoTransform(true);
    // size() comes from the header, so a picture over the limit is refused before its pixels are
    // decoded. An invalid size means the format announces none, and the picture goes on to read().
    const QSize announced = reader.size();
    if (announced.isValid() && !withinPixelLimit(announced)) {
        return {};
    }
    return reader.read();
}

}  // namespace

QString ImagePickerHandler::startFolder() {
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // writableLocation() may name a folder that does not exist, hence the separate check.
    return !pictures.isEmpty() && QDir(pictures).exists() ? pictures : QDir::homePath();
}

QString ImagePickerHandler::nameFilter() {
    QStringList patterns;
    for (std::string_view ending : kPcImageTypes) {
        const QString text = QString::fromLatin1(ending.data(), qsizetype(ending.size()));
        // Each ending is listed in both cases because name filters can be case-sensitive: "png"
        // adds "*.png" and "*.PNG".
        patterns << QStringLiteral("*.") + text << QStringLiteral("*.") + text.toUpper();
    }
    return QStringLiteral("Images (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

void ImagePickerHandler::setFileChooser(FileChooser chooser) { chooserCell() = std::move(chooser); }

// The list may hold more than maxCount files; the count only decides whether several may be
// chosen, and pickImages() does the cutting.
QCoro::Task<std::optional<QList<XFile>>> ImagePickerHandler::pickImagesToFile(int maxCount) {
    if (maxCount <= 0) {
        co_return std::nullopt;
    }
    // The chooser is copied into this coroutine's frame, so replacing the hook while the picker is
    // open does not destroy the function in use.
    FileChooser chooser = chooserCell() ? chooserCell() : FileChooser(&chooseWithFileDialog);
    QCoro::Task<QStringList> choosing = chooser(maxCount > 1);
    const QStringList paths = co_await std::move(choosing);
    QList<XFile> files;
    for (const QString& path : paths) {
        if (!path.isEmpty()) {
            files.append(XFile{path});
        }
    }
    if (files.isEmpty()) {
        co_return std::nullopt;
    }
    co_return files;
}

QImage XFileExt::decodeToUiImageSync(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray bytes = file.readAll();
    if (path.toLower().endsWith(QLatin1String("svg"))) {
        try {
            const PictureInfo picture = SvgUint8ListToImage::toPictureInfo(bytes);
            // The size is checked on the parsed picture, before pictureInfoToImage() renders it.
            if (!withinPixelLimit(picture.size)) {
                return {};
            }
            return PictureInfoExt::pictureInfoToImage(picture);
        } catch (const std::exception&) {
            return {};
        }
    }
    return decodeBytes(bytes);
}

QCoro::Task<QImage> XFileExt::decodeToUiImage(XFile file) {
    auto work = runOnWorker([path = file.path] { return decodeToUiImageSync(path); });
    co_return co_await std::move(work);
}

QSizeF XFileExt::targetSize(QSizeF picture, QSize maxSize) {
    return KWSize::kwContainIn(picture, QSizeF(maxSize), false);
}

std::optional<NpFileImage> XFileExt::getImageNotOverSizeSync(const QString& path, QSize maxSize) {
    try {
        QImage picture = decodeToUiImageSync(path);
        if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0) {
            return std::nullopt;
        }
        const QSizeF target = targetSize(QSizeF(picture.size()), maxSize);
        // The cast drops fractions: 4000 x 2999 limited to 3000 x 3000 becomes 3000 x 2249.25 and
        // then 3000 x 2249. A side that drops to 0 makes cv::resize throw, which ends as no
        // record.
        const cv::Size size(int(target.width()), int(target.height()));
        // This format stores the bytes as R, G, B, A on every platform, which is the four-channel,
        // 8-bit layout the matrix below declares.
        picture.convertTo(QImage::Format_RGBA8888);
        // The matrix borrows the pixels without copying them, so picture has to stay alive and
        // unchanged until the resize is done. The row stride is passed because it belongs to
        // QImage's buffer.
        const cv::Mat rgba(picture.height(), picture.width(), CV_8UC4, picture.bits(), size_t(picture.bytesPerLine()));
        // Scaling works on each channel alone, so the red and blue swap can follow it on the
        // smaller picture.
        cv::Mat scaled;
        cv::resize(rgba, scaled, size, 0, 0, cv::INTER_LINEAR);
        cv::cvtColor(scaled, scaled, cv::COLOR_RGBA2BGRA);
        std::vector<uchar> png;
        if (!ImageCodecs::encode(".png", scaled, png)) {
            return std::nullopt;
        }
        NpFileImage record;
        // This constructor copies the bytes, which is needed because the vector is gone once the
        // function returns.
        record.fileBytes = QByteArray(reinterpret_cast<const char*>(png.data()), qsizetype(png.size()));
        record.width = scaled.cols;
        record.height = scaled.rows;
        record.type = NpFileImageType::png;
        return record;
    } catch (const std::exception&) {
        // cv::Exception derives from std::exception, so a failure inside OpenCV also ends here.
        return std::nullopt;
    }
}

QCoro::Task<std::optional<NpFileImage>> XFileExt::getImageNotOverSize(XFile file, QSize maxSize) {
    auto work = runOnWorker([path = file.path, maxSize] { return getImageNotOverSizeSync(path, maxSize); });
    co_return co_await std::move(work);
}

QCoro::Task<QList<NpFileImage>> XFileList::getImageNotOverSize(QList<XFile> files, QSize maxSize) {
    // Every conversion starts at once; they are awaited in list order.
    std::vector<QCoro::Task<std::optional<NpFileImage>>> running;
    for (const XFile& file : files) {
        // Files with another ending are dropped before any work starts for them.
        if (matchesPath(DropItemType::imagePc, file.path)) {
            auto conversion = XFileExt::getImageNotOverSize(file, maxSize);
            running.push_back(AsyncMeasure::kwMeasureTime(std::move(conversion), kMeasureLabel));
        }
    }
    // Failed conversions leave no gap, so the result can be shorter than the input and an index in
    // one list need not match the other.
    QList<NpFileImage> images;
    for (auto& task : running) {
        std::optional<NpFileImage> image = co_await std::move(task);
        if (image) {
            images.append(std::move(*image));
        }
    }
    co_return images;
}

// Every failure path returns the input bytes in their original format, while success always gives
// PNG, even for an angle of 0. The return value alone does not say which case applied.
QByteArray Uint8listImageExt::rotateImageData(const RotateParams& params) {
    const QImage decoded = decodeBytes(params.bgUint8List);
    if (decoded.isNull()) {
        return params.bgUint8List;
    }
    const double turns = params.angle / 90.0;
    QImage rotated;
    // Whole multiples of 90 pass: 180 gives 2.0, while 45 gives 0.5 and takes the smooth branch.
    // The finite test comes first because infinity equals its own rounding.
    if (std::isfinite(turns) && turns == std::round(turns)) {
        rotated = decoded.transformed(QTransform().rotate(params.angle));
    } else if (std::isfinite(params.angle)) {
        // Any other angle: the turned picture on a transparent box that holds all of it.
        rotated = decoded.convertToFormat(QImage::Format_ARGB32)
                      .transformed(QTransform().rotate(params.angle), Qt::SmoothTransformation);
    } else {
        // Only an infinite or NaN angle gets here.
        return params.bgUint8List;
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (rotated.isNull() || !rotated.save(&buffer, "PNG")) {
        return params.bgUint8List;
    }
    return png;
}

QCoro::Task<QByteArray> Uint8listImageExt::rotateImageDataAsync(QByteArray bytes, double angle) {
    // The bytes are moved into the lambda, so the job owns its input and does not depend on this
    // function's parameters.
    auto work = runOnWorker([params = RotateParams{std::move(bytes), angle}] { return rotateImageData(params); });
    co_return co_await std::move(work);
}

QCoro::Task<bool> PcImagePickerUtil::confirmOverLimit(QWidget* context, int limit) {
    const QString message = translateWithArgs(QStringLiteral("每次最多可导入%s张图片，超出部分将不会被添加哦？"),
                                              QVariantList{QString::number(limit)});
    auto asking = PDialog::showCancelConfirmDialog(context, message);
    co_return co_await std::move(asking);
}

QCoro::Task<std::optional<PickedImages>> PcImagePickerUtil::pickImages(QWidget* context, int maxCount,
                                                                       ImagePickerConfig config, int totalLimit) {
    auto choosing = ImagePickerHandler::pickImagesToFile(maxCount);
    std::optional<QList<XFile>> picked = co_await std::move(choosing);
    if (!picked || picked->isEmpty()) {
        co_return std::nullopt;
    }
    QList<XFile> files = std::move(*picked);
    // The question names totalLimit but the cut uses maxCount. With maxCount 30, totalLimit 100
    // and 40 files chosen, the dialog says 100 and a yes keeps the first 30.
    if (files.size() > maxCount) {
        auto asking = confirmOverLimit(context, totalLimit);
        const bool keepFirst = co_await std::move(asking);
        if (!keepFirst) {
            if (config.dismissLoadingWhenDone) {
                // This function has not raised its overlay yet, so the call concerns one that was
                // already up.
                co_await KWSmartDialogUtils::dismissLoading();
            }
            co_return std::nullopt;
        }
        files = files.mid(0, maxCount);
    }
    (void)KWSmartDialogUtils::showLoading();
    QList<NpFileImage> images;
    try {
        // files is passed as a copy because the list is still needed for the result below.
        auto converting = XFileList::getImageNotOverSize(files, config.maxSize);
        images = co_await std::move(converting);
    } catch (...) {
        // C++ does not allow co_await inside a catch handler, so the dismissal is started without
        // waiting for it and the exception goes on to the caller.
        if (config.dismissLoadingWhenDone) {
            (void)KWSmartDialogUtils::dismissLoading();
        }
        throw;
    }
    if (config.dismissLoadingWhenDone) {
        co_await KWSmartDialogUtils::dismissLoading();
    }
    // Files without a record stay in the file list, so an empty images list beside a non-empty
    // files list means that nothing could be converted. pickSingleImage() relies on this.
    co_return PickedImages{std::move(images), std::move(files)};
}

QCoro::Task<std::optional<std::pair<NpFileImage, XFile>>> PcImagePickerUtil::pickSingleImage(QWidget* context,
                                                                                             ImagePickerConfig config) {
    // A count of 1 opens the picker in single mode, so the over-limit question can only come up
    // with a replacement chooser that returns more.
    auto picking = pickImages(context, 1, config);
    std::optional<PickedImages> picked = co_await std::move(picking);
    if (!picked || picked->files.isEmpty()) {
        co_return std::nullopt;
    }
    if (picked->images.isEmpty()) {
        // The file is no picture that can be read: nothing to hand over, and no overlay left.
        AppLogger::warning(QStringLiteral("选择的图片无法读取: ") + picked->files.first().path);
        // pickImages() has already removed the overlay when the flag is set; this covers the other
        // setting, where a caller that receives nothing would be left with it.
        if (!config.dismissLoadingWhenDone) {
            co_await KWSmartDialogUtils::dismissLoading();
        }
        AppToast::warning(translate(QStringLiteral("Data Error")));
        co_return std::nullopt;
    }
    // At most one file survives the cut to 1, so the two first entries belong together.
    co_return std::make_pair(picked->images.first(), picked->files.first());
}

}  // namespace qp
