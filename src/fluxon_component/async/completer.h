// Completer<T>: the producing side of a future that is completed by hand, and `withTimeout`.
//
//     qp::Completer<QImage> done;
//     startWork([done](QImage image) mutable { done.complete(std::move(image)); });
//     QImage image = co_await done.future();          // any number of callers may wait
//     QImage quick = co_await qp::withTimeout(done.future(), std::chrono::seconds(5));
//
// Rules:
// - Waiting callers are resumed on a later turn of the UI event loop, never inside `complete`, so
//   code after `complete` runs before any waiter (no re-entrancy surprises).
// - A future awaited after completion gives its outcome at once.
// - Every waiter receives a copy of the value.
// - `Completer` is a cheap handle: copies share one future. When the last copy is destroyed before it
//   completed, waiters fail with `BrokenPromiseError` instead of waiting forever.
// - UI thread only.
#pragma once

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QTimer>
#include <chrono>
#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "fluxon_component/async/async_errors.h"
#include "fluxon_component/async/event_loop_post.h"

namespace qp {

namespace async_detail {

template <typename T>
using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

template <typename T>
struct CompleterState {
    std::optional<Stored<T>> value;
    std::exception_ptr error;
    bool completed = false;
    std::vector<std::coroutine_handle<>> waiters;

    void settle() {
        completed = true;
        auto waiting = std::move(waiters);
        waiters.clear();
        for (auto handle : waiting) {
            postToEventLoop([handle] { handle.resume(); });
        }
    }
};

template <typename T>
struct CompleterAwaiter {
    std::shared_ptr<CompleterState<T>> state;

    bool await_ready() const noexcept { return state->completed; }
    void await_suspend(std::coroutine_handle<> handle) { state->waiters.push_back(handle); }
    T await_resume() const {
        if (state->error) {
            std::rethrow_exception(state->error);
        }
        if constexpr (!std::is_void_v<T>) {
            return *state->value;
        }
    }
};

// The awaiter is a named local on purpose: GCC 12 may destroy a non-trivial temporary operand of
// co_await twice.
template <typename T>
QCoro::Task<T> awaitCompleter(std::shared_ptr<CompleterState<T>> state) {
    CompleterAwaiter<T> awaiter{std::move(state)};
    if constexpr (std::is_void_v<T>) {
        co_await awaiter;
    } else {
        co_return co_await awaiter;
    }
}

// Fails the shared state when the last producer handle goes away uncompleted.
template <typename T>
struct CompleterProducer {
    std::shared_ptr<CompleterState<T>> state = std::make_shared<CompleterState<T>>();
    CompleterProducer() = default;
    CompleterProducer(const CompleterProducer&) = delete;
    CompleterProducer& operator=(const CompleterProducer&) = delete;
    ~CompleterProducer() {
        if (!state->completed) {
            state->error = std::make_exception_ptr(BrokenPromiseError());
            state->settle();
        }
    }
};

}  // namespace async_detail

template <typename T = void>
class Completer {
  public:
    using value_type = T;

    Completer() : producer_(std::make_shared<async_detail::CompleterProducer<T>>()) {}

    // Completes the future with a value. Throws `StateError` when it is already completed.
    void complete(async_detail::Stored<T> value) requires(!std::is_void_v<T>) {
        auto& s = state();
        ensureOpen(s);
        s.value.emplace(std::move(value));
        s.settle();
    }

    // Completes a `Completer<void>`. Throws `StateError` when it is already completed.
    void complete() requires std::is_void_v<T> {
        auto& s = state();
        ensureOpen(s);
        s.value.emplace();
        s.settle();
    }

    // Completes the future with an error. Throws `StateError` when it is already completed.
    void completeError(std::exception_ptr error) {
        auto& s = state();
        ensureOpen(s);
        s.error = error ? error : std::make_exception_ptr(StateError("completeError without an error"));
        s.settle();
    }

    template <typename E>
    requires(!std::is_same_v<std::decay_t<E>, std::exception_ptr>) void completeError(E&& error) {
        completeError(std::make_exception_ptr(std::forward<E>(error)));
    }

    // True once complete or completeError was called.
    bool isCompleted() const { return producer_->state->completed; }

    // A new task that completes with this completer's outcome. Call it once per waiting caller.
    QCoro::Task<T> future() const { return async_detail::awaitCompleter<T>(producer_->state); }

    // Two handles are equal when they complete the same future.
    friend bool operator==(const Completer& a, const Completer& b) { return a.producer_ == b.producer_; }

  private:
    async_detail::CompleterState<T>& state() const { return *producer_->state; }
    static void ensureOpen(const async_detail::CompleterState<T>& s) {
        if (s.completed) {
            throw StateError("Future already completed");
        }
    }

    std::shared_ptr<async_detail::CompleterProducer<T>> producer_;
};

namespace async_detail {

template <typename T>
QCoro::Task<void> forwardOutcome(QCoro::Task<T> task, Completer<T> target) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
            if (!target.isCompleted()) {
                target.complete();
            }
        } else {
            auto value = co_await task;
            if (!target.isCompleted()) {
                target.complete(std::move(value));
            }
        }
    } catch (...) {
        if (!target.isCompleted()) {
            target.completeError(std::current_exception());
        }
    }
}

}  // namespace async_detail

// Waits for `task` at most `limit`. On time-out the result fails with `TimeoutError`; the task itself
// keeps running to its end and its outcome is dropped (a task cannot be stopped from outside).
template <typename T>
QCoro::Task<T> withTimeout(QCoro::Task<T> task, std::chrono::milliseconds limit) {
    Completer<T> outcome;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [outcome, limit]() mutable {
        if (!outcome.isCompleted()) {
            outcome.completeError(TimeoutError("Future not completed within " + std::to_string(limit.count()) + " ms"));
        }
    });
    timer.start(limit);
    async_detail::forwardOutcome<T>(std::move(task), outcome);
    if constexpr (std::is_void_v<T>) {
        co_await outcome.future();
    } else {
        co_return co_await outcome.future();
    }
}

}  // namespace qp
