/*
 * Checks fixed gaps placed between widgets in box layouts, and an animation value driven by a
 * manual clock. The layout test measures the distance between neighbours, and the animation test
 * steps time and compares the value with the share of the duration gone by.
 */
#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "fluxon_component/timing/timer_source.h"
#include "ui_kit/animation/animation_controller.h"
#include "ui_kit/layout/spacing_box.h"

namespace qp {
namespace {

TEST(SpacingBoxTest, BoxesKeepTheirGapInRowsAndColumns) {
    QWidget host;
    auto* column = new QVBoxLayout(&host);
    // With no margins or spacing of the layout's own, the distances measured come from the boxes
    // alone.
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* top = new QLabel(QStringLiteral("top"));
    auto* bottom = new QLabel(QStringLiteral("bottom"));
    column->addWidget(top);
    column->addWidget(KWNum::kwHeightBox(12.4));
    column->addWidget(NumToWidgetExt::heightBox(8));
    column->addWidget(bottom);
    auto* rowHost = new QWidget;
    auto* row = new QHBoxLayout(rowHost);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* left = new QLabel(QStringLiteral("L"));
    auto* right = new QLabel(QStringLiteral("R"));
    row->addWidget(left);
    row->addWidget(KWNum::kwWidthBox(24));
    row->addWidget(right);
    row->addStretch(1);
    column->addWidget(rowHost);
    host.resize(300, 300);
    host.show();
    // Lays out at once instead of waiting for the event loop; the column goes first because it
    // sizes the row's host.
    column->activate();
    row->activate();
    // The box of 12.4 takes 12 whole pixels in the layout, although boxSize() keeps fractions.
    EXPECT_EQ(bottom->y() - (top->y() + top->height()), 12 + 8);
    EXPECT_EQ(right->x() - (left->x() + left->width()), 24);
    SpacingBox* box = KWNum::kwWidthBox(5.5, &host);
    EXPECT_EQ(box->boxSize(), QSizeF(5.5, 0));
    EXPECT_EQ(box->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(KWNum::kwHeightBox(-3, &host)->sizeHint(), QSize(0, 0));
}

TEST(AnimationControllerTest, MovesOverItsDurationAndRepeatsWithoutDrift) {
    ManualTimerSource clock;
    ScopedTimerSource scope(clock);
    AnimationController a(100);
    std::vector<double> seen;
    QObject::connect(&a, &AnimationController::valueChanged, [&](double v) { seen.push_back(v); });
    a.animateTo(1);
    clock.advance(50);
    EXPECT_NEAR(a.value(), 0.5, 0.17);
    EXPECT_TRUE(a.isAnimating());
    clock.advance(50);
    EXPECT_EQ(a.value(), 1.0) << "the last frame falls on the end";
    EXPECT_FALSE(a.isAnimating());
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));

    AnimationController turn(1000);
    turn.repeat();
    clock.advance(10 * 1000 + 496);
    // Ten full turns drop out and 496 of 1000 ms leaves 0.496. An error of 3 ms per turn would add
    // up to 0.03 and fail.
    EXPECT_NEAR(turn.value(), 0.5, 0.02);
    turn.setValue(0);
    EXPECT_FALSE(turn.isAnimating());
    clock.advance(100);
    EXPECT_EQ(turn.value(), 0);
}

}  // namespace
}  // namespace qp
