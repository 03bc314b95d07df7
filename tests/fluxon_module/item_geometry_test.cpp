// Item boxes, handles, drag resizing and the hit test of the canvas.
#include "fluxon_module/canvas/item_geometry.h"

#include <gtest/gtest.h>

#include "canvas_test_support.h"
#include "fluxon_module/canvas/canvas_state.h"
#include "fluxon_module/canvas/find_tab_context.h"

namespace qp {
namespace {

using namespace DrawAttributesItemArg;

// A tab of its own with the given zoom.
FindTabContext tabAtZoom(double zoom) {
    // The zoom is set on a state made inside this call, so several contexts with different zooms
    // can exist side by side in one test.
    const auto state = CanvasState::create();
    state->canvasScale().setValue(zoom);
    return FindTabContext(state);
}

// Turns a 20 x 10 box at (10, 10) by 90 degrees around its centre (20, 15). The half sizes 10 and
// 5 swap axes, so the bounds become x 20 ± 5 = 15..25 and y 15 ± 10 = 5..25, and maxY moves from
// 20 to 25.
TEST(ItemGeometry, BoxesAndRotatedBounds) {
    DrawAttributeItem i = test::textItem({10, 10}, {20, 10});
    EXPECT_EQ(center(i), QPointF(20, 15));
    EXPECT_EQ(rect(i), QRectF(10, 10, 20, 10));
    EXPECT_EQ(lRect(i), QRectF(0, 0, 20, 10));
    EXPECT_EQ(rotatedAabb(i), rect(i));
    EXPECT_EQ(maxY(i), 20);
    i.angle = 90;
    EXPECT_DOUBLE_EQ(radian(i), M_PI / 2);
    const QRectF turned = rotatedAabb(i);
    // Sine and cosine of a rounded pi / 2 are not exactly 1 and 0, so the edges are compared with
    // a tolerance.
    EXPECT_NEAR(turned.left(), 15, 1e-9);
    EXPECT_NEAR(turned.right(), 25, 1e-9);
    EXPECT_NEAR(turned.top(), 5, 1e-9);
    EXPECT_NEAR(turned.bottom(), 25, 1e-9);
    EXPECT_NEAR(maxY(i), 25, 1e-9);
    EXPECT_EQ(DrawAttributesItemLabel::rectRotate(i), turned);
    // The same rotated bounds measured from the item's unrotated top-left corner (10, 10): left 15
    // - 10 = 5, top 5 - 10 = -5. A negative value is therefore normal here.
    const QRectF own = DrawAttributesItemLabel::lRectRotate(i);
    EXPECT_NEAR(own.left(), 5, 1e-9);
    EXPECT_NEAR(own.top(), -5, 1e-9);
    // The type names the side that is passed in and the result is the other side. At 20 : 10 a
    // width of 10 gives height 5, and a height of 10 gives width 20.
    EXPECT_DOUBLE_EQ(convertByAspectRatio(i, SizeValueType::width, 10), 5);
    EXPECT_DOUBLE_EQ(convertByAspectRatio(i, SizeValueType::height, 10), 20);

    // Whole turns do not matter: 450 is 90 plus a full turn, and 270 is the same direction as -90.
    // A near miss such as 89.9 is not rounded up to vertical.
    for (const auto& [angle, vertical] : std::vector<std::pair<double, bool>>{
             {90, true}, {-90, true}, {450, true}, {270, true}, {89.9, false}, {0, false}, {180, false}}) {
        i.angle = angle;
        EXPECT_EQ(isVerticalAngle(i), vertical) << angle;
    }
}

// Whether each side may be changed depends on the item's kind, on the shape type within a shape,
// and on the lock, which takes from a text the width adjustment it otherwise has.
TEST(ItemGeometry, Adjustability) {
    DrawAttributeItem lockedText = test::textItem();
    lockedText.locked = true;
    struct Case {
        const char* name;
        DrawAttributeItem item;
        bool width, height;
    };
    const Case cases[] = {
        {"text", test::textItem(), true, false},
        {"locked text", lockedText, false, false},
        {"selection box", ItemInit::multipleBox(), false, false},
        {"line", test::shapeItem(ShapeType::line), true, false},
        {"rectangle", test::shapeItem(ShapeType::rectangle), true, true},
        {"picture", test::pictureItem(test::pngBytes(8, 4), true), true, true},
        {"decal", test::materialItem(EditType::decal), true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isWidthAdjustable(c.item), c.width);
        EXPECT_EQ(isHeightAdjustable(c.item), c.height);
    }
    // An item whose scale mode is equal counts as having its aspect ratio locked.
    EXPECT_TRUE(
        isAspectRatioLocked(test::item(EditType::shape, {}, {1, 1}, {}).copyWith({.scaleMode = ScaleMode::equal})));
}

// The drag delta is added to the start size of 20 x 10, the scale mode decides which sides follow,
// and the minimum size is applied afterwards. Text-like items then pass through the measuring
// callback.
TEST(ItemGeometry, DragUpdateSize) {
    struct Case {
        ScaleMode mode;
        QPointF delta;
        QSizeF minSize;
        QSizeF expected;
    };
    // With delta (10, 2) the factors are 30 / 20 = 1.5 and 12 / 10 = 1.2. Equal mode applies 1.2
    // to both sides, while the other modes take 30, 12 or both directly. In the last row 4 x 2
    // needs a factor of 2.5 to lift the height to 5, which makes the width 10.
    const Case cases[] = {
        {ScaleMode::equal, {10, 2}, {1, 1}, {24, 12}},  // the smaller factor, 1.2
        {ScaleMode::heightOnly, {10, 2}, {1, 1}, {20, 12}},
        {ScaleMode::widthOnly, {10, 2}, {1, 1}, {30, 10}},
        {ScaleMode::nonEqual, {10, 2}, {1, 1}, {30, 12}},
        {ScaleMode::nonEqual, {-17, 0}, {5, 5}, {5, 10}},  // 3 x 10 raised
        {ScaleMode::equal, {-16, -8}, {5, 5}, {10, 5}},    // 4 x 2 raised keeping 2 : 1
    };
    // Fails the test if it is ever called, so the shape cases also prove that a shape is resized
    // without measuring.
    const TextMeasureCallback never = [](const TextMeasureRequest&) -> std::optional<QSizeF> {
        ADD_FAILURE() << "only text-like items are measured";
        return std::nullopt;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(kScaleModeTable.toString(c.mode).toStdString());
        DrawAttributeItem shape = test::shapeItem(ShapeType::rectangle, {0, 0}, {20, 10});
        shape.scaleMode = c.mode;
        EXPECT_EQ(dragUpdateSize(shape, c.delta, never, c.minSize), c.expected);
    }
    // A box without width keeps no ratio to scale by and is raised to the minimum.
    DrawAttributeItem flat = test::shapeItem(ShapeType::rectangle, {0, 0}, {0, 0});
    // Scaling from a zero width would mean dividing 0 by 0, so this case guards the result against
    // not being a number.
    flat.scaleMode = ScaleMode::equal;
    EXPECT_EQ(dragUpdateSize(flat, {0, 0}, never, {5, 5}), QSizeF(5, 5));

    // Text-like items take the re-measured size; no answer keeps the candidate.
    DrawAttributeItem text = test::textItem({0, 0}, {20, 10});
    // A nonzero angle lets the check on the request below tell a copied angle from a default of 0.
    text.angle = 30;
    std::optional<TextMeasureRequest> asked;
    // The candidate is 20 + 10 by 10 + 2, so the request carries 30 x 12. The answer 33 x 7 is
    // returned as it is, although it is wider and lower than the candidate.
    const QSizeF measured = dragUpdateSize(text, {10, 2},
                                           [&](const TextMeasureRequest& r) {
                                               asked = r;
                                               return std::optional<QSizeF>(QSizeF(33, 7));
                                           },
                                           {1, 1});
    EXPECT_EQ(measured, QSizeF(33, 7));
    // Ends the test here if the callback was not called, because the lines below dereference the
    // optional.
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->originItemSize, QSizeF(30, 12));
    EXPECT_EQ(asked->textItem, *text.textItem);
    EXPECT_EQ(asked->editType, EditType::text);
    EXPECT_EQ(asked->angle, 30);
    EXPECT_EQ(asked->calculateSizeType, TextCalculateSizeType::drag);
    EXPECT_EQ(dragUpdateSize(text, {10, 2}, [](const TextMeasureRequest&) { return std::optional<QSizeF>(); }, {1, 1}),
              QSizeF(30, 12));
}

// Sizes are divided by the zoom, which keeps a handle equally large on screen: 20 / 2 = 10 canvas
// units, and 20 / 0.5 = 40.
TEST(ItemGeometry, HandlesFollowTheZoom) {
    EXPECT_EQ(tabAtZoom(2).tlSizeDot(), QSizeF(10, 10));
    EXPECT_EQ(tabAtZoom(0.5).brSizeDot(), QSizeF(40, 40));
    // A new tab's state is at zoom 1.
    EXPECT_EQ(FindTabContext(CanvasState::create()).scale(), 1);
    EXPECT_EQ(SizeScaleRestoreExt::toScale(QSizeF(20, 20), tabAtZoom(4)), QSizeF(5, 5));
    EXPECT_EQ(EdgeInsetsScaleRestoreExt::toScale(QMarginsF(2, 2, 2, 2), tabAtZoom(2)), QMarginsF(1, 1, 1, 1));
    EXPECT_EQ(OffsetScaleRestoreExt::toScale(QPointF(8, 4), tabAtZoom(2)), QPointF(4, 2));
    // The integer variant returns a real number, so 5 at zoom 2 is 2.5 and not 2.
    EXPECT_EQ(IntScaleRestoreExt::toScale(5, tabAtZoom(2)), 2.5);
}

// Handles are tested around the corners, and only a point outside them is judged by the box. Left
// and top edges belong to an area, right and bottom edges do not.
TEST(ItemGeometry, TapDirections) {
    const DrawAttributeItem text = test::textItem({10, 10}, {20, 10});  // bounds 10..30 x 10..20
    const DrawAttributeItem picture = test::pictureItem(test::pngBytes(8, 4), true, {10, 10}, {20, 10});
    const FindTabContext zoom1 = tabAtZoom(1);      // handles 20, reach 10 each side
    const FindTabContext zoom10 = tabAtZoom(10);    // handles 2
    const FindTabContext zoom100 = tabAtZoom(100);  // handles 0.2
    struct Case {
        const char* name;
        // Items and contexts are held by reference, so the objects declared above have to outlive
        // the table.
        const DrawAttributeItem& item;
        const FindTabContext& ctx;
        QPointF point;
        TapDirectionType expected;
    };
    // High zooms shrink the handles until the box itself can be tested. At zoom 100 they reach 0.1
    // from a corner, so (10, 15) and (30, 15) touch none. At zoom 10 the point (10.05, 19.95) lies
    // within reach of the bottom-left corner, which only the picture answers.
    const Case cases[] = {
        {"top-left corner", text, zoom1, {10, 10}, TapDirectionType::topLeft},
        {"top-left reach", text, zoom1, {0, 0}, TapDirectionType::topLeft},
        {"top-right reach", text, zoom1, {39.9, 0.1}, TapDirectionType::topRight},
        {"bottom-right before", text, zoom1, {20, 25}, TapDirectionType::bottomRight},
        {"bottom-right beyond", text, zoom1, {49.9, 39.9}, TapDirectionType::bottomRight},
        {"bottom-right edge excluded", text, zoom1, {50, 39.9}, TapDirectionType::outSide},
        {"text has no bottom-left handle", text, zoom10, {10.05, 19.95}, TapDirectionType::inside},
        {"text bottom-left outside", text, zoom10, {9.95, 20.05}, TapDirectionType::outSide},
        {"picture bottom-left", picture, zoom10, {10.05, 19.95}, TapDirectionType::bottomLeft},
        {"left edge inside", text, zoom100, {10, 15}, TapDirectionType::inside},
        {"right edge outside", text, zoom100, {30, 15}, TapDirectionType::outSide},
        {"bottom edge outside", text, zoom100, {20, 20}, TapDirectionType::outSide},
        {"centre", text, zoom100, {20, 15}, TapDirectionType::inside},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DrawAttributeItemFind::findTapDirectionType(c.item, c.point, c.ctx), c.expected);
    }
    EXPECT_EQ(DrawAttributeItemFind::tlRect(text, zoom1), QRectF(0, 0, 20, 20));
    // The bottom-right area starts 10 before the corner (30, 20), like the other handles, but is
    // 30 wide and high, so it reaches 20 beyond it to (50, 40).
    EXPECT_EQ(DrawAttributeItemFind::brHitRect(text, zoom1), QRectF(20, 10, 30, 30));
}

// One canvas, one pointer: which item and handle a press finds.
TEST(HitTest, FindGestureSelection) {
    auto state = CanvasState::create();
    state->canvasScale().setValue(10);  // handles of 2 units
    const FindTabContext ctx(state);

    const DrawAttributeItem text = test::textItem({10, 10}, {20, 10});
    const DrawAttributeItem filled = test::shapeItem(ShapeType::rectangle, {10, 10}, {20, 10});
    const DrawAttributeItem textB = test::textItem({50, 10}, {20, 10});
    const DrawAttributeItem line = test::shapeItem(ShapeType::line, {50, 10}, {20, 10});
    const DrawAttributeItem border = test::materialItem(EditType::border, {90, 10}, {20, 10});
    const DrawAttributeItem decal = test::materialItem(EditType::decal, {90, 10}, {20, 10});
    const DrawAttributeItem lonelyShape = test::shapeItem(ShapeType::circle, {130, 10}, {20, 10});
    DrawAttributeItem hidden = test::textItem({130, 10}, {20, 10});
    hidden.isShow = false;
    // List order is drawing order, later items on top. The items form groups that share one box
    // each, at x 10, 50, 90 and 130, so a press inside a group has several candidates.
    state->initDrawList({ItemInit::multipleBox(), text, filled, textB, line, border, decal, lonelyShape, hidden});

    struct Case {
        const char* name;
        QPointF point;
        TapDirectionType direction;
        std::optional<QString> itemId;
    };
    // The topmost item does not always win: the rectangle gives way to the text below it, while
    // the line and the decal are taken as drawn. At (140, 15) the hidden text is passed over and
    // the circle is found.
    const Case unselected[] = {
        {"filled shape over text", {20, 15}, TapDirectionType::inside, text.id},
        {"line over text", {60, 15}, TapDirectionType::inside, line.id},
        {"decal over border", {100, 15}, TapDirectionType::inside, decal.id},
        {"only a filled shape", {140, 15}, TapDirectionType::inside, lonelyShape.id},
        {"empty canvas", {5, 40}, TapDirectionType::outSide, std::nullopt},
    };
    for (const Case& c : unselected) {
        SCOPED_TRACE(c.name);
        const GestureSelection found = CanvasStateFind::findGestureSelection(*state, c.point, ctx);
        EXPECT_EQ(found.tapDirectionType, c.direction);
        // Reduced to an optional id so that a press on empty canvas compares as "no item" without
        // dereferencing anything.
        EXPECT_EQ(found.item ? std::optional<QString>(found.item->id) : std::nullopt, c.itemId);
        EXPECT_EQ(found.offset, c.point);
    }

    // With the text selected, its top-left handle wins over the shape drawn on top of it; its
    // bottom-left corner is no handle, so the items under the pointer decide.
    state->upDateDrawItem(false, text, std::nullopt, {.selected = true});
    // At zoom 10 the handle covers 9..11 on both axes around (10, 10). The point is also inside
    // the text and the rectangle, so handles of the selected item must be tried first.
    const GestureSelection handle = CanvasStateFind::findGestureSelection(*state, {10.5, 10.5}, ctx);
    EXPECT_EQ(handle.tapDirectionType, TapDirectionType::topLeft);
    EXPECT_EQ(handle.item->id, text.id);
    EXPECT_EQ(handle.toString(), "TapDirectionType.topLeft");
    const GestureSelection corner = CanvasStateFind::findGestureSelection(*state, {10.5, 19.5}, ctx);
    EXPECT_EQ(corner.tapDirectionType, TapDirectionType::inside);
    EXPECT_EQ(corner.item->id, text.id);
    // A selected picture does have a bottom-left handle.
    const DrawAttributeItem picture = test::pictureItem(test::pngBytes(8, 4), true, {10, 40}, {20, 10});
    // The picture is put into the state first and marked as selected by a second call. Its
    // bottom-left handle then covers 9..11 x 49..51, which contains the point (10.5, 49.5).
    state->putItem(false, picture);
    state->upDateDrawItem(false, picture, std::nullopt, {.selected = true});
    const GestureSelection pictureCorner = CanvasStateFind::findGestureSelection(*state, {10.5, 49.5}, ctx);
    EXPECT_EQ(pictureCorner.tapDirectionType, TapDirectionType::bottomLeft);
    EXPECT_EQ(pictureCorner.item->id, picture.id);
}

}  // namespace
}  // namespace qp
