// The crop and adjust dialog on the real widgets: cropping, turning and adjusting by keyboard and mouse
// and confirming gives the edited JPEG and a record of the edit; closing gives nothing and hands the
// focus back; the ratio, mask and slider rules; and the dialog as an X server draws it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QTest>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "data_bridge/models/image_edit_module/color_matrix_option.h"
#include "fluxon_component/async/async_errors.h"
#include "norvo_picture/dithers/print_image_preparation.h"
#include "quillet_pro_pc/core/navigation/app_navigator.h"
#include "quillet_pro_pc/l10n/translate_keys.h"
#include "quillet_pro_pc/pages/image_editor/image_crop_scope.h"
#include "quillet_pro_pc/pages/image_editor/image_editor_widget.h"
#include "quillet_pro_pc/widgets/buttons/app_button.h"
#include "quillet_pro_pc/widgets/dialog/dialog_frame.h"
#include "quillet_pro_pc/widgets/widget_test_support.h"
#include "support/event_loop.h"
#include "support/screen_grab.h"

namespace qp::test {
namespace {

// Four flat quadrants (red, green / blue, white), so every turn, flip and crop shows in the pixels.
QByteArray quadrants(QSize size, const char* format = "PNG") {
    // A QImage made this way starts with undefined pixels, so the four rectangles have to cover it
    // completely. The right and bottom ones take the size minus the half, which picks up the spare
    // column or row of an odd side: 5 wide gives 2 and 3.
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    const int w = size.width() / 2, h = size.height() / 2;
    painter.fillRect(0, 0, w, h, QColor(220, 30, 30));
    painter.fillRect(w, 0, size.width() - w, h, QColor(30, 200, 40));
    painter.fillRect(0, h, w, size.height() - h, QColor(30, 40, 210));
    painter.fillRect(w, h, size.width() - w, size.height() - h, QColor(250, 250, 250));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// The Mat is only a header over the caller's bytes, with no copy; the const_cast serves its
// constructor, and imdecode just reads. IMREAD_COLOR gives 8-bit BGR with three channels for PNG
// and JPEG alike, so sources and results can be compared directly.
cv::Mat decode(const QByteArray& bytes) {
    return cv::imdecode(cv::Mat(1, int(bytes.size()), CV_8UC1, const_cast<char*>(bytes.data())), cv::IMREAD_COLOR);
}

// The sampling factors of every component in the JPEG's start-of-frame segment.
std::vector<int> jpegSampling(const QByteArray& bytes) {
    const auto* b = reinterpret_cast<const uchar*>(bytes.constData());
    // The walk starts behind the two-byte start-of-image marker and hops from segment to segment.
    // An empty vector means that no frame header was found, or that a segment did not begin with
    // 0xFF.
    for (qsizetype i = 2; i + 9 < bytes.size();) {
        if (b[i] != 0xFF) return {};
        const int marker = b[i + 1];
        const int length = (b[i + 2] << 8) | b[i + 3];
        if (marker >= 0xC0 && marker <= 0xC2) {
            std::vector<int> out;
            // Counted from the marker, byte 9 holds the number of components and each component
            // takes three bytes from byte 10 on: id, sampling, table. The sampling bytes are
            // therefore at 11, 14 and 17 for a colour picture.
            for (int c = 0; c < b[i + 9]; ++c) out.push_back(b[i + 11 + 3 * c]);
            return out;
        }
        // The stored length counts its own two bytes but not the two of the marker, hence the
        // extra 2.
        i += 2 + length;
    }
    return {};
}

// Pictures of different sizes give 1e9 instead of reaching absdiff, which would throw, so a wrong
// size shows up as a plain failed comparison. The reshape to one channel is needed because
// minMaxLoc takes no multi-channel matrix when positions or channels are mixed; the result is the
// worst single channel value.
double maxDifference(const cv::Mat& a, const cv::Mat& b) {
    if (a.size() != b.size()) return 1e9;
    double worst = 0;
    cv::Mat diff;
    cv::absdiff(a, b, diff);
    cv::minMaxLoc(diff.reshape(1), nullptr, &worst);
    return worst;
}

// Fixture for driving the dialog through the navigator: a test calls open, works on the widgets
// found through editor, view and child, confirms or pops the route, and only then awaits the task.
// The navigator, the session manager and the mounted flag are process-wide, so TearDown has to put
// them back for the next test.
class ImageEditorTest : public HostWindowTest {
  protected:
    void SetUp() override {
        mounted = TranslationScope::isRootViewMounted();
        TranslationScope::setRootViewMounted(true);
        // The navigator gets the dialog's content from this builder, so it has to be registered
        // before open is called. The opener takes the focus here so that a test can check that it
        // comes back after closing.
        AppNavigator::setImageEditorContent(&ImageEditorWidget::build);
        opener = new QPushButton(QStringLiteral("Open"), &window_);
        opener->show();
        opener->setFocus();
        settle();
    }
    void TearDown() override {
        AppNavigator::setImageEditorContent({});
        // A test that stopped early may leave its dialog open. Routes are popped and the event
        // loop settled first, then the sessions are disposed, and the instance is reset only once
        // that has finished.
        RootNavigator::instance().popUntilFirst();
        settle();
        await(ImageCropSessionManager::instance().dispose());
        ImageCropSessionManager::resetInstance();
        TranslationScope::setRootViewMounted(mounted);
    }
    // The task is handed back unfinished, since it completes when the dialog is confirmed or
    // popped. Awaiting it before acting on the widgets would wait for an answer nobody gives. The
    // spin makes sure that editor and view can be used on return.
    QCoro::Task<std::optional<CropImageResult>> open(const QByteArray& bytes, bool circle = false,
                                                     std::optional<double> ratio = std::nullopt,
                                                     bool applyAll = false) {
        auto task = AppNavigator::showImageEditorDialogToResult(opener, bytes, circle, ratio, applyAll);
        EXPECT_TRUE(spinUntil([this] { return editor() != nullptr && editor()->isVisible(); }));
        settle();
        return task;
    }
    // Only the topmost route is searched, so with several dialogs open this is the editor of the
    // last one, and null when there is no route or the top one holds no editor.
    ImageEditorWidget* editor() const {
        DialogRoute* route = RootNavigator::instance().top();
        return route ? route->findChild<ImageEditorWidget*>() : nullptr;
    }
    // Neither this nor child checks for a missing editor; both need a dialog that is still open.
    CropRotateView* view() const { return editor()->mainWidget()->view(); }
    template <typename T>
    T* child(const char* name) const {
        // Null means that the dialog has no such widget, which tests use to show that a button or
        // switch was not built.
        return editor()->findChild<T*>(QLatin1String(name));
    }
    void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }
    void keys(QWidget* w, Qt::Key key, int times = 1, Qt::KeyboardModifiers modifiers = {}) {
        // The focus stays on the widget after the last key. The closing test relies on this when
        // it sends Escape to whatever widget has the focus.
        w->setFocus();
        for (int i = 0; i < times; ++i) QTest::keyClick(w, key, modifiers);
    }

    QPushButton* opener = nullptr;
    bool mounted = false;
};

TEST_F(ImageEditorTest, CroppingTurningAndAdjustingThenDoneGivesTheEditedJpegAndItsRecord) {
    const QByteArray source = quadrants(QSize(120, 80));
    auto editing = open(source);
    EXPECT_EQ(PDialog::shownTitle(RootNavigator::instance().top()), translate(QStringLiteral("Image Editor")));
    // Turn by keyboard, take 1:1 by mouse, move the box down by three steps of 1 px.
    keys(child<AppButton>("ImageCropRotate"), Qt::Key_Space);
    // The quarter turn makes the 120x80 picture 80x120. The largest square in it is 80x80, centred
    // at y = (120 - 80) / 2 = 20; three presses of Down then bring it to 23.
    click(child<QWidget>("ImageCropRatio_proportion_1_1"));
    EXPECT_EQ(view()->cropRect(), QRect(0, 20, 80, 80));
    keys(view(), Qt::Key_Down, 3);
    EXPECT_EQ(view()->cropRect(), QRect(0, 23, 80, 80));
    // Contrast to 2 by keyboard: the preview gets the matrix, the picture stays as it is.
    QSlider* contrast = editor()->side()->slider(ImageAdjustmentMode::contrast);
    keys(contrast, Qt::Key_PageUp);
    EXPECT_EQ(editor()->side()->valueLabel(ImageAdjustmentMode::contrast)->text(), QStringLiteral("2.0"));
    keys(child<AppButton>("ImageCropDone"), Qt::Key_Return);
    const std::optional<CropImageResult> result = await(std::move(editing));
    ASSERT_TRUE(result.has_value());

    const cv::Mat original = decode(source);
    cv::Mat turned;
    cv::rotate(original, turned, cv::ROTATE_90_CLOCKWISE);
    const cv::Mat expected = turned(cv::Rect(0, 23, 80, 80));
    const cv::Mat got = decode(result->bytes);
    // The expected picture has the turn and the crop but no contrast change, so this also shows
    // that the returned bytes leave the adjustment to the record. The allowance of 8 is for JPEG
    // loss.
    EXPECT_LE(maxDifference(got, expected), 8);
    // 0x11 is a horizontal and vertical factor of 1 for each of the three components: the colour
    // channels are stored at full resolution, which keeps the edges between the quadrants sharp.
    EXPECT_EQ(jpegSampling(result->bytes), (std::vector<int>{0x11, 0x11, 0x11}));

    const ImageEditorCompleteParameters& p = result->editorParameters;
    EXPECT_TRUE(p.isTransformed);
    // The recorded crop is in pixels of the turned picture, the same coordinates as the view's
    // crop box, so it can only be applied after the turn.
    EXPECT_EQ(QRect(*p.cropX, *p.cropY, *p.cropWidth, *p.cropHeight), QRect(0, 23, 80, 80));
    EXPECT_EQ(p.combinedColorMatrix, ColorMatrixOption::contrast(2).toList());
    EXPECT_FALSE(result->isApplyingToAll);
    // The record replays on the original through the print preparation to the same picture.
    ImageTransformOptions replay;
    replay.rotationTurns = p.rotateTurns;
    replay.flipX = p.flipX;
    replay.flipY = p.flipY;
    // The replay wants fractions of the turned 80x120 picture: the full width, the top at 23/120
    // and the bottom at (23 + 80)/120 = 103/120. No JPEG lies between the two sides here, so they
    // have to match exactly.
    replay.cropRect = EdgeRect::fromLTRB(0, 23.0 / 120, 1, 103.0 / 120);
    EXPECT_LE(maxDifference(MatExt::applyTransformationsSync(original, replay), expected), 0);
    // The session ends with the dialog.
    settle();
    EXPECT_THROW(ImageCropSessionManager::instance().get(), MissingValueError);
}

TEST_F(ImageEditorTest, MirrorsAndTheOutputSizeCap) {
    // Left-right, then top-bottom (a half turn and a flip): the picture upside down.
    auto editing = open(quadrants(QSize(2400, 1200), "JPG"));
    click(child<AppButton>("ImageCropMirrorLeftRight"));
    click(child<AppButton>("ImageCropMirrorTopBottom"));
    // Return on the view confirms the dialog just as the Done button does.
    keys(view(), Qt::Key_Return);
    const std::optional<CropImageResult> result = await(std::move(editing));
    ASSERT_TRUE(result.has_value());
    const cv::Mat got = decode(result->bytes);
    // The 2400x1200 output is brought down to a width of 2000, and the height follows by the same
    // factor of 5/6 to 1000.
    ASSERT_EQ(got.cols, 2000);
    ASSERT_EQ(got.rows, 1000);
    // Top left is now the white quadrant, bottom right the red one (BGR).
    EXPECT_GT(got.at<cv::Vec3b>(100, 100)[0], 200);
    // The sample points lie 100 pixels inside the corners, far from the quadrant borders, and the
    // limits are loose, so scaling and JPEG loss cannot tip them. White is high in blue and red,
    // while the red quadrant is high in channel 2 only.
    EXPECT_GT(got.at<cv::Vec3b>(100, 100)[2], 200);
    EXPECT_GT(got.at<cv::Vec3b>(900, 1900)[2], 180);
    EXPECT_LT(got.at<cv::Vec3b>(900, 1900)[0], 80);
    // The record keeps the crop in full-size pixels; the cap on the output does not scale it.
    EXPECT_EQ(QRect(*result->editorParameters.cropX, *result->editorParameters.cropY,
                    *result->editorParameters.cropWidth, *result->editorParameters.cropHeight),
              QRect(0, 0, 2400, 1200));
}

TEST_F(ImageEditorTest, WhileTheOutputRendersTheViewSaysSoAndTheCropBoxStays) {
    // The view stands alone here, without dialog, scope or session. A ratio of -1 means free
    // cropping.
    CropRotateView view(QImage::fromData(quadrants(QSize(120, 80))), false, -1, &window_);
    view.resize(400, 300);
    view.show();
    view.setFocus();
    QWidget* overlay = view.findChild<QWidget*>(QStringLiteral("CropBusyOverlay"));
    ASSERT_NE(overlay, nullptr);
    EXPECT_FALSE(overlay->isVisible());
    const QRect box(10, 10, 50, 40);
    view.setCropRect(box);
    std::optional<QByteArray> rendered;
    QObject::connect(&view, &CropRotateView::completed, &view,
                     [&](const QByteArray& bytes, const ImageEditorCompleteParameters&) { rendered = bytes; });

    // Return finishes; the output is rendered on a worker and handed over through the event loop.
    QTest::keyClick(&view, Qt::Key_Return);
    // Nothing has run the event loop since the key press, so a finished output cannot have been
    // delivered yet. The busy state can be checked up to the spin below without a race, however
    // fast the worker is.
    ASSERT_TRUE(view.isBusy());
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_EQ(overlay->geometry(), view.rect());
    EXPECT_EQ(view.childAt(QPoint(5, 5)), overlay) << "the pointer reaches the overlay, not the crop box";
    auto* message = overlay->findChild<QLabel*>(QStringLiteral("CropBusyMessage"));
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(message->isVisible());
    EXPECT_EQ(message->text(), translate(QStringLiteral("Changes are being applied")));
    // Arrow keys move the box when the view is idle, as the first test shows with Down. While the
    // output is being made they must leave it alone, or the box on show would no longer match the
    // picture being rendered.
    QTest::keyClick(&view, Qt::Key_Right);
    QTest::keyClick(&view, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(view.cropRect(), box);

    ASSERT_TRUE(spinUntil([&] { return rendered.has_value(); }));
    EXPECT_FALSE(view.isBusy());
    EXPECT_FALSE(overlay->isVisible());
    const cv::Mat out = decode(*rendered);
    // At 50x40 the output is far below the size cap, so it has exactly the pixels of the box that
    // was set before Return.
    EXPECT_EQ(out.cols, box.width());
    EXPECT_EQ(out.rows, box.height());
}

TEST_F(ImageEditorTest, ClosingWithoutDoneGivesNothingAndHandsTheFocusBack) {
    const QByteArray source = quadrants(QSize(60, 40));
    auto editing = open(source);
    // The brightness is moved off its default first; otherwise the check of the reopened dialog
    // could not tell a fresh state from a kept one.
    keys(editor()->side()->slider(ImageAdjustmentMode::brightness), Qt::Key_Right, 4);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(await(std::move(editing)).has_value());
    settle();
    EXPECT_EQ(QApplication::focusWidget(), opener);
    EXPECT_THROW(ImageCropSessionManager::instance().get(), MissingValueError);
    // Opened again, the dialog starts over: default adjustments, the whole picture, free cropping.
    auto again = open(source);
    EXPECT_EQ(editor()->side()->valueLabel(ImageAdjustmentMode::brightness)->text(), QStringLiteral("1.00"));
    EXPECT_EQ(view()->cropRect(), QRect(0, 0, 60, 40));
    EXPECT_EQ(view()->aspectRatio(), -1);
    // Popping the route from outside counts as closing: the task still completes, with an empty
    // result.
    RootNavigator::instance().popUntilFirst();
    EXPECT_FALSE(await(std::move(again)).has_value());
}

TEST_F(ImageEditorTest, RatioButtonsFollowTheTurnsAndFixedRatiosAndMasksHideThem) {
    auto editing = open(quadrants(QSize(120, 80)));
    ImageCropSide* side = editor()->side();
    // 4:3 after a quarter turn is 3:4 on screen; a second turn sets it back; free stays free.
    side->onRotate();
    click(child<QWidget>("ImageCropRatio_proportion_4_3"));
    // The button's ratio is swapped when the picture lies on its side. The view then holds
    // height-to-width, 3/4, and the next turn inverts it to 4/3 without another click.
    EXPECT_DOUBLE_EQ(view()->aspectRatio(), 3.0 / 4.0);
    side->onRotate();
    EXPECT_DOUBLE_EQ(view()->aspectRatio(), 4.0 / 3.0);
    // The box is in whole pixels, so the ratio is met only roughly: 80 high asks for 106.67 wide,
    // and 107/80 is 1.3375.
    EXPECT_NEAR(double(view()->cropRect().width()) / view()->cropRect().height(), 4.0 / 3.0, 0.02);
    click(child<QWidget>("ImageCropRatio_free"));
    EXPECT_EQ(view()->aspectRatio(), -1);
    side->onRotate();
    EXPECT_EQ(view()->aspectRatio(), -1);
    EXPECT_EQ(ImageCropScope::of(side).cropTypeValue(), ImageEditorCropType::free);
    EXPECT_EQ(child<QCheckBox>("ImageCropApplyAll"), nullptr);
    // The dialog is closed and its task awaited before the next one opens, because the helpers
    // look only at the topmost route.
    RootNavigator::instance().popUntilFirst();
    await(std::move(editing));

    // A circle locks the view to 1:1 but leaves the crop type free, a passed ratio makes the type
    // custom, and a passed ratio of 0 is taken as 1.
    const struct {
        bool circle;
        std::optional<double> fixed;
        double viewRatio;
        ImageEditorCropType type;
    } cases[] = {{true, std::nullopt, 1.0, ImageEditorCropType::free},
                 {false, 1.5, 1.5, ImageEditorCropType::custom},
                 {false, 0.0, 1.0, ImageEditorCropType::custom}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.circle ? "circle" : "fixed");
        auto fixed = open(quadrants(QSize(120, 80)), c.circle, c.fixed);
        EXPECT_EQ(child<QWidget>("ImageCropRatio_free"), nullptr);
        EXPECT_DOUBLE_EQ(view()->aspectRatio(), c.viewRatio);
        const QRect crop = view()->cropRect();
        EXPECT_NEAR(double(crop.width()) / crop.height(), c.viewRatio, 0.02);
        const ImageCropState& state = ImageCropScope::of(editor()->side());
        EXPECT_EQ(state.cropTypeValue(), c.type);
        // The ratio kept with the crop type is compared only where one was passed; in the circle
        // case the type stays free although the view is locked.
        if (c.fixed) {
            EXPECT_DOUBLE_EQ(ImageCropStateDy::cropTypeAspectRatio(state), c.viewRatio);
        }
        RootNavigator::instance().popUntilFirst();
        EXPECT_FALSE(await(std::move(fixed)).has_value());
    }
}

TEST_F(ImageEditorTest, SlidersShowTheirDecimalsAndTheApplyToAllSwitchIsPartOfTheResult) {
    auto editing = open(quadrants(QSize(60, 40)), false, std::nullopt, true);
    ImageCropSide* side = editor()->side();
    for (auto mode :
         {ImageAdjustmentMode::brightness, ImageAdjustmentMode::contrast, ImageAdjustmentMode::saturation}) {
        EXPECT_EQ(side->slider(mode)->maximum(), 40);
        EXPECT_FALSE(side->slider(mode)->accessibleName().isEmpty());
    }
    // Home goes to the slider's minimum, so the reading does not depend on the default. Seven
    // single steps then show 0.35, which is 0.05 a step.
    keys(side->slider(ImageAdjustmentMode::brightness), Qt::Key_Home);
    keys(side->slider(ImageAdjustmentMode::brightness), Qt::Key_Right, 7);
    EXPECT_EQ(side->valueLabel(ImageAdjustmentMode::brightness)->text(), QStringLiteral("0.35"));
    auto* applyAll = child<QCheckBox>("ImageCropApplyAll");
    ASSERT_NE(applyAll, nullptr);
    keys(applyAll, Qt::Key_Space);
    keys(view(), Qt::Key_Return);
    const std::optional<CropImageResult> result = await(std::move(editing));
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->isApplyingToAll);
    EXPECT_EQ(result->editorParameters.combinedColorMatrix, ColorMatrixOption::brightness(0.35).toList());
}

TEST_F(ImageEditorTest, AnOpenerTakingOnlyThePictureGetsItWithTheAdjustments) {
    const QByteArray source = quadrants(QSize(60, 40));
    // This call gives bytes without a record, so the adjustment has to be in the pixels
    // themselves, unlike the call used by open.
    auto editing = AppNavigator::showImageEditorDialog(opener, source);
    ASSERT_TRUE(spinUntil([this] { return editor() != nullptr && editor()->isVisible(); }));
    settle();
    // Brightness 0.5: every channel halved.
    keys(editor()->side()->slider(ImageAdjustmentMode::brightness), Qt::Key_PageDown);
    keys(view(), Qt::Key_Return);
    const std::optional<QByteArray> bytes = await(std::move(editing));
    ASSERT_TRUE(bytes.has_value());
    cv::Mat halved;
    // The type argument of -1 keeps 8 bits a channel. The factor turns 220 into 110 and 30 into
    // 15, and the comparison allows 8 for JPEG loss.
    decode(source).convertTo(halved, -1, 0.5);
    EXPECT_LE(maxDifference(decode(*bytes), halved), 8);
}

// ---- on an X server ---------------------------------------------------------------------------------------

class ImageEditorXvfb : public ImageEditorTest {};

TEST_F(ImageEditorXvfb, ImageEditorOnScreen) {
    // Other platform plugins skip the test, as the picture is meant to show what an X server
    // draws.
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
        GTEST_SKIP() << "needs an X server (ctest -R quillet_pro_pc.xvfb)";
    }
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
    auto editing = open(quadrants(QSize(600, 400)));
    click(child<QWidget>("ImageCropRatio_proportion_4_3"));
    keys(editor()->side()->slider(ImageAdjustmentMode::saturation), Qt::Key_PageDown);
    const QImage shot = grabSettled(window_);
    ASSERT_FALSE(shot.isNull());
    // QImage::save does not create missing directories, so the path is made first.
    QDir().mkpath(QStringLiteral(QP_ARTIFACT_DIR));
    EXPECT_TRUE(shot.save(QStringLiteral(QP_ARTIFACT_DIR "/image_editor_xvfb.png")));
    RootNavigator::instance().popUntilFirst();
    await(std::move(editing));
}

}  // namespace
}  // namespace qp::test
