/*
 * Decides when a dithered picture can be reused, computes where it lies on the label, and runs the
 * dithering itself. resolveDitherResult renders a picture for given settings, with the decoded
 * pixels taken from or left in a cache, and returns an immutable shared result. A
 * PictureContentItem is treated as a value: copyWith produces changed copies that share those
 * results. Reuse rests on DitherSettings::needsRebuild, which the item applies both to its own
 * settings and to those of its last valid result.
 */
#include "quillet_pro_pc/pages/image/image_content_item.h"

#include <algorithm>

#include "fluxon_component/platform/uuid_v4.h"
#include "norvo_picture/dithers/dither_serializable_util.h"
#include "norvo_picture/dithers/print_image_preparation.h"
#include "quillet_pro_pc/core/unit/default_value_utils.h"

namespace qp {

namespace ImageBoxFitExt {
bool isNeedsRebuild(ImageBoxFit newFit, ImageBoxFit oldFit) {
    return (isContain(oldFit) && newFit == ImageBoxFit::fill) || (oldFit == ImageBoxFit::fill && isContain(newFit));
}
}  // namespace ImageBoxFitExt

bool DitherSettings::needsRebuild(const DitherSettings& other) const {
    if (!baseSettings().isSameAs(other.baseSettings())) {
        return true;
    }
    // This object's fit is passed as the new one, but the check is symmetrical, so the order of
    // the two does not matter.
    return ImageBoxFitExt::isNeedsRebuild(imageBoxFit, other.imageBoxFit);
}

// A 1000 x 1000 picture on a 50 x 30 label has the scale min(0.05, 0.03) = 0.03 and prints at 30 x
// 30. Centred, its offset is (10, 0); with containTopLeft it is (0, 0). With fill the print takes
// the full 50 x 30 and the offset comes out as zero.
ImagePrintItemParams DitherSettings::resolveImagePrintLayout(QSizeF pictureSize) const {
    const QSizeF label = labelSize();
    QSizeF print = label;
    // The size checks prevent a division by zero; a picture without a size is given the whole
    // label.
    if (imageBoxFit != ImageBoxFit::fill && pictureSize.width() > 0 && pictureSize.height() > 0) {
        const double scale = std::min(label.width() / pictureSize.width(), label.height() / pictureSize.height());
        print = QSizeF(pictureSize.width() * scale, pictureSize.height() * scale);
    }
    QPointF offset(0, 0);
    if (imageBoxFit != ImageBoxFit::containTopLeft) {
        offset = QPointF((label.width() - print.width()) / 2, (label.height() - print.height()) / 2);
    }
    return ImagePrintItemParams{print, offset, geometry.isCircle() ? 1 : 0};
}

bool DitherSettings::operator==(const DitherSettings& other) const {
    // Comparing the serialized form makes two separate algorithm objects with the same stored
    // values equal, and lets a missing algorithm equal only another missing one.
    const auto stored = [](const std::shared_ptr<const DitherAlg>& alg) {
        return alg ? DitherAlgTypeExt::toModelJson(*alg) : nlohmann::ordered_json(nullptr);
    };
    return stored(ditherAlg) == stored(other.ditherAlg) && dotsPerMM == other.dotsPerMM && geometry == other.geometry &&
           imageBoxFit == other.imageBoxFit;
}

QString DitherSettings::toString() const {
    return QStringLiteral("DitherSettings: \nditherAlg:") + (ditherAlg ? DitherAlgTypeExt::key(*ditherAlg) : "null") +
           "\ndotsPerMM:" + QString::number(dotsPerMM) + "\ngeometry:" + geometry.toString() +
           "\nimageBoxFit:" + qp::toString(imageBoxFit) + "\n";
}

namespace PictureDitherSettingsDy {
PictureDitherSettings defaultSettings(const CanvasGeometry& geometry) {
    return PictureDitherSettings{DefaultValueUtils::kDitherAlg(), 8, geometry, ImageBoxFit::containCenter};
}
}  // namespace PictureDitherSettingsDy

// The parameters are taken by value so that they live in the coroutine frame across each
// suspension. The settings must carry an algorithm, since it is dereferenced without a check.
QCoro::Task<ImageDitherResultPtr> resolveDitherResult(PictureDitherSettings settings, NpFileImage picture,
                                                      DecodedPictureUse use) {
    // The renderer reads the algorithm while it runs: a private copy, held by this frame.
    std::shared_ptr<DitherAlg> alg = DitherAlgAlg::copyWith(*settings.ditherAlg);
    DecodedPicture decoded = use.cache ? use.cache->find(picture.fileBytes) : nullptr;
    // Remembered before rendering, so that a picture that came from the cache is not offered to it
    // again afterwards.
    const bool known = decoded != nullptr;
    auto render =
        NpFileImageExt::renderImageForPrint(picture, *alg, settings.dotsPerMM, settings.imageBoxFit,
                                            settings.labelSize(), std::nullopt, std::nullopt, std::nullopt, decoded);
    ImageLayoutResult layout = co_await std::move(render);
    if (use.cache && !known) {
        // The decoded pixels can be moved out because nothing below reads them. With onShow set,
        // older pictures may be evicted to make room.
        use.cache->insert(picture.fileBytes, std::move(layout.decoded), use.onShow);
    }
    // The preview is made from the dithered image, so it has to be finished before that image is
    // moved into the result.
    auto previewTask = layout.image.previewImage();
    NpFileImage preview = co_await std::move(previewTask);
    co_return std::make_shared<const ImageDitherResult>(ImageDitherResult{
        std::move(settings), std::move(picture), std::move(layout.image), std::move(preview), std::nullopt});
}

PictureContentItem PictureContentItem::fastItem(ImageDitherResultPtr currentResult,
                                                ImageDitherResultPtr lastValidResult, NpFileImage picture,
                                                PictureDitherSettings settings) {
    PictureContentItem item;
    item.id_ = generateUuidV4();
    item.image_ = std::move(picture);
    item.settings_ = std::move(settings);
    item.currentResult_ = std::move(currentResult);
    item.lastValidResult_ = std::move(lastValidResult);
    return item;
}

PictureContentItem PictureContentItem::copyWith(PictureDitherSettings settings, ImageDitherResultPtr currentResult,
                                                KWFieldUpdate<NpFileImage> editedImage,
                                                ImageDitherResultPtr lastValidResult,
                                                bool overwriteCurrentResult) const {
    PictureContentItem copy = *this;
    copy.settings_ = std::move(settings);
    copy.editedImage_ = editedImage.applyTo(editedImage_);
    // A given result wins even when overwriteCurrentResult is set; the flag matters only when none
    // is given.
    if (currentResult) {
        copy.currentResult_ = std::move(currentResult);
    } else if (overwriteCurrentResult) {
        copy.currentResult_ = nullptr;
    }
    // Passing null keeps the old one, so no copy made here loses its last valid result.
    if (lastValidResult) {
        copy.lastValidResult_ = std::move(lastValidResult);
    }
    return copy;
}

// The last valid result survives, so showViewImage still has a preview to show while a new
// dithering is pending.
PictureContentItem PictureContentItem::clearCurrentResult(const PictureDitherSettings& settings) const {
    return copyWith(settings, nullptr, {}, nullptr, true);
}

bool PictureContentItem::needsRebuild(const PictureDitherSettings& settings) const {
    if (!lastValidResult_) {
        return true;
    }
    // The result must come from the picture that would be dithered now. Setting or removing an
    // edited picture changes that source, even when the settings are the same.
    if (!(sourceImage() == lastValidResult_->image)) {
        return true;
    }
    // Both the item's settings and, below, those of the result must be compatible with the
    // requested ones.
    if (settings_.needsRebuild(settings)) {
        return true;
    }
    return lastValidResult_->settings.needsRebuild(settings);
}

ImageDitherResultPtr PictureContentItem::getReusableResult(const PictureDitherSettings& settings) const {
    // Returned without comparing it with the given settings, so a caller that changes the settings
    // in a way that matters has to clear the current result first.
    if (currentResult_) {
        return currentResult_;
    }
    if (!needsRebuild(settings)) {
        return lastValidResult_;
    }
    return nullptr;
}

// An edited picture forces a rebuild, because restoring switches the source back to the original.
bool PictureContentItem::restoreNeedsRebuild(const PictureDitherSettings& settings) const {
    return needsRebuild(settings) || editedImage_.has_value();
}

// Takes the size from the argument, then from a reusable preview, then from the source picture.
// For a contain fit only the proportions count, so 400 x 200 and 800 x 400 give the same layout.
ImagePrintItemParams PictureContentItem::resolveImagePrintLayout(std::optional<QSizeF> imageSize) const {
    QSizeF size;
    if (imageSize) {
        size = *imageSize;
    } else if (ImageDitherResultPtr reusable = getReusableResult(settings_)) {
        size = reusable->previewImage.size();
    } else {
        size = sourceImage().size();
    }
    return settings_.resolveImagePrintLayout(size);
}

NpFileImage PictureContentItem::showViewImage() const {
    if (lastValidResult_) {
        return lastValidResult_->previewImage;
    }
    return sourceImage();
}

bool PictureContentItem::operator==(const PictureContentItem& other) const {
    // The results are compared by pointer: two separately computed results make the items unequal
    // even if their contents match.
    return id_ == other.id_ && image_ == other.image_ && editedImage_ == other.editedImage_ &&
           settings_ == other.settings_ && currentResult_ == other.currentResult_ &&
           lastValidResult_ == other.lastValidResult_;
}

namespace ImageContentItemListExt {

// An empty list counts as finished.
bool isProcessFinish(const QList<PictureContentItem>& items) {
    return std::all_of(items.begin(), items.end(), [](const auto& item) { return item.currentResult() != nullptr; });
}

// Matches by id alone and returns a copy of the listed item, whose settings and results may differ
// from those of the item passed in.
std::optional<PictureContentItem> hasItem(const QList<PictureContentItem>& items, const PictureContentItem& item) {
    for (const auto& each : items) {
        if (each.id() == item.id()) {
            return each;
        }
    }
    return std::nullopt;
}

PictureContentItem restoreImageState(const PictureContentItem& item, const PictureDitherSettings& settings) {
    // Has to be asked of the item before the copy drops its edited picture, since that picture is
    // part of the answer. When true, the copy loses its current result; otherwise it keeps it.
    const bool rebuild = item.restoreNeedsRebuild(settings);
    return item.copyWith(settings, nullptr, ClearField{}, nullptr, rebuild);
}

}  // namespace ImageContentItemListExt

}  // namespace qp
