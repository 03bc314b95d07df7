// The working state of the image page: label size and shape, zoom, fit, dithering algorithm, the
// pictures with the current one, the selection and the loading flag. It re-dithers the pictures in
// the background whenever a setting changes; every newer run makes the older ones stop without
// writing anything.
//
//     auto state = PictureSessionManager::instance().create(PictureConfig::make());
//     state->applyPaperSize({60, 40});          // pictures re-dithered, the current one first
//     state->imageItems().listen(view, [view](const auto& items) { view->show(items); });
//
// The views observe the values and change them only through the operations. UI thread only.
#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <map>
#include <memory>
#include <optional>

#include "data_bridge/session/session_controller_registry.h"
#include "fluxon_component/async/generation_task_executor.h"
#include "fluxon_component/async/observable.h"
#include "quillet_pro_pc/core/canvas_info_enter_type.h"
#include "quillet_pro_pc/core/database/canvas_info_data.h"
#include "quillet_pro_pc/core/unit/supported_unit.h"
#include "quillet_pro_pc/pages/image/image_content_item.h"

namespace qp {

enum class ImageFromType { picture, pdf };

struct ImageConfig {
    ImageFromType fromType = ImageFromType::picture;
    int maxCount = 30;
    PictureDitherSettings initialSettings;
};

class ImageState : public QObject {
    Q_OBJECT
  public:
    explicit ImageState(ImageConfig config);
    ~ImageState() override;

    // Every value to its starting form (run when the session registers the state).
    void onInit();
    const ImageConfig& config() const { return config_; }
    bool isPdf() const { return config_.fromType == ImageFromType::pdf; }
    bool isPicture() const { return config_.fromType == ImageFromType::picture; }

    // ---- observable values
    Observable<double>& showScale() { return showScale_; }
    Observable<bool>& isCustom() { return isCustom_; }
    Observable<CanvasShape>& paperShapeType() { return paperShapeType_; }
    Observable<QSizeF>& paperSize() { return paperSize_; }
    Observable<QList<CanvasGeometry>>& commonCanvasGeometries() { return commonCanvasGeometries_; }
    Observable<ImageBoxFit>& imageBoxFit() { return imageBoxFit_; }
    Observable<std::shared_ptr<DitherAlg>>& ditherAlg() { return ditherAlg_; }
    Observable<int>& dotsPerMM() { return dotsPerMM_; }
    Observable<QList<PictureContentItem>>& imageItems() { return imageItems_; }
    Observable<int>& currentIndex() { return currentIndex_; }
    Observable<QList<PictureContentItem>>& selectedItems() { return selectedItems_; }
    Observable<std::optional<PictureContentItem>>& hoveredImageItem() { return hoveredImageItem_; }
    Observable<bool>& isLoading() { return isLoading_; }

    // ---- label geometry and view
    void applyCanvasGeometry(const CanvasGeometry& geometry);
    // A different size re-dithers every picture.
    void applyPaperSize(QSizeF size);
    // The shape alone; nothing is re-dithered.
    void applyPaperShapeType(CanvasShape shape);
    // The side panel's shape choice: a circle is a square of the current width; leaving the circle
    // restores the size it had before.
    void applyOnlyPaperShaperType(CanvasShape shape);
    void resizePaper(std::optional<double> height, std::optional<double> width = std::nullopt);
    // An empty list stands for the configured size alone.
    void upDateCanvasGeometries(QList<CanvasGeometry> geometries);
    double getPaperWidth(SupportedUnit unit) const;
    double getPaperHeight(SupportedUnit unit) const;
    CanvasGeometry canvasGeometry() const;
    bool isRectangle() const { return paperShapeType_.value() == CanvasShape::rectangle; }
    QSizeF paperSizeValue() const { return paperSize_.value(); }
    CanvasShape paperShapeTypeValue() const { return paperShapeType_.value(); }
    // Kept within 0.2 to 1.8.
    void setShowScale(double scale);
    double showScaleValue() const { return showScale_.value(); }
    void setIsCustom(bool custom) { isCustom_.setValue(custom); }
    bool isCustomValue() const { return isCustom_.value(); }

    // ---- print settings
    // The settings the pictures are dithered with now (a private copy of the algorithm).
    PictureDitherSettings settings() const;
    void setImageBoxFit(ImageBoxFit fit);
    ImageBoxFit imageBoxFitValue() const { return imageBoxFit_.value(); }
    // Another kind of algorithm takes the parameters last used for its kind.
    void selectDitherAlg(std::shared_ptr<DitherAlg> alg);
    void updateDitherParam(const DitherParams& param);
    const std::shared_ptr<DitherAlg>& ditherAlgValue() const { return ditherAlg_.value(); }
    int dotsPerMMValue() const { return dotsPerMM_.value(); }
    // The parameters remembered for an algorithm kind (empty when none).
    DitherParamsList ditherParamsOf(const QString& kindKey) const;

    // ---- items and selection
    bool isEmpty() const { return imageItems_.value().isEmpty(); }
    // How many pictures may still be added.
    int hasCount() const;
    bool isValidIndex(int index) const { return index >= 0 && index < imageItems_.value().size(); }
    // The item at a valid index, else the first one; the list must not be empty.
    const PictureContentItem& itemAt(int index) const;
    const PictureContentItem& imageItem() const { return itemAt(currentIndex_.value()); }
    const NpFileImage& originalImage() const { return imageItem().image(); }
    QList<PictureContentItem> printList() const { return imageItems_.value(); }
    void setCurrentIndex(int index);
    int currentIndexValue() const { return currentIndex_.value(); }
    void selectItem(const PictureContentItem& item);
    bool isCurrentItem(const PictureContentItem& item) const;
    void toggleImageSelection(const PictureContentItem& item);
    void toggleSelectAll();
    bool isAllSelected() const { return selectedItems_.value().size() == imageItems_.value().size(); }
    bool isSelectedItem(const PictureContentItem& item) const;
    void removeSelectedItems();
    void setHoveredImageItem(std::optional<PictureContentItem> item) { hoveredImageItem_.setValue(std::move(item)); }
    bool isItemHovered(const PictureContentItem& item) const;
    bool shouldShowSelectionIndicator(const PictureContentItem& item) const {
        return isSelectedItem(item) || isItemHovered(item);
    }

    // ---- decoded pictures
    // The pictures kept decoded for this workspace's ditherings.
    const std::shared_ptr<DecodedPictureCache>& decodedPictures() const { return decodedPictures_; }
    // How the dithering of the item at `index` uses them (the current item is the one on show).
    DecodedPictureUse decodedPictureUse(int index) const {
        return DecodedPictureUse{decodedPictures_, index == currentIndex_.value()};
    }

    // ---- loading and background work
    void showLoading() { isLoading_.setValue(true); }
    void hideLoading() { isLoading_.setValue(false); }
    bool isLoadingValue() const { return isLoading_.value(); }
    GenerationTaskExecutor& taskExecutor() { return taskExecutor_; }

    // Every item loses its current result under the new settings, then the rebuild starts.
    void reapplyTask();
    // Starts bringing every item without a current result up to date, the current one first; the
    // loading flag goes off once the current item is ready (or the run ends). Not awaited.
    void rebuildAllByOrder();
    // The same, for callers that wait for the run's end.
    QCoro::Task<void> rebuildAllByOrderAsync();
    bool shouldAbortTask(int index, int generation) const {
        return !taskExecutor_.isCurrent(generation) || !isValidIndex(index);
    }
    // The crop dialog's answer applied to the current item (a result for all items: cropBatch).
    QCoro::Task<void> cropImage(CropResult result);
    virtual QCoro::Task<void> cropBatch(CropResult result);
    // Brings the item at the index up to date unless the task became outdated.
    virtual QCoro::Task<void> rebuildItemAtSafe(int index, int generation) = 0;
    // The item with the edited picture and its new result; none when the index became invalid.
    virtual QCoro::Task<std::optional<PictureContentItem>> applyCropAndDitherToItem(NpFileImage image, int index,
                                                                                    PictureContentItem item) = 0;

    // ---- password prompts of PDF files (keyed by the file's id)
    void openPdfPasswordDialog(const QString& key) { openPasswordDialogs_.insert(key); }
    void closePdfPasswordDialog(const QString& key) { openPasswordDialogs_.remove(key); }
    bool isPdfPasswordDialogOpen(const QString& key) const { return openPasswordDialogs_.contains(key); }

    // ---- lifecycle
    // Zoom, custom switch, algorithm, fit, current index and selection to the configured values.
    void resetState();
    // The side panel's restore: resetState, every item without its edit, then the rebuild.
    void restoreImageState();
    // The close menu: resetState, the size before a circle forgotten, every item removed (a
    // workspace with more to release does that too).
    virtual void close();

    // Replaces the item at a valid index (views are told).
    void replaceItemAt(int index, PictureContentItem item);
    void appendItem(PictureContentItem item);
    // Removes the items with these ids (from the selection too); the current index stays on a valid item.
    void removeItemsById(const QSet<QString>& ids);

  protected:
    QPointer<ImageState> self() { return QPointer<ImageState>(this); }
    // Forgets the decoded pictures that no item (or `alsoKept`) shows any more.
    void forgetUnusedPictures(const QList<PictureContentItem>& alsoKept = {});

  private:
    void setItems(QList<PictureContentItem> items) { imageItems_.setValue(std::move(items)); }

    ImageConfig config_;
    Observable<double> showScale_{1.0};
    Observable<bool> isCustom_{false};
    Observable<CanvasShape> paperShapeType_{CanvasShape::rectangle};
    Observable<QSizeF> paperSize_;
    Observable<QList<CanvasGeometry>> commonCanvasGeometries_;
    Observable<ImageBoxFit> imageBoxFit_{ImageBoxFit::containCenter};
    Observable<std::shared_ptr<DitherAlg>> ditherAlg_;
    std::map<QString, DitherParamsList> ditherParams_;
    Observable<int> dotsPerMM_{8};
    Observable<QList<PictureContentItem>> imageItems_;
    Observable<int> currentIndex_{0};
    Observable<QList<PictureContentItem>> selectedItems_;
    Observable<std::optional<PictureContentItem>> hoveredImageItem_;
    Observable<bool> isLoading_{false};
    GenerationTaskExecutor taskExecutor_;
    std::optional<QSizeF> sizeBeforeCircle_;
    QSet<QString> openPasswordDialogs_;
    // Shared with the ditherings in flight, which may end after the workspace.
    std::shared_ptr<DecodedPictureCache> decodedPictures_ = std::make_shared<DecodedPictureCache>();
};

// The label-size rows a workspace offers, held by its session manager.
class ImageSessionRows {
  public:
    const std::optional<QList<CanvasInfoData>>& canvasInfoList() const { return rows_; }
    void setCanvasInfoList(QList<CanvasInfoData> rows) { rows_ = std::move(rows); }

  private:
    std::optional<QList<CanvasInfoData>> rows_;
};

}  // namespace qp
