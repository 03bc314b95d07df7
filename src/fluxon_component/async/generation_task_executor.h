// GenerationTaskExecutor: runs a task over a list of items in a fixed order; starting a newer run makes
// every earlier run stop at its next item.
//
//     qp::GenerationTaskExecutor executor;
//     co_await executor.runSequentialFromIndex(images, selected,
//         [](const Image& image, int index, int gen) -> QCoro::Task<void> { co_await rebuild(image); },
//         QStringLiteral("rebuildAllByOrder"));
//
// Items run from the start index s to the end, then from 0 to s − 1, one after another. Before each
// item the run checks that it is still the newest, then yields once to the event loop and awaits the
// task: an item that passed the check runs to its end even if a newer run starts during the yield
// (the task gets its generation and may check again with `isCurrent`).
// Every run writes "[Executor] start <label> gen=<g>" and "[Executor] end <label> gen=<g>" to the
// console; a failing task ends its run with that failure and no end line.
//
// The generation counter is shared with the runs, so a run may outlive the executor safely; destroying
// the executor makes every run in progress stale. UI thread only.
#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "fluxon_component/async/event_loop_post.h"

namespace qp {

class GenerationTaskExecutor {
  public:
    using ExclusiveTask = std::function<QCoro::Task<void>(int generation)>;
    using SingleTask = std::function<QCoro::Task<void>(int index, int generation)>;
    template <typename Item>
    using ItemTask = std::function<QCoro::Task<void>(const Item& item, int index, int generation)>;

    GenerationTaskExecutor();
    ~GenerationTaskExecutor();
    GenerationTaskExecutor(const GenerationTaskExecutor&) = delete;
    GenerationTaskExecutor& operator=(const GenerationTaskExecutor&) = delete;

    // Raises the generation by 1 and returns the new value.
    int nextGen();
    // The current generation (0 before the first run).
    int generation() const { return *generation_; }
    bool isCurrent(int generation) const { return *generation_ == generation; }

    // Takes a new generation, logs the start, awaits `task(generation)`, logs the end.
    QCoro::Task<void> runExclusive(ExclusiveTask task, QString label);

    // `runExclusive` of `runSequentialWithGen` over `items` from `startIndex`.
    template <typename Item>
    QCoro::Task<void> runSequentialFromIndex(std::vector<Item> items, int startIndex, ItemTask<Item> task,
                                             QString label) {
        auto counter = generation_;
        return runExclusive(
            [counter, items = std::move(items), startIndex, task = std::move(task)](int generation) {
                return runItems<Item>(counter, generation, items, std::move(task), startIndex);
            },
            std::move(label));
    }

    // Runs `task` over the items (order above) while `generation` stays current.
    template <typename Item>
    QCoro::Task<void> runSequentialWithGen(int generation, std::vector<Item> items, ItemTask<Item> task,
                                           int startIndex) {
        return runItems<Item>(generation_, generation, std::move(items), std::move(task), startIndex);
    }

    // `runExclusive` under the label "cropCurrent" of `task(index, generation)`; always runs, and makes
    // every run in progress stale.
    QCoro::Task<void> runSingle(int index, SingleTask task);

    // The order in which a run from `startIndex` visits the indexes of `count` items (indexes outside
    // 0..count−1 are visited and skipped).
    static std::vector<int> visitOrder(int count, int startIndex);

  private:
    template <typename Item>
    static QCoro::Task<void> runItems(std::shared_ptr<int> counter, int generation, std::vector<Item> items,
                                      ItemTask<Item> task, int startIndex) {
        const int count = static_cast<int>(items.size());
        for (int index : visitOrder(count, startIndex)) {
            if (*counter != generation || index < 0 || index >= count) {
                continue;
            }
            co_await yieldToEventLoop();
            co_await task(items[static_cast<size_t>(index)], index, generation);
        }
    }

    std::shared_ptr<int> generation_;
};

}  // namespace qp
