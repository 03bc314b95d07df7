#include "fluxon_component/async/custom_timer.h"

#include <gtest/gtest.h>

#include "support/event_loop.h"

using namespace std::chrono_literals;

namespace qp {
namespace {

TEST(CustomTimer, OnlyStartTwiceKeepsOneTimerAndCallsTheCurrentCallback) {
    CustomTimer timer(5ms);
    int first = 0;
    int second = 0;
    timer.callback = [&] { ++first; };
    EXPECT_FALSE(timer.isActive());
    timer.onlyStart();
    timer.start([&] { ++second; });  // already active: ignored
    timer.onlyStart();
    EXPECT_TRUE(timer.isActive());
    ASSERT_TRUE(test::spinUntil([&] { return first >= 2; }));
    EXPECT_EQ(second, 0);
    timer.callback = nullptr;  // checked at tick time
    const int before = first;
    test::spinFor(20ms);  // a short window of several periods for a wrong call to show
    EXPECT_EQ(first, before);
    timer.dispose();
}

TEST(CustomTimer, StopAndDisposeEndTicksAndAllowARestart) {
    CustomTimer timer(5ms);
    int ticks = 0;
    timer.start([&] { ++ticks; });
    ASSERT_TRUE(test::spinUntil([&] { return ticks >= 1; }));
    timer.stop();
    EXPECT_FALSE(timer.isActive());
    const int afterStop = ticks;
    test::spinFor(20ms);  // a short window of several periods for a wrong tick to show
    EXPECT_EQ(ticks, afterStop);

    timer.start([&] { ++ticks; });
    EXPECT_TRUE(timer.isActive());
    ASSERT_TRUE(test::spinUntil([&] { return ticks > afterStop; }));
    timer.dispose();
    EXPECT_FALSE(timer.isActive());
    timer.onlyStart();  // no callback set: ticks do nothing
    EXPECT_TRUE(timer.isActive());
    timer.dispose();
}

TEST(CustomTimer, DisposeFromInsideATickIsSafe) {
    CustomTimer timer(1ms);
    int ticks = 0;
    timer.start([&] {
        ++ticks;
        timer.dispose();
    });
    ASSERT_TRUE(test::spinUntil([&] { return ticks == 1; }));
    test::spinFor(10ms);  // a short window of several periods for a wrong tick to show
    EXPECT_EQ(ticks, 1);
    EXPECT_FALSE(timer.isActive());
}

}  // namespace
}  // namespace qp
