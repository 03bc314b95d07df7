/*
 * Checks how a one-shot completer hands its value or error to waiting coroutines, and how
 * withTimeout races a task against a deadline. The tests start waiters that append text to a
 * shared list or set a flag, then complete the source and spin the event loop until the result
 * shows. Waiters resume from the loop and not inside complete(), so the tests let the loop run
 * before they look. The local lists and flags are written through pointers and must outlive the
 * waiters.
 */
#include "fluxon_component/async/completer.h"

#include <gtest/gtest.h>
#include <qcoro/qcorotimer.h>

#include <string>
#include <vector>

#include "support/event_loop.h"

using namespace std::chrono_literals;

namespace qp {
namespace {

// Callers drop the returned task: a QCoro task runs at once up to its first suspension and goes on
// without its handle. The name is taken by value so that it lives in the coroutine frame after the
// caller's temporary is gone. A value 7 for "a" is stored as "a=7", an error "boom" as "a!boom".
QCoro::Task<void> collect(QCoro::Task<int> future, std::vector<std::string>* out, std::string name) {
    try {
        int v = co_await future;
        out->push_back(name + "=" + std::to_string(v));
    } catch (const std::exception& e) {
        out->push_back(name + "!" + e.what());
    }
}

TEST(Completer, EveryWaiterGetsTheValueAfterCompleteReturns) {
    Completer<int> completer;
    std::vector<std::string> events;
    collect(completer.future(), &events, "a");
    collect(completer.future(), &events, "b");
    completer.complete(7);
    events.push_back("after complete");
    EXPECT_TRUE(completer.isCompleted());
    test::spinUntil([&] { return events.size() == 3; });
    EXPECT_EQ(events, (std::vector<std::string>{"after complete", "a=7", "b=7"}));
    // A future taken after completion gives the value at once.
    EXPECT_EQ(test::await(completer.future()), 7);
}

TEST(Completer, CompletingTwiceIsAStateError) {
    Completer<int> completer;
    completer.complete(1);
    EXPECT_THROW(completer.complete(2), StateError);
    EXPECT_THROW(completer.completeError(std::runtime_error("x")), StateError);
    // The refused calls leave the first value in place.
    EXPECT_EQ(test::await(completer.future()), 1);
}

TEST(Completer, ErrorReachesEveryWaiter) {
    Completer<int> completer;
    std::vector<std::string> events;
    collect(completer.future(), &events, "a");
    collect(completer.future(), &events, "b");
    completer.completeError(std::runtime_error("boom"));
    test::spinUntil([&] { return events.size() == 2; });
    EXPECT_EQ(events, (std::vector<std::string>{"a!boom", "b!boom"}));
}

TEST(Completer, VoidCompleter) {
    Completer<void> completer;
    bool resumed = false;
    // The by-value copy shares its state with the original, since completing the original resumes
    // this waiter.
    auto waiter = [](Completer<void> c, bool* flag) -> QCoro::Task<void> {
        co_await c.future();
        *flag = true;
    };
    waiter(completer, &resumed);
    EXPECT_FALSE(resumed);
    completer.complete();
    EXPECT_FALSE(resumed);
    EXPECT_TRUE(test::spinUntil([&] { return resumed; }));
}

TEST(Completer, DroppedUncompletedCompleterFailsItsWaiters) {
    std::vector<std::string> events;
    {
        Completer<int> completer;
        collect(completer.future(), &events, "a");
    }
    EXPECT_TRUE(test::spinUntil([&] { return events.size() == 1; }));
    // Just the prefix is compared: "!" shows that an exception arrived, whatever its text.
    EXPECT_EQ(events[0].substr(0, 2), "a!");
}

QCoro::Task<int> valueAfter(std::chrono::milliseconds delay, int value, bool* ended = nullptr) {
    co_await QCoro::sleepFor(delay);
    if (ended != nullptr) {
        *ended = true;
    }
    co_return value;
}

QCoro::Task<void> failAfter(std::chrono::milliseconds delay) {
    co_await QCoro::sleepFor(delay);
    throw std::runtime_error("task failed");
}

TEST(WithTimeout, ValueInTimePassesThrough) { EXPECT_EQ(test::await(withTimeout(valueAfter(5ms, 42), 2s)), 42); }

TEST(WithTimeout, SlowTaskFailsWithTimeoutError) {
    bool ended = false;
    // The 20ms deadline falls well before the end of the 150ms sleep, so the flag is still unset
    // when the error arrives.
    EXPECT_THROW(test::await(withTimeout(valueAfter(150ms, 42, &ended), 20ms)), TimeoutError);
    EXPECT_FALSE(ended);
    // The abandoned task still ends on its own; let it finish so nothing is left behind.
    EXPECT_TRUE(test::spinUntil([&] { return ended; }));
}

TEST(WithTimeout, TaskErrorPassesThrough) {
    try {
        test::await(withTimeout(failAfter(5ms), 2s));
        FAIL() << "expected an error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "task failed");
    }
}

TEST(WithTimeout, WorksWithACompleterFuture) {
    Completer<QString> completer;
    EXPECT_THROW(test::await(withTimeout(completer.future(), 10ms)), TimeoutError);
    // The timeout ended that one wait and not the completer, which is still open and accepts its
    // value.
    completer.complete(QStringLiteral("late"));
    EXPECT_EQ(test::await(withTimeout(completer.future(), 10ms)), QStringLiteral("late"));
    // The first, timed-out wait still waits on the completer (unseen from here): a short window lets it
    // take the late value and end before the test does.
    test::spinFor(5ms);
}

}  // namespace
}  // namespace qp
