/*
 * Checks how cancellation, errors and late values travel through single operations and through a
 * calculation that shares one run among its callers and keeps the value. For the calculation, most
 * runs are held open by gates that the test completes by index, which fixes the order in which
 * runs end. Coroutines started by record() turn each caller's outcome into a log line. They are
 * counted in a shared counter, and a test that leaves some waiting has to let them end before its
 * log goes away.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fluxon_component/async/cancelable_calculation.h"
#include "fluxon_component/async/cancelable_operation.h"
#include "support/event_loop.h"

using namespace std::chrono_literals;

namespace qp {
namespace {

// ---- CancelableCompleter / CancelableOperation -------------------------------------------------

TEST(CancelableOperation, CancelDropsTheLateValueAndRunsTheCancelActionOnce) {
    int cancelCalls = 0;
    Completer<int> source;
    CancelableCompleter<int> completer([&] { ++cancelCalls; });
    // Completing with a pending future uses up the completer at once, while the operation counts
    // as completed only when the value arrives.
    completer.complete(source.future());
    EXPECT_TRUE(completer.isCompleted());
    auto operation = completer.operation();
    EXPECT_FALSE(operation.isCompleted());
    // Taken before the cancel, so a consumer that already waits is covered as well.
    auto orCancel = operation.valueOrCancellation();
    operation.cancel();
    // The second cancel must not run the action again.
    operation.cancel();
    EXPECT_EQ(cancelCalls, 1);
    EXPECT_TRUE(operation.isCanceled());
    // The source delivers after the cancel; its 5 must not reach either consumer.
    source.complete(5);
    EXPECT_EQ(test::await(std::move(orCancel)), std::nullopt);
    // The two ways to wait differ on cancellation: value() throws, valueOrCancellation() answers
    // with an empty optional.
    EXPECT_THROW(test::await(operation.value()), OperationCancelledError);
    EXPECT_FALSE(operation.isCompleted());
}

TEST(CancelableOperation, CancelAfterTheValueArrivedDoesNothing) {
    int cancelCalls = 0;
    auto operation =
        CancelableOperation<int>::fromTask([]() -> QCoro::Task<int> { co_return 3; }(), [&] { ++cancelCalls; });
    // Awaiting the value first makes sure that the operation has finished before cancel() is
    // called.
    EXPECT_EQ(test::await(operation.value()), 3);
    EXPECT_TRUE(operation.isCompleted());
    operation.cancel();
    EXPECT_FALSE(operation.isCanceled());
    EXPECT_EQ(cancelCalls, 0);
    EXPECT_EQ(test::await(operation.valueOrCancellation()), std::optional<int>(3));
}

TEST(CancelableOperation, TaskErrorReachesTheConsumer) {
    auto operation = CancelableOperation<int>::fromTask([]() -> QCoro::Task<int> {
        // Lets the operation be built before the task fails, so the error arrives later through
        // the loop.
        co_await yieldToEventLoop();
        throw std::runtime_error("failed");
    }());
    // Only a cancellation becomes an empty optional; a real error is still thrown.
    EXPECT_THROW(test::await(operation.valueOrCancellation()), std::runtime_error);
    EXPECT_TRUE(operation.isCompleted());
}

TEST(CancelableCompleterExt, SafeCompletionIgnoresFinishedAndCancelledHandles) {
    CancelableCompleter<int> completer;
    // The comma puts both calls into one checked expression. The first stores 1 and the second
    // throws; the 1 read back below shows that neither the throw nor the ignored calls replaced
    // it.
    EXPECT_THROW((completer.complete(1), completer.complete(2)), StateError);
    CancelableCompleterExt::completerSafe(completer, 3);  // already completed: ignored
    CancelableCompleterExt::completerErrorSafe(completer, std::make_exception_ptr(std::runtime_error("x")));
    EXPECT_EQ(test::await(completer.operation().value()), 1);

    CancelableCompleter<int> cancelled;
    cancelled.operation().cancel();
    CancelableCompleterExt::completerSafe(cancelled, 4);
    // A cancelled handle takes no value, so it never counts as completed.
    EXPECT_FALSE(cancelled.isCompleted());
    cancelled.complete(5);  // plain complete after cancel is ignored too
    EXPECT_EQ(test::await(cancelled.operation().valueOrCancellation()), std::nullopt);

    CancelableCompleter<int> fresh;
    // On a handle that is still open the safe variant does deliver the error.
    CancelableCompleterExt::completerErrorSafe(fresh, std::make_exception_ptr(std::runtime_error("e")));
    EXPECT_THROW(test::await(fresh.operation().value()), std::runtime_error);
}

// ---- CancelableCalculation ------------------------------------------------------------------------

// Each call of the calculation starts a run that ends when the test completes its gate.
struct Runs {
    // One gate is added per call of the function, so gates[n] controls run n, counted from 0, and
    // exists only once that run has started.
    std::vector<Completer<int>> gates;
    int calls() const { return static_cast<int>(gates.size()); }
    // The returned function keeps a pointer to this object, so the object must stay in place and
    // outlive the calculation that uses the function.
    auto execute() {
        return [this]() -> QCoro::Task<int> {
            gates.emplace_back();
            return gates.back().future();
        };
    }
};

// The record() coroutines that have not ended yet: a test ends only once they have, so none of them
// writes to a log that is gone.
int openRecords = 0;

// Gives up after two seconds and returns false, so a coroutine that never ends fails the test
// instead of hanging it.
bool waitForRecordsToEnd() {
    return test::spinUntil([] { return openRecords == 0; }, 2s);
}

// Waits for one result and logs it as "name=value", "name cancelled" or "name failed: text". The
// log is written through a pointer and must outlive the coroutine.
QCoro::Task<void> record(QCoro::Task<int> pending, std::vector<std::string>* out, std::string name) {
    ++openRecords;
    // Lowers the counter however the coroutine is left, after the log line has been written.
    struct Ended {
        ~Ended() { --openRecords; }
    } ended;
    try {
        int v = co_await pending;
        out->push_back(name + "=" + std::to_string(v));
    } catch (const CancelableCalculationCancelledError&) {
        // Caught before the general handler, so that a cancellation is not logged as a failure.
        out->push_back(name + " cancelled");
    } catch (const std::exception& e) {
        out->push_back(name + " failed: " + e.what());
    }
}

class CancelableCalculationTest : public ::testing::Test {
  protected:
    // Ends every run still open and lets the loop finish the coroutines waiting on them.
    void TearDown() override {
        // A test may leave a replaced or cancelled run open on purpose; completing its gate lets
        // that run finish too.
        for (auto& gate : runs.gates) {
            if (!gate.isCompleted()) {
                gate.complete(-1);
            }
        }
        EXPECT_TRUE(waitForRecordsToEnd());
    }
    bool waitFor(size_t count) {
        return test::spinUntil([&] { return log.size() >= count; }, 2s);
    }
    // Declared before the calculation, whose function points to it, so it is also destroyed later.
    Runs runs;
    CancelableCalculation<int> calc{runs.execute()};
    std::vector<std::string> log;
};

TEST_F(CancelableCalculationTest, TwoResultCallsDuringARunShareOneRunAndTheValueIsKept) {
    record(calc.result(), &log, "a");
    record(calc.result(), &log, "b");
    // The second result() joined the run in progress and did not start its own.
    EXPECT_EQ(runs.calls(), 1);
    EXPECT_TRUE(calc.isCalculating());
    runs.gates[0].complete(10);
    ASSERT_TRUE(waitFor(2));
    EXPECT_EQ(log, (std::vector<std::string>{"a=10", "b=10"}));
    EXPECT_FALSE(calc.isCalculating());
    EXPECT_EQ(test::await(calc.result()), 10);
    // The third result() was answered from the kept value: the function has still been called only
    // once.
    EXPECT_EQ(runs.calls(), 1);
}

TEST_F(CancelableCalculationTest, CancelFailsWaitersButKeepsTheValue) {
    record(calc.result(), &log, "first");
    runs.gates[0].complete(1);
    ASSERT_TRUE(waitFor(1));
    calc.cancel();
    EXPECT_EQ(test::await(calc.result()), 1) << "cancel does not touch the kept value";

    // Needed because the kept 1 would otherwise answer the next result() without a run.
    calc.clear();
    record(calc.result(), &log, "waiting");
    EXPECT_EQ(runs.calls(), 2);
    calc.cancel();
    EXPECT_FALSE(calc.isCalculating());
    runs.gates[1].complete(2);  // too late: dropped
    ASSERT_TRUE(waitFor(2));
    EXPECT_EQ(log[1], "waiting cancelled");
    test::spinFor(5ms);  // a short window for the late value to be wrongly kept
    // The cancelled run left no value, so the next result runs again.
    record(calc.result(), &log, "again");
    // Three runs: the one that gave 1, the cancelled one, and this one. Had the late 2 been kept,
    // no third run would start.
    EXPECT_EQ(runs.calls(), 3);
    runs.gates[2].complete(3);
    ASSERT_TRUE(waitFor(3));
    EXPECT_EQ(log[2], "again=3");
}

TEST_F(CancelableCalculationTest, ClearDuringARunFailsWaitersAndTheNextResultStartsFresh) {
    // This caller waits on run 0; clearing fails it with the cancellation error instead of moving
    // it to the next run.
    record(calc.result(), &log, "a");
    calc.clear();
    ASSERT_TRUE(waitFor(1));
    EXPECT_EQ(log[0], "a cancelled");
    record(calc.result(), &log, "b");
    EXPECT_EQ(runs.calls(), 2);
    runs.gates[0].complete(100);  // the cleared run ends late: ignored
    runs.gates[1].complete(200);
    ASSERT_TRUE(waitFor(2));
    EXPECT_EQ(log[1], "b=200");
    // The kept value is that of the second run, so the late 100 has not overwritten it.
    EXPECT_EQ(test::await(calc.result()), 200);
}

TEST_F(CancelableCalculationTest, ClearWhenIdleForgetsTheValue) {
    record(calc.result(), &log, "a");
    runs.gates[0].complete(1);
    ASSERT_TRUE(waitFor(1));
    calc.clear();
    record(calc.result(), &log, "b");
    // With the value forgotten and nothing running, result() has to call the function again.
    EXPECT_EQ(runs.calls(), 2);
    runs.gates[1].complete(2);
    ASSERT_TRUE(waitFor(2));
    EXPECT_EQ(log[1], "b=2");
}

TEST_F(CancelableCalculationTest, ReExecuteWhileRunningHandsTheNewValueToEarlierWaiters) {
    record(calc.result(), &log, "waiter");
    // Replaces run 0 at once without failing its waiter, which now waits for run 1. That is the
    // difference from cancel() and clear().
    record(calc.reExecute(), &log, "reExecute");
    EXPECT_EQ(runs.calls(), 2);
    EXPECT_TRUE(calc.isCalculating());
    runs.gates[0].complete(1);  // the replaced run: its value is dropped
    test::spinFor(5ms);         // a short window for a wrong delivery to show
    EXPECT_TRUE(log.empty());
    runs.gates[1].complete(2);
    ASSERT_TRUE(waitFor(2));
    EXPECT_EQ(log, (std::vector<std::string>{"waiter=2", "reExecute=2"}));
    EXPECT_EQ(test::await(calc.result()), 2);
}

TEST_F(CancelableCalculationTest, CancelThenReExecuteFailsWaitersAndStartsAFreshRun) {
    record(calc.result(), &log, "waiter");
    calc.cancel();
    // The cancel came first, so the earlier waiter is lost to it and is not carried over to this
    // new run.
    record(calc.reExecute(), &log, "reExecute");
    EXPECT_EQ(runs.calls(), 2);
    // Only run 1 is completed; run 0 was cancelled and stays open until TearDown ends it.
    runs.gates[1].complete(7);
    ASSERT_TRUE(waitFor(2));
    EXPECT_EQ(log, (std::vector<std::string>{"waiter cancelled", "reExecute=7"}));
}

TEST_F(CancelableCalculationTest, SecondReExecuteWaitsForTheFirstValueBeforeDeciding) {
    // Leaves a kept value and no run in progress, so r1 starts run 1 as a re-execution and not as
    // a replacement.
    record(calc.result(), &log, "seed");
    runs.gates[0].complete(0);
    ASSERT_TRUE(waitFor(1));
    record(calc.reExecute(), &log, "r1");
    record(calc.reExecute(), &log, "r2");
    EXPECT_EQ(runs.calls(), 2) << "r2 waits for the lock";
    runs.gates[1].complete(1);
    // The third run begins only when r2 resumes with the lock, so gates[2] must not be touched
    // before the count reaches 3.
    ASSERT_TRUE(test::spinUntil([&] { return runs.calls() == 3; }));
    runs.gates[2].complete(2);
    ASSERT_TRUE(waitFor(3));
    // Each re-execution gets the value of its own run: r2 neither shares r1's value nor replaces
    // r1's run.
    EXPECT_EQ(log, (std::vector<std::string>{"seed=0", "r1=1", "r2=2"}));
}

TEST(CancelableCalculation, FailedRunReachesEveryWaiterAndLeavesNoValue) {
    int calls = 0;
    CancelableCalculation<int> calc([&calls]() -> QCoro::Task<int> {
        // Copied into the coroutine, so the check after the suspension uses this run's own number.
        const int call = ++calls;
        // Keeps the first run pending until both callers have joined it; the failure then has to
        // reach two waiters.
        co_await yieldToEventLoop();
        if (call == 1) {
            throw std::runtime_error("first run failed");
        }
        co_return 42;
    });
    std::vector<std::string> log;
    record(calc.result(), &log, "a");
    record(calc.result(), &log, "b");
    ASSERT_TRUE(test::spinUntil([&] { return log.size() == 2; }));
    EXPECT_EQ(log, (std::vector<std::string>{"a failed: first run failed", "b failed: first run failed"}));
    EXPECT_FALSE(calc.isCalculating());
    // The error is not kept like a value: the next result() starts a second run, which succeeds.
    EXPECT_EQ(test::await(calc.result()), 42);
    EXPECT_EQ(calls, 2);
}

TEST(CancelableCalculation, SynchronousFunctionsAndSynchronousThrows) {
    int calls = 0;
    // This function returns a plain QString and no task; the calculation accepts both kinds.
    CancelableCalculation<QString> plain([&calls] {
        ++calls;
        return QStringLiteral("sync");
    });
    EXPECT_EQ(test::await(plain.result()), QStringLiteral("sync"));
    EXPECT_EQ(test::await(plain.result()), QStringLiteral("sync"));
    EXPECT_EQ(calls, 1);
    // The text is compared exactly, including the field names and the kept value "sync".
    EXPECT_EQ(
        plain.toString().toStdString(),
        QStringLiteral("CancelableCalculation{_completer: CancelableCompleter, _operation: null, execute: Closure, "
                       "_result: sync, _cacheResult: null}")
            .toStdString());

    bool fail = true;
    // Not a coroutine itself, as it has no co_await or co_return: the exception leaves the call
    // before any task exists. It must still reach the caller through result().
    CancelableCalculation<int> throwing([&fail]() -> QCoro::Task<int> {
        if (fail) {
            throw std::runtime_error("thrown before any await");
        }
        // An inner coroutine supplies the task, because a co_return in the outer lambda would turn
        // that into a coroutine as well.
        return []() -> QCoro::Task<int> { co_return 1; }();
    });
    EXPECT_THROW(test::await(throwing.result()), std::runtime_error);
    // The same calculation must remain usable after the synchronous throw.
    fail = false;
    EXPECT_EQ(test::await(throwing.result()), 1);
}

TEST(CancelableCalculation, AReExecutionWaitingForTheLockNeverRunsOnceItIsDestroyed) {
    // The runs and the log stay outside the inner scope because the function and the recording
    // coroutines still use them when the calculation is destroyed.
    Runs runs;
    std::vector<std::string> log;
    {
        CancelableCalculation<int> calc{runs.execute()};
        record(calc.result(), &log, "seed");
        runs.gates[0].complete(0);
        ASSERT_TRUE(test::spinUntil([&] { return log.size() >= 1; }, 2s));
        record(calc.reExecute(), &log, "r1");
        record(calc.reExecute(), &log, "r2");
        // r1 has started run 1 and waits for its gate; r2 has called nothing yet, as it waits for
        // the lock.
        ASSERT_EQ(runs.calls(), 2);
    }
    // The owner of the function is gone: the waiting re-execution fails instead of calling it.
    ASSERT_TRUE(test::spinUntil([&] { return log.size() >= 3; }, 2s));
    // Still the seed run and r1's run: r2 did not call the function after the destruction.
    EXPECT_EQ(runs.calls(), 2);
    EXPECT_EQ(log, (std::vector<std::string>{"seed=0", "r1 cancelled", "r2 cancelled"}));
    // Run 1 is still open here. Its gate is completed only after both callers have been cancelled,
    // so its value can no longer reach them.
    for (auto& gate : runs.gates) {
        if (!gate.isCompleted()) {
            gate.complete(-1);
        }
    }
    EXPECT_TRUE(waitForRecordsToEnd());
}

TEST(CancelableCalculation, DestroyingItFailsItsWaiters) {
    Completer<int> gate;
    std::vector<std::string> log;
    {
        // The lambda holds its own copy of the completer and hands out its future, so the run is
        // pending when the scope ends.
        CancelableCalculation<int> calc([gate] { return gate.future(); });
        record(calc.result(), &log, "waiter");
    }
    // The value comes after the destruction, and the waiter must still report the cancellation,
    // not 1.
    gate.complete(1);
    ASSERT_TRUE(test::spinUntil([&] { return !log.empty(); }));
    EXPECT_EQ(log[0], "waiter cancelled");
    EXPECT_TRUE(waitForRecordsToEnd());
}

}  // namespace
}  // namespace qp
