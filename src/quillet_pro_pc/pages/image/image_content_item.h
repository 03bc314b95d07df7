// The pictures of the image page and the print settings they are dithered with.
//
// An item keeps its original picture, optionally an edited one (crop and adjust), the settings it
// was last given and up to two results: the one valid for those settings and the last one ever
// computed. The rules below decide when a result computed under older settings is still good.
//
//     auto settings = PictureDitherSettingsDy::defaultSettings(CanvasGeometry::rectangle({50, 30}));
//     auto result = co_await resolveDitherResult(settings, picture);   // dithered on workers
//     auto item = PictureContentItem::fastItem(result, result, picture, settings);
//     item.needsRebuild(otherSettings);                                 // must it be dithered again?
#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QSizeF>
#include <QString>
#include <memory>
#include <optional>

#include "data_bridge/models/image_edit_module/image_print_item_params.h"
#include "fluxon_component/enums/image_box_fit.h"
#include "fluxon_component/models/canvas_geometry.h"
#include "fluxon_component/values/kw_field_update.h"
#include "norvo_picture/dithers/dither_alg.h"
#include "norvo_picture/dithers/image_after_dither.h"
#include "norvo_picture/models/image_edit_module/crop_transform_template.h"
#include "norvo_picture/models/image_edit_module/dither_base_settings.h"
#include "norvo_picture/models/image_edit_module/np_file_image.h"
#include "quillet_pro_pc/pages/image/decoded_picture_cache.h"

namespace qp {

namespace ImageBoxFitExt {
// Between fill and a contain fit (either way): the dithered picture changes. Between the two
// contain fits only its place on the label changes.
bool isNeedsRebuild(ImageBoxFit newFit, ImageBoxFit oldFit);
}  // namespace ImageBoxFitExt

// Algorithm (never changed once in a settings value), dots per millimetre, label and fit.
struct DitherSettings {
    std::shared_ptr<const DitherAlg> ditherAlg;
    int dotsPerMM = 8;
    CanvasGeometry geometry;
    ImageBoxFit imageBoxFit = ImageBoxFit::containCenter;

    DitherBaseSettings baseSettings() const { return DitherBaseSettings{ditherAlg, dotsPerMM, geometry}; }
    QSizeF labelSize() const { return QSizeF(geometry.width, geometry.height); }

    // Whether a result made with these settings is of no use for `other`.
    bool needsRebuild(const DitherSettings& other) const;
    // Where a picture of this size lies on the label (millimetres).
    ImagePrintItemParams resolveImagePrintLayout(QSizeF pictureSize) const;

    // By the algorithm's stored form, the resolution, the geometry and the fit.
    bool operator==(const DitherSettings& other) const;
    QString toString() const;
};

using PictureDitherSettings = DitherSettings;

namespace PictureDitherSettingsDy {
// The adaptive-integral default algorithm, 8 dots per millimetre, centred inside the label.
PictureDitherSettings defaultSettings(const CanvasGeometry& geometry);
}  // namespace PictureDitherSettingsDy

struct ImageDitherResult {
    DitherSettings settings;
    NpFileImage image;  // the picture that was dithered
    ImageAfterDither afterDither;
    NpFileImage previewImage;
    std::optional<CropTransformTemplate> cropTemplate;
};
using ImageDitherResultPtr = std::shared_ptr<const ImageDitherResult>;

// The picture dithered for the settings' label: decoded, fitted, resized to dots and dithered on
// workers, with its PNG preview. The settings' algorithm is kept alive by the task. With a cache in
// `use`, a picture found there is not decoded, and one decoded here is left there.
QCoro::Task<ImageDitherResultPtr> resolveDitherResult(PictureDitherSettings settings, NpFileImage picture,
                                                      DecodedPictureUse use = {});

class PictureContentItem {
  public:
    // A new item with a fresh id and no edited picture.
    static PictureContentItem fastItem(ImageDitherResultPtr currentResult, ImageDitherResultPtr lastValidResult,
                                       NpFileImage picture, PictureDitherSettings settings);

    const QString& id() const { return id_; }
    const NpFileImage& image() const { return image_; }
    const std::optional<NpFileImage>& editedImage() const { return editedImage_; }
    const PictureDitherSettings& settings() const { return settings_; }
    const ImageDitherResultPtr& currentResult() const { return currentResult_; }
    const ImageDitherResultPtr& lastValidResult() const { return lastValidResult_; }
    // The edited picture when there is one, else the original: what is dithered.
    const NpFileImage& sourceImage() const { return editedImage_ ? *editedImage_ : image_; }

    // Same id and original picture, the given settings. Results: the given ones; without a current
    // one given, none when `overwriteCurrentResult`, else the old one.
    PictureContentItem copyWith(PictureDitherSettings settings, ImageDitherResultPtr currentResult = nullptr,
                                KWFieldUpdate<NpFileImage> editedImage = {},
                                ImageDitherResultPtr lastValidResult = nullptr,
                                bool overwriteCurrentResult = false) const;
    PictureContentItem clearCurrentResult(const PictureDitherSettings& settings) const;
    PictureContentItem copyWithSettings(const PictureDitherSettings& settings) const { return copyWith(settings); }

    bool needsRebuild(const PictureDitherSettings& settings) const;
    ImageDitherResultPtr getReusableResult(const PictureDitherSettings& settings) const;
    bool restoreNeedsRebuild(const PictureDitherSettings& settings) const;
    ImagePrintItemParams resolveImagePrintLayout(std::optional<QSizeF> imageSize = std::nullopt) const;
    // The last result's preview, else the edited picture, else the original.
    NpFileImage showViewImage() const;

    // Same id, pictures, settings and result objects.
    bool operator==(const PictureContentItem& other) const;

  private:
    QString id_;
    NpFileImage image_;
    std::optional<NpFileImage> editedImage_;
    PictureDitherSettings settings_;
    ImageDitherResultPtr currentResult_;
    ImageDitherResultPtr lastValidResult_;
};

namespace ImageContentItemListExt {
bool isProcessFinish(const QList<PictureContentItem>& items);
// The first item with the same id, or none.
std::optional<PictureContentItem> hasItem(const QList<PictureContentItem>& items, const PictureContentItem& item);
// Every item loses its edited picture; its current result goes when it can no longer be reused
// (or came from the edited picture); the settings are taken over.
PictureContentItem restoreImageState(const PictureContentItem& item, const PictureDitherSettings& settings);
}  // namespace ImageContentItemListExt

}  // namespace qp
