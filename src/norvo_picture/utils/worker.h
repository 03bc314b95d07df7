// Runs a computation on a pool thread and awaits it from a coroutine.
#pragma once

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace qp {

// Runs `work` (which must own copies of everything it reads) on the global thread pool and
// completes with its value; an exception thrown by `work` is rethrown in the awaiting coroutine.
//
// Callers keep the task in a named variable and await that (`auto task = runOnWorker(...);
// auto value = co_await std::move(task);`): GCC 12 destroys temporaries of a co_await
// full-expression (such as a lambda with captures) a second time after the resumption.
template <typename F>
auto runOnWorker(F work) -> QCoro::Task<std::invoke_result_t<F&>> {
    using R = std::invoke_result_t<F&>;
    struct Outcome {
        std::optional<R> value;
        std::exception_ptr error;
    };
    QFuture<Outcome> future = QtConcurrent::run([work = std::move(work)]() mutable {
        Outcome outcome;
        try {
            outcome.value.emplace(work());
        } catch (...) {
            outcome.error = std::current_exception();
        }
        return outcome;
    });
    Outcome outcome = co_await future;
    if (outcome.error) {
        std::rethrow_exception(outcome.error);
    }
    co_return std::move(*outcome.value);
}

}  // namespace qp
