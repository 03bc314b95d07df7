/*
 * Checks that one large step of the manual clock fires each due timer at its own time.
 */
#include "fluxon_component/timing/timer_source.h"

#include <gtest/gtest.h>

namespace qp {
namespace {

TEST(ManualTimerSourceTest, FiresDueTimersInTimeOrder) {
    ManualTimerSource clock;
    auto periodic = clock.createTimer();
    auto once = clock.createTimer();
    std::vector<std::pair<char, std::int64_t>> log;
    QObject::connect(periodic.get(), &KitTimer::timeout, [&] { log.push_back({'p', clock.now()}); });
    QObject::connect(once.get(), &KitTimer::timeout, [&] { log.push_back({'o', clock.now()}); });
    periodic->start(100, false);
    once->start(150, true);
    clock.advance(320);
    // The handlers read clock.now(), so it must stand at each due time during the step and reach
    // 320 only afterwards.
    EXPECT_EQ(log, (std::vector<std::pair<char, std::int64_t>>{{'p', 100}, {'o', 150}, {'p', 200}, {'p', 300}}));
    EXPECT_FALSE(once->isActive());
    EXPECT_TRUE(periodic->isActive());
    EXPECT_EQ(clock.now(), 320);
}

}  // namespace
}  // namespace qp
