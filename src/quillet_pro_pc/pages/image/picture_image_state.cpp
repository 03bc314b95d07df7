/*
 * Adds pictures to the image page, dithers them again when their settings change, and brings
 * loaded label sizes to picture and PDF sessions alike. New pictures enter the list quickly, only
 * the first of them dithered, and a rebuild of the list follows. Work that spans a wait carries an
 * index and often a generation number, and its result is dropped when these no longer hold. Label
 * sizes go from the service to the session manager of the state's kind and then to the state
 * itself.
 */
#include "quillet_pro_pc/pages/image/picture_image_state.h"

#include "quillet_pro_pc/document/canvas_info_ext.h"
#include "quillet_pro_pc/document/canvas_info_lists.h"
#include "quillet_pro_pc/pages/image/pdf_state.h"
#include "quillet_pro_pc/utils/logger/app_logger.h"

namespace qp {

ImageConfig pictureConfig() {
    return ImageConfig{ImageFromType::picture, 30,
                       PictureDitherSettingsDy::defaultSettings(CanvasGeometry::rectangle(QSizeF(100, 150)))};
}

QCoro::Task<void> PictureImageState::addImages(QList<NpFileImage> pictures) {
    if (pictures.isEmpty()) {
        co_return;
    }
    QPointer<ImageState> guard = self();
    showLoading();
    std::vector<NpFileImage> list(pictures.begin(), pictures.end());
    // The lambda is a coroutine that reads `guard` and `picture` after a wait, so the closure and
    // the list of pictures must both outlive the calls. That is why they are moved into the
    // executor instead of staying local here.
    GenerationTaskExecutor::ItemTask<NpFileImage> task = [guard](const NpFileImage& picture, int index,
                                                                 int generation) -> QCoro::Task<void> {
        if (!guard) {
            co_return;
        }
        // An outdated generation adds nothing more, but still takes down the loading display this
        // run put up.
        if (!guard->taskExecutor().isCurrent(generation)) {
            guard->hideLoading();
            co_return;
        }
        // Copied before the dithering, so the item records the settings its result was made with,
        // even if they change meanwhile.
        const PictureDitherSettings settings = guard->settings();
        // Of three pictures, the first is appended with its dithered result and the other two with
        // none, so the list fills without waiting for each dithering.
        if (index == 0) {
            auto dither = resolveDitherResult(settings, picture, DecodedPictureUse{guard->decodedPictures(), true});
            ImageDitherResultPtr result = co_await std::move(dither);
            if (!guard) {
                co_return;
            }
            if (!guard->taskExecutor().isCurrent(generation)) {
                guard->hideLoading();
                co_return;
            }
            guard->appendItem(PictureContentItem::fastItem(result, result, picture, settings));
        } else {
            guard->appendItem(PictureContentItem::fastItem(nullptr, nullptr, picture, settings));
        }
    };
    try {
        auto run = taskExecutor().runSequentialFromIndex<NpFileImage>(std::move(list), 0, std::move(task),
                                                                      QStringLiteral("addImages"));
        // A failure ends the adding but not this method: items already appended stay, and the
        // loading display and the rebuild are still handled below.
        co_await std::move(run);
    } catch (const std::exception& error) {
        AppLogger::error(QStringLiteral("Adding pictures to the image page failed"), &error);
    }
    // The state may have been destroyed during the run, so the guard comes before any member call.
    if (!guard) {
        co_return;
    }
    hideLoading();
    // Items appended without a result depend on this pass to get one.
    rebuildAllByOrder();
}

QCoro::Task<void> PictureImageState::rebuildItemAtSafe(int index, int generation) {
    if (shouldAbortTask(index, generation)) {
        co_return;
    }
    QPointer<ImageState> guard = self();
    // Item and settings are copied before the wait, so the dithering works on one fixed pair.
    const PictureContentItem item = itemAt(index);
    const PictureDitherSettings current = settings();
    if (item.needsRebuild(current)) {
        auto dither = resolveDitherResult(current, item.sourceImage(), decodedPictureUse(index));
        ImageDitherResultPtr result = co_await std::move(dither);
        // The list or the generation may have changed during the dithering; writing by the old
        // index could then overwrite another item.
        if (!guard || guard->shouldAbortTask(index, generation)) {
            co_return;
        }
        // The empty third argument is where applyCropAndDitherToItem passes a new source picture;
        // a rebuild has none to set.
        replaceItemAt(index, item.copyWith(current, result, {}, result));
    } else {
        // The result still fits, so only the settings are renewed. Nothing is awaited on this
        // path, so no second check is needed.
        replaceItemAt(index, item.copyWith(current, item.lastValidResult()));
    }
}

// Dithers the given picture in place of the item's own source and returns the changed copy without
// installing it; that is left to the caller. Gives none if the state is gone or the index has left
// the list by the time the dithering ends.
QCoro::Task<std::optional<PictureContentItem>> PictureImageState::applyCropAndDitherToItem(NpFileImage image, int index,
                                                                                           PictureContentItem item) {
    QPointer<ImageState> guard = self();
    const PictureDitherSettings current = settings();
    auto dither = resolveDitherResult(current, image, decodedPictureUse(index));
    ImageDitherResultPtr result = co_await std::move(dither);
    if (!guard || !guard->isValidIndex(index)) {
        co_return std::nullopt;
    }
    co_return item.copyWith(current, result, SetField(image), result);
}

// ---------------------------------------------------------------- session

PictureSessionManager::PictureSessionManager()
    : SessionControllerRegistry(QStringLiteral("__picture_default__"), [](const ImageConfig& config, const QString&) {
          // The session id is ignored: a state is built from its config alone.
          return std::make_shared<PictureImageState>(config);
      }) {}

namespace {
// A function-local pointer, so the manager is built on first use and can be emptied again.
std::unique_ptr<PictureSessionManager>& holder() {
    static std::unique_ptr<PictureSessionManager> manager;
    return manager;
}
}  // namespace

// A reference from here is dead after resetInstance(), and the next call builds a new manager;
// fetch it anew rather than keeping it.
PictureSessionManager& PictureSessionManager::instance() {
    auto& m = holder();
    if (!m) {
        m = std::make_unique<PictureSessionManager>();
    }
    return *m;
}

void PictureSessionManager::resetInstance() { holder().reset(); }

// ---------------------------------------------------------------- label sizes

namespace ImageStateManager {

CanvasInfoEnterType enterType(const ImageState& state) {
    return state.isPdf() ? CanvasInfoEnterType::pdf : CanvasInfoEnterType::pic;
}

// The rows belong to the manager, so states of one kind share them.
std::optional<QList<CanvasInfoData>> canvasInfoDataList(const ImageState& state) {
    if (state.isPicture()) {
        return PictureSessionManager::instance().canvasInfoList();
    }
    return PdfSessionManager::instance().canvasInfoList();
}

void applyCanvasGeometries(ImageState& state, const QList<CanvasInfoData>& rows,
                           const std::optional<CanvasInfoData>& selected) {
    // The manager and the state get the same ordered list, so the offered sizes agree. The
    // selected size is applied last, once the state knows the list; without a selection the
    // current size is not set here.
    QList<CanvasInfoData> ordered = CanvasInfoModelList::ensureSelectedFirst(rows, selected);
    if (state.isPicture()) {
        PictureSessionManager::instance().setCanvasInfoList(ordered);
    } else {
        PdfSessionManager::instance().setCanvasInfoList(ordered);
    }
    state.upDateCanvasGeometries(CanvasInfoModelList::canvasGeometries(ordered));
    if (selected) {
        state.applyCanvasGeometry(CanvasInfoDataExt::geometry(*selected));
    }
}

}  // namespace ImageStateManager

namespace ImageStateUpdater {

QCoro::Task<void> loadCanvasSizes(QPointer<ImageState> state, bool selectFirst) {
    if (!state) {
        co_return;
    }
    QList<CanvasInfoData> rows;
    try {
        auto load = DrawSizeApis::useCanvasInfoList(CanvasShape::none, ImageStateManager::enterType(*state));
        rows = co_await std::move(load);
    } catch (const std::exception& error) {
        // The sizes offered stay as they are.
        AppLogger::error(QStringLiteral("Loading the label sizes of the image page failed"), &error);
        co_return;
    }
    // The state may have been destroyed while the sizes were loading.
    if (!state) {
        co_return;
    }
    std::optional<CanvasInfoData> selected;
    // An empty answer selects nothing, but is still passed on and replaces the offered sizes.
    if (selectFirst && !rows.isEmpty()) {
        selected = rows.first();
    }
    ImageStateManager::applyCanvasGeometries(*state, rows, selected);
}

// Passing false renews the offered sizes without applying one of them, so a size already chosen is
// not replaced by the first row.
QCoro::Task<void> refreshCanvasSizes(QPointer<ImageState> state) { return loadCanvasSizes(std::move(state), false); }

}  // namespace ImageStateUpdater

}  // namespace qp
