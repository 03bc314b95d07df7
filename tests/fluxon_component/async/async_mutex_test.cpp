/*
 * Exercises a coroutine lock on the event loop: order of waiters, direct hand-over, release by
 * guards, and what waiters see when the mutex is destroyed. The tests start coroutines without
 * awaiting them; each runs at once up to its first real suspension, so the lock's state can be
 * checked right after the call. Resumed waiters need the loop, so the tests then spin it until a
 * log or flag shows the outcome.
 */
#include "fluxon_component/async/async_mutex.h"

#include <gtest/gtest.h>
#include <qcoro/qcorotimer.h>

#include <string>
#include <vector>

#include "fluxon_component/async/completer.h"
#include "support/event_loop.h"

using namespace std::chrono_literals;

namespace qp {
namespace {

// Takes the lock, records entry, waits for `release`, records exit.
QCoro::Task<void> worker(AsyncMutex* mutex, std::vector<std::string>* log, std::string name,
                         QCoro::Task<void> release) {
    // The guard lives in the coroutine frame, so the lock is held across the wait below and given
    // back when the coroutine ends.
    auto guard = co_await mutex->scopedLock();
    log->push_back(name + " in");
    co_await release;
    log->push_back(name + " out");
}

TEST(AsyncMutex, WaitersTakeTheLockInArrivalOrder) {
    AsyncMutex mutex;
    std::vector<std::string> log;
    // One gate per worker decides when that worker may leave the lock.
    std::vector<Completer<void>> gates(5);
    for (int i = 0; i < 5; ++i) {
        worker(&mutex, &log, std::to_string(i), gates[static_cast<size_t>(i)].future());
    }
    // Worker 0 got the free lock and is suspended at its gate; workers 1 to 4 are queued behind
    // it, which makes four waiters.
    EXPECT_TRUE(mutex.isLocked());
    EXPECT_EQ(mutex.waiterCount(), 4);
    // Release in reverse order: whoever finishes, the hand-over still follows arrival order.
    for (int i = 4; i >= 0; --i) {
        gates[static_cast<size_t>(i)].complete();
    }
    ASSERT_TRUE(test::spinUntil([&] { return log.size() == 10; }));
    // An "in" directly followed by its own "out" shows that no two workers were inside together.
    EXPECT_EQ(log, (std::vector<std::string>{"0 in", "0 out", "1 in", "1 out", "2 in", "2 out", "3 in", "3 out", "4 in",
                                             "4 out"}));
    EXPECT_FALSE(mutex.isLocked());
}

TEST(AsyncMutex, LateComerDoesNotOvertakeAWaiterBeingHandedTheLock) {
    AsyncMutex mutex;
    std::vector<std::string> log;
    Completer<void> open;
    // Completed beforehand, so the workers are held up by the lock and not by their gate.
    open.complete();
    ASSERT_TRUE(mutex.tryLock());
    worker(&mutex, &log, "second", open.future());
    mutex.unlock();
    // Released, but already handed to "second", which has not resumed yet.
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(mutex.isLocked());
    // The mutex must count as locked during the hand-over; if tryLock succeeded here, two owners
    // would meet once "second" resumes.
    EXPECT_FALSE(mutex.tryLock());
    worker(&mutex, &log, "third", open.future());
    ASSERT_TRUE(test::spinUntil([&] { return log.size() == 4; }));
    EXPECT_EQ(log, (std::vector<std::string>{"second in", "second out", "third in", "third out"}));
    EXPECT_FALSE(mutex.isLocked());
}

TEST(AsyncMutex, TryLockUnlockAndManualLock) {
    AsyncMutex mutex;
    EXPECT_TRUE(mutex.tryLock());
    EXPECT_FALSE(mutex.tryLock());
    bool entered = false;
    // The lambda captures nothing and takes pointers as arguments, which are copied into the
    // coroutine frame, so it does not depend on the lambda object.
    auto waiter = [](AsyncMutex* m, bool* flag) -> QCoro::Task<void> {
        co_await m->lock();
        *flag = true;
        m->unlock();
    };
    waiter(&mutex, &entered);
    test::spinFor(10ms);  // a short window for a wrong entry to show
    EXPECT_FALSE(entered);
    mutex.unlock();
    EXPECT_TRUE(test::spinUntil([&] { return entered; }));
    EXPECT_FALSE(mutex.isLocked());
    // Unlocking a free mutex directly is an error, whereas a guard that holds nothing ignores
    // unlock().
    EXPECT_THROW(mutex.unlock(), StateError);
}

TEST(AsyncMutex, GuardReleasesEarlyAndOnMove) {
    AsyncMutex mutex;
    auto guard = test::await(mutex.scopedLock());
    EXPECT_TRUE(guard.ownsLock());
    AsyncMutex::Guard moved = std::move(guard);
    // The move hands over ownership without releasing: the old guard is empty while the mutex
    // stays locked.
    EXPECT_FALSE(guard.ownsLock());
    EXPECT_TRUE(mutex.isLocked());
    moved.unlock();
    EXPECT_FALSE(mutex.isLocked());
    moved.unlock();  // nothing held: no effect
    EXPECT_FALSE(mutex.isLocked());
}

TEST(AsyncMutex, ProtectReleasesOnSuccessAndFailure) {
    AsyncMutex mutex;
    int value = test::await(mutex.protect([]() -> QCoro::Task<int> {
        // The sleep forces a real suspension, so the lock has to be held across an await and
        // released on resumption.
        co_await QCoro::sleepFor(1ms);
        co_return 5;
    }));
    EXPECT_EQ(value, 5);
    EXPECT_FALSE(mutex.isLocked());
    // The body's exception passes through protect() unchanged, and the lock must be free again
    // afterwards.
    EXPECT_THROW(test::await(mutex.protect([]() -> QCoro::Task<void> {
                     co_await QCoro::sleepFor(1ms);
                     throw std::runtime_error("inside");
                 })),
                 std::runtime_error);
    EXPECT_FALSE(mutex.isLocked());
}

// Records how a wait for the lock ended. It does not unlock after success, so it suits only tests
// that need the lock no further.
QCoro::Task<void> recordLock(AsyncMutex* mutex, std::string* out) {
    try {
        co_await mutex->lock();
        *out = "locked";
    } catch (const BrokenPromiseError&) {
        *out = "broken";
    }
}

TEST(AsyncMutex, DestroyedMutexFailsItsWaiters) {
    std::string outcome;
    {
        AsyncMutex mutex;
        // Locked by hand, so no guard remains once the mutex goes out of scope and nobody could
        // ever hand the lock on. The waiter must fail instead of hanging.
        ASSERT_TRUE(mutex.tryLock());
        recordLock(&mutex, &outcome);
    }
    EXPECT_TRUE(test::spinUntil([&] { return !outcome.empty(); }));
    EXPECT_EQ(outcome, "broken");
}

TEST(AsyncMutex, GuardOutlivingItsMutexStillHandsOver) {
    std::string outcome;
    // Declared outside the inner scope so that it still owns the lock after the mutex is gone.
    AsyncMutex::Guard survivor;
    {
        AsyncMutex mutex;
        survivor = test::await(mutex.scopedLock());
        recordLock(&mutex, &outcome);
    }
    // With a live owner the waiter is not broken by the mutex's destruction; it waits on and
    // receives the lock from this release.
    survivor.unlock();
    EXPECT_TRUE(test::spinUntil([&] { return !outcome.empty(); }));
    EXPECT_EQ(outcome, "locked");
}

}  // namespace
}  // namespace qp
