// `withTimeout` on a replaceable timer source, so that tests can run a time-out by hand
// (ManualTimerSource) instead of waiting for it.
#pragma once

#include <chrono>
#include <string>

#include "fluxon_component/async/completer.h"
#include "fluxon_component/timing/timer_source.h"

namespace qp {

// Waits for `task` at most `limit` on the current timer source. On time-out the result fails with
// `TimeoutError`; the task keeps running to its end and its outcome is dropped.
template <typename T>
QCoro::Task<T> withTimerSourceTimeout(QCoro::Task<T> task, std::chrono::milliseconds limit) {
    Completer<T> outcome;
    std::unique_ptr<KitTimer> timer = TimerSource::current().createTimer();
    QObject::connect(timer.get(), &KitTimer::timeout, [outcome, limit]() mutable {
        if (!outcome.isCompleted()) {
            outcome.completeError(TimeoutError("Future not completed within " + std::to_string(limit.count()) + " ms"));
        }
    });
    timer->start(static_cast<int>(limit.count()), true);
    async_detail::forwardOutcome<T>(std::move(task), outcome);
    if constexpr (std::is_void_v<T>) {
        co_await outcome.future();
    } else {
        co_return co_await outcome.future();
    }
}

// Completes after `ms` on the current timer source.
inline QCoro::Task<void> delayOnTimerSource(int ms) {
    Completer<void> done;
    std::unique_ptr<KitTimer> timer = TimerSource::current().createTimer();
    QObject::connect(timer.get(), &KitTimer::timeout, [done]() mutable {
        if (!done.isCompleted()) {
            done.complete();
        }
    });
    timer->start(ms, true);
    co_await done.future();
}

}  // namespace qp
