// The image page's items and state: print layouts, the reuse rules of dithering results, the label
// size and shape, selection, remembered algorithm parameters, and the background rebuild with its
// generations (pictures made here with OpenCV, dithered for real on workers).
#include <gtest/gtest.h>

#include <functional>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "data_bridge/models/image_edit_module/color_matrix_option.h"
#include "norvo_picture/dithers/dither_serializable_util.h"
#include "norvo_picture/dithers/threshold_filters.h"
#include "quillet_pro_pc/pages/image/picture_image_state.h"
#include "support/event_loop.h"

namespace qp::test {
namespace {

// A PNG picture of the given size: a diagonal gradient with a dark disc, different per seed.
NpFileImage picture(int width, int height, int seed = 0) {
    cv::Mat mat(height, width, CV_8UC3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The value runs from 0 to 255 across a row, shifted by 97 a row and 41 a seed and
            // wrapped at 256: with seed 0 the last pixel of row 0 is 255 and that of row 1 is (255
            // + 97) % 256 = 96. The max keeps a picture one pixel wide from dividing by zero.
            const auto v = static_cast<uchar>((x * 255 / std::max(1, width - 1) + y * 97 + seed * 41) % 256);
            mat.at<cv::Vec3b>(y, x) = cv::Vec3b(v, static_cast<uchar>(255 - v), v);
        }
    }
    // The radius is a quarter of the shorter side and at least 1, so an 80x40 picture gets a disc
    // of radius 10.
    cv::circle(mat, cv::Point(width / 2, height / 2), std::max(1, std::min(width, height) / 4), cv::Scalar(0, 0, 0),
               cv::FILLED);
    std::vector<uchar> png;
    cv::imencode(".png", mat, png);
    // The QByteArray takes its own copy of the encoded bytes, since the vector ends with this
    // function.
    return NpFileImage{QByteArray(reinterpret_cast<const char*>(png.data()), static_cast<int>(png.size())), width,
                       height, NpFileImageType::png};
}

// A crop that changes no colour.
CropTransformTemplate plainCrop() {
    CropTransformTemplate crop;
    crop.filterTemplate.combinedColorMatrix = ColorMatrixOption::identity().toList();
    return crop;
}

PictureDitherSettings settingsOf(QSizeF label, ImageBoxFit fit, CanvasShape shape = CanvasShape::rectangle) {
    CanvasGeometry geometry = CanvasGeometry::rectangle(label);
    // Only the shape is replaced after the rectangle has been built, so a circle made here keeps
    // the label size it was given, even when that is not square.
    geometry.shapeType = shape;
    PictureDitherSettings settings = PictureDitherSettingsDy::defaultSettings(geometry);
    settings.imageBoxFit = fit;
    return settings;
}

PictureDitherSettings withThreshold(PictureDitherSettings settings, int atT) {
    // The settings are a copy, but their algorithm is a shared pointer. Putting in a new object
    // leaves the caller's settings as they were; changing the parameter in place would change
    // both.
    settings.ditherAlg = std::make_shared<AdaptiveIntegralDither>(atT, 0.125);
    return settings;
}

// ---------------------------------------------------------------- items and settings

TEST(ImageContentItem, PrintLayoutPlacesThePictureOnTheLabel) {
    struct Case {
        QSizeF picture, label;
        ImageBoxFit fit;
        CanvasShape shape;
        QSizeF size;
        QPointF offset;
        int circle;
    };
    // Containing takes the smaller of the two factors. For 400x200 on 50x50 that is min(0.125,
    // 0.25), giving 50x25, with (50 - 25) / 2 = 12.5 above when centred. The 10x10 picture on
    // 40x30 is enlarged by 3 and gets 5 at the left. A circle sets only the flag; size and offset
    // stay those of the rectangle.
    const Case cases[] = {
        {{400, 200}, {50, 50}, ImageBoxFit::containCenter, CanvasShape::rectangle, {50, 25}, {0, 12.5}, 0},
        {{400, 200}, {50, 50}, ImageBoxFit::containTopLeft, CanvasShape::rectangle, {50, 25}, {0, 0}, 0},
        {{400, 200}, {50, 50}, ImageBoxFit::fill, CanvasShape::rectangle, {50, 50}, {0, 0}, 0},
        {{10, 10}, {40, 30}, ImageBoxFit::containCenter, CanvasShape::rectangle, {30, 30}, {5, 0}, 0},
        {{10, 10}, {40, 30}, ImageBoxFit::containTopLeft, CanvasShape::rectangle, {30, 30}, {0, 0}, 0},
        {{400, 200}, {50, 50}, ImageBoxFit::fill, CanvasShape::circle, {50, 50}, {0, 0}, 1},
        {{400, 200}, {50, 50}, ImageBoxFit::containTopLeft, CanvasShape::circle, {50, 25}, {0, 0}, 1},
    };
    for (const Case& c : cases) {
        const ImagePrintItemParams layout = settingsOf(c.label, c.fit, c.shape).resolveImagePrintLayout(c.picture);
        SCOPED_TRACE(layout.toString().toStdString());
        EXPECT_DOUBLE_EQ(layout.printSizeOnPaperInMM.width(), c.size.width());
        EXPECT_DOUBLE_EQ(layout.printSizeOnPaperInMM.height(), c.size.height());
        EXPECT_DOUBLE_EQ(layout.printOffsetOnPaperInMM.x(), c.offset.x());
        EXPECT_DOUBLE_EQ(layout.printOffsetOnPaperInMM.y(), c.offset.y());
        EXPECT_EQ(layout.circleFlag, c.circle);
    }
}

TEST(ImageContentItem, OnlyFillAgainstContainNeedsANewDither) {
    using F = ImageBoxFit;
    // The two contain fits give the same printed size and differ only in the offset, so the same
    // dots serve both. Fill stretches the picture to the label and needs dots of its own.
    const struct {
        F next, old;
        bool rebuild;
    } cases[] = {{F::fill, F::containCenter, true},
                 {F::fill, F::containTopLeft, true},
                 {F::containCenter, F::fill, true},
                 {F::containTopLeft, F::fill, true},
                 {F::containTopLeft, F::containCenter, false},
                 {F::containCenter, F::containTopLeft, false},
                 {F::fill, F::fill, false},
                 {F::containCenter, F::containCenter, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(ImageBoxFitExt::isNeedsRebuild(c.next, c.old), c.rebuild)
            << toString(c.next).toStdString() << " from " << toString(c.old).toStdString();
    }
    const auto base = settingsOf({50, 30}, F::containCenter);
    EXPECT_FALSE(base.needsRebuild(settingsOf({50, 30}, F::containTopLeft)));
    EXPECT_TRUE(base.needsRebuild(settingsOf({50, 30}, F::fill)));
    EXPECT_TRUE(base.needsRebuild(settingsOf({50, 31}, F::containCenter)));
    EXPECT_TRUE(base.needsRebuild(settingsOf({50, 30}, F::containCenter, CanvasShape::circle)));
    EXPECT_TRUE(base.needsRebuild(withThreshold(base, 20)));
    // 15 is the default threshold, so this is a new algorithm object with equal parameters, and a
    // different pointer alone must not cause a rebuild.
    EXPECT_FALSE(base.needsRebuild(withThreshold(base, 15)));
    // Equality also counts the fit, and compares algorithms by their stored form.
    EXPECT_EQ(base, withThreshold(base, 15));
    EXPECT_FALSE(base == settingsOf({50, 30}, F::containTopLeft));
}

TEST(ImageContentItem, ResultsAreReusedExactlyWhenTheSettingsAllow) {
    const NpFileImage source = picture(120, 60);
    const auto settings = settingsOf({50, 30}, ImageBoxFit::containCenter);
    const ImageDitherResultPtr result = await(resolveDitherResult(settings, source));
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->afterDither.mat().empty());
    EXPECT_EQ(result->image, source);
    // The one result is passed both as the current one and as the last valid one. The steps below
    // take away the first and watch what the second still allows.
    const auto item = PictureContentItem::fastItem(result, result, source, settings);
    EXPECT_EQ(item.showViewImage(), result->previewImage);

    // Waiting for a rebuild: only the last valid result is left.
    const auto other = settingsOf({50, 30}, ImageBoxFit::containTopLeft);
    // Clearing keeps the id, so the list still recognises the item. The last valid result is
    // offered again only for settings that would give the same dots: the other contain fit, but
    // not fill.
    const auto waiting = item.clearCurrentResult(other);
    EXPECT_EQ(waiting.id(), item.id());
    EXPECT_FALSE(waiting.currentResult());
    EXPECT_EQ(waiting.getReusableResult(other), result);
    EXPECT_FALSE(waiting.getReusableResult(settingsOf({50, 30}, ImageBoxFit::fill)));

    // A parameter changed and changed back: the old result is good again.
    const auto changed = item.clearCurrentResult(withThreshold(settings, 20));
    EXPECT_TRUE(changed.needsRebuild(withThreshold(settings, 20)));
    const auto back = changed.clearCurrentResult(withThreshold(settings, 15));
    EXPECT_FALSE(back.needsRebuild(withThreshold(settings, 15)));
    EXPECT_EQ(back.getReusableResult(withThreshold(settings, 15)), result);

    // An edited picture differs from the dithered one until it has a result of its own.
    const NpFileImage edited = picture(60, 60, 3);
    // The item keeps its last valid result, made from the unedited picture. The settings still
    // match it, so comparing settings alone would wrongly accept it; the picture has to be
    // compared too.
    const auto cropped = item.copyWith(settings, nullptr, SetField(edited), nullptr, true);
    EXPECT_EQ(cropped.sourceImage(), edited);
    EXPECT_TRUE(cropped.needsRebuild(settings));
    EXPECT_TRUE(cropped.restoreNeedsRebuild(settings));

    // The item's layout follows the proportions of what it shows.
    const auto layout = item.resolveImagePrintLayout();
    EXPECT_DOUBLE_EQ(layout.printSizeOnPaperInMM.width(), 50);
    EXPECT_DOUBLE_EQ(layout.printSizeOnPaperInMM.height(), 25);
    // The layout uses the edited picture where there is one: 60x60 on 50x30 gives 30x30, while the
    // 120x60 picture gives 50x25.
    EXPECT_EQ(cropped.resolveImagePrintLayout().printSizeOnPaperInMM, QSizeF(30, 30));

    // Restoring drops the edit, and the result that came from it.
    const auto restored =
        ImageContentItemListExt::restoreImageState(cropped.copyWith(settings, result, {}, result), settings);
    EXPECT_FALSE(restored.editedImage());
    EXPECT_FALSE(restored.currentResult());
    EXPECT_EQ(restored.lastValidResult(), result);
    // An item that was never edited keeps its current result through a restore, so it needs no new
    // dithering.
    const auto untouched = ImageContentItemListExt::restoreImageState(item, settings);
    EXPECT_EQ(untouched.currentResult(), result);

    // An empty list counts as finished, so waiting on an empty workspace ends at once; a single
    // item without a current result makes the list unfinished.
    EXPECT_TRUE(ImageContentItemListExt::isProcessFinish({}));
    EXPECT_FALSE(ImageContentItemListExt::isProcessFinish({item, waiting}));
    // Items are matched by id and not by content: waiting and item share one. What comes back is
    // the list's own entry, which is why it has no current result.
    EXPECT_EQ(ImageContentItemListExt::hasItem({waiting}, item)->currentResult(), nullptr);
}

TEST(DecodedPictureCache, KnowsPicturesByTheirBytesAndKeepsWithinItsBudget) {
    // One row of n single-byte pixels costs exactly n bytes, so the budget of 100 can be followed
    // by hand.
    const auto pixels = [](int bytes) { return DecodedPictureExt::of(cv::Mat(1, bytes, CV_8UC1, cv::Scalar(1))); };
    DecodedPictureCache cache(100);
    const QByteArray a("a-picture"), b("b-picture"), c("c-picture"), d("d-picture");
    cache.insert(a, pixels(40), false);
    const QByteArray copyOfA = a;
    EXPECT_TRUE(cache.find(copyOfA));                   // a copy of a record holds the same bytes
    EXPECT_FALSE(cache.find(QByteArray("a-picture")));  // equal text elsewhere is another picture
    cache.insert(b, pixels(40), false);
    // 80 of 100 bytes are held, and 40 more would make 120. A picture that is not on show is
    // turned away rather than pushing others out.
    cache.insert(c, pixels(40), false);  // no room: not kept
    EXPECT_FALSE(cache.find(c));
    EXPECT_EQ(cache.heldBytes(), 80);
    // Dropping the oldest, a, leaves 40, and adding c brings the total back to 80, so b can stay.
    cache.insert(c, pixels(40), true);  // on show: the one kept longest makes room
    EXPECT_FALSE(cache.find(a));
    EXPECT_TRUE(cache.find(b));
    EXPECT_TRUE(cache.find(c));
    // The entry is refused before anything is removed for it: b and c are both still there
    // afterwards.
    cache.insert(d, pixels(101), true);  // more than the whole budget: never kept
    EXPECT_FALSE(cache.find(d));
    EXPECT_EQ(cache.size(), 2);
    cache.keepOnly({c});
    EXPECT_EQ(cache.size(), 1);
    EXPECT_TRUE(cache.find(c));
}

// ---------------------------------------------------------------- state

class ImageStateTest : public ::testing::Test {
  protected:
    // The session manager is a process-wide singleton, so each test creates its session here and
    // TearDown disposes of it before resetting the instance.
    void SetUp() override { state = PictureSessionManager::instance().create(pictureConfig()); }
    void TearDown() override {
        await(PictureSessionManager::instance().dispose());
        PictureSessionManager::resetInstance();
    }

    // Items added straight to the list without results, then the rebuild started.
    void addWaiting(int count) {
        // Items go in without any result and the rebuild starts once, after the last one, so a
        // single run covers them all. The pictures differ by their index as seed.
        for (int i = 0; i < count; ++i) {
            state->appendItem(PictureContentItem::fastItem(nullptr, nullptr, picture(80, 40, i), state->settings()));
        }
        state->rebuildAllByOrder();
    }
    bool settled() const {
        // The loading flag alone is not enough, because it also goes off after a failed run whose
        // items have no result. A list with such an item never settles, and waitSettled then fails
        // after its 20 seconds.
        return !state->isLoadingValue() && ImageContentItemListExt::isProcessFinish(state->imageItems().value());
    }
    void waitSettled() {
        // ASSERT returns only from this helper, so a test that times out here still runs its
        // remaining lines.
        ASSERT_TRUE(spinUntil([this] { return settled(); }, std::chrono::seconds(20)));
    }

    std::shared_ptr<PictureImageState> state;
};

TEST_F(ImageStateTest, StartsFromTheConfiguration) {
    EXPECT_EQ(state->paperSizeValue(), QSizeF(100, 150));
    EXPECT_EQ(state->paperShapeTypeValue(), CanvasShape::rectangle);
    EXPECT_EQ(state->commonCanvasGeometries().value(), QList<CanvasGeometry>{CanvasGeometry::rectangle({100, 150})});
    EXPECT_EQ(DitherAlgTypeExt::key(*state->ditherAlgValue()), "AdaptiveIntegralDither");
    EXPECT_EQ(state->dotsPerMMValue(), 8);
    EXPECT_EQ(state->imageBoxFitValue(), ImageBoxFit::containCenter);
    // hasCount is the room left and not the number of items: 30 in an empty workspace, 25 after an
    // import of five.
    EXPECT_EQ(state->hasCount(), 30);
    EXPECT_TRUE(state->isPicture());
    // The settings carry equal parameters in an algorithm object of their own, so the one held by
    // the state is not shared with the items and work that use those settings.
    EXPECT_EQ(state->settings().ditherAlg->getAlgParams(), state->ditherAlgValue()->getAlgParams());
    EXPECT_NE(state->settings().ditherAlg.get(), state->ditherAlgValue().get());
    // The same state until it is disposed.
    EXPECT_EQ(PictureSessionManager::instance().create(pictureConfig()), state);
    EXPECT_EQ(PictureSessionManager::instance().get(), state);
}

TEST_F(ImageStateTest, CircleRemembersTheSizeItReplaced) {
    state->applyPaperSize({60, 40});
    // The circle takes the width for both sides, 60x60, and the 60x40 it replaced is saved for the
    // way back.
    state->applyOnlyPaperShaperType(CanvasShape::circle);
    EXPECT_EQ(state->paperSizeValue(), QSizeF(60, 60));
    EXPECT_EQ(state->canvasGeometry().shapeType, CanvasShape::circle);
    state->applyOnlyPaperShaperType(CanvasShape::rectangle);
    EXPECT_EQ(state->paperSizeValue(), QSizeF(60, 40));
    // The saved size stays after use.
    state->applyPaperSize({70, 70});
    // This call, unlike applyOnlyPaperShaperType, does not save the size it meets. Going back to
    // the rectangle therefore brings the earlier 60x40 and not 70x70.
    state->applyPaperShapeType(CanvasShape::circle);
    state->applyOnlyPaperShaperType(CanvasShape::rectangle);
    EXPECT_EQ(state->paperSizeValue(), QSizeF(60, 40));
    // close forgets it.
    state->applyOnlyPaperShaperType(CanvasShape::circle);
    state->close();
    // With nothing saved after close, returning to the rectangle leaves the current size alone.
    state->applyPaperSize({30, 20});
    state->applyOnlyPaperShaperType(CanvasShape::rectangle);
    EXPECT_EQ(state->paperSizeValue(), QSizeF(30, 20));

    // The first argument is the height and the second the width, and a side left out keeps its
    // value: 30x20 becomes 30x25, then 50.8x25. 50.8 mm is 2 inches of 25.4 mm.
    state->resizePaper(25.0);
    EXPECT_EQ(state->paperSizeValue(), QSizeF(30, 25));
    state->resizePaper(std::nullopt, 50.8);
    EXPECT_DOUBLE_EQ(state->getPaperWidth(SupportedUnit::inch), 2.0);
    EXPECT_DOUBLE_EQ(state->getPaperHeight(SupportedUnit::mm), 25.0);
}

TEST_F(ImageStateTest, ZoomIsClampedAndSizeListNeverEmpty) {
    // Pairs of the value set and the value expected: the zoom is held to 0.2..1.8, with the lower
    // limit itself allowed.
    for (auto [in, out] : {std::pair{5.0, 1.8}, {0.1, 0.2}, {1.25, 1.25}, {0.2, 0.2}}) {
        state->setShowScale(in);
        EXPECT_DOUBLE_EQ(state->showScaleValue(), out) << in;
    }
    state->upDateCanvasGeometries({CanvasGeometry::rectangle({40, 30})});
    EXPECT_EQ(state->commonCanvasGeometries().value().size(), 1);
    // An empty list is replaced by the single default size, 100x150, so the first entry can be
    // relied on.
    state->upDateCanvasGeometries({});
    EXPECT_EQ(state->commonCanvasGeometries().value(), QList<CanvasGeometry>{CanvasGeometry::rectangle({100, 150})});

    state->openPdfPasswordDialog("file-1");
    EXPECT_TRUE(state->isPdfPasswordDialogOpen("file-1"));
    EXPECT_FALSE(state->isPdfPasswordDialogOpen("file-2"));
    state->closePdfPasswordDialog("file-1");
    EXPECT_FALSE(state->isPdfPasswordDialogOpen("file-1"));
}

TEST_F(ImageStateTest, UnchangedSizeAndShapeChangesStartNoWork) {
    addWaiting(1);
    // Each new run raises the executor's generation, so an unchanged number proves that no work
    // was started. 100x150 is the size already set, and this way of setting the shape starts no
    // run.
    const int generation = state->taskExecutor().generation();
    state->applyPaperSize({100, 150});
    state->applyPaperShapeType(CanvasShape::circle);
    EXPECT_EQ(state->taskExecutor().generation(), generation);
    state->applyPaperSize({50, 30});
    EXPECT_GT(state->taskExecutor().generation(), generation);
    // The started run is waited for, so the test does not end with dithering still under way.
    waitSettled();
}

TEST_F(ImageStateTest, SelectionAndRemoval) {
    // With no items there is nothing to select, and the empty selection counts as everything being
    // selected.
    state->toggleSelectAll();
    EXPECT_TRUE(state->selectedItems().value().isEmpty());
    EXPECT_TRUE(state->isAllSelected());

    addWaiting(3);
    waitSettled();
    // A copy of the list, taken after the rebuild; these items are used as handles in the calls
    // below, even after entries have been removed from the state.
    const auto items = state->imageItems().value();
    state->toggleImageSelection(items[1]);
    state->toggleImageSelection(items[2]);
    EXPECT_TRUE(state->isSelectedItem(items[2]));
    EXPECT_FALSE(state->isAllSelected());
    state->setHoveredImageItem(items[0]);
    EXPECT_TRUE(state->shouldShowSelectionIndicator(items[0]));
    EXPECT_TRUE(state->shouldShowSelectionIndicator(items[1]));
    state->toggleImageSelection(items[1]);
    EXPECT_FALSE(state->isSelectedItem(items[1]));
    // Toggled off and on again, so that items 1 and 2 are both selected when the removal comes.
    state->toggleImageSelection(items[1]);

    // The current item is among those removed, so index 2 would point behind the end; it has to
    // fall back to 0, the one item left.
    state->selectItem(items[2]);
    EXPECT_EQ(state->currentIndexValue(), 2);
    EXPECT_TRUE(state->isCurrentItem(items[2]));
    state->removeSelectedItems();
    EXPECT_EQ(state->imageItems().value().size(), 1);
    EXPECT_EQ(state->currentIndexValue(), 0);
    EXPECT_EQ(state->imageItem().id(), items[0].id());
    EXPECT_TRUE(state->selectedItems().value().isEmpty());

    state->toggleSelectAll();
    EXPECT_TRUE(state->isAllSelected());
    state->toggleSelectAll();
    EXPECT_TRUE(state->selectedItems().value().isEmpty());

    // One item is left, and 29 more make the full 30.
    addWaiting(29);
    EXPECT_EQ(state->hasCount(), 0);
    waitSettled();
}

TEST_F(ImageStateTest, AlgorithmKindsRememberTheirParameters) {
    addWaiting(1);
    waitSettled();
    const ImageDitherResultPtr first = state->imageItem().currentResult();

    // The same kind again: nothing happens.
    const int generation = state->taskExecutor().generation();
    // Choosing the kind already in use is ignored completely: even the different parameters of the
    // passed object, 30 and 0.5, are not taken over.
    state->selectDitherAlg(std::make_shared<AdaptiveIntegralDither>(30, 0.5));
    EXPECT_EQ(state->taskExecutor().generation(), generation);
    EXPECT_EQ(state->imageItem().currentResult(), first);

    DitherParams edited = state->ditherAlgValue()->getAlgParams().front();
    const QString key = edited.key;
    edited.currentValue = 40;
    state->updateDitherParam(edited);
    state->selectDitherAlg(std::make_shared<AdaptiveThresholdFilter>());
    EXPECT_EQ(DitherAlgTypeExt::key(*state->ditherAlgValue()), "AdaptiveThresholdFilter");
    // The passed object has default parameters, but the 40 stored for this kind is put back over
    // them. Parameters are remembered by kind and not by object.
    state->selectDitherAlg(std::make_shared<AdaptiveIntegralDither>());
    EXPECT_EQ(DitherParamFace::find(state->ditherAlgValue()->getAlgParams(), key)->currentValue, 40);
    EXPECT_EQ(DitherParamFace::find(state->ditherParamsOf("AdaptiveIntegralDither"), key)->currentValue, 40);
    waitSettled();
    EXPECT_NE(state->imageItem().currentResult(), first);
}

TEST_F(ImageStateTest, ContainFitsKeepResultsFillDropsThem) {
    addWaiting(2);
    waitSettled();
    const auto before = state->imageItems().value();
    const int generation = state->taskExecutor().generation();
    state->setImageBoxFit(ImageBoxFit::containTopLeft);
    // The items take over the new fit at once while keeping the very same result objects, so the
    // change costs no run.
    EXPECT_EQ(state->taskExecutor().generation(), generation);
    for (int i = 0; i < 2; ++i) {
        const auto& item = state->imageItems().value()[i];
        EXPECT_EQ(item.currentResult(), before[i].currentResult());
        EXPECT_EQ(item.settings().imageBoxFit, ImageBoxFit::containTopLeft);
    }
    state->setImageBoxFit(ImageBoxFit::fill);
    EXPECT_GT(state->taskExecutor().generation(), generation);
    // The results are dropped as soon as the fit is set, before any new one can arrive, so that no
    // item shows dots made for another fit.
    EXPECT_FALSE(state->imageItems().value()[0].currentResult());
    waitSettled();
    for (int i = 0; i < 2; ++i) {
        const auto& result = state->imageItems().value()[i].currentResult();
        EXPECT_NE(result, before[i].currentResult());
        EXPECT_EQ(result->settings.imageBoxFit, ImageBoxFit::fill);
    }
}

TEST_F(ImageStateTest, AParameterChangedAndChangedBackReusesTheResult) {
    addWaiting(2);
    waitSettled();
    const auto before = state->imageItems().value();
    DitherParams param = state->ditherAlgValue()->getAlgParams().front();
    const double original = param.currentValue;
    param.currentValue = original + 10;
    // Both changes are made without letting the event loop run in between. The result for the
    // first value is still the last valid one when the second change restores that value, so the
    // same object has to come back.
    state->updateDitherParam(param);
    param.currentValue = original;
    state->updateDitherParam(param);
    waitSettled();
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(state->imageItems().value()[i].currentResult(), before[i].currentResult());
    }
}

TEST_F(ImageStateTest, SelectingDuringARebuildRestartsFromThatItemAndTheOldRunWritesNothing) {
    addWaiting(3);
    waitSettled();
    const auto ids = [this] {
        QStringList list;
        for (const auto& item : state->imageItems().value()) list << item.id();
        return list;
    }();
    state->applyPaperSize({40, 30});  // every result dropped, the rebuild starts at item 0
    const int firstRun = state->taskExecutor().generation();
    QList<int> written;
    QList<int> generations;
    QList<PictureContentItem> seen = state->imageItems().value();
    QObject watching;  // the state outlives this test's locals: the listener goes with them
    state->imageItems().listen(&watching, [&](const QList<PictureContentItem>& items) {
        for (int i = 0; i < items.size(); ++i) {
            // An index counts only when its result is there and differs from the one seen before.
            // Clearing a result or changing another item also notifies, and must not be recorded.
            if (items[i].currentResult() && items[i].currentResult() != seen[i].currentResult()) {
                written << i;
                generations << state->taskExecutor().generation();
            }
        }
        seen = items;
    });
    state->selectItem(state->imageItems().value()[2]);
    EXPECT_GT(state->taskExecutor().generation(), firstRun);
    waitSettled();
    // The new run begins at the selected item and then takes the others from the start of the
    // list: 2, 0, 1. An entry written by the first run would show up as an extra index or with its
    // generation.
    EXPECT_EQ(written, (QList<int>{2, 0, 1}));
    for (int generation : generations) {
        EXPECT_EQ(generation, firstRun + 1);
    }
    for (const auto& item : state->imageItems().value()) {
        EXPECT_EQ(item.currentResult()->settings.labelSize(), QSizeF(40, 30));
    }
}

TEST_F(ImageStateTest, AnImportShowsTheFirstPictureAtOnceAndDithersTheRest) {
    QList<NpFileImage> pictures;
    for (int i = 0; i < 5; ++i) pictures << picture(90, 45, i);
    bool firstArrivedDithered = false;
    int appended = 0;
    QObject watching;  // the state outlives this test's locals: the listener goes with them
    state->imageItems().listen(&watching, [&](const QList<PictureContentItem>& items) {
        // Only the first notification that brings an item is looked at. The first picture must
        // already have its result then, while the later ones may join the list and be dithered
        // afterwards.
        if (items.size() == 1 && appended == 0) {
            firstArrivedDithered = items[0].currentResult() != nullptr;
        }
        appended = static_cast<int>(items.size());
    });
    await(state->addImages(pictures));
    EXPECT_TRUE(firstArrivedDithered);
    ASSERT_EQ(state->imageItems().value().size(), 5);
    waitSettled();
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(state->imageItems().value()[i].image(), pictures[i]);
        EXPECT_EQ(state->imageItems().value()[i].currentResult()->image, pictures[i]);
    }
    EXPECT_EQ(state->hasCount(), 25);
}

TEST_F(ImageStateTest, ChangesOfThePrintSettingsDitherThePictureItHoldsWithoutDecodingIt) {
    const NpFileImage shown = picture(90, 45);
    await(state->addImages({shown}));
    waitSettled();
    // Imported and dithered: decoded once, and held under the picture's bytes.
    ASSERT_EQ(state->decodedPictures()->size(), 1);
    // The lookup goes by the byte buffer of the item's own picture, because equal bytes in another
    // buffer count as a different picture.
    const DecodedPicture held = state->decodedPictures()->find(state->imageItem().image().fileBytes);
    ASSERT_TRUE(held);
    const cv::Mat decoded =
        cv::imdecode(cv::Mat(1, int(shown.fileBytes.size()), CV_8UC1, const_cast<char*>(shown.fileBytes.constData())),
                     cv::IMREAD_UNCHANGED);
    // The largest absolute difference is 0, so the held pixels are exactly what a plain decode
    // gives.
    EXPECT_EQ(cv::norm(*held, decoded, cv::NORM_INF), 0);

    // Black pixels held under the same bytes: every result below is made of them, so none of these
    // changes decoded the picture again.
    state->decodedPictures()->clear();
    state->decodedPictures()->insert(shown.fileBytes,
                                     DecodedPictureExt::of(cv::Mat(45, 90, CV_8UC3, cv::Scalar::all(0))), true);
    // The changes run one after the other on the same state, so their order matters: the slider
    // entry edits the first parameter of the algorithm that the preset entry has just chosen.
    const struct {
        const char* name;
        std::function<void()> change;
    } changes[] = {
        {"a preset", [&] { state->selectDitherAlg(std::make_shared<StandardDither>(200)); }},
        {"the slider",
         [&] { state->updateDitherParam(state->ditherAlgValue()->getAlgParams().front().copyWith(150)); }},
        {"the fit", [&] { state->setImageBoxFit(ImageBoxFit::fill); }},
        {"the label size",
         [&] {
             state->applyPaperSize({60, 40});
         }},
    };
    for (const auto& c : changes) {
        c.change();
        waitSettled();
        const ImageDitherResultPtr& result = state->imageItem().currentResult();
        ASSERT_TRUE(result) << c.name;
        // An infinity norm of 0 means that every dot is zero, as expected from the black pixels
        // planted in the cache and not from the gradient in the file. The size check then shows
        // that no second decoded picture was added.
        EXPECT_EQ(cv::norm(result->afterDither.mat(), cv::NORM_INF), 0) << c.name;
        EXPECT_EQ(state->decodedPictures()->size(), 1) << c.name;
    }
}

TEST_F(ImageStateTest, ANewRunStopsAnImportBatch) {
    QList<NpFileImage> pictures;
    for (int i = 0; i < 4; ++i) pictures << picture(60, 30, i);
    // The import runs up to its first wait and comes back unfinished, which leaves room to start
    // another run before it is awaited.
    auto adding = state->addImages(pictures);
    // Another run takes the executor while the first picture is being dithered.
    state->taskExecutor().nextGen();
    await(std::move(adding));
    EXPECT_TRUE(state->imageItems().value().isEmpty());
    EXPECT_FALSE(state->isLoadingValue());
}

TEST_F(ImageStateTest, ADitheringFailureEndsTheRunWithTheIndicatorOff) {
    // The bytes are no image at all, while the record claims a 10x10 PNG, so the failure comes
    // only when the picture is decoded for dithering.
    const NpFileImage broken{QByteArray("not a picture"), 10, 10, NpFileImageType::png};
    state->appendItem(PictureContentItem::fastItem(nullptr, nullptr, broken, state->settings()));
    addWaiting(1);
    // waitSettled cannot be used here: the broken item never gets a result, so only the indicator
    // is waited for.
    ASSERT_TRUE(spinUntil([this] { return !state->isLoadingValue(); }));
    EXPECT_FALSE(state->imageItems().value()[0].currentResult());

    // An import whose first picture cannot be dithered adds nothing and leaves the indicator off.
    state->close();
    // The await returns normally, so the failure is dealt with inside the import and does not
    // reach the caller as an exception.
    await(state->addImages({broken}));
    EXPECT_TRUE(state->isEmpty());
    EXPECT_FALSE(state->isLoadingValue());
}

TEST_F(ImageStateTest, CropEditsTheCurrentItemAndRestoreUndoesIt) {
    addWaiting(2);
    waitSettled();
    // The second item is made current, so a crop that wrongly went to the first one would be
    // noticed.
    state->setCurrentIndex(1);
    const NpFileImage edited = picture(50, 50, 7);
    await(state->cropImage(CropResult{edited.fileBytes, plainCrop(), false}));
    waitSettled();
    const auto& item = state->imageItems().value()[1];
    ASSERT_TRUE(item.editedImage());
    EXPECT_EQ(item.editedImage()->size(), QSizeF(50, 50));
    // The result has to be made from the edited picture; one left over from the picture before the
    // crop would fail here.
    EXPECT_EQ(item.currentResult()->image, *item.editedImage());
    EXPECT_FALSE(state->imageItems().value()[0].editedImage());

    // A result asking for all items changes nothing in the picture workspace.
    const auto before = state->imageItems().value();
    await(state->cropImage(CropResult{edited.fileBytes, plainCrop(), true}));
    EXPECT_EQ(state->imageItems().value(), before);

    // Zoom, algorithm, fit and selection are all moved off their defaults, and the current index
    // is still 1, so each check below shows something that the restore really changed.
    state->setShowScale(1.6);
    state->selectDitherAlg(std::make_shared<AdaptiveThresholdFilter>());
    state->setImageBoxFit(ImageBoxFit::fill);
    state->toggleSelectAll();
    state->restoreImageState();
    waitSettled();
    EXPECT_DOUBLE_EQ(state->showScaleValue(), 1.0);
    EXPECT_EQ(DitherAlgTypeExt::key(*state->ditherAlgValue()), "AdaptiveIntegralDither");
    EXPECT_EQ(state->imageBoxFitValue(), ImageBoxFit::containCenter);
    EXPECT_EQ(state->currentIndexValue(), 0);
    EXPECT_TRUE(state->selectedItems().value().isEmpty());
    EXPECT_EQ(state->paperSizeValue(), QSizeF(100, 150));
    for (const auto& each : state->imageItems().value()) {
        EXPECT_FALSE(each.editedImage());
        // After the restore the results come from the items' own pictures again, including the
        // item that had been cropped.
        EXPECT_EQ(each.currentResult()->image, each.image());
    }
}

TEST_F(ImageStateTest, OfferedSizesPutTheSelectedRowFirstAndApplyIt) {
    CanvasInfoData listed;
    listed.width = 40;
    listed.height = 30;
    listed.shapeType = CanvasShape::rectangle;
    CanvasInfoData chosen;
    chosen.width = 60;
    chosen.height = 60;
    chosen.shapeType = CanvasShape::circle;
    // The chosen row is not among the listed ones, so it is added in front: two rows with the
    // 60x60 circle first. Its size and shape become those of the label in the same call.
    ImageStateManager::applyCanvasGeometries(*state, {listed}, chosen);
    const auto rows = ImageStateManager::canvasInfoDataList(*state);
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 2);
    EXPECT_EQ(rows->first().width, 60);
    EXPECT_EQ(state->commonCanvasGeometries().value().size(), 2);
    EXPECT_EQ(state->paperSizeValue(), QSizeF(60, 60));
    EXPECT_EQ(state->paperShapeTypeValue(), CanvasShape::circle);
    EXPECT_EQ(ImageStateManager::enterType(*state), CanvasInfoEnterType::pic);
}

}  // namespace
}  // namespace qp::test
