/*
 * Checks a switch that scales to its given size, a layout that wraps children into runs, and a
 * builder that lets a caller replace the default view. The switch does not change its own value: a
 * tap or the accessible toggle action reports the opposite value to the callback, and the owner
 * answers with setValue(). Geometry is checked by numbers and the painted state by reading single
 * pixels.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QTest>

#include "support/event_loop.h"
#include "ui_kit/layout/adaptive_wrap.h"
#include "ui_kit/switch/adaptive_switch.h"

namespace qp {
namespace {

QImage render(QWidget& w) {
    QImage image(w.size(), QImage::Format_ARGB32);
    // A new QImage has undefined contents, so places the widget leaves unpainted would hold random
    // pixels.
    image.fill(Qt::transparent);
    w.render(&image);
    return image;
}

TEST(AdaptiveSwitchTest, ScalesDownOnlyAndSitsAtTheRightHandCentre) {
    struct Case {
        qreal size;
        qreal expectedScale;
    };
    // The full size is 51 by 31: a size of 24 scales by 24/31, about 0.77, while 48 stays at 1
    // instead of growing.
    for (const Case c : {Case{24, 24.0 / 31.0}, Case{20, 20.0 / 31.0}, Case{31, 1.0}, Case{48, 1.0}}) {
        AdaptiveSwitch sw(true, {}, c.size);
        sw.resize(120, static_cast<int>(c.size) + 10);
        EXPECT_NEAR(sw.scale(), c.expectedScale, 1e-9) << c.size;
        const QRectF r = sw.switchRect();
        EXPECT_NEAR(r.right(), 120, 1e-9);
        EXPECT_NEAR(r.center().y(), sw.height() / 2.0, 1e-9);
        EXPECT_NEAR(r.width() / r.height(), 51.0 / 31.0, 1e-9);
    }
}

TEST(AdaptiveSwitchTest, TapReportsTheNegatedValueAndHoldsNoValueOfItsOwn) {
    std::vector<bool> reported;
    AdaptiveSwitch sw(
        false, [&](bool v) { reported.push_back(v); }, 24);
    sw.resize(sw.sizeHint());
    sw.show();
    QTest::mouseClick(&sw, Qt::LeftButton, {}, sw.switchRect().center().toPoint());
    ASSERT_EQ(reported, std::vector<bool>{true});
    // Still false after the tap, because the callback here only records and does not call
    // setValue().
    EXPECT_FALSE(sw.value());
    const QImage off = render(sw);
    // When off, the thumb rests at the left, so three pixels from the right edge shows bare track.
    EXPECT_EQ(off.pixel(sw.width() - 3, sw.height() / 2), 0xFFE6E6E6u);  // track beside the thumb
    sw.setValue(true);
    // The thumb slides over; the track turns green behind it.
    EXPECT_TRUE(test::spinUntil([&] { return render(sw).pixel(2, sw.height() / 2) == 0xFF00CC55u; }));
    EXPECT_EQ(sw.cursor().shape(), Qt::PointingHandCursor);
}

TEST(AdaptiveSwitchTest, KitStyleThumbGeometry) {
    AdaptiveSwitch off(false, {}, 28, AdaptiveSwitchStyle::custom);
    off.resize(44, 28);
    // An inset of 2 on each side leaves 28 - 4 = 24 for the height. When on, the thumb starts at
    // 44 - 2 - 20 = 22.
    EXPECT_EQ(off.thumbRect(), QRectF(2, 2, 20, 24));
    AdaptiveSwitch on(true, {}, 28, AdaptiveSwitchStyle::custom);
    on.resize(44, 28);
    EXPECT_EQ(on.thumbRect(), QRectF(22, 2, 20, 24));
    const QImage image = render(on);
    EXPECT_EQ(image.pixel(32, 14), 0xFFFFFFFFu);  // thumb
    // The middle of where the thumb sits when off; a switch created on must be drawn in its end
    // position at once.
    EXPECT_EQ(image.pixel(12, 14), 0xFF00CC55u);  // track
    // A height below 4 keeps a thumb of zero height, never a negative one.
    AdaptiveSwitch tiny(false, {}, 2, AdaptiveSwitchStyle::custom);
    EXPECT_EQ(tiny.thumbRect().height(), 0);
}

TEST(AdaptiveWrapTest, WrapsIntoRunsWithFixedGaps) {
    QList<QWidget*> children;
    for (int i = 0; i < 5; ++i) {
        auto* w = new QWidget;
        w->setFixedSize(30, 20);
        children.append(w);
    }
    AdaptiveWrap wrap(children);
    wrap.resize(100, wrap.wrapLayout()->heightForWidth(100));
    wrap.show();
    // 30 + 5 + 30 + 5 + 30 = 100 fits three per run.
    EXPECT_EQ(children[1]->geometry().topLeft(), QPoint(35, 0));
    EXPECT_EQ(children[2]->geometry().topLeft(), QPoint(70, 0));
    // The fourth child would need 135 of the 100 available, so it starts a new run at 20 + 10 =
    // 30. Two runs give 20 + 10 + 20 = 50.
    EXPECT_EQ(children[3]->geometry().topLeft(), QPoint(0, 30));
    EXPECT_EQ(wrap.wrapLayout()->heightForWidth(100), 50);
}

TEST(StyledItemBuilderTest, DefaultViewUnlessRestyled) {
    QLabel child("a");
    // The very same pointer comes back, with no wrapper around it.
    EXPECT_EQ(StyledItemBuilder<int>::build(1, &child), &child);
    QLabel other("b");
    EXPECT_EQ(StyledItemBuilder<int>::build(1, &child, [&](const int&, QWidget*) -> QWidget* { return &other; }),
              &other);
}

}  // namespace
}  // namespace qp

#include <QAccessible>
#include <QAccessibleActionInterface>

namespace qp {
namespace {

TEST(AdaptiveSwitchTest, PresentsItselfAsAToggle) {
    std::vector<bool> reported;
    AdaptiveSwitch sw(
        true, [&](bool v) { reported.push_back(v); }, 28, AdaptiveSwitchStyle::custom);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&sw);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::CheckBox);
    EXPECT_TRUE(iface->state().checked);
    iface->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(reported, std::vector<bool>{false});
}

}  // namespace
}  // namespace qp
