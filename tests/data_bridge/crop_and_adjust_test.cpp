// Colour matrices, slider ranges, the crop session, crop templates and the small print records.
#include <gtest/gtest.h>

#include <cmath>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "data_bridge/models/image_edit_module/color_matrix_option.h"
#include "data_bridge/models/image_edit_module/image_crop_state.h"
#include "data_bridge/models/image_edit_module/image_print_item_params.h"
#include "norvo_picture/dithers/artistic_filters.h"
#include "norvo_picture/dithers/colorful_filters.h"
#include "norvo_picture/dithers/dither_serializable_util.h"
#include "norvo_picture/dithers/error_diffusion.h"
#include "norvo_picture/dithers/print_image_preparation.h"
#include "norvo_picture/dithers/threshold_filters.h"
#include "norvo_picture/models/image_edit_module/crop_transform_template.h"
#include "support/event_loop.h"

namespace qp {
namespace {

using test::await;

// --- colour matrices -------------------------------------------------------------------------------------

TEST(ColorMatrixOption, WorkedValuesAndConcatenationOrder) {
    // The matrix has four rows of five values, stored row by row, so index 4 is the offset of the
    // first row. Doubling about the middle keeps 127.5 fixed: 2 * 127.5 - 127.5 = 127.5.
    const auto contrast2 = ColorMatrixOption::contrast(2);
    EXPECT_EQ(contrast2.values[0], 2);
    EXPECT_EQ(contrast2.values[4], -127.5);
    // With no saturation the three colour rows hold the same weights, so the outputs are equal and
    // the result is grey. The weights add up to 1, which keeps white white.
    const auto sat0 = ColorMatrixOption::saturation(0);
    for (int r = 0; r < 3; ++r) {
        EXPECT_DOUBLE_EQ(sat0.values[size_t(r * 5)], 0.213);
        EXPECT_DOUBLE_EQ(sat0.values[size_t(r * 5 + 1)], 0.715);
        EXPECT_DOUBLE_EQ(sat0.values[size_t(r * 5 + 2)], 0.072);
    }
    // `a.concat(b)` is the product a * b, so b acts on the colour first. Here contrast runs first
    // and brightness then halves its result: scale 0.5 * 2 = 1 and offset 0.5 * -127.5 = -63.75.
    const auto bc = ColorMatrixOption::brightness(0.5).concat(contrast2);
    EXPECT_EQ(bc.values[0], 1.0);
    EXPECT_EQ(bc.values[4], -63.75);
    // In the other order the contrast offset is added last and stays whole at -127.5, so swapping
    // the two changes the picture.
    const auto cb = contrast2.concat(ColorMatrixOption::brightness(0.5));
    EXPECT_EQ(cb.values[4], -127.5);
    // A list is combined from its front with `concat`, so its last entry acts on the colour first.
    // An empty list gives the identity.
    EXPECT_EQ(ColorMatrixOptionList::toCombinedOption({ColorMatrixOption::brightness(0.5), contrast2}), bc);
    EXPECT_EQ(ColorMatrixOptionList::toCombinedOption({}), ColorMatrixOption::identity());
    EXPECT_EQ(ColorMatrixOptionList::toCombinedOption(
                  {ColorMatrixOption::identity(), ColorMatrixOption::identity(), ColorMatrixOption::identity()}),
              ColorMatrixOption::identity());
    // A general product against a hand computation (fifth column carries this' offset).
    ColorMatrixOption a, b;
    // The two tables differ and b has negative values, so swapped operands or mixed-up rows and
    // columns show in the result.
    for (int i = 0; i < 20; ++i) {
        a.values[size_t(i)] = i + 1;
        b.values[size_t(i)] = (i % 7) - 3;
    }
    const auto p = a.concat(b);
    double expected = 0;
    // Row 1 of a is 6, 7, 8, 9 and the fifth column of b is 1, -1, -3, 2, which gives 6 - 7 - 24 +
    // 18 = -7. Adding a's own offset of 10 makes 3.
    for (int k = 0; k < 4; ++k) expected += a.values[size_t(5 + k)] * b.values[size_t(k * 5 + 4)];
    EXPECT_EQ(p.values[9], expected + a.values[9]);
    EXPECT_EQ(p.values[7], a.values[5] * b.values[2] + a.values[6] * b.values[7] + a.values[7] * b.values[12] +
                               a.values[8] * b.values[17]);
}

TEST(ColorMatrixOption, CanIgnoreOnlyTheExactIdentity) {
    EXPECT_TRUE(ColorMatrixOption::contrast(1).canIgnore());
    EXPECT_TRUE(ColorMatrixOption::saturation(1).canIgnore());
    EXPECT_TRUE(ColorMatrixOption::brightness(1).canIgnore());
    // The comparison has no tolerance: a factor one ten-millionth above 1 still counts as an
    // adjustment.
    EXPECT_FALSE(ColorMatrixOption::brightness(1.0000001).canIgnore());
}

TEST(FilterNumericRange, RoundingClampingAndDivisions) {
    const auto& ranges = defaultAdjustmentRanges();
    ASSERT_EQ(ranges.size(), 3u);
    const auto& brightness = ranges[0];
    const auto& contrast = ranges[1];
    // Brightness is rounded to two decimals and held within 0 to 2, contrast is rounded to one
    // decimal. Ties go up: 0.25 is exact in binary and gives 0.3. 1.005 is stored just below its
    // tie and gives 1.0, while 3.95 is stored just above and gives 4.0.
    const struct {
        const FilterNumericRange* range;
        double x, expected;
    } cases[] = {{&brightness, 1.234, 1.23}, {&brightness, 2.5, 2.0}, {&brightness, -0.3, 0.0},
                 {&contrast, 0.25, 0.3},     {&contrast, 0.35, 0.3},  // 0.35 is stored just below the tie
                 {&brightness, 1.005, 1.0},  {&contrast, 3.95, 4.0}};
    for (const auto& c : cases) EXPECT_EQ(c.range->nValue(c.x), c.expected) << c.x;
    EXPECT_EQ(brightness.divisionsI(), 40);
    EXPECT_EQ(contrast.divisionsI(), 40);
    // `copyWith` keeps the 3 that lies outside the range. `uValue` limits it to 2.0 when read, but
    // the matrix does not, so a caller who needs a limited matrix must limit the value first.
    EXPECT_EQ(brightness.copyWith(3).uValue(), 2.0);
    EXPECT_EQ(brightness.copyWith(3).colorMatrixOption(), ColorMatrixOption::brightness(3));  // raw value
    // `nNumericRange` gives a copy holding the rounded value and the same mode, ready to pass to
    // `updateRange`.
    EXPECT_EQ(brightness.nNumericRange(1.237).value, 1.24);
    EXPECT_EQ(brightness.nNumericRange(1.237).mode, ImageAdjustmentMode::brightness);
    // Equality ignores the mode.
    FilterNumericRange other = brightness;
    other.mode = ImageAdjustmentMode::saturation;
    EXPECT_EQ(other, brightness);
    EXPECT_EQ(toString(ImageAdjustmentMode::contrast), QStringLiteral("ImageAdjustmentMode.contrast"));
    EXPECT_EQ(toString(ImageEditorCropType::proportion_4_6), QStringLiteral("ImageEditorCropType.proportion_4_6"));
}

// --- the crop session --------------------------------------------------------------------------------------

class CropSession : public ::testing::Test {
  protected:
    void SetUp() override {
        // The manager and the container outlive a single test. A state left registered would be
        // handed back by the next `create`, so both are emptied before each test.
        ImageCropSessionManager::resetInstance();
        DependencyContainer::instance().reset();
    }
    void TearDown() override {
        // This also runs when a test stops before its own `dispose`.
        ImageCropSessionManager::resetInstance();
        DependencyContainer::instance().reset();
    }
};

TEST_F(CropSession, OneStateUntilDisposed) {
    auto& manager = ImageCropSessionManager::instance();
    EXPECT_EQ(manager.tag(), QStringLiteral("__image_crop__"));
    // Without a session `get` throws instead of returning null.
    EXPECT_THROW(manager.get(), std::exception);
    ImageCropConfig config;
    // The fixed ratio decides the first crop type: with one it is custom, without one it is free,
    // as the fresh session below shows.
    config.fixedRatio = 1.5;
    auto state = manager.create(config);
    EXPECT_EQ(manager.get(), state);
    EXPECT_EQ(state->cropTypeValue(), ImageEditorCropType::custom);
    EXPECT_THROW(state->onInit(), std::logic_error);  // already initialised by the registry
    // A second create while registered hands back the same state (and its ranges).
    auto range = state->numericRanges()[1]->value().copyWith(2);
    // No index is passed, so the slot has to be found from the range itself; the contrast copy
    // lands back in slot 1.
    state->updateRange(range);
    // The new config has no fixed ratio, but it is not used while a state is registered.
    EXPECT_EQ(manager.create(ImageCropConfig{}), state);
    EXPECT_EQ(manager.get()->numericRanges()[1]->value().value, 2);
    // Disposal is asynchronous, so the test waits for its end before it expects `get` to throw.
    await(manager.dispose());
    EXPECT_THROW(manager.get(), std::exception);
    // Opening again starts from the defaults; no fixed ratio gives free.
    auto fresh = manager.create(ImageCropConfig{});
    EXPECT_NE(fresh, state);
    EXPECT_EQ(fresh->cropTypeValue(), ImageEditorCropType::free);
    EXPECT_EQ(fresh->numericRanges()[1]->value().value, 1.0);
    // Each state has its own key, so a reopened editor is not taken for the earlier one.
    EXPECT_NE(fresh->cropRotateKey(), state->cropRotateKey());
    await(manager.dispose());
}

TEST_F(CropSession, MatrixFollowsTheSliders) {
    // This state is made directly and not through the manager, so the test has to call `onInit`
    // itself.
    ImageCropState state{ImageCropConfig{}};
    state.onInit();
    EXPECT_EQ(state.matrix(), ColorMatrixOption::identity().toList());
    int told = 0;
    // Only the brightness slider is watched. The contrast update below must not signal here, which
    // is why the count ends at 1 after two updates.
    QObject::connect(state.numericRanges()[0], &ObservableBase::changed, [&] { ++told; });
    state.updateRange(defaultAdjustmentRanges()[0].nNumericRange(0.5));
    state.updateRange(defaultAdjustmentRanges()[1].nNumericRange(2));
    EXPECT_EQ(told, 1);
    // The sliders combine in list order, brightness before contrast, which gives the scale 1 and
    // offset -63.75 worked out in the first test.
    const auto expected = ColorMatrixOption::brightness(0.5).concat(ColorMatrixOption::contrast(2));
    EXPECT_EQ(state.matrix(), expected.toList());
    EXPECT_EQ(state.applyCropType(ImageEditorCropType::proportion_1_1), ImageEditorCropType::proportion_1_1);
    EXPECT_EQ(state.cropTypeValue(), ImageEditorCropType::proportion_1_1);
    EXPECT_FALSE(state.isApplyingToAllValue());
    EXPECT_TRUE(state.applyIsApplyingToAll(true));
    EXPECT_TRUE(state.isApplyingToAllValue());
}

// --- crop templates ------------------------------------------------------------------------------------------

ImageEditorCompleteParameters editorRecord() {
    // The crop is in pixels of the picture as the editor shows it, after the quarter turn.
    ImageEditorCompleteParameters p;
    p.isTransformed = true;
    p.cropX = 100;
    p.cropY = 50;
    p.cropWidth = 250;
    p.cropHeight = 500;
    p.rotateTurns = 1;
    p.flipX = true;
    p.matrixFilterList = {ColorMatrixOption::saturation(0).toList()};
    p.combinedColorMatrix = ColorMatrixOption::saturation(0).toList();
    return p;
}

TEST(CropTemplates, NormalisedCropAndFilters) {
    // A 1000 x 500 picture turned once is 500 wide and 1000 high in the editor.
    const auto t = toCropTemplate(editorRecord(), 500, 1000);
    // Edges are fractions of the turned size: left 100 / 500 = 0.2, top 50 / 1000 = 0.05, right
    // (100 + 250) / 500 = 0.7, bottom (50 + 500) / 1000 = 0.55.
    EXPECT_EQ(t.baseTransformOptions.cropRect, EdgeRect::fromLTRB(0.2, 0.05, 0.7, 0.55));
    EXPECT_EQ(t.baseTransformOptions.rotationTurns, 1);
    EXPECT_TRUE(t.baseTransformOptions.flipX);
    // The base options leave the colour matrix out; `transformOptions()` adds it, as checked
    // below.
    EXPECT_FALSE(t.baseTransformOptions.colorMatrix);
    EXPECT_EQ(t.filterTemplate.blur, 0);
    EXPECT_TRUE(t.filterTemplate.layers.empty());
    EXPECT_EQ(t.transformOptions().colorMatrix, ColorMatrixOption::saturation(0).toList());
    auto full = editorRecord();
    full.cropX = full.cropY = 0;
    full.cropWidth = 500;
    full.cropHeight = 1000;
    EXPECT_EQ(toCropTemplate(full, 500, 1000).baseTransformOptions.cropRect, EdgeRect::fromLTRB(0, 0, 1, 1));
    // Equal records give equal templates; other turns do not.
    EXPECT_EQ(toCropTemplate(editorRecord(), 500, 1000), t);
    auto turned = editorRecord();
    turned.rotateTurns = 2;
    EXPECT_NE(toCropTemplate(turned, 500, 1000), t);
    // copyWith through the wrapper: absent clears the matrix.
    EXPECT_FALSE(t.transformOptions().copyWith(KWSetValue<ColorMatrixValues>{}).colorMatrix);
    // Calling `copyWith` with no argument keeps the matrix, unlike the empty wrapper above.
    EXPECT_TRUE(t.transformOptions().copyWith().colorMatrix);
}

// A crop made in the editor after quarter turns is in pixels of the turned picture: as a template it
// must cut the same part from pages of any size, turned the same way.
TEST(CropTemplates, ATemplateFromATurnedPictureCutsTheSamePartOfPagesOfAnotherSize) {
    // Every pixel of the pages differs from its neighbours, so a shifted or resized cut shows.
    auto page = [](int width, int height) {
        cv::Mat m(height, width, CV_8UC3);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // The first two channels repeat on wide pages: at width 320, x = 0 and x = 1 both
                // give 0. The third channel still tells such neighbours apart.
                m.at<cv::Vec3b>(y, x) = cv::Vec3b(uchar(x * 255 / width), uchar(y * 255 / height), uchar((x + y) % 7));
            }
        }
        return m;
    };
    auto turn = [](const cv::Mat& m, int turns) {  // counter-clockwise quarter turns, as the editor gives them
        // In C++ the remainder keeps the sign, so 4 is added: -1 becomes 3, and 5 becomes 1.
        const int t = ((turns % 4) + 4) % 4;
        cv::Mat out = m.clone();
        for (int i = 0; i < t; ++i) {
            cv::Mat next;
            // Transposing and then flipping top to bottom is one counter-clockwise quarter turn:
            // the rightmost column ends up as the top row.
            cv::transpose(out, next);
            cv::flip(next, out, 0);
        }
        return out;
    };
    // Sizes and fractions that floating point holds exactly.
    const cv::Mat opened = page(320, 192);
    // The proportions differ too, 2:1 against 5:3, so a crop kept in pixels or scaled by one
    // common factor would fail.
    const cv::Mat other = page(512, 256);
    for (const int turns : {0, 1, 2, 3, -1, 5}) {
        SCOPED_TRACE(turns);
        // The user keeps the part from a quarter to three quarters across and an eighth to three quarters down.
        const cv::Mat shown = turn(opened, turns);
        ImageEditorCompleteParameters record;
        record.isTransformed = true;
        record.rotateTurns = turns;
        // Unturned, the 320 x 192 page gives 80, 24, 160 x 120. After one turn it is 192 x 320 and
        // gives 48, 40, 96 x 200. Every division is exact.
        record.cropX = shown.cols / 4;
        record.cropY = shown.rows / 8;
        record.cropWidth = shown.cols / 2;
        record.cropHeight = shown.rows * 5 / 8;
        const CropImageResult answer{QByteArray("x"), record, true};
        // The size passed is that of the unturned picture, so `cropResult` has to swap width and
        // height for odd turns. `toCropTemplate` above is given the turned size instead.
        const CropResult crop =
            answer.cropResult(NpFileImage{QByteArray(), opened.cols, opened.rows, NpFileImageType::png});

        const cv::Mat turnedOther = turn(other, turns);
        const cv::Rect wanted(turnedOther.cols / 4, turnedOther.rows / 8, turnedOther.cols / 2,
                              turnedOther.rows * 5 / 8);
        // The page goes in unturned, because the options carry the turn as well as the crop. The
        // crop is measured on the turned page.
        const cv::Mat cut = MatExt::applyTransformationsSync(other, crop.cropTemplate.baseTransformOptions);
        // `cv::norm` throws when the sizes differ, so a wrong size has to end the test first.
        ASSERT_EQ(cut.size(), wanted.size());
        // This norm is the largest difference in any channel, so 0 means that every pixel matches.
        EXPECT_EQ(cv::norm(cut, turnedOther(wanted), cv::NORM_INF), 0);
        // The page it was made on gets exactly the editor's cut.
        const cv::Rect made(*record.cropX, *record.cropY, *record.cropWidth, *record.cropHeight);
        const cv::Mat again = MatExt::applyTransformationsSync(opened, crop.cropTemplate.baseTransformOptions);
        ASSERT_EQ(again.size(), made.size());
        EXPECT_EQ(cv::norm(again, shown(made), cv::NORM_INF), 0);
    }
}

TEST(CropTemplates, RecordWithoutCropFails) {
    auto notMarked = editorRecord();
    notMarked.isTransformed = false;
    EXPECT_THROW(toCropTemplate(notMarked, 10, 10), MissingCropInformationError);
    auto missing = editorRecord();
    // One absent crop field is enough to fail, even when the record is marked as transformed.
    missing.cropHeight.reset();
    EXPECT_THROW(toCropTemplate(missing, 10, 10), MissingCropInformationError);
    CropImageResult answer{QByteArray("x"), notMarked, true};
    EXPECT_THROW(answer.cropResult(NpFileImage{QByteArray(), 10, 10, NpFileImageType::png}),
                 MissingCropInformationError);
}

TEST(CropTemplates, CurrentPictureGetsTheCombinedMatrix) {
    std::vector<uchar> buf;
    // `cv::Mat` takes rows before columns, so this picture is 8 wide and 6 high.
    cv::imencode(".jpg", cv::Mat(6, 8, CV_8UC3, cv::Scalar(255, 255, 255)), buf);
    auto record = editorRecord();
    record.combinedColorMatrix = ColorMatrixOption::brightness(0).toList();  // everything black
    CropImageResult answer{QByteArray(reinterpret_cast<const char*>(buf.data()), qsizetype(buf.size())), record, true};
    const CropResult result = answer.cropResult(NpFileImage{QByteArray(), 8, 6, NpFileImageType::jpg});
    EXPECT_TRUE(result.isApplyingToAll);
    const NpFileImage current = await(result.currentNpFileImage());
    // The record still holds a 250 x 500 crop and a quarter turn, yet the size stays 8 x 6:
    // neither is applied to the answer's bytes again.
    EXPECT_EQ(current.width, 8);
    EXPECT_EQ(current.height, 6);
    EXPECT_EQ(current.type, NpFileImageType::png);
    // This header only points at the bytes in `current`, which must stay alive while they are
    // decoded.
    cv::Mat back = cv::imdecode(cv::Mat(1, int(current.fileBytes.size()), CV_8UC1, (void*)current.fileBytes.data()),
                                cv::IMREAD_UNCHANGED);
    // A four-channel pixel is read because the result has an alpha channel, which the unchanged
    // decode keeps. Black with alpha 255 is opaque.
    EXPECT_EQ(back.at<cv::Vec4b>(3, 3), cv::Vec4b(0, 0, 0, 255));
}

// --- algorithm comparison and print records ---------------------------------------------------------------

TEST(IsSameAs, ComparesOnlyTheParameterFace) {
    StandardDither a, b;
    EXPECT_TRUE(DitherAlgAlg::isSameAs(a, b));
    b.threshold = 129;
    EXPECT_FALSE(DitherAlgAlg::isSameAs(a, b));
    AtkinsonDither atkinson;
    EXPECT_FALSE(DitherAlgAlg::isSameAs(a, atkinson));  // other class, same threshold
    AtkinsonDither renamed;
    auto stored = renamed.toJson();
    // The title is changed by way of the stored form, and a different title alone does not make
    // the algorithms differ.
    stored["title"] = "Another title";
    renamed.configFromJson(stored);
    EXPECT_TRUE(DitherAlgAlg::isSameAs(atkinson, renamed));
    RandomSquareFilter r1, r2;
    EXPECT_TRUE(DitherAlgAlg::isSameAs(r1, r2));
    ColorVignetteFilter v1, v2;
    v2.configure(0.1, 0.9, 0.15, 0.75, 0, 0, 0);  // centre and colour are not parameters
    EXPECT_TRUE(DitherAlgAlg::isSameAs(v1, v2));
    AdaptiveIntegralDither n1, n2;
    // NaN is not equal to itself, so two algorithms with the same NaN parameter count as
    // different.
    n1.at_s_radio = n2.at_s_radio = std::nan("");
    EXPECT_FALSE(DitherAlgAlg::isSameAs(n1, n2));
}

TEST(ImagePrintItemParams, EqualityCopyAndText) {
    const ImagePrintItemParams p{QSizeF(30, 20), QPointF(1, 2), 1};
    // Only the offset is given, so the size and the circle flag are carried over.
    const auto moved = p.copyWith(QPointF(3, 4));
    EXPECT_EQ(moved.printSizeOnPaperInMM, p.printSizeOnPaperInMM);
    EXPECT_EQ(moved.printOffsetOnPaperInMM, QPointF(3, 4));
    EXPECT_EQ(moved.circleFlag, 1);
    EXPECT_EQ(p.copyWith(QPointF(1, 2), QSizeF(5, 5)).printSizeOnPaperInMM, QSizeF(5, 5));
    // The circle flag takes no part in equality, so the hash must leave it out too, or equal
    // records could land in different hash buckets.
    const ImagePrintItemParams flagOnly{QSizeF(30, 20), QPointF(1, 2), 0};
    EXPECT_EQ(p, flagOnly);
    EXPECT_EQ(qHash(p), qHash(flagOnly));
    EXPECT_FALSE(p == (ImagePrintItemParams{QSizeF(30, 20), QPointF(1, 2.0000001), 1}));
    EXPECT_EQ(p.toString(),
              QStringLiteral(
                  "ImagePrintItemParams{printSizeOnPaperInMM: Size(30, 20), printOffsetOnPaperInMM: Offset(1, 2)}"));
}

}  // namespace
}  // namespace qp

#include "norvo_picture/models/image_edit_module/dither_base_settings.h"

namespace qp {
namespace {

TEST(DitherBaseSettings, ReuseRuleAndFullEquality) {
    auto atkinson = std::make_shared<AtkinsonDither>();
    CanvasBaseGeometry label{50, 30, CanvasShape::rectangle};
    const DitherBaseSettings base{atkinson, 12, label};
    EXPECT_EQ(base.size(), QSizeF(50, 30));
    // Same parameters, other stored title: reusable but not equal.
    auto renamed = std::make_shared<AtkinsonDither>();
    auto stored = renamed->toJson();
    stored["title"] = "Renamed";
    renamed->configFromJson(stored);
    const DitherBaseSettings titled{renamed, 12, label};
    EXPECT_TRUE(base.isSameAs(titled));
    EXPECT_FALSE(base == titled);
    // Another object with the same content is equal, so the algorithms are compared by value and
    // not by pointer.
    EXPECT_TRUE(base == (DitherBaseSettings{std::make_shared<AtkinsonDither>(), 12, label}));
    // Resolution, size and shape count; quarter turns do not for reuse.
    EXPECT_FALSE(base.isSameAs(DitherBaseSettings{atkinson, 8, label}));
    EXPECT_FALSE(base.isSameAs(DitherBaseSettings{atkinson, 12, CanvasBaseGeometry{50, 30.5, CanvasShape::rectangle}}));
    EXPECT_FALSE(base.isSameAs(DitherBaseSettings{atkinson, 12, CanvasBaseGeometry{50, 30, CanvasShape::circle}}));
    CanvasBaseGeometry turned = label;
    turned.quarterTurns = CanvasQuarterTurns::right;
    EXPECT_TRUE(base.isSameAs(DitherBaseSettings{atkinson, 12, turned}));
    auto stucki = std::make_shared<StuckiDither>();
    EXPECT_FALSE(base.isSameAs(DitherBaseSettings{stucki, 12, label}));
}

}  // namespace
}  // namespace qp
