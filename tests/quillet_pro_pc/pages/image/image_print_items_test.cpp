// Print items of the picture workspace: finished results are handed over without dithering again,
// waiting pictures are dithered at their print size when first asked, edited pictures print as
// edited; and the crop dialog's scope.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "data_bridge/models/image_edit_module/color_matrix_option.h"
#include "norvo_picture/dithers/threshold_filters.h"
#include "quillet_pro_pc/pages/image/ip_picture_image_item.h"
#include "quillet_pro_pc/pages/image/picture_image_state.h"
#include "quillet_pro_pc/pages/image_editor/image_crop_scope.h"
#include "support/event_loop.h"

namespace qp::test {
namespace {

// The seed is the lower bound of the random values, not a seed of the generator: pixels fall in
// seed..255 and come from OpenCV's running default generator. Two calls with the same arguments
// therefore give different pictures, and a test has to keep the one it made.
NpFileImage noisyPicture(int width, int height, int seed) {
    cv::Mat mat(height, width, CV_8UC1);
    cv::randu(mat, cv::Scalar(seed), cv::Scalar(256));
    // A solid black block over the left third and the upper half gives the picture a flat dark
    // area beside the noise: 20x20 in a 60x40 picture.
    cv::rectangle(mat, cv::Rect(0, 0, width / 3, height / 2), cv::Scalar(0), cv::FILLED);
    std::vector<uchar> png;
    cv::imencode(".png", mat, png);
    return NpFileImage{QByteArray(reinterpret_cast<const char*>(png.data()), static_cast<int>(png.size())), width,
                       height, NpFileImageType::png};
}

bool sameDots(const cv::Mat& a, const cv::Mat& b) {
    // Size and type are compared first because the element-wise comparison throws on matrices that
    // do not match. countNonZero needs a single channel, which dithered dots have.
    return a.size == b.size && a.type() == b.type() && cv::countNonZero(a != b) == 0;
}

// Fixture with a real picture session on a 40x30 label. The label is set while the list is still
// empty, so pictures added later are dithered for it from the start.
class ImagePrintItemsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        state = PictureSessionManager::instance().create(pictureConfig());
        state->applyPaperSize({40, 30});
    }
    void TearDown() override {
        await(PictureSessionManager::instance().dispose());
        PictureSessionManager::resetInstance();
    }
    void addSettled(int count) {
        QList<NpFileImage> pictures;
        // The widths grow by 10 (60, 70, 80), so the pictures differ in proportions as well as in
        // content.
        for (int i = 0; i < count; ++i) pictures << noisyPicture(60 + 10 * i, 40, i);
        await(state->addImages(pictures));
        // Both conditions are needed: the import can be over while items still wait for their
        // results. A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_TRUE(spinUntil(
            [this] {
                return !state->isLoadingValue() &&
                       ImageContentItemListExt::isProcessFinish(state->imageItems().value());
            },
            std::chrono::seconds(20)));
    }
    std::shared_ptr<PictureImageState> state;
};

TEST_F(ImagePrintItemsTest, UpToDatePicturesPrintTheirCanvasResults) {
    EXPECT_TRUE(ImageStateManager::printItems(*state).isEmpty());
    addSettled(3);
    const auto printItems = ImageStateManager::printItems(*state);
    ASSERT_EQ(printItems.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const auto& item = state->imageItems().value()[i];
        auto* printItem = dynamic_cast<IpPictureImageItem*>(printItems[i].get());
        ASSERT_NE(printItem, nullptr);
        EXPECT_EQ(printItem->item().id(), item.id());
        EXPECT_EQ(printItem->dpi(), 8);
        EXPECT_EQ(printItem->printParams(), item.resolveImagePrintLayout());
        EXPECT_EQ(printItem->geometry().width, 40);
        // The canvas result itself, not a new dithering of the picture.
        const ImageAfterDither dots = await(printItem->ditherResultAsync());
        // Equal data pointers mean that both matrices share one buffer, which a second dithering
        // could not produce even with equal dots.
        EXPECT_EQ(dots.mat().data, item.currentResult()->afterDither.mat().data);
        EXPECT_EQ(await(printItem->previewImageModelAsync()), item.currentResult()->previewImage);
    }
}

TEST_F(ImagePrintItemsTest, AWaitingPictureIsDitheredAtItsPrintSizeWhenAsked) {
    const NpFileImage source = noisyPicture(100, 40, 5);
    // With neither a current nor a last valid result and no rebuild started, the item has nothing
    // to hand over, and building the print items must not start the work either.
    state->appendItem(PictureContentItem::fastItem(nullptr, nullptr, source, state->settings()));
    const auto printItems = PictureImageStateManager::ipImageItems(*state);
    ASSERT_EQ(printItems.size(), 1);
    EXPECT_FALSE(printItems[0]->isDitherDone());
    EXPECT_FALSE(printItems[0]->isDithering());
    const ImagePrintItemParams layout = printItems[0]->printParams();
    // A 100x40 picture on the 40x30 label is limited by the width: factor 0.4 gives 40x16 mm, and
    // at 8 dots per mm that is 320 dots across.
    EXPECT_DOUBLE_EQ(layout.printSizeOnPaperInMM.width(), 40);
    EXPECT_DOUBLE_EQ(layout.printSizeOnPaperInMM.height(), 16);
    const ImageAfterDither dots = await(printItems[0]->ditherResultAsync());
    // The same algorithm run directly on the picture at that size.
    AdaptiveIntegralDither alg(15, 0.125);
    const ImageAfterDither expected = await(alg.getImageDitherResult(source.fileBytes, {40, 16}, 8));
    EXPECT_EQ(dots.width(), 320);
    EXPECT_TRUE(sameDots(dots.mat(), expected.mat()));
}

TEST_F(ImagePrintItemsTest, WorkspaceSettingsWinAndAllowedResultsAreStillUsed) {
    addSettled(1);
    const PictureContentItem item = state->imageItems().value()[0];
    // Only the place changes between the two contain fits: the result is used as it is.
    PictureDitherSettings topLeft = state->settings();
    // The print item takes the passed settings and drops the current result, yet still hands out
    // the same dots, because a result made for one contain fit is allowed for the other.
    topLeft.imageBoxFit = ImageBoxFit::containTopLeft;
    const auto moved = PictureContentItemDy::ipImageItem(item, topLeft);
    EXPECT_EQ(moved->item().settings(), topLeft);
    EXPECT_FALSE(moved->item().currentResult());
    EXPECT_EQ(await(moved->ditherResultAsync()).mat().data, item.currentResult()->afterDither.mat().data);
    EXPECT_EQ(moved->printParams().printOffsetOnPaperInMM, QPointF(0, 0));
    // Another label size: dithered again when asked.
    PictureDitherSettings bigger = state->settings();
    // A width of 50 against the workspace's 40 rules out the old result, so a new matrix is made.
    bigger.geometry.width = 50;
    const auto resized = PictureContentItemDy::ipImageItem(item, bigger);
    EXPECT_EQ(resized->geometry().width, 50);
    EXPECT_NE(await(resized->ditherResultAsync()).mat().data, item.currentResult()->afterDither.mat().data);
}

TEST_F(ImagePrintItemsTest, ACroppedPicturePrintsCropped) {
    addSettled(1);
    const NpFileImage edited = noisyPicture(30, 30, 9);
    CropTransformTemplate crop;
    crop.filterTemplate.combinedColorMatrix = ColorMatrixOption::identity().toList();
    await(state->cropImage(CropResult{edited.fileBytes, crop, false}));
    ASSERT_TRUE(spinUntil([this] { return !state->isLoadingValue(); }));
    const auto printItems = PictureImageStateManager::ipImageItems(*state);
    ASSERT_EQ(printItems.size(), 1);
    // The 30x30 picture fills the label's height of 30 mm, so it prints at 30x30; the uncropped
    // picture's proportions no longer count.
    EXPECT_EQ(printItems[0]->printParams().printSizeOnPaperInMM, QSizeF(30, 30));
    EXPECT_EQ(await(printItems[0]->ditherResultAsync()).mat().data,
              state->imageItems().value()[0].currentResult()->afterDither.mat().data);
    const NpFileImage printed = await(printItems[0]->oriImageBeforeDitherAsync(0));
    EXPECT_EQ(printed.size(), QSizeF(30, 30));
    // Without its finished result, the cropped picture is what gets dithered.
    PictureContentItem bare = PictureContentItem::fastItem(nullptr, nullptr, noisyPicture(80, 40, 1), state->settings())
                                  .copyWith(state->settings(), nullptr, SetField(printed));
    const auto fresh = std::make_shared<IpPictureImageItem>(bare);
    EXPECT_FALSE(fresh->isDitherDone());
    EXPECT_EQ(await(fresh->oriImageBeforeDitherAsync(0)), printed);
}

TEST(ImageCropScope, CarriesTheDialogStateToTheViewsBelow) {
    ImageCropSessionManager::resetInstance();
    auto state = ImageCropSessionManager::instance().create(ImageCropConfig{});
    ImageCropScope scope(state);
    // The children belong to the scope and are deleted with it. The leaf sits two levels down to
    // show that the lookup climbs through parents that know nothing of the scope.
    auto* inner = new QWidget(&scope);
    auto* leaf = new QWidget(inner);
    EXPECT_EQ(&ImageCropScope::of(leaf), state.get());
    EXPECT_EQ(ImageCropContextExt::cropRotateKey(leaf), state->cropRotateKey());
    EXPECT_EQ(ImageCropContextExt::cropRotateState(leaf), nullptr);
    {
        QWidget editor(&scope);
        // The mounted view is not kept alive by the scope: once the block ends and the widget is
        // destroyed, the lookup gives null again instead of a dangling pointer.
        scope.mountEditorView(&editor);
        EXPECT_EQ(ImageCropContextExt::cropRotateState(leaf), &editor);
    }
    EXPECT_EQ(ImageCropContextExt::cropRotateState(leaf), nullptr);

    int notified = 0;
    QObject::connect(&scope, &ImageCropScope::stateChanged, [&] { ++notified; });
    // Setting the state it already has is silent; only a different state object raises the signal.
    scope.setState(state);
    EXPECT_EQ(notified, 0);
    auto other = std::make_shared<ImageCropState>(ImageCropConfig{});
    // This state is built directly and not by the session manager, so the test calls onInit itself
    // before handing it over.
    other->onInit();
    scope.setState(other);
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(&ImageCropScope::of(leaf), other.get());

    QWidget outside;
    EXPECT_THROW(ImageCropScope::of(&outside), std::logic_error);
    await(ImageCropSessionManager::instance().dispose());
    ImageCropSessionManager::resetInstance();
}

}  // namespace
}  // namespace qp::test
