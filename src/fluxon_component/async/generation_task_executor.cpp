/*
 * Numbers runs with a shared counter, so that a run can compare its own number with the newest and
 * notice it was superseded. Each exclusive run raises the counter, then logs around its task.
 */
#include "fluxon_component/async/generation_task_executor.h"

#include <QDebug>

namespace qp {

GenerationTaskExecutor::GenerationTaskExecutor() : generation_(std::make_shared<int>(0)) {}

// Runs in progress hold their own reference to the counter, so they still see this increment after
// the executor is gone.
GenerationTaskExecutor::~GenerationTaskExecutor() { ++*generation_; }

int GenerationTaskExecutor::nextGen() { return ++*generation_; }

// Takes everything by value and no executor, so the coroutine frame owns all it needs across the
// await.
static QCoro::Task<void> runLogged(GenerationTaskExecutor::ExclusiveTask task, QString label, int generation) {
    qInfo().noquote() << QStringLiteral("[Executor] start %1 gen=%2").arg(label).arg(generation);
    co_await task(generation);
    qInfo().noquote() << QStringLiteral("[Executor] end %1 gen=%2").arg(label).arg(generation);
}

QCoro::Task<void> GenerationTaskExecutor::runExclusive(ExclusiveTask task, QString label) {
    const int generation = nextGen();
    return runLogged(std::move(task), std::move(label), generation);
}

static QCoro::Task<void> runIfCurrent(std::shared_ptr<int> counter, int generation, int index,
                                      GenerationTaskExecutor::SingleTask task) {
    if (*counter == generation) {
        co_await task(index, generation);
    }
}

QCoro::Task<void> GenerationTaskExecutor::runSingle(int index, SingleTask task) {
    auto counter = generation_;
    // The lambda only forwards copies to runIfCurrent, whose frame keeps them; the coroutine
    // therefore does not depend on the lambda's captures staying alive.
    return runExclusive(
        [counter, index, task = std::move(task)](int generation) -> QCoro::Task<void> {
            return runIfCurrent(counter, generation, index, task);
        },
        QStringLiteral("cropCurrent"));
}

// Count 5 from 2 gives 2, 3, 4, 0, 1. The start is added unchecked: count 3 from 5 gives 5, 0, 1,
// 2, 3, 4, and runItems skips 3, 4 and 5.
std::vector<int> GenerationTaskExecutor::visitOrder(int count, int startIndex) {
    std::vector<int> order;
    order.push_back(startIndex);
    for (int i = startIndex + 1; i < count; ++i) {
        order.push_back(i);
    }
    for (int i = 0; i < startIndex; ++i) {
        order.push_back(i);
    }
    return order;
}

}  // namespace qp
