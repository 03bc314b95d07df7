/*
 * Checks the size and place of the switches, the painted slider parts with the slider's mapping
 * between position and value, and a view that rebuilds its content when the unit changes. Most
 * checks read geometry or pixels straight after a call; the unit test has to run the event loop,
 * because the states reach the view later.
 */
#include <QLabel>
#include <cmath>

#include "quillet_pro_pc/core/unit/unit_bloc.h"
#include "quillet_pro_pc/widgets/slider/common_slider_shapes.h"
#include "quillet_pro_pc/widgets/switch/p_switch.h"
#include "quillet_pro_pc/widgets/unit_aware.h"
#include "widget_test_support.h"

namespace qp {
namespace {

using test::render;

TEST(PSwitchTest, ScaledIntoItsBoxAtTheRightEdge) {
    PSwitch small(true, {}, 20);
    small.resize(100, 20);
    EXPECT_NEAR(small.switchRect().height(), 20, 1e-9);
    // The switch is 51 by 31 by nature and keeps that ratio: at height 20 it is about 32.9 wide,
    // so in a box of 100 it starts near 67.1.
    EXPECT_NEAR(small.switchRect().width(), 51.0 * 20 / 31, 1e-9);
    EXPECT_NEAR(small.switchRect().right(), 100, 1e-9);
    ThemeSwitch theme(false, {}, 24);
    EXPECT_EQ(theme.boxHeight(), 24);
    EXPECT_EQ(theme.style(), AdaptiveSwitchStyle::cupertino);
}

TEST(SwitchRowTest, LongLabelIsCutAndTheSwitchKeepsItsSize) {
    std::vector<bool> changes;
    SwitchRow row(
        false, [&](bool v) { changes.push_back(v); }, QString(200, QChar('x')), {}, 28);
    row.resize(200, 28);
    row.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(row.shownLabel().endsWith(QChar(0x2026)));
    EXPECT_EQ(row.switchView()->size(), row.switchView()->sizeHint());
    // QRect::right() is left + width - 1, so 199 means flush with the end of a row 200 wide.
    EXPECT_EQ(row.switchView()->geometry().right(), 199);
    test::click(row.switchView());
    EXPECT_EQ(changes, std::vector<bool>{true});
    EXPECT_FALSE(row.value());  // the row never writes the value itself
    row.setValue(true);
    EXPECT_TRUE(row.value());
}

TEST(SliderShapesTest, TrackSpansTheBoxAndTheThumbIsRingDiscDot) {
    const QRectF track = CommonSliderTrackShape::preferredRect(QRectF(10, 20, 300, 40));
    // Four high and centred: 20 + (40 - 4) / 2 = 38, with the full width kept.
    EXPECT_EQ(track, QRectF(10, 38, 300, 4));
    EXPECT_EQ(CommonSliderThumbShape::preferredSize(), QSizeF(40, 40));

    QImage image(40, 40, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        // The inner block destroys the painter, which ends the painting before the pixels are
        // read.
        QPainter p(&image);
        CommonSliderThumbShape::paint(p, QPointF(20.5, 20.5));  // the centre of pixel (20, 20)
    }
    struct Probe {
        qreal radius;
        QRgb colour;
    };
    // The radii lie inside the dot, disc, ring and outside rather than on their borders, where
    // smoothed edges would mix the colours.
    for (const Probe probe : {Probe{0, 0xFF00CC55}, Probe{2, 0xFF00CC55}, Probe{5, 0xFFFFFFFF}, Probe{7, 0xFFFFFFFF},
                              Probe{9, 0xFF00CC55}, Probe{12, 0x00000000}}) {
        const int x = 20 + static_cast<int>(probe.radius);
        EXPECT_EQ(image.pixel(x, 20), probe.colour) << probe.radius;
    }

    CommonSlider slider;
    slider.setRange(0, 100);
    slider.resize(200, 40);
    slider.setValue(0);
    EXPECT_EQ(slider.thumbCentre(), QPointF(0, 20));
    slider.setValue(100);
    EXPECT_EQ(slider.thumbCentre(), QPointF(200, 20));
    slider.show();
    // The thumb's centre travels the full width without insets, so x = 50 of 200 gives 25 of 100.
    QTest::mouseClick(&slider, Qt::LeftButton, {}, QPoint(50, 20));
    EXPECT_EQ(slider.value(), 25);
}

TEST(UnitAwareTest, RebuildsOnEveryUnitChange) {
    UnitBloc bloc;
    int builds = 0;
    UnitAware view(&bloc, [&] {
        ++builds;
        return new QLabel(bloc.currentUnit() == SupportedUnit::inch ? "in" : "mm");
    });
    EXPECT_EQ(builds, 1);
    // Waiting for this build first makes sure that the third one belongs to the inch change.
    ASSERT_TRUE(test::spinUntil([&] { return builds == 2; }));  // the initial state
    bloc.add(UnitChanged{SupportedUnit::inch});
    ASSERT_TRUE(test::spinUntil([&] { return builds == 3; }));
    // Each build creates a new label, so the content is fetched again instead of keeping a
    // pointer.
    EXPECT_EQ(static_cast<QLabel*>(view.content())->text(), "in");
    bloc.add(UnitChanged{SupportedUnit::mm});
    ASSERT_TRUE(test::spinUntil([&] { return builds == 4; }));
    EXPECT_EQ(static_cast<QLabel*>(view.content())->text(), "mm");
}

}  // namespace
}  // namespace qp
