// The canvas shape container and the app-wide keyboard visibility.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QPainter>

#include "fluxon_component/async/dependency_container.h"
#include "fluxon_component/timing/timer_source.h"
#include "fluxon_module/canvas/keyboard_visibility.h"
#include "fluxon_module/canvas/shaped_container.h"
#include "support/event_loop.h"

namespace qp {
namespace {

// The image is 60 by 60 and the painter is shifted by 10, so a 40 by 40 container covers pixels 10
// to 49. The clear margin around it shows anything painted outside the box.
QImage paintContainer(const ShapedContainer& container) {
    QImage image(60, 60, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.translate(10, 10);
    container.paint(painter);
    return image;
}

TEST(ShapedContainer, FillsAndClipsToTheLabelShape) {
    // The fill reaches far past the box on all sides, so only the container's clipping can keep
    // the margin clear.
    const auto blueEverywhere = [](QPainter& p, const QSizeF&) { p.fillRect(QRectF(-50, -50, 200, 200), Qt::blue); };
    struct Case {
        CanvasShape shape;
        bool round;
    };
    // The shape none has to behave like a rectangle: it still fills and clips to the box.
    for (const Case c :
         {Case{CanvasShape::circle, true}, Case{CanvasShape::rectangle, false}, Case{CanvasShape::none, false}}) {
        SCOPED_TRACE(int(c.shape));
        // There is no content painter here, so the fill colour alone shows the shape.
        const QImage filled = paintContainer(ShapedContainer{c.shape, {}, Qt::red, 40, 40});
        EXPECT_EQ(filled.pixel(30, 30), qRgb(255, 0, 0));
        // The circle has its centre at (30, 30) and a radius of 20. The pixel at (11, 11) lies
        // about 26 from the centre, so it is clear for the circle and filled for the other shapes.
        EXPECT_EQ(qAlpha(filled.pixel(11, 11)), c.round ? 0 : 255);  // a corner of the box
        EXPECT_EQ(qAlpha(filled.pixel(5, 30)), 0);                   // outside the box

        const QImage clipped = paintContainer(ShapedContainer{c.shape, blueEverywhere, Qt::red, 40, 40});
        // The content covers the fill colour, so the centre turns from red to blue.
        EXPECT_EQ(clipped.pixel(30, 30), qRgb(0, 0, 255));
        EXPECT_EQ(qAlpha(clipped.pixel(11, 11)), c.round ? 0 : 255);
        EXPECT_EQ(qAlpha(clipped.pixel(5, 30)), 0);
        EXPECT_EQ(qAlpha(clipped.pixel(55, 55)), 0);
        // The round edge is anti-aliased: partly covered pixels along it.
        int partial = 0;
        // Row 12 runs close to the top of the circle and crosses its edge near x 20 and x 40,
        // where coverage is partial. A straight-edged box has only full or clear pixels in this
        // row.
        for (int x = 10; x < 50; ++x) {
            const int alpha = qAlpha(clipped.pixel(x, 12));
            partial += alpha > 0 && alpha < 255;
        }
        EXPECT_EQ(partial > 0, c.round);
    }
}

// An event source that the test drives by hand: send raises the signal the controller listens to.
class TestKeyboardEvents : public KeyboardVisibilityEvents {
  public:
    void send(bool visible) { emit visibilityChanged(visible); }
};

// The controller is app-wide and lives in the dependency container, so it would carry over from
// test to test. The fixture removes it on both sides and puts its own event source and unfocus
// counter in place.
class KeyboardVisibility : public ::testing::Test {
  protected:
    void SetUp() override {
        // A controller left in place would keep its old source, and the factory set below would
        // not run for this test.
        test::await(DependencyContainer::instance().remove<KeyboardVisibilityStateShare>());
        KeyboardVisibilityStateShare::setEventsFactory([this] {
            auto source = std::make_unique<TestKeyboardEvents>();
            // The factory gives the source away, so this pointer only borrows it and must not be
            // used once the controller has been closed.
            events = source.get();
            return source;
        });
        KeyboardVisibilityStateShare::setUnfocusAction([this] { ++unfocused; });
    }
    void TearDown() override {
        // The controller goes first, while the fixture is still alive. The factory and the action
        // are then reset because both capture this fixture.
        test::await(DependencyContainer::instance().remove<KeyboardVisibilityStateShare>());
        KeyboardVisibilityStateShare::setEventsFactory({});
        KeyboardVisibilityStateShare::setUnfocusAction({});
    }
    TestKeyboardEvents* events = nullptr;
    int unfocused = 0;
};

TEST_F(KeyboardVisibility, FollowsTheEventsAndUnfocusesWhenHidden) {
    // This first request creates the controller and runs the factory. Until then the events
    // pointer is null, which the next check relies on.
    auto controller = KeyboardVisibilityStateShare::state();
    ASSERT_NE(events, nullptr);
    EXPECT_FALSE(controller->visibility().value());
    events->send(true);
    EXPECT_TRUE(controller->visibility().value());
    EXPECT_EQ(unfocused, 0);
    // Only the change to hidden triggers the unfocus action; the change to visible left the count
    // at 0.
    events->send(false);
    EXPECT_FALSE(controller->visibility().value());
    EXPECT_EQ(unfocused, 1);
    // Closed: the subscription ends.
    test::await(DependencyContainer::instance().remove<KeyboardVisibilityStateShare>());
    events = nullptr;
    // After the removal a new controller is created on demand, and repeated requests return that
    // same one.
    EXPECT_EQ(KeyboardVisibilityStateShare::state(), KeyboardVisibilityStateShare::state());
}

TEST_F(KeyboardVisibility, UnfocusLowersTheFlagAfterItsWait) {
    // Time moves only when the test advances it, so the wait can be checked to the exact step. The
    // clock is declared before the scope that installs it and so outlives it.
    ManualTimerSource clock;
    ScopedTimerSource useClock(clock);
    auto controller = KeyboardVisibilityStateShare::state();
    events->send(true);
    // The unfocus action runs at once, before any time has passed; only the lowering of the flag
    // waits. The task is kept in a variable so that it lasts to the end of the test.
    auto unfocusing = KeyboardVisibilityStateShare::unfocus();
    EXPECT_EQ(unfocused, 1);
    // This is one step short of the wait of 100. Handling the pending events first makes sure that
    // a flag lowered too early would be noticed.
    clock.advance(99);
    QCoreApplication::processEvents();
    EXPECT_TRUE(controller->visibility().value());
    clock.advance(1);
    // The step that ends the wait may resume the task through the event loop, so the test spins
    // until the flag drops and does not read it at once.
    EXPECT_TRUE(test::spinUntil([&] { return !controller->visibility().value(); }));
}

}  // namespace
}  // namespace qp
