// Helpers that drive the Qt event loop from a test body.
#pragma once

#include <qcoro/qcorotask.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace qp::test {

// Processes events until `done` is true or the limit passes; returns the final value of `done`.
inline bool spinUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    QDeadlineTimer deadline(limit);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Processes one turn of the event loop at a time until `done` is true or the limit passes: what the
// turn that made `done` true queued is still waiting when it returns (as after a busy machine's
// short time slice).
inline bool spinTurnsUntil(const std::function<bool()>& done,
                           std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    QDeadlineTimer deadline(limit);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    return true;
}

// Processes events until `done` is true, for as long as the work keeps moving: fails only when
// `progress()` (a count of steps done, e.g. requests received) has not changed for `idleLimit`. A long
// piece of work on a busy machine passes; one that stopped fails after `idleLimit` without progress.
inline bool spinWhileProgressing(const std::function<bool()>& done, const std::function<qsizetype()>& progress,
                                 std::chrono::milliseconds idleLimit) {
    qsizetype seen = progress();
    QDeadlineTimer idle(idleLimit);
    while (!done()) {
        if (const qsizetype now = progress(); now != seen) {
            seen = now;
            idle.setRemainingTime(idleLimit);
        } else if (idle.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Processes events for the given time.
inline void spinFor(std::chrono::milliseconds duration) {
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

namespace detail {

template <typename T>
QCoro::Task<void> runToEnd(QCoro::Task<T> task, std::optional<std::conditional_t<std::is_void_v<T>, bool, T>>& value,
                           std::exception_ptr& error, bool& done, QEventLoop& loop) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
            value.emplace(true);
        } else {
            value.emplace(co_await task);
        }
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
    loop.quit();
}

}  // namespace detail

// Runs a coroutine to completion on a nested event loop and gives back its value, or rethrows its
// failure (QCoro::waitFor of this QCoro version never returns when the task throws).
template <typename T>
T await(QCoro::Task<T>&& task) {
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
    std::exception_ptr error;
    bool done = false;
    QEventLoop loop;
    detail::runToEnd<T>(std::move(task), value, error, done, loop);
    if (!done) {
        loop.exec();
    }
    if (error) {
        std::rethrow_exception(error);
    }
    if constexpr (!std::is_void_v<T>) {
        return std::move(*value);
    }
}

}  // namespace qp::test
