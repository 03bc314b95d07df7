// Home › Print Picture on the real widgets: importing from the drop zone by keyboard, the preview's
// label drawing and zoom, the thumbnails' selection and removal, the side panel's effect, size and
// print, and the page as an X server draws it.
#include "quillet_pro_pc/pages/image/picture_screen.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QBuffer>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QScreen>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <opencv2/imgcodecs.hpp>

#include "quillet_pro_pc/core/app_blocs.h"
#include "quillet_pro_pc/core/localization/language_builder.h"
#include "quillet_pro_pc/core/navigation/app_navigator.h"
#include "quillet_pro_pc/core/unit/unit_bloc.h"
#include "quillet_pro_pc/l10n/current_language.h"
#include "quillet_pro_pc/l10n/translate_keys.h"
#include "quillet_pro_pc/pages/common_use_size/common_use_size_page.h"
#include "quillet_pro_pc/pages/image/image_scope.h"
#include "quillet_pro_pc/pages/image/image_side_panel.h"
#include "quillet_pro_pc/pages/image/image_workspace.h"
#include "quillet_pro_pc/pages/image/ip_picture_image_item.h"
#include "quillet_pro_pc/pages/image/picture_image_state.h"
#include "quillet_pro_pc/pages/image_editor/image_editor_widget.h"
#include "quillet_pro_pc/panels/picture_info_side.h"
#include "quillet_pro_pc/utils/drop_target_guard.h"
#include "quillet_pro_pc/widgets/buttons/app_button.h"
#include "quillet_pro_pc/widgets/canvas_scale_widget.h"
#include "quillet_pro_pc/widgets/dialog/dialog_frame.h"
#include "quillet_pro_pc/widgets/form/form_dropdown.h"
#include "quillet_pro_pc/widgets/form/form_number_field.h"
#include "quillet_pro_pc/widgets/form/form_tabs_selector.h"
#include "quillet_pro_pc/widgets/image_picker/pc_image_picker_util.h"
#include "quillet_pro_pc/widgets/switch/p_switch.h"
#include "quillet_pro_pc/widgets/widget_test_support.h"
#include "support/screen_grab.h"
#include "ui_kit/gesture/tap_and_long_press_button.h"

namespace qp::test {
namespace {

// Puts a real PictureScreen into the host window for each test, feeds it PNG files drawn on the
// spot, and compares what the widgets show with what PictureImageState holds. Input arrives as key
// presses, clicks or drag events, or goes straight into the state; dithering and dialogs finish
// later, so tests wait with spinUntil() or settle() before they look. The file chooser, navigator
// contents, session manager, global blocs and mounted flag outlive a screen, so SetUp() and
// TearDown() bring them back to a known condition. After buildScreen() has replaced the screen,
// widget pointers must be fetched again.
class PictureScreenTest : public HostWindowTest {
  protected:
    // The flag is read before it is set, so TearDown() can put back the value that held before
    // this test. It is set before buildScreen(), so the screen is built with the root view counted
    // as mounted.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        mounted = TranslationScope::isRootViewMounted();
        TranslationScope::setRootViewMounted(true);
        buildScreen();
    }
    // The screen is deleted before the session is disposed, so none of its widgets is left looking
    // at a workspace that is being taken down. The chooser and the size content go first: the size
    // content a test installs captures that test's locals by reference and must not be called once
    // the test body has returned.
    void TearDown() override {
        ImagePickerHandler::setFileChooser({});
        AppNavigator::setCommonUseSizeContent({});
        delete screen;
        await(PictureSessionManager::instance().dispose());
        PictureSessionManager::resetInstance();
        AppBlocs::setGlobal(nullptr);
        TranslationScope::setRootViewMounted(mounted);
    }
    // Also called from a test body when the screen has to be built again under other globals. The
    // first call finds a null screen, which delete ignores. Resetting the manager before the
    // constructor runs lets the new screen start on a fresh session.
    void buildScreen() {
        delete screen;
        // A workspace another test (or this one's earlier screen) left behind is not this screen's.
        await(PictureSessionManager::instance().dispose());
        PictureSessionManager::resetInstance();
        screen = new PictureScreen(&window_);
        screen->setGeometry(window_.rect());
        screen->show();
        settle();
    }
    // The index picks the file name and both colours. Index 1 gives the ground a green of 230 - 40
    // = 190 and the disc a blue of 60 + 50 = 110; the remainders keep green within 70 to 230 and
    // blue within 60 to 160. The margins are a fifth of each side, so 60 x 40 leaves a 36 x 24
    // disc at (12, 8).
    QString pictureFile(int index, QSize size = QSize(60, 40)) {
        // A dark disc on a light ground, so every dithering keeps a visible shape.
        QImage image(size, QImage::Format_RGB32);
        image.fill(QColor(230, 230 - index * 40 % 200, 210));
        QPainter painter(&image);
        painter.setBrush(QColor(20, 40, 60 + index * 50 % 150));
        painter.drawEllipse(QRect(QPoint(0, 0), size)
                                .adjusted(size.width() / 5, size.height() / 5, -size.width() / 5, -size.height() / 5));
        const QString path = dir.filePath(QStringLiteral("p%1.png").arg(index));
        EXPECT_TRUE(image.save(path));
        return path;
    }
    // Answers the file dialog with a fixed list and ignores its argument. The coroutine reads
    // files from the lambda object, not from its own frame, so with a co_await added before the
    // co_return the installed chooser would have to outlive the task.
    void choose(QStringList files) {
        ImagePickerHandler::setFileChooser([files](bool) -> QCoro::Task<QStringList> { co_return files; });
    }
    // Asks the present screen on each call, so it follows the replacement made by buildScreen().
    PictureImageState& state() { return *screen->state(); }
    // Asks for both the page's loading flag and the progress of the items, as neither stands for
    // the other. Tests wait on this before they compare results or start the next change.
    bool settled() {
        return !state().isLoadingValue() && ImageContentItemListExt::isProcessFinish(state().imageItems().value());
    }
    // Imports pictures through the drop zone, by keyboard.
    void importByKeyboard(int count) {
        QStringList files;
        for (int i = 0; i < count; ++i) files << pictureFile(i, QSize(60 + 20 * i, 40));
        choose(files);
        FileDropZone* zone = screen->workspace()->dropZone();
        zone->setFocus();
        // keyClick() delivers to the widget it is given, focused or not, so this check is what
        // shows that the zone can take the keyboard.
        ASSERT_TRUE(zone->hasFocus());
        QTest::keyClick(zone, Qt::Key_Space);
        ASSERT_TRUE(spinUntil([&] { return state().imageItems().value().size() == count && settled(); },
                              std::chrono::seconds(30)));
        settle();
    }
    // False both when nothing has focus and when the focused widget is hidden. Tests call it after
    // the control that had the focus was taken away.
    static bool focusUsable() {
        QWidget* focus = QApplication::focusWidget();
        return focus && focus->isVisible();
    }
    // Settling first lets a dialog that is about to open or close do so. The result is null both
    // without a dialog and when the top one has no button of that object name, so the call can
    // serve as a wait condition.
    AppButton* dialogButton(const char* name) {
        settle();
        DialogRoute* route = RootNavigator::instance().top();
        return route ? route->findChild<AppButton*>(name) : nullptr;
    }

    QTemporaryDir dir;
    // Parented to window_, yet deleted by hand in buildScreen() and TearDown(). Its destructor
    // takes it off the parent's list of children, so the window does not delete it a second time.
    PictureScreen* screen = nullptr;
    bool mounted = false;
};

TEST_F(PictureScreenTest, TheDropZoneImportsByKeyboardAndThePageSwitchesToPreviewAndPanel) {
    ImageWorkspace* workspace = screen->workspace();
    PictureParamsSide* side = screen->side();
    EXPECT_TRUE(workspace->dropZone()->isVisible());
    EXPECT_EQ(workspace->dropZone()->firstLine(), translate(QStringLiteral("点击或拖拽图片到此处")));
    EXPECT_FALSE(side->resetButton()->isVisible());
    EXPECT_FALSE(side->effect()->isVisible());
    // The role is what assistive technology announces, so the zone has to present itself as
    // something that can be pressed.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(workspace->dropZone())->role(), QAccessible::Button);

    importByKeyboard(2);
    EXPECT_TRUE(workspace->canvas()->isVisible());
    EXPECT_EQ(workspace->thumbnails()->cells().size(), 2);
    EXPECT_TRUE(focusUsable()) << "the keyboard fell to nothing when the drop zone went";
    EXPECT_TRUE(side->resetButton()->isVisible());
    EXPECT_TRUE(side->effect()->isVisible());
    // The source text invites more pictures even with pictures loaded.
    EXPECT_EQ(side->source()->sourceText(), translate(QStringLiteral("请选择图片")));
    // The counter is one-based: current index 0 of two items reads 1/2.
    EXPECT_EQ(workspace->thumbnails()->pageCounter()->text(), QStringLiteral(" Current 1/2 Page"));
}

TEST_F(PictureScreenTest, TheDropZoneTakesFilesOnlyWhileItMayOwnDrops) {
    FileDropZone* zone = screen->workspace()->dropZone();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(pictureFile(0))});
    // Makes a new event per call, because the accepted flag is kept in the event and one left from
    // an earlier call would blur the answer.
    auto enter = [&] {
        QDragEnterEvent event(zone->rect().center(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(zone, &event);
        return event.isAccepted();
    };
    auto leave = [&] {
        QDragLeaveEvent event;
        QApplication::sendEvent(zone, &event);
    };

    // Another drop owner (an open dialog with a drop area of its own) turns the zone off.
    std::function<void()> release = DropTargetGuard::push(QStringLiteral("fonts"));
    EXPECT_FALSE(enter());
    EXPECT_FALSE(zone->isDraggingOver());
    release();
    EXPECT_TRUE(enter());
    EXPECT_TRUE(zone->isDraggingOver());
    EXPECT_EQ(zone->firstLine(), translate(QStringLiteral("释放文件进行上传")));
    leave();
    EXPECT_FALSE(zone->isDraggingOver());
    // A drag that enters and leaves again imports nothing.
    EXPECT_TRUE(state().isEmpty());

    // A page that is not shown takes nothing.
    screen->hide();
    EXPECT_FALSE(enter());
    screen->show();
    settle();

    // The drag enters again before the drop, as a real one would. choose() is not called in this
    // test, so the path to import comes from the URLs in data.
    ASSERT_TRUE(enter());
    QDropEvent drop(QPointF(zone->rect().center()), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(zone, &drop);
    EXPECT_FALSE(zone->isDraggingOver());
    ASSERT_TRUE(
        spinUntil([this] { return state().imageItems().value().size() == 1 && settled(); }, std::chrono::seconds(20)));
}

TEST_F(PictureScreenTest, TheLabelIsFittedToItsBoxClippedToItsShapeAndZoomStopsAtItsEnds) {
    // The smaller of the two scales counts: for 100 x 50 they are 4 and 8, so 4 gives 400 x 200;
    // the upright label gets 200 x 400 in the same way.
    EXPECT_EQ(CanvasImageView::fitLabel({100, 50}, {400, 400}), QSize(400, 200));
    EXPECT_EQ(CanvasImageView::fitLabel({50, 100}, {400, 400}), QSize(200, 400));

    QImage red(40, 20, QImage::Format_RGB32);
    red.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // A buffer has no file name from which the format could be taken, so it is named here.
    red.save(&buffer, "PNG");
    // In a box of 100 the radius is 50. The point (2, 2) is about 68 from the centre and stays
    // transparent. The point (50, 5) is 45 away and so inside, but a 2:1 picture that kept its
    // proportions would cover only rows 25 to 75, so red there means it was stretched.
    CanvasImageView circle(QSize(100, 100), CanvasShape::circle, ImageBoxFit::fill, png);
    const QImage drawn = circle.render();
    EXPECT_EQ(qAlpha(drawn.pixel(2, 2)), 0) << "the corner lies outside the circle";
    EXPECT_EQ(QColor(drawn.pixel(50, 50)), QColor(Qt::red));
    EXPECT_EQ(QColor(drawn.pixel(50, 5)), QColor(Qt::red)) << "fill stretches the picture over the whole box";
    CanvasImageView centred(QSize(100, 100), CanvasShape::rectangle, ImageBoxFit::containCenter, png);
    // The 40 x 20 picture is scaled by 2.5 to 100 x 50. The 50 rows left over are split into 25
    // above and 25 below; the top-left variant leaves them all below.
    EXPECT_EQ(centred.imageRect(), QRectF(0, 25, 100, 50));
    CanvasImageView topLeft(QSize(100, 100), CanvasShape::rectangle, ImageBoxFit::containTopLeft, png);
    EXPECT_EQ(topLeft.imageRect(), QRectF(0, 0, 100, 50));

    importByKeyboard(1);
    CanvasScaleWidget* zoom = screen->workspace()->canvas()->zoom();
    // 1.8 and 0.2 are the ends of the zoom range. The state is put on the end directly, and one
    // more click in the same direction must change neither the value nor the percent text.
    state().setShowScale(1.8);
    settle();
    QTest::mouseClick(zoom->scaleUpButton(), Qt::LeftButton);
    settle();
    EXPECT_DOUBLE_EQ(state().showScaleValue(), 1.8);
    EXPECT_EQ(zoom->valueField()->text(), QStringLiteral("180%"));
    state().setShowScale(0.2);
    settle();
    QTest::mouseClick(zoom->scaleDownButton(), Qt::LeftButton);
    settle();
    EXPECT_DOUBLE_EQ(state().showScaleValue(), 0.2);
    EXPECT_EQ(zoom->valueField()->text(), QStringLiteral("20%"));
}

TEST_F(PictureScreenTest, ThumbnailsAreKeyboardListItemsThatSelectBecomeCurrentAndAreDeleted) {
    importByKeyboard(3);
    ImageThumbnailPanel* panel = screen->workspace()->thumbnails();
    ImageThumbnailCell* second = panel->cells()[1];
    second->setFocus();
    // Return makes the cell current without selecting it: the counter moves to 2/3 while the item
    // is still reported as unselected. Selecting takes the separate Space below.
    QTest::keyClick(second, Qt::Key_Return);
    EXPECT_EQ(state().currentIndexValue(), 1);
    EXPECT_EQ(panel->pageCounter()->text(), QStringLiteral(" Current 2/3 Page"));
    QAccessibleInterface* item = QAccessible::queryAccessibleInterface(second);
    EXPECT_EQ(item->role(), QAccessible::ListItem);
    EXPECT_FALSE(item->state().selected);
    QTest::keyClick(second, Qt::Key_Space);
    EXPECT_TRUE(item->state().selected);
    EXPECT_TRUE(second->markShown());
    EXPECT_TRUE(panel->deleteButton()->isVisible());

    // Cancelled: nothing goes; confirmed: the selected current one goes and the index falls back.
    panel->deleteSelected();
    ASSERT_TRUE(spinUntil([this] { return dialogButton("cancelButton") != nullptr; }));
    QTest::mouseClick(dialogButton("cancelButton"), Qt::LeftButton);
    // The first dialog has to be gone before the next question, or dialogButton() could find a
    // button of the old one.
    ASSERT_TRUE(spinUntil([] { return RootNavigator::instance().top() == nullptr; }));
    EXPECT_EQ(state().imageItems().value().size(), 3);
    // Cancelling left the second picture selected. With the third selected as well, two of three
    // go and one stays. The current index 2 pointed at one of those removed, so it must fall back
    // to 0.
    state().setCurrentIndex(2);
    panel->cells()[2]->setFocus();
    QTest::keyClick(panel->cells()[2], Qt::Key_Space);
    panel->deleteSelected();
    // The button that agrees is accepted under either object name.
    ASSERT_TRUE(spinUntil([this] { return dialogButton("deleteButton") || dialogButton("confirmButton"); }));
    AppButton* confirm = dialogButton("deleteButton") ? dialogButton("deleteButton") : dialogButton("confirmButton");
    QTest::mouseClick(confirm, Qt::LeftButton);
    ASSERT_TRUE(spinUntil([this] { return state().imageItems().value().size() == 1; }));
    settle();
    EXPECT_EQ(state().currentIndexValue(), 0);
    EXPECT_EQ(panel->cells().size(), 1);
    EXPECT_TRUE(focusUsable());

    // Select All selects every item, and again none.
    QTest::mouseClick(panel->selectAllButton(), Qt::LeftButton);
    EXPECT_TRUE(state().isAllSelected());
    QTest::mouseClick(panel->selectAllButton(), Qt::LeftButton);
    EXPECT_TRUE(state().selectedItems().value().isEmpty());
}

TEST_F(PictureScreenTest, WhileLoadingTheOverlayTakesThePointerOffThePage) {
    importByKeyboard(2);
    ImageThumbnailCell* second = screen->workspace()->thumbnails()->cells()[1];
    // childAt() takes coordinates of the window, so the cell's centre is mapped once and then used
    // to ask which widget the pointer would meet there.
    const QPoint onCell = second->mapTo(&window_, second->rect().center());
    auto hit = [&] { return window_.childAt(onCell); };
    EXPECT_EQ(hit(), second);

    state().showLoading();
    settle();
    QWidget* overlay = screen->scope()->loadingOverlay();
    ASSERT_TRUE(overlay->isVisible());
    // The point may fall on a child of the overlay, which blocks the page just as well.
    EXPECT_TRUE(hit() == overlay || overlay->isAncestorOf(hit()));
    // mouseClick() delivers to the widget it is given, whatever lies on top of it. The click is
    // therefore sent to the widget found at that spot, at the same point in that widget's own
    // coordinates.
    QTest::mouseClick(hit(), Qt::LeftButton, {}, hit()->mapFrom(&window_, onCell));
    EXPECT_EQ(state().currentIndexValue(), 0);

    state().hideLoading();
    settle();
    EXPECT_FALSE(overlay->isVisible());
    EXPECT_EQ(hit(), second);
}

TEST_F(PictureScreenTest, TheEffectTabsPickPresetsAndTheThresholdAppliesOnRelease) {
    importByKeyboard(1);
    FilterAndParamsSelector* effect = screen->side()->effect();
    EXPECT_EQ(effect->selectedPreset(), 0);
    EXPECT_EQ(effect->slider(), nullptr) << "the adaptive preset has no slider";

    effect->presets()->setFocus();
    effect->presets()->tapTab(1);
    settle();
    // slider() is asked again after a change of preset: it is null under preset 0, so a pointer
    // kept from before may no longer be valid.
    ASSERT_NE(effect->slider(), nullptr);
    EXPECT_EQ(effect->selectedPreset(), 1);
    EXPECT_DOUBLE_EQ(effect->slider()->currentValue(), 200);
    ASSERT_TRUE(spinUntil([this] { return settled(); }, std::chrono::seconds(20)));

    // Dragging moves only the slider; the release dithers once with the final value.
    QSlider* slider = effect->slider()->slider();
    // Taken after the dithering for the new preset has settled; otherwise its late result could be
    // mistaken for an effect of the drag.
    const auto before = state().imageItems().value()[0].currentResult();
    // setSliderDown() stands for pressing and letting go. While the slider is held, the new value
    // must not reach the picture; letting go emits sliderReleased(). 200 - 50 = 150 is then
    // expected in the algorithm's first parameter.
    slider->setSliderDown(true);
    slider->setValue(slider->value() - 50);
    settle();
    EXPECT_EQ(state().imageItems().value()[0].currentResult(), before);
    slider->setSliderDown(false);
    settle();
    ASSERT_TRUE(spinUntil([this] { return settled(); }, std::chrono::seconds(20)));
    EXPECT_DOUBLE_EQ(state().ditherAlgValue()->getAlgParams().front().currentValue, 150);

    // Back to the adaptive preset and again to B/W: the threshold comes back as last set.
    effect->presets()->tapTab(0);
    settle();
    EXPECT_EQ(effect->slider(), nullptr);
    EXPECT_TRUE(focusUsable());
    effect->presets()->tapTab(1);
    settle();
    ASSERT_NE(effect->slider(), nullptr);
    EXPECT_DOUBLE_EQ(effect->slider()->currentValue(), 150);
}

TEST_F(PictureScreenTest, TheSizeFieldsReportTypedSizesAndACircleHasOnlyADiameter) {
    importByKeyboard(1);
    CanvasGeometrySelector* geometry = screen->side()->geometry();
    // The current size, not among the common ones, is listed first and chosen.
    ASSERT_FALSE(geometry->listedSizes().isEmpty());
    EXPECT_EQ(geometry->listedSizes().front(), state().canvasGeometry());

    // Turning the switch on makes the size custom, which brings up the number fields.
    QTest::mouseClick(screen->side()->customSwitch()->switchView(), Qt::LeftButton);
    settle();
    ASSERT_TRUE(state().isCustomValue());
    ASSERT_TRUE(geometry->showsFields());
    QList<double> widths;
    // Collects the widths reported from here on. The list compared below starts with 15, so
    // listening does not hand over the current width at once.
    state().paperSize().listen(screen, [&widths](const QSizeF& size) { widths << size.width(); });
    QLineEdit* width = geometry->firstField()->lineEdit();
    width->setFocus();
    // With the old text selected, the first key replaces it. The field then reads 1, 15 and 150 in
    // turn, and a report can follow each key, not just the finished number.
    width->selectAll();
    QTest::keyClicks(width, QStringLiteral("150"));
    EXPECT_EQ(widths, (QList<double>{15, 150})) << "1 is below the smallest width and is not reported";

    state().applyOnlyPaperShaperType(CanvasShape::circle);
    settle();
    EXPECT_FALSE(geometry->secondRow()->isVisible());
    EXPECT_TRUE(geometry->firstRow()->titleLabel()->text().startsWith(translate(QStringLiteral("Diameter"))));
    // The field is fetched again, as the rows may have been made anew for the other shape. One
    // diameter sets both sides: 30 gives 30 x 30.
    width = geometry->firstField()->lineEdit();
    width->setFocus();
    width->selectAll();
    QTest::keyClicks(width, QStringLiteral("30"));
    EXPECT_EQ(state().paperSizeValue(), QSizeF(30, 30));
}

TEST_F(PictureScreenTest, InInchesTheSizeFieldsShowTwoDecimalsAndReportMillimetres) {
    // The fixture built its screen without these blocs, so buildScreen() has to run again once
    // they are global and the unit is known to be mm. The unit is changed through an event, hence
    // the wait before going on.
    AppBlocs blocs;
    AppBlocs::setGlobal(&blocs);
    blocs.unitBloc().add(UnitChanged{SupportedUnit::mm});
    ASSERT_TRUE(spinUntil([&] { return blocs.unitBloc().state().unit == SupportedUnit::mm; }));
    buildScreen();
    importByKeyboard(1);
    QTest::mouseClick(screen->side()->customSwitch()->switchView(), Qt::LeftButton);
    settle();
    ASSERT_TRUE(screen->side()->geometry()->showsFields());
    // The height comes first, then the width: (40, 60) gives a label 60 wide and 40 high, as the
    // field texts below show.
    state().resizePaper(40, 60);
    settle();

    // The app's unit switched while the fields are shown: labels, values and steps follow it.
    blocs.unitBloc().add(UnitChanged{SupportedUnit::inch});
    ASSERT_TRUE(spinUntil([&] { return blocs.unitBloc().state().unit == SupportedUnit::inch; }));
    settle();
    CanvasGeometrySelector* geometry = screen->side()->geometry();
    EXPECT_EQ(geometry->firstRow()->titleLabel()->text(),
              translate(QStringLiteral("Width")) + QStringLiteral(" (inch)"));
    EXPECT_EQ(geometry->secondRow()->titleLabel()->text(),
              translate(QStringLiteral("Height")) + QStringLiteral(" (inch)"));
    // 60 / 25.4 = 2.3622 and 40 / 25.4 = 1.5748, cut to two decimals for display.
    EXPECT_EQ(geometry->firstField()->text(), QStringLiteral("2.36"));   // 60 mm
    EXPECT_EQ(geometry->secondField()->text(), QStringLiteral("1.57"));  // 40 mm

    QLineEdit* width = geometry->firstField()->lineEdit();
    width->setFocus();
    width->selectAll();
    QTest::keyClicks(width, QStringLiteral("2"));
    // The state stays in millimetres whatever unit the fields show: 2 x 25.4 = 50.8.
    EXPECT_DOUBLE_EQ(state().paperSizeValue().width(), 50.8);
    // One step is 0.01 inch here, so 2 becomes 2.01 and the state gets 51.054 mm. The product may
    // differ in its last bits, so it is compared with a tolerance. The height must not move along
    // with the width.
    QTest::mouseClick(geometry->firstField()->plusButton(), Qt::LeftButton);
    EXPECT_EQ(geometry->firstField()->text(), QStringLiteral("2.01"));
    EXPECT_NEAR(state().paperSizeValue().width(), 2.01 * 25.4, 1e-9);
    EXPECT_EQ(state().paperSizeValue().height(), 40);

    // Back in millimetres the label reads as it is.
    blocs.unitBloc().add(UnitChanged{SupportedUnit::mm});
    ASSERT_TRUE(spinUntil([&] { return blocs.unitBloc().state().unit == SupportedUnit::mm; }));
    settle();
    geometry = screen->side()->geometry();
    EXPECT_EQ(geometry->firstRow()->titleLabel()->text(), translate(QStringLiteral("Width")) + QStringLiteral(" (mm)"));
    // Millimetres are shown with one decimal, so 51.054 reads 51.1, and a whole 40 has no decimal
    // part.
    EXPECT_EQ(geometry->firstField()->text(), QStringLiteral("51.1"));
    EXPECT_EQ(geometry->secondField()->text(), QStringLiteral("40"));
}

TEST_F(PictureScreenTest, MoreAppliesTheListAndTheChoiceTheDialogGivesBack) {
    importByKeyboard(1);
    auto row = [](double w, double h, CanvasShape shape = CanvasShape::rectangle) {
        CanvasInfoData size;
        size.width = w;
        size.height = h;
        size.shapeType = shape;
        size.name = QStringLiteral("row");
        return size;
    };
    const QList<CanvasInfoData> listed{row(50, 30), row(77, 33), row(40, 40, CanvasShape::circle)};
    // The list comes back as the state's sizes, the chosen size put first unless it is listed; the
    // chosen size becomes the label's, which the dropdown then selects.
    const struct {
        const char* what;
        std::optional<QList<CanvasInfoData>> sizes;
        std::optional<CanvasInfoData> chosen;
        QList<QSizeF> listAfter;  // empty: the list stays as it was
        QSizeF labelAfter;
        int selected;
    } cases[] = {
        {"a listed size chosen", listed, row(77, 33), {{50, 30}, {77, 33}, {40, 40}}, {77, 33}, 1},
        {"a new size chosen", listed, row(88, 44), {{88, 44}, {50, 30}, {77, 33}, {40, 40}}, {88, 44}, 0},
        // The label's own size is not listed: the dropdown lists it first, selected.
        {"a list without a choice", listed, std::nullopt, {{50, 30}, {77, 33}, {40, 40}}, {61, 41}, 0},
        {"closed without a list", std::nullopt, row(90, 90), {}, {61, 41}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts each case from 61 x 41, a size that listed does not contain. A list put in by an
        // earlier case is not taken out here, so listBefore is read inside the loop.
        state().applyCanvasGeometry(CanvasGeometry::rectangle(QSizeF(61, 41)));
        settle();
        const QList<CanvasGeometry> listBefore = state().commonCanvasGeometries().value();
        std::optional<CanvasInfoEnterType> openedFor;
        // The builder holds openedFor and c by reference, so it is good for this round only; the
        // next round replaces it and TearDown() removes the last one.
        AppNavigator::setCommonUseSizeContent(
            [&](const DialogContext& dialog, const PageContext&, CanvasInfoEnterType type) {
                openedFor = type;
                auto* page = new QWidget();
                // The dialog can be closed only after its page has been handed over, so pop()
                // waits for the event loop. With page as context, the timer does not fire once the
                // page is gone.
                QTimer::singleShot(0, page, [dialog, &c] {
                    dialog.pop(CommonUseSizePageSelectResult{c.chosen, false, c.sizes});
                });
                return page;
            });
        AppTextButton* more = screen->side()->sizeMore()->moreButton();
        more->setFocus();
        QTest::keyClick(more, Qt::Key_Space);
        // Both conditions are needed: top() is also null before the dialog opens, and openedFor is
        // set while it is still being built.
        ASSERT_TRUE(spinUntil([&] { return openedFor.has_value() && RootNavigator::instance().top() == nullptr; }));
        settle();
        EXPECT_EQ(openedFor, CanvasInfoEnterType::pic);

        if (c.listAfter.isEmpty()) {
            EXPECT_EQ(state().commonCanvasGeometries().value(), listBefore);
        } else {
            QList<QSizeF> listAfter;
            for (const CanvasGeometry& g : state().commonCanvasGeometries().value()) {
                listAfter << QSizeF(g.width, g.height);
            }
            EXPECT_EQ(listAfter, c.listAfter);
        }
        EXPECT_EQ(state().paperSizeValue(), c.labelAfter);
        const CanvasGeometrySelector* geometry = screen->side()->geometry();
        // Guards the index used below. The dropdown's list can be one longer than the state's: in
        // the third case 61 x 41 stands before the three listed sizes.
        ASSERT_GT(geometry->listedSizes().size(), c.selected);
        EXPECT_EQ(geometry->listedSizes()[c.selected], state().canvasGeometry());
        EXPECT_EQ(geometry->sizeList()->comboBox()->currentIndex(), c.selected);
    }
}

TEST_F(PictureScreenTest, ResetRestoresTheDefaultsButNotTheSize) {
    importByKeyboard(2);
    // Three settings are moved off their defaults. The work this starts is waited for, so that it
    // does not run into the reset.
    state().selectDitherAlg(PictureInfoSide::filterTabs()[1]);
    state().setShowScale(1.6);
    state().setCurrentIndex(1);
    ASSERT_TRUE(spinUntil([this] { return settled(); }, std::chrono::seconds(20)));
    // Read before the click, because the reset has to leave this value alone.
    const QSizeF size = state().paperSizeValue();
    QTest::mouseClick(screen->side()->resetButton(), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([this] { return settled(); }, std::chrono::seconds(20)));
    EXPECT_EQ(screen->side()->effect()->selectedPreset(), 0);
    EXPECT_DOUBLE_EQ(state().showScaleValue(), 1.0);
    EXPECT_EQ(state().currentIndexValue(), 0);
    EXPECT_EQ(state().paperSizeValue(), size);
}

TEST_F(PictureScreenTest, CloseAsksAndEmptiesThePage) {
    importByKeyboard(1);
    // The page is emptied after the question is confirmed, not by the close button itself. The
    // wait is on the state; settle() then lets the widgets catch up before the drop zone is
    // checked.
    QTest::mouseClick(screen->workspace()->canvas()->closeMenu()->closeButton(), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([this] { return dialogButton("confirmButton") != nullptr; }));
    QTest::mouseClick(dialogButton("confirmButton"), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([this] { return state().isEmpty(); }));
    settle();
    EXPECT_TRUE(screen->workspace()->dropZone()->isVisible());
}

TEST_F(PictureScreenTest, APictureCroppedInTheEditorPrintsCroppedWithThePageSettings) {
    // The dialog gets the real editor, so the crop runs through its widgets. It is taken out again
    // at the end of the test, because TearDown() does not reset this content.
    AppNavigator::setImageEditorContent(&ImageEditorWidget::build);
    importByKeyboard(2);
    // B/W at 150.
    FilterAndParamsSelector* effect = screen->side()->effect();
    effect->presets()->tapTab(1);
    settle();
    // 200 - 50 gives the 150 that both pictures must later have been dithered with.
    QSlider* threshold = effect->slider()->slider();
    threshold->setSliderDown(true);
    threshold->setValue(threshold->value() - 50);
    threshold->setSliderDown(false);
    ASSERT_TRUE(spinUntil([this] { return settled(); }, std::chrono::seconds(20)));
    // The crop entry by keyboard; in the dialog 1:1 and Done.
    AppButton* crop = screen->workspace()->canvas()->toolMenu()->cropButton();
    crop->setFocus();
    QTest::keyClick(crop, Qt::Key_Space);
    ImageEditorWidget* editor = nullptr;
    // The condition also stores the editor it finds, so the pointer is set once the wait succeeds.
    // It must be visible as well, since the next steps click and type in it.
    ASSERT_TRUE(spinUntil([&] {
        DialogRoute* route = RootNavigator::instance().top();
        return route && (editor = route->findChild<ImageEditorWidget*>()) && editor->isVisible();
    }));
    settle();
    auto* square = editor->findChild<QWidget*>(QStringLiteral("ImageCropRatio_proportion_1_1"));
    QTest::mouseClick(square, Qt::LeftButton, {}, square->rect().center());
    editor->mainWidget()->view()->setFocus();
    QTest::keyClick(editor->mainWidget()->view(), Qt::Key_Return);
    // The edited image shows that the editor has handed back its result; settled() shows that
    // processing of the pictures is over.
    ASSERT_TRUE(spinUntil([this] { return state().imageItems().value()[0].editedImage().has_value() && settled(); },
                          std::chrono::seconds(30)));
    settle();
    // Closing the dialog gives the focus back to the button that opened it.
    EXPECT_EQ(QApplication::focusWidget(), crop);

    // The cropped picture is the middle square of the 60 x 40 original.
    const PictureContentItem cropped = state().imageItems().value()[0];
    const NpFileImage edited = *cropped.editedImage();
    EXPECT_EQ(edited.size(), QSizeF(40, 40));
    auto decoded = [](const QByteArray& b) {
        // Mat wraps the bytes without copying them, so they must live until imdecode() returns.
        // Its constructor takes no const pointer, hence the cast; decoding only reads the bytes.
        return cv::imdecode(cv::Mat(1, int(b.size()), CV_8UC1, const_cast<char*>(b.data())), cv::IMREAD_COLOR);
    };
    // The side of the square is the height, 40, and (60 - 40) / 2 = 10 columns are cut off on each
    // side.
    const cv::Mat expected = decoded(cropped.image().fileBytes)(cv::Rect(10, 0, 40, 40));
    cv::Mat difference;
    cv::absdiff(decoded(edited.fileBytes), expected, difference);
    double worst = 0;
    // minMaxLoc() needs a single channel, so reshape(1) lays the three colour channels out as one.
    // The worst difference of any colour value may then be 8.
    cv::minMaxLoc(difference.reshape(1), nullptr, &worst);
    EXPECT_LE(worst, 8);

    // What Print hands to the preview: each picture's dots are those of dithering it with the page's settings.
    const auto printItems = ImageStateManager::printItems(state());
    // Item 0 is the cropped picture and item 1 the untouched one, so the loop covers both kinds of
    // source. The count is asserted because the loop indexes both.
    ASSERT_EQ(printItems.size(), 2);
    for (int i = 0; i < 2; ++i) {
        const PictureContentItem item = state().imageItems().value()[i];
        EXPECT_DOUBLE_EQ(item.settings().ditherAlg->getAlgParams().front().currentValue, 150);
        const ImageAfterDither dots = await(printItems[i]->ditherResultAsync());
        const ImageDitherResultPtr fresh = await(resolveDitherResult(state().settings(), item.sourceImage()));
        // Comparing the two results marks differing dots as non-zero, so a count of 0 means that
        // not one dot differs.
        EXPECT_EQ(cv::countNonZero(dots.mat() != fresh->afterDither.mat()), 0) << i;
    }
    AppNavigator::setImageEditorContent({});
}

// In languages whose words run long, or right to left, the side panel's source, size, effect and layout
// texts are translated and drawn inside their widgets.
TEST_F(PictureScreenTest, SidePanelTextsFitInLongerLanguages) {
    importByKeyboard(1);
    auto texts = [this] {
        QStringList all;
        for (QLabel* label : screen->side()->findChildren<QLabel*>()) {
            if (label->isVisible()) all << label->text();
        }
        return all;
    };
    const QStringList english = texts();
    inLongerLanguages([&](const std::string& name) {
        // The lists are compared as a whole, so a label that reads the same in both languages does
        // no harm. A list equal to the English one means that no visible label was translated.
        EXPECT_NE(texts(), english) << name;
        EXPECT_EQ(overflowingLabels(screen->side()), QStringList()) << name;
    });
}

// ---- on an X server ---------------------------------------------------------------------------------------

class PictureScreenXvfb : public PictureScreenTest {};

// Uses a suite name of its own, so these tests can be picked by name where an X server is running;
// the fixture itself is unchanged.
TEST_F(PictureScreenXvfb, PicturePageOnScreen) {
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
        GTEST_SKIP() << "needs an X server (ctest -R quillet_pro_pc.xvfb)";
    }
    // The window must be on the X server's screen before its picture is grabbed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
    importByKeyboard(3);
    const QImage shot = grabSettled(window_);
    ASSERT_FALSE(shot.isNull());
    // save() does not create directories, so the path is made first. The picture is kept for
    // looking at: the test checks that it was grabbed and written, not what it shows.
    QDir().mkpath(QStringLiteral(QP_ARTIFACT_DIR));
    EXPECT_TRUE(shot.save(QStringLiteral(QP_ARTIFACT_DIR "/picture_screen_xvfb.png")));
}

}  // namespace
}  // namespace qp::test
