/*
 * Keeps the settings, pictures and selection of the image workspace and brings the dithered
 * results up to date after a change. A change of size or algorithm is written to its observable
 * first and then goes through reapplyTask, which clears each item's result under fresh settings
 * and starts rebuildAllByOrder; a change of fit does so only when the two fits demand it. Rebuilds
 * and crops are coroutines run by the shared task executor, which gives each task a generation
 * number. The state or the list can change at each suspension, so they check the guard pointer and
 * the index again before touching an item. onInit must run first, because the algorithm pointer is
 * empty until then.
 */
#include "quillet_pro_pc/pages/image/image_state.h"

#include <algorithm>
#include <stdexcept>

#include "norvo_picture/dithers/dither_serializable_util.h"
#include "norvo_picture/dithers/threshold_filters.h"
#include "quillet_pro_pc/utils/logger/app_logger.h"

namespace qp {

namespace {
constexpr double kMinScale = 0.2;
constexpr double kMaxScale = 1.8;
constexpr double kImageMmPerInch = 25.4;
}  // namespace

ImageState::ImageState(ImageConfig config) : config_(std::move(config)) {}

ImageState::~ImageState() = default;

// Writes the observables directly instead of through the apply methods, so that setting the
// starting values starts no dithering run.
void ImageState::onInit() {
    const CanvasGeometry& geometry = config_.initialSettings.geometry;
    showScale_.setValue(1.0);
    isCustom_.setValue(false);
    paperShapeType_.setValue(geometry.shapeType);
    paperSize_.setValue(QSizeF(geometry.width, geometry.height));
    commonCanvasGeometries_.setValue({geometry});
    imageBoxFit_.setValue(config_.initialSettings.imageBoxFit);
    auto alg = std::make_shared<AdaptiveIntegralDither>(15, 0.125);
    ditherParams_.clear();
    // The starting parameters are stored under the algorithm's kind, so ditherParamsOf has an
    // entry for it from the beginning. This has to come before the next statement, which moves the
    // pointer away.
    ditherParams_[DitherAlgTypeExt::key(*alg)] = alg->getAlgParams();
    ditherAlg_.setValue(std::move(alg));
    dotsPerMM_.setValue(config_.initialSettings.dotsPerMM);
    setItems({});
    currentIndex_.setValue(0);
    selectedItems_.setValue({});
    hoveredImageItem_.setValue(std::nullopt);
    isLoading_.setValue(false);
}

// ---------------------------------------------------------------- label geometry and view

void ImageState::applyCanvasGeometry(const CanvasGeometry& geometry) {
    applyPaperSize(QSizeF(geometry.width, geometry.height));
    applyPaperShapeType(geometry.shapeType);
}

void ImageState::applyPaperSize(QSizeF size) {
    const QSizeF current = paperSize_.value();
    // Width and height are compared exactly, whereas QSizeF's own == is a fuzzy comparison; even a
    // tiny change of size counts as new. An equal size returns before the costly re-dithering.
    if (size.width() == current.width() && size.height() == current.height()) {
        return;
    }
    paperSize_.setValue(size);
    reapplyTask();
}

void ImageState::applyPaperShapeType(CanvasShape shape) { paperShapeType_.setValue(shape); }

// Choosing a circle on a 60 x 40 label remembers 60 x 40 and applies 60 x 60; choosing another
// shape afterwards applies 60 x 40 again. With nothing remembered, leaving the circle keeps the
// size. The early return matters: a second choice of the circle would otherwise overwrite the
// remembered size with the square.
void ImageState::applyOnlyPaperShaperType(CanvasShape shape) {
    if (shape == paperShapeType_.value()) {
        return;
    }
    if (shape == CanvasShape::circle) {
        sizeBeforeCircle_ = paperSize_.value();
        const double width = paperSize_.value().width();
        applyPaperSize(QSizeF(width, width));
    } else if (sizeBeforeCircle_) {
        applyPaperSize(*sizeBeforeCircle_);
    }
    applyPaperShapeType(shape);
}

// Height comes first, and a side that is not given keeps its value: resizePaper(30) on a 60 x 40
// label gives 60 wide and 30 high.
void ImageState::resizePaper(std::optional<double> height, std::optional<double> width) {
    const QSizeF current = paperSize_.value();
    applyPaperSize(QSizeF(width.value_or(current.width()), height.value_or(current.height())));
}

void ImageState::upDateCanvasGeometries(QList<CanvasGeometry> geometries) {
    if (geometries.isEmpty()) {
        geometries = {config_.initialSettings.geometry};
    }
    commonCanvasGeometries_.setValue(std::move(geometries));
}

// The size is held in millimetres and converted only when read, so changing the unit never alters
// the label: 50.8 mm reads as 2 inches.
double ImageState::getPaperWidth(SupportedUnit unit) const {
    const double mm = paperSize_.value().width();
    return unit == SupportedUnit::inch ? mm / kImageMmPerInch : mm;
}

double ImageState::getPaperHeight(SupportedUnit unit) const {
    const double mm = paperSize_.value().height();
    return unit == SupportedUnit::inch ? mm / kImageMmPerInch : mm;
}

CanvasGeometry ImageState::canvasGeometry() const {
    CanvasGeometry geometry;
    geometry.width = paperSize_.value().width();
    geometry.height = paperSize_.value().height();
    geometry.shapeType = paperShapeType_.value();
    return geometry;
}

void ImageState::setShowScale(double scale) { showScale_.setValue(std::clamp(scale, kMinScale, kMaxScale)); }

// ---------------------------------------------------------------- print settings

PictureDitherSettings ImageState::settings() const {
    // updateDitherParam changes the live algorithm object in place. The copy keeps settings
    // already handed to items and running ditherings from changing with it.
    std::shared_ptr<const DitherAlg> copy = DitherAlgAlg::copyWith(*ditherAlg_.value());
    return PictureDitherSettings{std::move(copy), dotsPerMM_.value(), canvasGeometry(), imageBoxFit_.value()};
}

// Every item takes the new settings straight away, but the results are cleared and rebuilt only
// when isNeedsRebuild says so for this pair of old and new fit.
void ImageState::setImageBoxFit(ImageBoxFit fit) {
    const ImageBoxFit old = imageBoxFit_.value();
    if (fit == old) {
        return;
    }
    imageBoxFit_.setValue(fit);
    const PictureDitherSettings current = settings();
    for (int i = 0; i < imageItems_.value().size(); ++i) {
        replaceItemAt(i, imageItems_.value().at(i).copyWithSettings(current));
    }
    if (ImageBoxFitExt::isNeedsRebuild(fit, old)) {
        reapplyTask();
    }
}

DitherParamsList ImageState::ditherParamsOf(const QString& kindKey) const {
    auto it = ditherParams_.find(kindKey);
    return it == ditherParams_.end() ? DitherParamsList{} : it->second;
}

void ImageState::selectDitherAlg(std::shared_ptr<DitherAlg> alg) {
    // Holds the outgoing algorithm past the setValue below, so that its parameters can still be
    // read and stored for its kind.
    std::shared_ptr<DitherAlg> previous = ditherAlg_.value();
    // Only the kind is compared: another object of the current kind is ignored even if its
    // parameters differ. Those go through updateDitherParam.
    if (!alg || DitherAlgTypeExt::key(*alg) == DitherAlgTypeExt::key(*previous)) {
        return;
    }
    const DitherParamsList remembered = ditherParamsOf(DitherAlgTypeExt::key(*alg));
    if (!remembered.empty()) {
        // Done before the algorithm is published, so that observers see it with its remembered
        // parameters at once.
        alg->setParams(remembered);
    }
    ditherAlg_.setValue(std::move(alg));
    ditherParams_[DitherAlgTypeExt::key(*previous)] = previous->getAlgParams();
    reapplyTask();
}

void ImageState::updateDitherParam(const DitherParams& param) {
    const std::shared_ptr<DitherAlg>& alg = ditherAlg_.value();
    alg->setParams({param});
    // Stores the algorithm's whole parameter list as read back, not just the one that was passed
    // in.
    ditherParams_[DitherAlgTypeExt::key(*alg)] = alg->getAlgParams();
    // The object was changed in place and the pointer is still the same, so observers are told by
    // a refresh instead of a new value.
    ditherAlg_.refresh();
    reapplyTask();
}

// ---------------------------------------------------------------- items and selection

int ImageState::hasCount() const {
    // With a limit of 30, 28 items leave 2; a list already over the limit gives 0, not a negative
    // number.
    return std::clamp(config_.maxCount - static_cast<int>(imageItems_.value().size()), 0, config_.maxCount);
}

// An index left stale by a removal falls back to the first item. The reference points into the
// stored list, so take a copy before changing the list or suspending, as cropImage does.
const PictureContentItem& ImageState::itemAt(int index) const {
    const auto& items = imageItems_.value();
    if (items.isEmpty()) {
        throw std::logic_error("ImageState.itemAt on an empty workspace");
    }
    return isValidIndex(index) ? items.at(index) : items.first();
}

// Stores the index unchecked and starts a rebuild, so that the newly chosen item is the first to
// be dithered.
void ImageState::setCurrentIndex(int index) {
    currentIndex_.setValue(index);
    rebuildAllByOrder();
}

void ImageState::selectItem(const PictureContentItem& item) {
    const auto& items = imageItems_.value();
    // Stays -1 when no item has this id; itemAt then answers with the first item.
    int index = -1;
    for (int i = 0; i < items.size(); ++i) {
        if (items.at(i).id() == item.id()) {
            index = i;
            break;
        }
    }
    setCurrentIndex(index);
}

bool ImageState::isCurrentItem(const PictureContentItem& item) const {
    // The empty check must come first, since imageItem throws on an empty list.
    return !isEmpty() && imageItem().id() == item.id();
}

void ImageState::toggleImageSelection(const PictureContentItem& item) {
    QList<PictureContentItem> selected = selectedItems_.value();
    const auto before = selected.size();
    // Matches by id, because the selection holds copies that may be older than the items in the
    // list. If nothing was removed, the item was not selected and is added.
    selected.removeIf([&](const PictureContentItem& each) { return each.id() == item.id(); });
    if (selected.size() == before) {
        selected.append(item);
    }
    selectedItems_.setValue(std::move(selected));
}

void ImageState::toggleSelectAll() {
    if (isEmpty()) {
        return;
    }
    selectedItems_.setValue(isAllSelected() ? QList<PictureContentItem>{} : imageItems_.value());
}

bool ImageState::isSelectedItem(const PictureContentItem& item) const {
    const auto& selected = selectedItems_.value();
    return std::any_of(selected.begin(), selected.end(), [&](const auto& each) { return each.id() == item.id(); });
}

void ImageState::removeSelectedItems() {
    QList<PictureContentItem> items = imageItems_.value();
    // The filter reads the selection through isSelectedItem, so the selection may be cleared only
    // after this step.
    items.removeIf([this](const PictureContentItem& each) { return isSelectedItem(each); });
    setItems(std::move(items));
    if (currentIndex_.value() >= imageItems_.value().size()) {
        setCurrentIndex(0);
    }
    selectedItems_.setValue({});
    forgetUnusedPictures();
}

void ImageState::removeItemsById(const QSet<QString>& ids) {
    if (ids.isEmpty()) {
        return;
    }
    QList<PictureContentItem> items = imageItems_.value();
    items.removeIf([&ids](const PictureContentItem& each) { return ids.contains(each.id()); });
    QList<PictureContentItem> selected = selectedItems_.value();
    selected.removeIf([&ids](const PictureContentItem& each) { return ids.contains(each.id()); });
    setItems(std::move(items));
    selectedItems_.setValue(std::move(selected));
    if (currentIndex_.value() >= imageItems_.value().size()) {
        // Written directly, so unlike setCurrentIndex this starts no rebuild.
        currentIndex_.setValue(0);
    }
    forgetUnusedPictures();
}

// An edited item keeps both its original and its edited picture, since restoring the item drops
// the edit and needs the original again.
void ImageState::forgetUnusedPictures(const QList<PictureContentItem>& alsoKept) {
    QList<QByteArray> inUse;
    for (const QList<PictureContentItem>* list : {&imageItems_.value(), &alsoKept}) {
        for (const PictureContentItem& item : *list) {
            inUse << item.image().fileBytes;
            if (item.editedImage()) {
                inUse << item.editedImage()->fileBytes;
            }
        }
    }
    decodedPictures_->keepOnly(inUse);
}

bool ImageState::isItemHovered(const PictureContentItem& item) const {
    return hoveredImageItem_.value() && hoveredImageItem_.value()->id() == item.id();
}

void ImageState::replaceItemAt(int index, PictureContentItem item) {
    // A position that no longer exists is ignored, so a late result for a removed item does no
    // harm to the list.
    if (!isValidIndex(index)) {
        return;
    }
    imageItems_.update([&](QList<PictureContentItem>& items) { items[index] = std::move(item); });
}

void ImageState::appendItem(PictureContentItem item) {
    imageItems_.update([&](QList<PictureContentItem>& items) { items.append(std::move(item)); });
}

// ---------------------------------------------------------------- background work

void ImageState::reapplyTask() {
    const PictureDitherSettings current = settings();
    for (int i = 0; i < imageItems_.value().size(); ++i) {
        replaceItemAt(i, imageItems_.value().at(i).clearCurrentResult(current));
    }
    rebuildAllByOrder();
}

void ImageState::rebuildAllByOrder() {
    QCoro::connect(rebuildAllByOrderAsync(), this, [] {});
}

QCoro::Task<void> ImageState::rebuildAllByOrderAsync() {
    if (isEmpty() || ImageContentItemListExt::isProcessFinish(imageItems_.value())) {
        co_return;
    }
    // What ditherings that ended after their items went have left behind makes room.
    forgetUnusedPictures();
    showLoading();
    QPointer<ImageState> guard = self();
    // The run works on a snapshot, because the list may change while it is suspended.
    std::vector<PictureContentItem> items(imageItems_.value().begin(), imageItems_.value().end());
    GenerationTaskExecutor::ItemTask<PictureContentItem> task = [guard](const PictureContentItem&, int index,
                                                                        int generation) -> QCoro::Task<void> {
        if (!guard) {
            co_return;
        }
        if (guard->shouldAbortTask(index, generation)) {
            guard->hideLoading();
            co_return;
        }
        auto rebuild = guard->rebuildItemAtSafe(index, generation);
        co_await std::move(rebuild);
        // Compared with the index current now, not the one at the start. With item 2 of 5 current,
        // the flag goes off after item 2 while the others are still being dithered.
        if (guard && index == guard->currentIndex_.value()) {
            guard->hideLoading();
        }
    };
    try {
        auto run = taskExecutor_.runSequentialFromIndex<PictureContentItem>(
            std::move(items), currentIndex_.value(), std::move(task), QStringLiteral("rebuildAllByOrder"));
        co_await std::move(run);
    } catch (const std::exception& error) {
        // The run ends at the failing item; the others wait for the next change.
        AppLogger::error(QStringLiteral("Dithering a picture of the image page failed"), &error);
        if (guard) {
            guard->hideLoading();
        }
    }
}

QCoro::Task<void> ImageState::cropImage(CropResult result) {
    const int index = currentIndex_.value();
    // The batch is started on its own and not awaited, so this call ends before the batch may have
    // finished.
    if (result.isApplyingToAll) {
        QCoro::connect(cropBatch(std::move(result)), this, [] {});
        co_return;
    }
    if (!isValidIndex(index)) {
        co_return;
    }
    QPointer<ImageState> guard = self();
    showLoading();
    try {
        auto run = taskExecutor_.runSingle(index, [guard, result](int i, int generation) -> QCoro::Task<void> {
            if (!guard || !guard->isValidIndex(i)) {
                co_return;
            }
            // A copy, not a reference: it must survive the suspensions below and serves to tell
            // whether the crop changed anything.
            const PictureContentItem taken = guard->itemAt(i);
            auto editedTask = result.currentNpFileImage();
            NpFileImage edited = co_await std::move(editedTask);
            if (guard && guard->isValidIndex(i)) {
                auto apply = guard->applyCropAndDitherToItem(edited, i, taken);
                std::optional<PictureContentItem> item = co_await std::move(apply);
                // The result is written only if the state still exists, the index is valid, no
                // newer run has started and the item really differs from the copy taken before.
                if (guard && item && guard->isValidIndex(i) && guard->taskExecutor_.isCurrent(generation) &&
                    !(*item == taken)) {
                    guard->replaceItemAt(i, std::move(*item));
                    co_return;
                }
            }
            if (guard) {
                guard->hideLoading();
            }
        });
        co_await std::move(run);
    } catch (const std::exception& error) {
        AppLogger::error(QStringLiteral("Applying a crop on the image page failed"), &error);
    }
    if (!guard) {
        co_return;
    }
    hideLoading();
    // Runs after a failed crop too. The crop's run stops an earlier rebuild, so items still
    // without a result are picked up again here.
    rebuildAllByOrder();
}

QCoro::Task<void> ImageState::cropBatch(CropResult) { co_return; }

// ---------------------------------------------------------------- lifecycle

void ImageState::resetState() {
    isCustom_.setValue(false);
    setShowScale(1);
    // A copy, so that later parameter changes do not reach the configured algorithm.
    ditherAlg_.setValue(DitherAlgAlg::copyWith(*config_.initialSettings.ditherAlg));
    imageBoxFit_.setValue(config_.initialSettings.imageBoxFit);
    currentIndex_.setValue(0);
    selectedItems_.setValue({});
}

void ImageState::restoreImageState() {
    // Comes first, so that the settings taken next already hold the configured algorithm and fit.
    resetState();
    const PictureDitherSettings current = settings();
    for (int i = 0; i < imageItems_.value().size(); ++i) {
        replaceItemAt(i, ImageContentItemListExt::restoreImageState(imageItems_.value().at(i), current));
    }
    rebuildAllByOrder();
}

// Tasks that start after the list is emptied stop by themselves, because shouldAbortTask finds no
// valid index.
void ImageState::close() {
    resetState();
    sizeBeforeCircle_.reset();
    setItems({});
    decodedPictures_->clear();
}

}  // namespace qp
