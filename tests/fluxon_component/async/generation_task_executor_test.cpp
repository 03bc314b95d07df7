/*
 * Tests an executor that numbers its runs and lets a newer run make older ones stale. A sequential
 * run checks its number before an item, yields to the event loop, and then calls the item's task,
 * so a run that is overtaken finishes the item it is on and skips the rest. The tests record
 * visits as text and hold chosen items at gates to start a second run at an exact point. Captured
 * log lines show where runs start and end.
 */
#include "fluxon_component/async/generation_task_executor.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "fluxon_component/async/completer.h"
#include "log_capture.h"
#include "support/event_loop.h"

namespace qp {
namespace {

TEST(GenerationTaskExecutor, VisitOrderStartsAtTheIndexAndWrapsAround) {
    struct Case {
        int count;
        int start;
        std::vector<int> order;
    };
    // The expected order is the start index, then the indexes above it up to count - 1, then 0 up
    // to start - 1. For count 5 and start 2 that is 2, then 3 and 4, then 0 and 1. The start comes
    // first even when it is out of range, so the caller of visitOrder has to skip invalid indexes.
    const std::vector<Case> cases = {
        {5, 2, {2, 3, 4, 0, 1}},    {5, 0, {0, 1, 2, 3, 4}},
        {5, 4, {4, 0, 1, 2, 3}},    {0, 0, {0}},  // nothing to run: index 0 is skipped
        {3, 5, {5, 0, 1, 2, 3, 4}},               // out of range start: 5, 3 and 4 are skipped
        {3, -1, {-1, 0, 1, 2}},                   // -1 is skipped
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GenerationTaskExecutor::visitOrder(c.count, c.start), c.order) << c.count << " from " << c.start;
    }
}

// Records the items a run visits; an item listed in `gates` waits for its gate.
struct Visits {
    std::vector<std::string> log;
    // Indexing with a new item name creates an uncompleted gate. That must happen before the item
    // is visited, since the lookup is made at the visit.
    std::map<std::string, Completer<void>> gates;
    // The returned function keeps pointers to this object and to the executor, so both must live
    // as long as it may be called. Pass null when the executor can go away first; the stale check
    // is then left out.
    GenerationTaskExecutor::ItemTask<std::string> task(GenerationTaskExecutor* executor) {
        return [this, executor](const std::string& item, int index, int gen) -> QCoro::Task<void> {
            // The function is no coroutine itself, so the entry is written at the call and not
            // when the returned task is awaited. Item "c" at index 2 becomes "c@2", or "c@2 stale"
            // if a newer run has begun.
            log.push_back(item + "@" + std::to_string(index) +
                          (executor == nullptr || executor->isCurrent(gen) ? "" : " stale"));
            // Uses find() because operator[] would create a gate that nobody completes, and the
            // run would hang.
            if (auto it = gates.find(item); it != gates.end()) {
                return it->second.future();
            }
            return yieldToEventLoop();
        };
    }
};

TEST(GenerationTaskExecutor, RunsFromTheStartIndexAndLogsStartAndEnd) {
    test::LogCapture capture;
    GenerationTaskExecutor executor;
    Visits visits;
    test::await(executor.runSequentialFromIndex<std::string>({"a", "b", "c", "d", "e"}, 2, visits.task(&executor),
                                                             QStringLiteral("rebuildAllByOrder")));
    EXPECT_EQ(visits.log, (std::vector<std::string>{"c@2", "d@3", "e@4", "a@0", "b@1"}));
    EXPECT_EQ(capture.matching(QStringLiteral("[Executor]")),
              (QStringList{QStringLiteral("[Executor] start rebuildAllByOrder gen=1"),
                           QStringLiteral("[Executor] end rebuildAllByOrder gen=1")}));
}

// The first run visits c and then hangs on d. The second run raises the generation, so once d is
// released the first run drops e, a and b. Its own task still completes, which firstDone shows.
TEST(GenerationTaskExecutor, ANewerRunLetsTheCurrentItemFinishAndSkipsTheRest) {
    GenerationTaskExecutor executor;
    Visits visits;
    visits.gates["d"];  // the first run waits on item 3
    bool firstDone = false;
    // The arguments are kept in the coroutine frame, and the item list is built inside it, so
    // nothing depends on temporaries of the caller.
    auto first = [](GenerationTaskExecutor* e, Visits* v, bool* done) -> QCoro::Task<void> {
        std::vector<std::string> items{"a", "b", "c", "d", "e"};
        co_await e->runSequentialFromIndex<std::string>(std::move(items), 2, v->task(e), QStringLiteral("first"));
        *done = true;
    };
    first(&executor, &visits, &firstDone);
    ASSERT_TRUE(test::spinUntil([&] { return visits.log.size() == 2; }));
    EXPECT_EQ(visits.log.back(), "d@3");
    auto second =
        executor.runSequentialFromIndex<std::string>({"V", "W"}, 0, visits.task(&executor), QStringLiteral("second"));
    visits.gates["d"].complete();
    test::await(std::move(second));
    ASSERT_TRUE(test::spinUntil([&] { return firstDone; }));
    EXPECT_EQ(visits.log, (std::vector<std::string>{"c@2", "d@3", "V@0", "W@1"}));
}

TEST(GenerationTaskExecutor, AnItemThatPassedTheCheckRunsEvenIfANewerRunStartsDuringItsYield) {
    GenerationTaskExecutor executor;
    Visits visits;
    auto run =
        executor.runSequentialFromIndex<std::string>({"x", "y"}, 0, visits.task(&executor), QStringLiteral("old"));
    // "x" has passed the generation check and is yielding to the loop right now.
    EXPECT_TRUE(visits.log.empty());
    int singleRuns = 0;
    // Raises the generation while "x" is between its check and its task. "x" therefore still runs
    // but sees an outdated number, and "y" fails its check.
    auto single = executor.runSingle(7, [&](int index, int gen) -> QCoro::Task<void> {
        ++singleRuns;
        EXPECT_EQ(index, 7);
        EXPECT_TRUE(executor.isCurrent(gen));
        return yieldToEventLoop();
    });
    test::await(std::move(run));
    // The task function refers to local variables, so it has to finish before the test returns.
    test::await(std::move(single));
    EXPECT_EQ(visits.log, std::vector<std::string>{"x@0 stale"}) << "x runs with its old generation, y is skipped";
    EXPECT_EQ(singleRuns, 1);
}

TEST(GenerationTaskExecutor, RunSingleAlwaysRunsAndMakesRunsStale) {
    test::LogCapture capture;
    GenerationTaskExecutor executor;
    int calls = 0;
    for (int i = 0; i < 3; ++i) {
        test::await(executor.runSingle(i, [&](int, int) -> QCoro::Task<void> {
            ++calls;
            return yieldToEventLoop();
        }));
    }
    EXPECT_EQ(calls, 3);
    // Each single run takes one new number, so three runs leave the generation at 3.
    EXPECT_EQ(executor.generation(), 3);
    // No label was passed, so the line carries the default one.
    EXPECT_EQ(capture.matching(QStringLiteral("[Executor]")).first(),
              QStringLiteral("[Executor] start cropCurrent gen=1"));
}

TEST(GenerationTaskExecutor, AFailingTaskEndsTheRunWithoutAnEndLine) {
    test::LogCapture capture;
    GenerationTaskExecutor executor;
    EXPECT_THROW(test::await(executor.runExclusive(
                     [](int) -> QCoro::Task<void> {
                         co_await yieldToEventLoop();
                         throw std::runtime_error("task failed");
                     },
                     QStringLiteral("addImages"))),
                 std::runtime_error);
    EXPECT_EQ(capture.matching(QStringLiteral("[Executor]")),
              QStringList{QStringLiteral("[Executor] start addImages gen=1")});
}

TEST(GenerationTaskExecutor, RunsOutlivingTheExecutorStopSafely) {
    Visits visits;
    visits.gates["a"];
    QCoro::Task<void> run;
    {
        GenerationTaskExecutor executor;
        // Null is passed because the task for "a" is called after the executor is destroyed, when
        // asking it for the current generation would touch a dead object.
        run =
            executor.runSequentialFromIndex<std::string>({"a", "b"}, 0, visits.task(nullptr), QStringLiteral("orphan"));
    }
    // "a" had passed its check before the executor went away; "b" is skipped.
    ASSERT_TRUE(test::spinUntil([&] { return !visits.log.empty(); }));
    visits.gates["a"].complete();
    test::await(std::move(run));
    EXPECT_EQ(visits.log, std::vector<std::string>{"a@0"});
}

}  // namespace
}  // namespace qp
