// The picture workspace of the image page: up to 30 pictures, each dithered for the label settings,
// the first of an import shown at once and the others rebuilt in the background.
//
//     auto state = PictureSessionManager::instance().create(pictureConfig());
//     co_await state->addImages(pictures);   // the first one dithered before it is added
#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <memory>

#include "data_bridge/session/session_controller_registry.h"
#include "quillet_pro_pc/pages/image/image_state.h"

namespace qp {

// The picture workspace's configuration: 30 pictures, the default settings of a 100 x 150 mm rectangle.
ImageConfig pictureConfig();

class PictureImageState : public ImageState {
    Q_OBJECT
  public:
    explicit PictureImageState(ImageConfig config) : ImageState(std::move(config)) {}

    // Adds one item per picture, in order; the first is dithered before it is added, the others by
    // the rebuild that ends the batch. A newer run on the executor drops the pictures not yet added.
    QCoro::Task<void> addImages(QList<NpFileImage> pictures);

    QCoro::Task<void> rebuildItemAtSafe(int index, int generation) override;
    QCoro::Task<std::optional<PictureContentItem>> applyCropAndDitherToItem(NpFileImage image, int index,
                                                                            PictureContentItem item) override;
};

// The one picture workspace ("__picture_default__") and the label-size rows it offers.
class PictureSessionManager : public SessionControllerRegistry<PictureImageState, ImageConfig>,
                              public ImageSessionRows {
  public:
    PictureSessionManager();
    static PictureSessionManager& instance();
    // Forgets the shared instance (tests).
    static void resetInstance();
};

// The label sizes of a workspace (the user's list for its enter type).
namespace ImageStateManager {
CanvasInfoEnterType enterType(const ImageState& state);
// The rows the workspace's session manager holds (none for another kind of state).
std::optional<QList<CanvasInfoData>> canvasInfoDataList(const ImageState& state);
// The rows (the selected one first when none has its geometry) become the offered sizes; a selected
// row is applied.
void applyCanvasGeometries(ImageState& state, const QList<CanvasInfoData>& rows,
                           const std::optional<CanvasInfoData>& selected);
}  // namespace ImageStateManager

namespace ImageStateUpdater {
// The user's first page of label sizes for the workspace; the first one applied when `selectFirst`.
QCoro::Task<void> loadCanvasSizes(QPointer<ImageState> state, bool selectFirst = true);
// The list reloaded, the current size kept.
QCoro::Task<void> refreshCanvasSizes(QPointer<ImageState> state);
}  // namespace ImageStateUpdater

}  // namespace qp
