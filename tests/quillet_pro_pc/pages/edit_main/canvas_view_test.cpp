// The canvas of a real label tab driven by synthetic pointer events: taps, handle actions, drags,
// resizing, panning, pinches, the zoom control, the overlays and the rulers.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QDir>
#include <QLabel>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QScreen>
#include <QStyleHints>

#include "../../widgets/widget_test_support.h"
#include "editor_fixture.h"
#include "fluxon_component/timing/timer_source.h"
#include "fluxon_module/canvas/item_geometry.h"
#include "quillet_pro_pc/core/app_blocs.h"
#include "quillet_pro_pc/core/unit/unit_bloc.h"
#include "quillet_pro_pc/pages/edit_main/canvas/canvas_gesture_widget.h"
#include "quillet_pro_pc/pages/edit_main/canvas/canvas_ruler_overlay.h"
#include "quillet_pro_pc/pages/edit_main/shortcuts/edit_main_shortcuts.h"
#include "quillet_pro_pc/utils/date_timer_service.h"
#include "quillet_pro_pc/widgets/buttons/app_button.h"
#include "quillet_pro_pc/widgets/canvas_scale_widget.h"
#include "ui_kit/gesture/tap_and_long_press_button.h"

namespace qp::test {
namespace {

// Both colours are opaque because countColour compares whole pixels, and an RGB32 image reports
// its alpha as 0xFF.
constexpr QRgb kFrame = 0xFF00CC55;
constexpr QRgb kGuide = 0xFF85E0AF;

// The same 8 x 8 black image stands for the original, the edited and the dithered picture, so the
// item is complete without running the editing steps. Its size on the label is 16 x 16 mm,
// whatever the pixel count.
DrawAttributeItem pictureItem(const QString& id, QPointF origin) {
    VEKPictureItem payload;
    payload.imageModel.oriImageModel = NpFileImage{pngOf(Qt::black), 8, 8};
    payload.imageModel.editedImageModel = payload.imageModel.oriImageModel;
    payload.imageModel.afterDitherImageModel = payload.imageModel.oriImageModel;
    DrawAttributeItem item =
        ItemInit::drawAttributeItemDef(EditType::picture, {16, 16}, origin, {.pictureItem = payload});
    item.id = id;
    // Tests select by clicking, so each item starts unselected and a later selection can only come
    // from the pointer.
    item.selected = false;
    return item;
}

// A 30 x 10 mm rectangle at (30, 20) turned by 45 degrees.
DrawAttributeItem turnedShape() {
    // The centre is (45, 25) and stays there when turned. At 45 degrees both sides of the upright
    // bounds measure (30 + 10) / √2, about 28.3 mm, which is what the frame and ruler tests rely
    // on.
    DrawAttributeItem turned =
        ItemInit::drawAttributeItemDef(EditType::shape, {30, 10}, {30, 20}, {.shapeItem = VEKShapeItem{}});
    turned.id = QStringLiteral("turned");
    turned.angle = 45;
    turned.selected = false;
    return turned;
}

// Counts exact matches only, so a blended or antialiased pixel adds nothing. The area is clipped
// to the image first, and one wholly outside gives 0. A check for zero therefore needs an area
// known to be in view.
int countColour(const QImage& image, QRect area, QRgb colour) {
    area = area.intersected(image.rect());
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            n += image.pixel(x, y) == colour;
        }
    }
    return n;
}

// Adds pointer input and pixel checks to the editor fixture. Helpers take positions in the view's
// own pixels, while items live in millimetres; at(), centreOf() and frameOf() make the step
// between the two.
class CanvasViewTest : public EditorFixture {
  protected:
    // Call this before any other helper, since they all go through `view`. The rulers pointer may
    // come back null without a failure here, so a test about the rulers asserts it first.
    CanvasGestureWidget* openCanvas(const PatternModel& document, EnterEditType type = EnterEditType::create) {
        EditMainScreen* screen = open(document, type);
        view = screen->findChild<CanvasGestureWidget*>();
        EXPECT_NE(view, nullptr);
        rulers = screen->findChild<CanvasRulerOverlay*>();
        return view;
    }

    // Uses the viewport as it is at the moment of the call. After a pan or a zoom an earlier
    // result is stale, which the zoom tests use to compare a label point before and after.
    QPointF at(QPointF millimetres) const { return view->viewport().toScreen(millimetres); }
    // Looks the item up afresh, so after a drag it gives the centre at the new place.
    QPointF centreOf(const QString& id) const { return at(DrawAttributesItemArg::rect(item(id)).center()); }
    QRectF frameOf(const QString& id) const { return CanvasBeEditingWidget::frameRect(item(id), view->viewport()); }

    // sendEvent delivers at once, so a test can read the new state on the next line. `buttons` is
    // what is still held after the event, hence none for a release. The shared `modifiers` goes
    // into every event until the test resets it.
    void mouse(QEvent::Type type, QPointF local, Qt::MouseButtons buttons) {
        QMouseEvent event(type, local, view->mapToGlobal(local), Qt::LeftButton, buttons, modifiers);
        QApplication::sendEvent(view, &event);
    }
    // Sent straight to the widget, two quick clicks stay two single clicks: Qt's window-system
    // code, which turns them into a double click, is bypassed.
    void click(QPointF local) {
        mouse(QEvent::MouseButtonPress, local, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, local, Qt::NoButton);
    }
    // Presses at `from`, moves to `to` in steps; releases unless told not to.
    void drag(QPointF from, QPointF to, bool release = true, int steps = 4) {
        // Both ends are worked out by the caller before the press, so an item that moves or grows
        // on the way does not shift the target. A drag by (40, 20) in 4 steps moves to (10, 5),
        // (20, 10), (30, 15) and (40, 20) from the start; the last move already reaches `to`, so
        // the release adds no distance.
        mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
        for (int i = 1; i <= steps; ++i) {
            mouse(QEvent::MouseMove, from + (to - from) * i / steps, Qt::LeftButton);
        }
        if (release) {
            mouse(QEvent::MouseButtonRelease, to, Qt::NoButton);
        }
    }
    // Each step is a relative change and not a total: 0.2 multiplies the current scale by 1.2, and
    // a following 0.25 multiplies that by 1.25. The begin and end events bracket the steps as a
    // trackpad would.
    void pinch(QPointF local, const QList<double>& steps) {
        const QPointingDevice* device = QPointingDevice::primaryPointingDevice();
        auto send = [&](Qt::NativeGestureType type, double value) {
            QNativeGestureEvent event(type, device, 2, local, local, view->mapToGlobal(local), value, QPointF());
            QApplication::sendEvent(view, &event);
        };
        send(Qt::BeginNativeGesture, 0);
        for (double step : steps) {
            send(Qt::ZoomNativeGesture, step);
        }
        send(Qt::EndNativeGesture, 0);
    }
    // Renders the view and its children straight into an image, without reading the screen. RGB32
    // drops the alpha so that pixels can be compared with the constants above.
    QImage grab() const { return view->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    // Read from the zoom control and not from the state, so each use also checks that the control
    // follows the canvas scale.
    int percent() const { return view->scaleControl()->scalePercent(); }

    // Both widgets belong to the screen that openCanvas found them in and must not be used once
    // that screen is deleted.
    CanvasGestureWidget* view = nullptr;
    CanvasRulerOverlay* rulers = nullptr;
};

// ---------------------------------------------------------------- taps and handles

TEST_F(CanvasViewTest, TapSelectsClearsAndAddsWithControl) {
    // The two texts leave the corner near (90, 55) empty, which makes it the spot for clicks that
    // should hit no item.
    openCanvas(label(100, 60, {textItem("a", "Alpha", {10, 10}), textItem("b", "Beta", {50, 30})}));
    click(centreOf("a"));
    EXPECT_EQ(selectedIds(), QStringList{"a"});
    click(at({90, 55}));
    EXPECT_TRUE(selectedIds().isEmpty());
    click(centreOf("a"));
    // Control must be reset after the click, or the next one would add to the selection too.
    modifiers = Qt::ControlModifier;
    click(centreOf("b"));
    modifiers = Qt::NoModifier;
    EXPECT_EQ(selectedIds(), (QStringList{"a", "b"}));
    // A small slip within the drag distance is still a tap.
    click(at({90, 55}));
    // Sent by hand because click() has no move between press and release. The slip of (1, 1) must
    // neither start a drag nor lose the tap, and without Control only b ends up selected.
    mouse(QEvent::MouseButtonPress, centreOf("b"), Qt::LeftButton);
    mouse(QEvent::MouseMove, centreOf("b") + QPointF(1, 1), Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, centreOf("b") + QPointF(1, 1), Qt::NoButton);
    EXPECT_EQ(selectedIds(), QStringList{"b"});
    EXPECT_FALSE(state()->moving().value());
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(view);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Name), "Label canvas");
    EXPECT_EQ(accessible->role(), QAccessible::Canvas);
}

// Each handle is tapped on a corner of the frame: top left removes, top right copies, bottom right
// resizes or unlocks, and bottom left reopens a picture. The steps share one document, so each
// selects its own item first.
TEST_F(CanvasViewTest, HandleTapsRemoveCopyUnlockAndReopenPictures) {
    DrawAttributeItem locked = textItem("locked", "Locked", {10, 40});
    locked.locked = true;
    openCanvas(label(
        100, 60,
        {textItem("a", "Alpha", {10, 10}), textItem("b", "Beta", {50, 10}), locked, pictureItem("pic", {60, 35})}));
    // Remove: the top-left handle of the selected item.
    click(centreOf("a"));
    click(frameOf("a").topLeft());
    // Removal hides the item and keeps it in the list, which is why it can still be looked up by
    // its id.
    EXPECT_FALSE(item("a").isShow);

    // Copy acts on whatever item is hit while something is selected: b's corner with only the
    // locked item selected.
    click(centreOf("locked"));
    // Asserted because the next tap counts as a copy only while something is selected; with an
    // empty selection it would test something else.
    ASSERT_EQ(selectedIds(), QStringList{"locked"});
    const int before = int(state()->items().size());
    // The offset pulls the tap 2 px inside b's frame, so that it lands on b as well as on the
    // handle at its corner.
    click(frameOf("b").topRight() + QPointF(-2, 2));
    EXPECT_EQ(int(state()->items().size()), before + 1);

    // The bottom-right of an unlocked item only selects; of a locked one unlocks it.
    click(centreOf("b"));
    // Kept to show that a tap on the resize handle, with no drag after it, leaves the size alone.
    const QSizeF bSize = item("b").size;
    click(frameOf("b").bottomRight() + QPointF(-2, -2));
    EXPECT_EQ(item("b").size, bSize);
    EXPECT_EQ(selectedIds(), QStringList{"b"});
    click(centreOf("locked"));
    ASSERT_EQ(selectedIds(), QStringList{"locked"});
    click(frameOf("locked").bottomRight() + QPointF(-2, -2));
    EXPECT_FALSE(item("locked").locked);

    // Bottom-left opens the picture again for editing.
    click(centreOf("pic"));
    ASSERT_EQ(selectedIds(), QStringList{"pic"});
    click(frameOf("pic").bottomLeft() + QPointF(2, -2));
    // The dialog does not have to be up when the click returns, so the test runs the event loop
    // until it is.
    EXPECT_TRUE(spinUntil([] { return topDialog() != nullptr; }));
    // Closes the dialog again so that it does not outlive this test.
    RootNavigator::instance().popUntilFirst();
}

// ---------------------------------------------------------------- drags

TEST_F(CanvasViewTest, DragMovesTheSelectionAndRecordsOnlyAtRelease) {
    openCanvas(label(100, 60, {textItem("a", "Alpha", {10, 10}), textItem("b", "Beta", {50, 30})}));
    // The scale is in pixels per millimetre, so a pointer distance is divided by it to get the
    // distance on the label. At a scale of 8, for example, 40 px would be 5 mm.
    const double scale = state()->canvasScale().value();
    click(centreOf("a"));
    const QPointF origin = item("a").origin;
    const int records0 = records();
    // The release is held back to look at the state in mid-drag: the item already follows the
    // pointer, but nothing has gone into the undo history.
    drag(centreOf("a"), centreOf("a") + QPointF(40, 20), false);
    EXPECT_TRUE(state()->moving().value());
    EXPECT_EQ(records(), records0);
    // centreOf() now gives the moved item's centre, which is where the last move left the pointer,
    // so the release itself shifts nothing.
    mouse(QEvent::MouseButtonRelease, centreOf("a"), Qt::NoButton);
    EXPECT_FALSE(state()->moving().value());
    // The tight tolerance shows that the move is not snapped or rounded to a grid.
    EXPECT_NEAR(item("a").origin.x(), origin.x() + 40 / scale, 1e-9);
    EXPECT_NEAR(item("a").origin.y(), origin.y() + 20 / scale, 1e-9);
    // A single item may write one or two records, so only growth is checked here; the upper bound
    // of two comes at the end of the test.
    EXPECT_GT(records(), records0);
    const int oneItemRecords = records() - records0;

    // Several items: one record at the end.
    modifiers = Qt::ControlModifier;
    click(centreOf("b"));
    modifiers = Qt::NoModifier;
    ASSERT_EQ(selectedIds().size(), 2);
    const int records1 = records();
    drag(centreOf("b"), centreOf("b") + QPointF(-20, 0));
    // The comparison is exact here: a group writes one record however many items it holds, so one
    // undo step covers the whole move.
    EXPECT_EQ(records(), records1 + 1);
    EXPECT_NEAR(item("b").origin.x(), 50 - 20 / scale, 1e-9);
    // One item writes the same snapshot through both of its steps.
    EXPECT_LE(oneItemRecords, 2);
}

TEST_F(CanvasViewTest, DragOfALockedItemWarnsAndLeavesItInPlace) {
    DrawAttributeItem locked = textItem("locked", "Locked", {10, 10});
    locked.locked = true;
    openCanvas(label(100, 60, {locked}));
    click(centreOf("locked"));
    // Clears what the selecting click may have shown, so that the text read afterwards comes from
    // the drag.
    clearToast();
    drag(centreOf("locked"), centreOf("locked") + QPointF(30, 0));
    EXPECT_EQ(toastText(), "Locked and immovable");
    EXPECT_EQ(item("locked").origin, QPointF(10, 10));
}

TEST_F(CanvasViewTest, BottomRightHandleResizesWithOneRecordAndCopyHandleDragsRecordNothing) {
    DrawAttributeItem box =
        ItemInit::drawAttributeItemDef(EditType::shape, {20, 10}, {10, 10}, {.shapeItem = VEKShapeItem{}});
    box.id = QStringLiteral("box");
    box.selected = false;
    openCanvas(label(100, 60, {box}));
    const double scale = state()->canvasScale().value();
    click(centreOf("box"));
    const QSizeF size = item("box").size;
    int records0 = records();
    // The pull of 30 x 15 px has the same 2:1 shape as the 20 x 10 mm box, so width and height are
    // both asked to grow.
    drag(frameOf("box").bottomRight(), frameOf("box").bottomRight() + QPointF(30, 15));
    EXPECT_NEAR(item("box").size.width(), size.width() + 30 / scale, 0.5);
    EXPECT_GT(item("box").size.height(), size.height());
    // The top-left corner is the fixed point of a resize.
    EXPECT_EQ(item("box").origin, QPointF(10, 10));
    // The record may arrive after the release, so the test waits for it first and then checks that
    // it was a single one.
    EXPECT_TRUE(spinUntil([&] { return records() > records0; }));
    EXPECT_EQ(records(), records0 + 1);
    // One Ctrl+Z takes the resize back, as for a move; Ctrl+Shift+Z makes it again.
    const QSizeF resized = item("box").size;
    // The keys go directly to the shortcut listener, which needs the focus before it is sent
    // anything.
    auto* keys = view->window()->findChild<EditMainShortcutsListener*>();
    ASSERT_NE(keys, nullptr);
    keys->setFocus();
    QTest::keyClick(keys, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(item("box").size, size);
    QTest::keyClick(keys, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    // Exact equality, because redo must bring back the stored size and not compute a new one.
    EXPECT_EQ(item("box").size, resized);
    click(centreOf("box"));

    records0 = records();
    const QPointF origin = item("box").origin;
    // A tap on this corner copies, but a press that turns into a drag moves the item by the
    // pointer distance. Unlike a drag of the item's body, it leaves the record count as it was.
    drag(frameOf("box").topRight(), frameOf("box").topRight() + QPointF(20, 0));
    EXPECT_NEAR(item("box").origin.x(), origin.x() + 20 / scale, 1e-9);
    EXPECT_EQ(records(), records0);
}

TEST_F(CanvasViewTest, EmptyCanvasDragPansWithNothingSelectedAndMovesTheSelectionOtherwise) {
    openCanvas(label(100, 60, {textItem("a", "Alpha", {10, 10})}));
    const QPointF position = state()->canvasPosition().value();
    // The rulers keep their own copy of the paper's origin, so the pan is checked in both places;
    // a difference would set the ticks off from the label.
    const QPointF rulerOrigin = rulers->rulers()->fields().paperOrigin;
    const int records0 = records();
    // Panning works in screen pixels and takes the drag over one to one, with no division by the
    // scale. It changes the view and not the document, so no record is written.
    drag(at({90, 55}), at({90, 55}) + QPointF(-50, 30));
    EXPECT_EQ(state()->canvasPosition().value(), position + QPointF(-50, 30));
    EXPECT_EQ(rulers->rulers()->fields().paperOrigin, rulerOrigin + QPointF(-50, 30));
    EXPECT_EQ(records(), records0);

    click(centreOf("a"));
    const QPointF origin = item("a").origin;
    const QPointF moved = state()->canvasPosition().value();
    // The same press on empty ground now moves the selected item and leaves the canvas where it
    // is. The 25 px are converted to millimetres, as in a drag of the item itself.
    drag(at({90, 55}), at({90, 55}) + QPointF(25, 0));
    EXPECT_EQ(state()->canvasPosition().value(), moved);
    EXPECT_NEAR(item("a").origin.x(), origin.x() + 25 / state()->canvasScale().value(), 1e-9);
}

// ---------------------------------------------------------------- zoom

TEST_F(CanvasViewTest, PinchZoomsAboutTheLabelCentreClampedAndRecordsNothing) {
    openCanvas(label(100, 60, {textItem("a", "Alpha", {10, 10})}));
    // The initial scale stands for 100 %, and the limits of 5 % and 300 % are measured from it.
    const double init = canvas()->initScale();
    const QPointF centre = at({50, 30});
    const int records0 = records();
    // The fingers are placed (100, 50) px away from the label's centre on purpose. The centre must
    // stay on its pixel all the same, because the zoom is anchored there and not at the fingers.
    // The steps give 1.2 * 1.25 = 1.5, hence 150 %.
    pinch(centre + QPointF(100, 50), {0.2, 0.25});
    EXPECT_NEAR(state()->canvasScale().value(), init * 1.2 * 1.25, 1e-9);
    EXPECT_NEAR(at({50, 30}).x(), centre.x(), 1e-9);
    EXPECT_NEAR(at({50, 30}).y(), centre.y(), 1e-9);
    EXPECT_EQ(percent(), 150);
    // A step of 5 asks for six times 150 %, that is 900 %, and is held at 300 %.
    pinch(centre, {5});
    EXPECT_NEAR(state()->canvasScale().value(), init * 3, 1e-9);
    // A step of -0.99 leaves a hundredth of 300 %, that is 3 %, and is held at 5 %.
    pinch(centre, {-0.99});
    EXPECT_NEAR(state()->canvasScale().value(), init * 0.05, 1e-9);
    EXPECT_EQ(records(), records0);
    EXPECT_FALSE(state()->moving().value());
}

TEST_F(CanvasViewTest, TwoTouchPointsPinchAndOneTouchTaps) {
    openCanvas(label(100, 60, {textItem("a", "Alpha", {10, 10})}));
    // The caller owns the device that createTouchDevice returns, and it has to live through all
    // the touch events below.
    const std::unique_ptr<QPointingDevice> device(QTest::createTouchDevice());
    QPointingDevice* touchscreen = device.get();
    const double init = canvas()->initScale();
    const QPointF centre = at({50, 30});
    const int records0 = records();
    // Touch points are whole pixels, hence the rounding. The focal point lies 40 px right of the
    // label's centre, again to show that the zoom is not anchored at the fingers.
    const QPoint focal = (centre + QPointF(40, 0)).toPoint();
    // Each touchEvent sequence is sent when its temporary is destroyed at the end of the
    // statement, so both presses travel in one event. The fingers start 100 px apart and spread to
    // 200 px, which doubles the scale.
    QTest::touchEvent(view, touchscreen).press(0, focal - QPoint(50, 0)).press(1, focal + QPoint(50, 0));
    QTest::touchEvent(view, touchscreen).move(0, focal - QPoint(100, 0)).move(1, focal + QPoint(100, 0));
    QTest::touchEvent(view, touchscreen).release(0, focal - QPoint(100, 0)).release(1, focal + QPoint(100, 0));
    EXPECT_NEAR(state()->canvasScale().value(), init * 2, 1e-9);
    EXPECT_NEAR(at({50, 30}).x(), centre.x(), 1e-9);
    EXPECT_EQ(records(), records0);
    EXPECT_FALSE(state()->moving().value());

    // A single finger pressed and lifted in place must do what a click does, even right after a
    // pinch.
    QTest::touchEvent(view, touchscreen).press(0, centreOf("a").toPoint());
    QTest::touchEvent(view, touchscreen).release(0, centreOf("a").toPoint());
    EXPECT_EQ(selectedIds(), QStringList{"a"});
}

// Laying out text, encoding a symbol and decoding a picture are costly, so they are cached. The
// test counts that work over a first paint and over a second one after a pan and two zooms; the
// counters must not move.
TEST_F(CanvasViewTest, PanAndZoomLayOutEncodeAndDecodeNothingAgain) {
    VEKCodeItem qr;
    qr.barCodeType = CodeEncodingType::qrCode;
    VEKTextItem content;
    content.content = QStringLiteral("Quillet");
    DrawAttributeItem code =
        ItemInit::drawAttributeItemDef(EditType::twoCode, {15, 15}, {40, 10}, {.textItem = content, .codeItem = qr});
    code.id = QStringLiteral("code");
    code.selected = false;
    openCanvas(label(100, 60, {textItem("a", "Alpha", {5, 5}), code, pictureItem("pic", {70, 10})}));
    grab();
    // A copy and not a reference, so that it keeps the numbers of the first paint while the cache
    // goes on counting.
    const ItemRenderCache::Counters first = view->renderCache().counters();
    // Only a lower bound, since the number of layouts for the first paint is not what is tested;
    // what matters is that it does not grow.
    EXPECT_GE(first.textLayouts, 1);
    EXPECT_EQ(first.codeSymbols, 1);
    EXPECT_EQ(first.pictureDecodes, 1);
    drag(at({90, 55}), at({90, 55}) + QPointF(-30, 20));
    pinch(at({50, 30}), {0.4});
    // The pinch has taken the canvas to 140 %, and this step through the control's path brings it
    // to 135 %.
    view->changeScaleByPercent(-5);
    // Without this second paint nothing would ask the cache for anything, and the comparison would
    // hold for no reason.
    grab();
    const ItemRenderCache::Counters after = view->renderCache().counters();
    EXPECT_EQ(after.textLayouts, first.textLayouts);
    EXPECT_EQ(after.codeSymbols, first.codeSymbols);
    EXPECT_EQ(after.pictureDecodes, first.pictureDecodes);
}

TEST_F(CanvasViewTest, ZoomControlStepsByFiveRepeatsWhileHeldAndGreysAtTheLimits) {
    // The manual clock has to be in place before the canvas opens, so that timers made by the
    // control run on it. It is declared before the scope object that refers to it, and so is
    // destroyed after it.
    ManualTimerSource clock;
    ScopedTimerSource scoped(clock);
    openCanvas(label(100, 60));
    CanvasScaleWidget* control = view->scaleControl();
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(percent(), 100);
    EXPECT_EQ(control->valueField()->text(), "100%");
    QTest::mouseClick(control->scaleUpButton(), Qt::LeftButton);
    EXPECT_EQ(percent(), 105);
    QTest::mouseClick(control->scaleDownButton(), Qt::LeftButton);
    QTest::mouseClick(control->scaleDownButton(), Qt::LeftButton);
    EXPECT_EQ(percent(), 95);

    // Held: once at the long press, then every 100 ms, up to 300 %.
    QTest::mousePress(control->scaleUpButton(), Qt::LeftButton);
    // Advancing by the platform's own hold time gives the first step, 95 to 100; each further 100
    // ms adds 5.
    clock.advance(QGuiApplication::styleHints()->mousePressAndHoldInterval());
    EXPECT_EQ(percent(), 100);
    clock.advance(100);
    EXPECT_EQ(percent(), 105);
    clock.advance(300);
    EXPECT_EQ(percent(), 120);
    // Sixty ticks would add 300 to the 120 already reached. The value stops at 300 after 36 of
    // them, and the rest must do nothing.
    clock.advance(100 * 60);
    EXPECT_EQ(percent(), 300);
    QTest::mouseRelease(control->scaleUpButton(), Qt::LeftButton);
    EXPECT_FALSE(control->scaleUpButton()->isEnabled());
    EXPECT_TRUE(control->scaleDownButton()->isEnabled());
    // A click on the disabled button must not push the value past the limit.
    QTest::mouseClick(control->scaleUpButton(), Qt::LeftButton);
    EXPECT_EQ(percent(), 300);

    // 6 % zoomed out gives 5 %, where zoom-out is grey.
    canvas()->setCanvasScale(canvas()->initScale() * 0.06);
    EXPECT_EQ(percent(), 6);
    QTest::mouseClick(control->scaleDownButton(), Qt::LeftButton);
    EXPECT_EQ(percent(), 5);
    EXPECT_FALSE(control->scaleDownButton()->isEnabled());
    QTest::mouseClick(control->resetButton(), Qt::LeftButton);
    EXPECT_EQ(percent(), 100);
    EXPECT_FALSE(canvas()->needResetCanvas());

    // Keyboard and screen readers reach the buttons.
    for (QWidget* button :
         {static_cast<QWidget*>(control->scaleDownButton()), static_cast<QWidget*>(control->scaleUpButton()),
          static_cast<QWidget*>(control->resetButton())}) {
        EXPECT_FALSE(button->accessibleName().isEmpty());
        // Tests the tab bit only, so a policy that also takes focus by click passes too.
        EXPECT_NE(button->focusPolicy() & Qt::TabFocus, 0);
    }
    control->scaleUpButton()->setFocus();
    QTest::keyClick(control->scaleUpButton(), Qt::Key_Space);
    EXPECT_EQ(percent(), 105);
    // The control sits 20 px from the work area's right and bottom edges.
    EXPECT_EQ(control->geometry().right() + 1, view->width() - 20);
    EXPECT_EQ(control->geometry().bottom() + 1, view->height() - 20);
}

TEST_F(CanvasViewTest, ZoomIconsAreGreyOnlyWhileDisabled) {
    // Counts pixels within 7 levels of 0xB3 in each channel. Faint pixels with an alpha of 160 or
    // less are left out, so soft edges of the icon do not count as grey ink.
    auto greyInk = [](const QImage& icon) {
        int n = 0;
        for (int y = 0; y < icon.height(); ++y) {
            for (int x = 0; x < icon.width(); ++x) {
                const QColor c = icon.pixelColor(x, y);
                n += c.alpha() > 160 && std::abs(c.red() - 0xB3) < 8 && std::abs(c.green() - 0xB3) < 8 &&
                     std::abs(c.blue() - 0xB3) < 8;
            }
        }
        return n;
    };
    // ARGB32 keeps the alpha that the count depends on. The two icons differ only in the second
    // argument, the enabled flag.
    const QImage enabled = CanvasScaleWidget::holdIcon(true, true).toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage disabled = CanvasScaleWidget::holdIcon(true, false).toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(enabled.isNull());
    EXPECT_GT(greyInk(disabled), 5);
    EXPECT_EQ(greyInk(enabled), 0);
}

// Sends a click, a drag and a pinch to a blocked template and expects none of them to change
// selection, position or zoom, while the rulers and the zoom control stay visible.
TEST_F(CanvasViewTest, ReadOnlyCanvasIgnoresThePointerButShowsRulersAndZoom) {
    PatternModel document = label(100, 60, {textItem("a", "Alpha", {10, 10})});
    TemplateCompatResult blocked;
    blocked.level = TemplateCompatLevel::blocked;
    document.compat = blocked;
    openCanvas(document, EnterEditType::sharePattern);
    const QPointF position = state()->canvasPosition().value();
    click(centreOf("a"));
    drag(at({90, 55}), at({90, 55}) + QPointF(-50, 30));
    pinch(at({50, 30}), {0.5});
    EXPECT_TRUE(selectedIds().isEmpty());
    EXPECT_EQ(state()->canvasPosition().value(), position);
    EXPECT_EQ(percent(), 100);
    ASSERT_NE(rulers, nullptr);
    EXPECT_TRUE(rulers->isVisible());
    EXPECT_TRUE(view->scaleControl()->isVisible());
}

TEST_F(CanvasViewTest, LiveDatesListenToTheSharedTickerWhileShown) {
    VEKDateItem live;
    live.isRealTime = true;
    VEKTextItem text;
    text.content = QStringLiteral("2026/12/16 12:00:00");
    DrawAttributeItem date =
        ItemInit::drawAttributeItemDef(EditType::date, {40, 6}, {5, 5}, {.textItem = text, .dateItem = live});
    date.id = QStringLiteral("date");
    date.selected = false;
    // Measured before the screen opens and compared as a difference, so listeners left from
    // elsewhere do not disturb the test.
    const int before = DateTimerService::listenerCount();
    EditMainScreen* screen = open(label(100, 60, {date}));
    EXPECT_EQ(DateTimerService::listenerCount(), before + 1);
    EXPECT_TRUE(DateTimerService::isRunning());
    // Deleting the screen must take its listener off the shared ticker, or the ticker would go on
    // calling into a canvas that is gone.
    delete screen;
    EXPECT_EQ(DateTimerService::listenerCount(), before);
}

// ---------------------------------------------------------------- overlays

TEST_F(CanvasViewTest, FrameIsAxisAlignedAroundATurnedItemWithHandlesOnItsCorners) {
    openCanvas(label(100, 60, {turnedShape()}));
    click(centreOf("turned"));
    const QImage image = grab();
    // Rounds outwards to whole pixels, so the frame's top row and left column can be counted
    // directly.
    const QRect frame = frameOf("turned").toAlignedRect();
    // The 1 px frame runs along the turned bounds.
    EXPECT_GT(countColour(image, QRect(frame.left() + 12, frame.top(), frame.width() - 24, 1), kFrame),
              frame.width() - 40);
    EXPECT_GT(countColour(image, QRect(frame.left(), frame.top() + 12, 1, frame.height() - 24), kFrame),
              frame.height() - 40);
    // Handles sit on the frame's corners (a disc of about 250 px), not on the item's own corners.
    const QRect topRightHandle(frame.right() - 8, frame.top() - 8, 16, 16);
    EXPECT_GT(countColour(image, topRightHandle, kFrame), 80);
    // The item's top-left corner lies (-15, -5) mm from its centre; turned by 45 degrees this
    // becomes (-10/√2, -20/√2), so the corner is at about (37.9, 10.9). That point touches the top
    // of the frame, whose 1 px line adds about 16 pixels to the count. Hence a limit of 40 and not
    // 0.
    const QPoint ownCorner = at(QPointF(45 - 10 / std::sqrt(2.0), 25 - 20 / std::sqrt(2.0))).toPoint();
    EXPECT_LT(countColour(image, QRect(ownCorner - QPoint(8, 2), QSize(16, 16)), kFrame), 40);
    // 20 px handles at any zoom.
    canvas()->setCanvasScale(canvas()->initScale() * 2.5);
    const auto handles = CanvasBeEditingWidget::handles(item("turned"), frameOf("turned"));
    // An unlocked shape has remove, copy and zoom; only a picture gets a fourth handle.
    ASSERT_EQ(handles.size(), 3);
    for (const auto& handle : handles) {
        EXPECT_EQ(handle.rect.size(), QSizeF(20, 20));
    }
}

// The order of the handles is compared as well as the set. Locking puts the lock image in place of
// zoom, and a picture has its reedit handle before zoom.
TEST_F(CanvasViewTest, HandlesFollowKindAndLock) {
    struct Case {
        DrawAttributeItem item;
        QList<CanvasHandleImage> images;
    };
    DrawAttributeItem locked = textItem("t", "x");
    locked.locked = true;
    const Case cases[] = {
        {textItem("t", "x"), {CanvasHandleImage::remove, CanvasHandleImage::copy, CanvasHandleImage::zoom}},
        {locked, {CanvasHandleImage::remove, CanvasHandleImage::copy, CanvasHandleImage::locked}},
        {pictureItem("p", {0, 0}),
         {CanvasHandleImage::remove, CanvasHandleImage::copy, CanvasHandleImage::reedit, CanvasHandleImage::zoom}},
    };
    for (const Case& c : cases) {
        QList<CanvasHandleImage> images;
        // No canvas is opened here: handles() works from the item and a frame alone, so any
        // rectangle will do.
        for (const auto& handle : CanvasBeEditingWidget::handles(c.item, QRectF(100, 100, 50, 30))) {
            images << handle.image;
        }
        EXPECT_EQ(images, c.images) << c.item.id.toStdString();
    }
    EXPECT_NE(CanvasBeEditingWidget::handlePixmap(CanvasHandleImage::locked, 1),
              CanvasBeEditingWidget::handlePixmap(CanvasHandleImage::zoom, 1));
}

TEST_F(CanvasViewTest, TwoSelectedItemsShowTheDashedBoxAndOnlyItsGuideLines) {
    openCanvas(label(100, 60, {textItem("a", "Alpha", {10, 10}), textItem("b", "Beta", {50, 30})}));
    click(centreOf("a"));
    modifiers = Qt::ControlModifier;
    click(centreOf("b"));
    modifiers = Qt::NoModifier;
    DrawAttributeItem box;
    // The bounds of a group are an item of their own in the same list, found by isMultipleBox and
    // not by an id.
    for (const DrawAttributeItem& i : state()->items()) {
        if (DrawAttributesItemArg::isMultipleBox(i)) {
            box = i;
        }
    }
    ASSERT_TRUE(box.selected);
    const QRectF boxFrame = CanvasBeEditingWidget::frameRect(box, view->viewport());
    QImage image = grab();
    // Dashes of 2 px at half opacity: no solid frame colour on the box's edge.
    EXPECT_EQ(countColour(image, QRect(int(boxFrame.left()) + 15, int(boxFrame.top()), 45, 1), kFrame), 0);
    // The selected items keep their own solid frames inside the box; 20 px of b's top edge are
    // checked, clear of its handles.
    EXPECT_GT(
        countColour(image, QRect(frameOf("b").toAlignedRect().left() + 12, frameOf("b").toAlignedRect().top(), 20, 1),
                    kFrame),
        15);

    // Set by hand instead of dragging, so that the items stay where the frames above were
    // measured.
    state()->moving().setValue(true);
    image = grab();
    // lineAt may give a fraction of a pixel; rounding down gives the row that is painted.
    const int boxTop = int(std::floor(
        CanvasBeEditingMarkLineWidget::lineAt(boxFrame, CanvasBeEditingMarkLineWidget::DashedDirection::top)));
    const int bTop = int(std::floor(
        CanvasBeEditingMarkLineWidget::lineAt(frameOf("b"), CanvasBeEditingMarkLineWidget::DashedDirection::top)));
    // Across the work area left of everything: the box's line is there, b's is not.
    EXPECT_GT(countColour(image, QRect(22, boxTop, 60, 1), kGuide), 20);
    // b starts at 30 mm and the box at a's 10 mm, so the two rows are far apart. Three rows are
    // searched so that a rounding difference cannot hide a line.
    EXPECT_EQ(countColour(image, QRect(22, bTop - 1, 60, 3), kGuide), 0);
    state()->moving().setValue(false);
}

TEST_F(CanvasViewTest, OneItemShowsGuideLinesWhileDragged) {
    openCanvas(label(100, 60, {textItem("a", "Alpha", {40, 20})}));
    click(centreOf("a"));
    // Left unreleased, because the guide lines show only while a move is under way.
    drag(centreOf("a"), centreOf("a") + QPointF(10, 10), false);
    const QImage image = grab();
    const int left = int(std::floor(
        CanvasBeEditingMarkLineWidget::lineAt(frameOf("a"), CanvasBeEditingMarkLineWidget::DashedDirection::left)));
    // Starts at y = 25, below the top ruler. The column was computed after the drag, so it belongs
    // to the moved item.
    EXPECT_GT(countColour(image, QRect(left, 25, 1, 40), kGuide), 10);
    mouse(QEvent::MouseButtonRelease, centreOf("a"), Qt::NoButton);
    EXPECT_EQ(countColour(grab(), QRect(left - 1, 25, 3, 40), kGuide), 0);
}

// ---------------------------------------------------------------- rulers

TEST_F(CanvasViewTest, RulersFollowZoomPanAndSelection) {
    openCanvas(label(100, 60, {turnedShape()}));
    ASSERT_NE(rulers, nullptr);
    // The rulers lie over the canvas, so they must let pointer events through to it.
    EXPECT_TRUE(rulers->testAttribute(Qt::WA_TransparentForMouseEvents));
    // This is a copy, so it has to be fetched again after each change to the canvas.
    RulerOverlayFields fields = rulers->rulers()->fields();
    EXPECT_EQ(fields.config, CanvasRulerConfig::of());
    EXPECT_EQ(fields.unit, RulerUnit::mm);
    EXPECT_EQ(fields.paperSize, QSizeF(100, 60));
    EXPECT_EQ(fields.paperOrigin, draw()->canvasToScreen());
    EXPECT_FALSE(fields.selection.has_value());
    click(centreOf("turned"));
    fields = rulers->rulers()->fields();
    ASSERT_TRUE(fields.selection.has_value());
    // The rulers mark the upright bounds of the turned item, about 28.3 mm on each axis, and not
    // its 30 x 10 mm rectangle.
    EXPECT_EQ(*fields.selection, DrawAttributesItemArg::rotatedAabb(item("turned")));
    canvas()->setCanvasScale(canvas()->initScale() * 2);
    // Compared exactly, because the rulers must take over the canvas's scale and origin as they
    // are; a value of their own could drift from the label.
    EXPECT_EQ(rulers->rulers()->fields().scale, state()->canvasScale().value());
    EXPECT_EQ(rulers->rulers()->fields().paperOrigin, draw()->canvasToScreen());
}

TEST(CanvasRulerConfigTest, TickLevelsByUnitAndZoom) {
    struct Case {
        RulerUnit unit;
        double pixelsPerMm;
        double step;
        double majorStep;
    };
    // The zoom is in pixels per millimetre for inches too. The step widens as the zoom falls so
    // that ticks stay apart: at 4.0 a step of 1 mm is 4 px, at 1.0 a step of 5 mm is 5 px, and at
    // 3.0 a quarter inch is about 19 px.
    const Case cases[] = {
        {RulerUnit::mm, 0.3, 50, 500},   {RulerUnit::mm, 0.5, 10, 100},  {RulerUnit::mm, 1.0, 5, 50},
        {RulerUnit::mm, 2.0, 2, 20},     {RulerUnit::mm, 4.0, 1, 10},    {RulerUnit::inch, 2.0, 1, 5},
        {RulerUnit::inch, 3.0, 0.25, 1}, {RulerUnit::inch, 6.0, 0.1, 1},
    };
    const RulerOverlayConfig config = CanvasRulerConfig::of();
    EXPECT_EQ(config.thickness, 20);
    EXPECT_EQ(config.style.highlightZone.background, QColor::fromRgba(0xFFECFAF2));
    for (const Case& c : cases) {
        const RulerTickLevel level = config.tickScale.levelFor(c.unit, c.pixelsPerMm);
        EXPECT_EQ(level.step, c.step) << c.pixelsPerMm;
        EXPECT_EQ(level.majorStep, c.majorStep) << c.pixelsPerMm;
    }
}

TEST_F(CanvasViewTest, RulersSwitchToInchWithoutReopening) {
    AppBlocs blocs;
    // Must be set before the screen opens, so that the screen finds this unit state. As the object
    // lives on the stack, the pointer is cleared at the end, after the screen that uses it has
    // been deleted.
    AppBlocs::setGlobal(&blocs);
    blocs.unitBloc().add(UnitChanged{SupportedUnit::mm});
    // The event is handled later, so the test waits until millimetres are in force before it opens
    // the screen; otherwise the first check would depend on the starting unit.
    ASSERT_TRUE(spinUntil([&] { return blocs.unitBloc().state().unit == SupportedUnit::mm; }));
    EditMainScreen* screen = open(label(100, 60));
    ASSERT_EQ(screen->findChild<CanvasRulerOverlay*>()->unit(), RulerUnit::mm);
    blocs.unitBloc().add(UnitChanged{SupportedUnit::inch});
    EXPECT_TRUE(spinUntil([&] {
        // Looked up on each pass and checked for null, so the wait also holds if the overlay is
        // rebuilt when the unit changes.
        auto* overlay = screen->findChild<CanvasRulerOverlay*>();
        return overlay && overlay->unit() == RulerUnit::inch && overlay->rulers()->fields().unit == RulerUnit::inch;
    }));
    EXPECT_NE(screen->findChild<CanvasGestureWidget*>(), nullptr);
    delete screen;
    AppBlocs::setGlobal(nullptr);
}

// ---------------------------------------------------------------- X server picture

class CanvasViewXvfb : public CanvasViewTest {
  protected:
    // The work area as it reached the X server's screen.
    QImage screenShot() const {
        // Reads the whole window back from the server, unlike grab(), which renders the view
        // without it, and then cuts out the view's part.
        QWidget* window = view->window();
        const QImage shot =
            window->screen()->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_RGB32);
        // The shot is in device pixels and the widget's geometry in logical ones, so position and
        // size are both multiplied by the ratio.
        const QPoint topLeft = view->mapTo(window, QPoint(0, 0)) * window->devicePixelRatio();
        return shot.copy(QRect(topLeft, view->size() * window->devicePixelRatio()));
    }
    // A picture of the screen once two grabs in a row agree (painting has reached the server).
    QImage stableShot() const {
        QImage last = screenShot();
        QImage shot;
        // Each pass handles pending events, takes a new shot and compares it with the previous
        // one. If the picture never settles, the failure is recorded and the last shot is still
        // returned.
        EXPECT_TRUE(spinUntil([&] {
            QCoreApplication::processEvents();
            shot = screenShot();
            const bool same = shot == last;
            last = shot;
            return same;
        }));
        return shot;
    }
    // The share of pixels whose channels differ by more than 24.
    static double differing(const QImage& a, const QImage& b) {
        // Pictures of different size count as wholly different, which also keeps the loop below
        // from reading outside the smaller one.
        if (a.size() != b.size()) {
            return 1;
        }
        qint64 off = 0;
        for (int y = 0; y < a.height(); ++y) {
            for (int x = 0; x < a.width(); ++x) {
                const QRgb p = a.pixel(x, y);
                const QRgb q = b.pixel(x, y);
                off += std::abs(qRed(p) - qRed(q)) > 24 || std::abs(qGreen(p) - qGreen(q)) > 24 ||
                       std::abs(qBlue(p) - qBlue(q)) > 24;
            }
        }
        // The area is the divisor, so the pictures must not be empty. It is computed in 64 bits so
        // that a large screen cannot overflow it.
        return double(off) / (qint64(a.width()) * a.height());
    }
};

TEST_F(CanvasViewXvfb, EveryKindAtTwiceTheZoomSurvivesAPanOutAndBack) {
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
        GTEST_SKIP() << "needs an X server (ctest -R quillet_pro_pc.canvas_xvfb)";
    }
    QList<DrawAttributeItem> items;
    // Ids follow the order of the calls and start at item0, because the size is read before the
    // append. The ellipse, added fifth, is therefore item4; inserting a kind before it would
    // change which item the end of the test selects.
    auto add = [&items](EditType kind, QSizeF size, QPointF origin, const ItemInit::Payloads& payloads) {
        DrawAttributeItem item = ItemInit::drawAttributeItemDef(kind, size, origin, payloads);
        item.id = QStringLiteral("item%1").arg(items.size());
        item.selected = false;
        items.append(item);
    };
    VEKTextItem text;
    text.content = QStringLiteral("Quillet 标签");
    text.textStyle.fontSize = 4;
    add(EditType::text, {30, 8}, {3, 3}, {.textItem = text});
    VEKDateItem date;
    date.isRealTime = true;
    VEKTextItem dateText = text;
    dateText.content = QStringLiteral("2026/12/16 12:00:00");
    add(EditType::date, {36, 6}, {3, 14}, {.textItem = dateText, .dateItem = date});
    VEKSerialNumberItem serial;
    VEKTextItem serialText = text;
    serialText.content = QStringLiteral("00001");
    add(EditType::serialNumber, {20, 6}, {3, 23}, {.textItem = serialText, .serialNumberItem = serial});
    VEKShapeItem rectangle;
    rectangle.shapeType = ShapeType::rectangle;
    add(EditType::shape, {16, 10}, {42, 3}, {.shapeItem = rectangle});
    VEKShapeItem ellipse;
    ellipse.shapeType = ShapeType::ellipse;
    add(EditType::shape, {16, 10}, {42, 16}, {.shapeItem = ellipse});
    // Only the picture payload is taken from the helper; size and origin come from this call.
    add(EditType::picture, {12, 12}, {62, 3}, {.pictureItem = pictureItem("p", {}).pictureItem});
    VEKMaterialItem material;
    material.svgOriginalBytes = QByteArray(
        R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10"><circle cx="5" cy="5" r="4" fill="black"/></svg>)");
    add(EditType::decal, {12, 12}, {62, 18}, {.materialItem = material});
    VEKCodeItem linear;
    linear.barCodeType = CodeEncodingType::code128;
    VEKTextItem codeText = text;
    codeText.content = QStringLiteral("Q-128");
    codeText.textStyle.fontSize = 3;
    add(EditType::oneCode, {34, 12}, {3, 32}, {.textItem = codeText, .codeItem = linear});
    VEKCodeItem matrix;
    matrix.barCodeType = CodeEncodingType::qrCode;
    codeText.content = QStringLiteral("Quillet QR");
    add(EditType::twoCode, {14, 14}, {42, 30}, {.textItem = codeText, .codeItem = matrix});

    openCanvas(label(80, 48, items));
    // The date item runs in real time, so the clock is frozen. Otherwise a second passing between
    // two shots would change the picture and the comparison would fail.
    view->setClock([] { return QDateTime(QDate(2026, 12, 16), QTime(12, 0, 0)); });
    // Until the window is exposed the server has nothing of it to read back.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view->window()));
    canvas()->setCanvasScale(canvas()->initScale() * 2);
    ASSERT_EQ(percent(), 200);
    const QImage before = stableShot();
    ASSERT_FALSE(before.isNull());

    // Out of sight and back by dragging the empty ground (nothing is selected, so it pans).
    const QPointF ground(view->width() - 60, 40);
    drag(ground, ground + QPointF(-400, 300), true, 8);
    EXPECT_NE(state()->canvasPosition().value(), QPointF());
    // Starts where the first drag ended and runs it backwards, so the two offsets cancel and the
    // canvas should come back to the same pixel.
    drag(ground + QPointF(-400, 300), ground, true, 8);
    const QImage after = stableShot();
    // Up to 0.2 % of the pixels may differ noticeably; an item that was lost or drawn again
    // elsewhere would exceed that.
    EXPECT_LT(differing(before, after), 0.002);

    click(centreOf("item4"));
    ASSERT_EQ(selectedIds(), QStringList{"item4"});
    const QImage framed = stableShot();
    // QImage::save does not create missing directories.
    QDir().mkpath(QStringLiteral(QP_ARTIFACT_DIR));
    EXPECT_TRUE(before.save(QStringLiteral(QP_ARTIFACT_DIR "/canvas_xvfb.png")));
    EXPECT_TRUE(framed.save(QStringLiteral(QP_ARTIFACT_DIR "/canvas_xvfb_selected.png")));
    // The frame's top edge, between the handles, lies on the item's bounds.
    const QRect frame = frameOf("item4").toAlignedRect();
    // The loop below reads pixels inside this rectangle, so all of it has to lie within the
    // picture.
    ASSERT_TRUE(framed.rect().contains(frame));
    const int along = frame.width() - 24;
    int green = 0;
    for (int x = frame.left() + 12; x < frame.left() + 12 + along; ++x) {
        const QColor c = framed.pixelColor(x, frame.top());
        // Allows each channel to be off by less than 24, where the tests on grab() ask for the
        // exact colour, because these pixels have been through the X server.
        green += std::abs(c.red() - 0x00) < 24 && std::abs(c.green() - 0xCC) < 24 && std::abs(c.blue() - 0x55) < 24;
    }
    EXPECT_GT(green, along * 9 / 10);
}

}  // namespace
}  // namespace qp::test
