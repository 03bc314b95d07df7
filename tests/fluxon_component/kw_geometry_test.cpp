// Geometry families: fitting and minimum sizes, alignment, insets, rotation, screen adaptation.
#include "fluxon_component/extensions/kw_geometry.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <cmath>
#include <numbers>

#include "fluxon_component/extensions/kw_screen.h"
#include "fluxon_component/platform/screen_adapter.h"

namespace qp {
namespace {

// Checks size fitting, alignment, insets, rotation and screen scaling with worked numbers. Results
// that pass through a ratio or a sine are compared within this tolerance; simpler ones are
// compared directly. The rotation tests use coordinates with y pointing down, and bounds are taken
// from the four rotated corners. The screen test works on one shared adapter, whose override must
// be set before the scaled values are read and is removed before the fallback is checked.
constexpr double kTolerance = 1e-6;

// Width and height are compared separately, so a failure shows which side is off; the text names
// the table row.
void expectSizeNear(const QSizeF& actual, const QSizeF& expected, const char* what) {
    EXPECT_NEAR(actual.width(), expected.width(), kTolerance) << what;
    EXPECT_NEAR(actual.height(), expected.height(), kTolerance) << what;
}

void expectPointNear(const QPointF& actual, const QPointF& expected) {
    EXPECT_NEAR(actual.x(), expected.x(), kTolerance);
    EXPECT_NEAR(actual.y(), expected.y(), kTolerance);
}

TEST(KWSizeTest, ContainInKeepsAspectRatio) {
    struct Case {
        const char* name;
        QSizeF size;
        QSizeF box;
        bool fill;
        QSizeF expected;
    } const cases[] = {
        {"wider than box", {200, 100}, {100, 100}, true, {100, 50}},
        {"small, filled", {50, 25}, {100, 100}, true, {100, 50}},
        {"small, kept", {50, 25}, {100, 100}, false, {50, 25}},
        {"taller than box", {50, 200}, {100, 100}, true, {25, 100}},
        {"taller than box, no fill", {50, 200}, {100, 100}, false, {25, 100}},
        {"too wide and too tall, height decides", {200, 400}, {100, 100}, true, {50, 100}},
        {"too wide and too tall, width decides", {400, 200}, {100, 100}, false, {100, 50}},
        {"exact fit", {100, 100}, {100, 100}, true, {100, 100}},
        {"small, tall box", {10, 10}, {100, 40}, true, {40, 40}},
    };
    for (const auto& c : cases) {
        // One scale serves both sides, the smaller of box/size: 200x100 in 100x100 has 0.5 and 1,
        // giving 100x50. The flag only decides whether a size that already fits may grow: 50x25
        // has 2 and 4, so it becomes 100x50 when filling and stays otherwise. A size that exceeds
        // the box on either side shrinks with both flags, as 50x200 does to 25x100.
        expectSizeNear(KWSize::kwContainIn(c.size, c.box, c.fill), c.expected, c.name);
    }
}

TEST(KWSizeTest, EnsureMinSize) {
    struct Case {
        const char* name;
        QSizeF size;
        QSizeF minimum;
        bool keepRatio;
        QSizeF expected;
    } const cases[] = {
        {"raised keeping ratio", {10, 5}, {40, 40}, true, {80, 40}},
        {"raised each side", {10, 5}, {40, 40}, false, {40, 40}},
        {"already large enough", {100, 50}, {40, 40}, true, {100, 50}},
        {"already large enough, free", {100, 50}, {40, 40}, false, {100, 50}},
        {"zero size takes ratio 1", {0, 0}, {40, 30}, true, {40, 40}},
        {"negative size uses absolute values", {-10, -5}, {40, 40}, true, {80, 40}},
        {"negative size clamped at zero when free", {-10, -5}, {-20, -20}, false, {0, 0}},
        {"width below minimum only", {20, 100}, {40, 10}, true, {40, 200}},
        // Degenerate width: ratio 0; the result stays finite and not below the minimum.
        {"zero width", {0, 10}, {40, 30}, true, {40, 30}},
    };
    for (const auto& c : cases) {
        // With the ratio kept, both minimums must hold: 10x5 has ratio 2, width 40 would give
        // height 20, so height 40 decides and the width becomes 80. For 20x100 the width decides
        // instead, and height follows as 40 / 0.2 = 200. Without the ratio each side is raised
        // alone, and a negative result ends at 0.
        const QSizeF result = KWSize::kwEnsureMinMaxSize(c.size, c.minimum, c.keepRatio);
        expectSizeNear(result, c.expected, c.name);
        // A zero width gives ratio 0, and dividing by it would yield an infinite height, so
        // finiteness is checked by name for each row.
        EXPECT_TRUE(std::isfinite(result.width()) && std::isfinite(result.height())) << c.name;
    }
}

TEST(KWSizeTest, ScalesAndAlignment) {
    // The scale is box over size on each axis, 200/100 = 2 and 200/50 = 4; the single scale below
    // is the smaller of the two.
    EXPECT_EQ(KWSize::kwSizeScale({100, 50}, {200, 200}), QPointF(2, 4));
    EXPECT_DOUBLE_EQ(KWSize::kwMinSizeScale({100, 50}, {200, 200}), 2.0);
    EXPECT_DOUBLE_EQ(KWSize::kwValueMin({30, 20}), 20.0);
    // The smaller side is returned with its sign, not as an absolute value.
    EXPECT_DOUBLE_EQ(KWSize::kwValueMin({-1, 20}), -1.0);

    struct Case {
        Alignment alignment;
        QPointF expected;
    } const cases[] = {
        {Alignment::topLeft(), {0, 0}},   {Alignment::center(), {30, 20}},  {Alignment::bottomRight(), {60, 40}},
        {Alignment::topRight(), {60, 0}}, {Alignment{-0.5, 0.5}, {15, 30}},
    };
    for (const auto& c : cases) {
        // Alignment runs from -1 to 1 over the free space, here 60x40. For -0.5 and 0.5 the shares
        // are 0.25 and 0.75, giving x = 15 and y = 30.
        EXPECT_EQ(KWSize::kwAlignIn({40, 60}, {100, 100}, c.alignment), c.expected);
    }
}

TEST(KWRectTest, InsetsAndCopy) {
    const QRectF rect(10, 20, 30, 40);
    // Insets push the edges outwards: left 10 - 1, top 20 - 2, width 30 + 1 + 3 and height 40 + 2
    // + 4.
    EXPECT_EQ(KWRect::kwAugmentInsets(rect, QMarginsF(1, 2, 3, 4)), QRectF(9, 18, 34, 46));
    // An explicit 0.0 must move the rectangle to 0, so a missing coordinate is told apart by
    // nullopt and not by a zero. The size stays as it was.
    EXPECT_EQ(KWRect::copy(rect, 0.0, 5.0), QRectF(0, 5, 30, 40));
    EXPECT_EQ(KWRect::copy(rect, std::nullopt, 5.0), QRectF(10, 5, 30, 40));
    EXPECT_EQ(KWRect::copy(rect, 1.0), QRectF(1, 20, 30, 40));
    EXPECT_EQ(KWRect::copy(rect), rect);
    // Scaling in divides each inset by the factor, 2 / 4 = 0.5.
    EXPECT_EQ(EdgeInsetsScale::scaleIn(QMarginsF(2, 2, 2, 2), 4), QMarginsF(0.5, 0.5, 0.5, 0.5));
    EXPECT_EQ(BorderRadiusExt::semicircle(), (BorderRadius{1000, 1000, 1000, 1000}));
}

TEST(RectRotateTest, RotationAboutCentre) {
    const QRectF rect(10, 20, 40, 20);
    // A turn by 0 exposes the corner order: top-left, top-right, bottom-left, bottom-right. This
    // goes row by row and not round the outline, so drawing the four in sequence would cross over.
    const auto unrotated = RectRotate::kwRectRotateFourVertices(rect, rect.center(), 0);
    EXPECT_EQ(unrotated[0], rect.topLeft());
    EXPECT_EQ(unrotated[1], rect.topRight());
    EXPECT_EQ(unrotated[2], rect.bottomLeft());
    EXPECT_EQ(unrotated[3], rect.bottomRight());

    // A quarter turn about the centre swaps width and height around the same centre.
    const QRectF quarter = RectRotate::kwRotateRect(rect, rect.center(), std::numbers::pi / 2);
    EXPECT_NEAR(quarter.width(), 20, kTolerance);
    EXPECT_NEAR(quarter.height(), 40, kTolerance);
    expectPointNear(quarter.center(), rect.center());

    // Corner order after a quarter turn (y down, positive angle turns x towards y).
    const auto turned = RectRotate::kwRectRotateFourVertices(rect, rect.center(), std::numbers::pi / 2);
    // The centre is (30, 30), so the top-left corner lies at (-20, -10) from it. A quarter turn
    // maps (x, y) to (-y, x), here (10, -20), which lands on (40, 10).
    expectPointNear(turned[0], QPointF(40, 10));  // top-left goes to the top-right side
    expectPointNear(turned[3], QPointF(20, 50));

    // 45 degrees about the origin: the unit square's bounds.
    const QRectF diamond = RectRotate::kwRotateRect(QRectF(0, 0, 1, 1), QPointF(0, 0), std::numbers::pi / 4);
    // The corner (0, 1) turns to about (-0.707, 0.707) and (1, 0) to (0.707, 0.707). The far
    // corner lands on (0, 1.414), while the origin stays and sets the top.
    EXPECT_NEAR(diamond.left(), -std::sqrt(0.5), kTolerance);
    EXPECT_NEAR(diamond.right(), std::sqrt(0.5), kTolerance);
    EXPECT_NEAR(diamond.top(), 0, kTolerance);
    EXPECT_NEAR(diamond.bottom(), std::sqrt(2.0), kTolerance);

    expectPointNear(OffsetRotate::kwRotate(QPointF(2, 1), QPointF(1, 1), std::numbers::pi), QPointF(0, 1));
    // The bounds take the extremes per axis, x from -2 to 3 and y from -1 to 4, whatever the order
    // of the points.
    EXPECT_EQ(RectRotate::kwGetBounds({QPointF(3, -1), QPointF(-2, 4), QPointF(0, 0)}), QRectF(-2, -1, 5, 5));
    // With no points there are no extremes to take, so the result is a null rectangle.
    EXPECT_EQ(RectRotate::kwGetBounds({}), QRectF());
}

TEST(KWScreenUtilTest, ScalesFromTheDesignWidth) {
    // The adapter is a shared instance, so an override left in place would also reach tests that
    // run later.
    auto& adapter = ScreenAdapter::instance();
    adapter.setOverride(ScreenMetrics{QSizeF(2560, 1440), 25});
    // The scale is screen width over a design width of 1920: 15 * 2560 / 1920 = 20. Font sizes use
    // the same factor.
    EXPECT_DOUBLE_EQ(KWScreenUtil::setW(15), 20.0);
    EXPECT_DOUBLE_EQ(KWDoubleFit::fontSize(15), 20.0);
    EXPECT_DOUBLE_EQ(KWScreenUtil::screenWidth(), 2560);
    EXPECT_DOUBLE_EQ(KWScreenUtil::screenHeight(), 1440);
    EXPECT_DOUBLE_EQ(KWScreenUtil::statusBarHeight(), 25);
    // The status bar is taken off the full height, 1440 - 25.
    EXPECT_DOUBLE_EQ(KWScreenUtil::screenAvailableHeight(), 1415);

    // Without a GUI application (this test runs on a core application) the design size is used.
    adapter.setOverride(std::nullopt);
    // The two values below depend on this condition, so the test stops here if it does not hold.
    ASSERT_EQ(qobject_cast<QGuiApplication*>(QCoreApplication::instance()), nullptr);
    EXPECT_DOUBLE_EQ(KWScreenUtil::setW(15), 15.0);
    EXPECT_DOUBLE_EQ(KWScreenUtil::screenAvailableHeight(), 1080);
}

}  // namespace
}  // namespace qp
