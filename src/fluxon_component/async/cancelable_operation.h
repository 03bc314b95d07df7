// Cancellable operations: `CancelableCompleter<T>` produces a `CancelableOperation<T>` that a consumer
// can cancel.
//
//     qp::CancelableCompleter<QImage> completer([] { qInfo() << "cancelled"; });
//     completer.complete(renderAsync());               // a value or a running task
//     auto operation = completer.operation();
//     operation.cancel();                              // the task's value will be dropped
//
//     auto op = qp::CancelableOperation<int>::fromTask(compute());
//     std::optional<int> v = co_await op.valueOrCancellation();   // nullopt when cancelled
//
// Cancelling cannot stop a running task (coroutines have no cancellation here); it makes its outcome
// be ignored and runs the cancel action once. UI thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "fluxon_component/async/completer.h"

namespace qp {

template <typename T>
class CancelableOperation;

namespace async_detail {

template <typename T>
struct CancelableState {
    Completer<T> outcome;         // completed with the value, the error, or OperationCancelledError
    bool completeCalled = false;  // complete or completeError was called
    bool resultArrived = false;   // the value or error arrived (not by cancelling)
    bool canceled = false;
    std::function<void()> onCancel;

    void deliverValue(Stored<T> value) {
        if (canceled || outcome.isCompleted()) {
            return;
        }
        resultArrived = true;
        if constexpr (std::is_void_v<T>) {
            outcome.complete();
        } else {
            outcome.complete(std::move(value));
        }
    }
    void deliverError(std::exception_ptr error) {
        if (canceled || outcome.isCompleted()) {
            return;
        }
        resultArrived = true;
        outcome.completeError(error);
    }
    void cancel() {
        if (canceled || resultArrived) {
            return;
        }
        canceled = true;
        outcome.completeError(OperationCancelledError());
        if (auto action = std::move(onCancel)) {
            onCancel = nullptr;
            action();
        }
    }
};

template <typename T>
QCoro::Task<void> driveCancelable(QCoro::Task<T> task, std::shared_ptr<CancelableState<T>> state) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
            state->deliverValue({});
        } else {
            state->deliverValue(co_await task);
        }
    } catch (...) {
        state->deliverError(std::current_exception());
    }
}

}  // namespace async_detail

// The producing side of a cancellable operation.
template <typename T>
class CancelableCompleter {
  public:
    // `onCancel` runs once when the operation is cancelled before its outcome arrived.
    explicit CancelableCompleter(std::function<void()> onCancel = {})
        : state_(std::make_shared<async_detail::CancelableState<T>>()) {
        state_->onCancel = std::move(onCancel);
    }

    // Completes with a value. Ignored after cancellation; throws `StateError` when already completed.
    void complete(async_detail::Stored<T> value) requires(!std::is_void_v<T>) {
        if (markCompleted()) {
            state_->deliverValue(std::move(value));
        }
    }
    void complete() requires std::is_void_v<T> {
        if (markCompleted()) {
            state_->deliverValue({});
        }
    }
    // Completes with the outcome of a running task (which arrives later; dropped after cancellation).
    void complete(QCoro::Task<T> task) {
        if (markCompleted()) {
            async_detail::driveCancelable<T>(std::move(task), state_);
        }
    }
    void completeError(std::exception_ptr error) {
        if (markCompleted()) {
            state_->deliverError(error);
        }
    }
    template <typename E>
    requires(!std::is_same_v<std::decay_t<E>, std::exception_ptr>) void completeError(E&& error) {
        completeError(std::make_exception_ptr(std::forward<E>(error)));
    }

    // True once complete or completeError was called.
    bool isCompleted() const { return state_->completeCalled; }
    bool isCanceled() const { return state_->canceled; }

    CancelableOperation<T> operation() const { return CancelableOperation<T>(state_); }

    // Same completer (shared state).
    friend bool operator==(const CancelableCompleter& a, const CancelableCompleter& b) { return a.state_ == b.state_; }

  private:
    bool markCompleted() {
        if (state_->canceled) {
            state_->completeCalled = true;
            return false;
        }
        if (state_->completeCalled) {
            throw StateError("Operation already completed");
        }
        state_->completeCalled = true;
        return true;
    }

    std::shared_ptr<async_detail::CancelableState<T>> state_;
};

// The consuming side: await it, or cancel it.
template <typename T>
class CancelableOperation {
  public:
    // Wraps a running task.
    static CancelableOperation fromTask(QCoro::Task<T> task, std::function<void()> onCancel = {}) {
        CancelableCompleter<T> completer(std::move(onCancel));
        completer.complete(std::move(task));
        return completer.operation();
    }

    // The outcome: the value, or the error; fails with `OperationCancelledError` when cancelled first.
    QCoro::Task<T> value() const { return state_->outcome.future(); }

    // The value, or nullopt when the operation was cancelled first; errors are thrown.
    QCoro::Task<std::optional<async_detail::Stored<T>>> valueOrCancellation() const { return orCancellation(state_); }

    // Cancels unless the outcome already arrived: the outcome is then dropped and the cancel action runs.
    void cancel() { state_->cancel(); }

    // True once the value or error arrived (cancelling does not complete an operation).
    bool isCompleted() const { return state_->resultArrived; }
    bool isCanceled() const { return state_->canceled; }

    // Same operation (shared state).
    friend bool operator==(const CancelableOperation& a, const CancelableOperation& b) { return a.state_ == b.state_; }

  private:
    friend class CancelableCompleter<T>;
    explicit CancelableOperation(std::shared_ptr<async_detail::CancelableState<T>> state) : state_(std::move(state)) {}

    static QCoro::Task<std::optional<async_detail::Stored<T>>> orCancellation(
        std::shared_ptr<async_detail::CancelableState<T>> state) {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await state->outcome.future();
                co_return std::monostate{};
            } else {
                co_return co_await state->outcome.future();
            }
        } catch (const OperationCancelledError&) {
            if (state->canceled) {
                co_return std::nullopt;
            }
            throw;
        }
    }

    std::shared_ptr<async_detail::CancelableState<T>> state_;
};

// Completion that never fails on a finished or cancelled handle.
namespace CancelableCompleterExt {

// Completes `completer` with `value` only when it is neither completed nor cancelled.
template <typename T>
void completerSafe(CancelableCompleter<T>& completer, async_detail::Stored<T> value) {
    if (completer.isCompleted() || completer.isCanceled()) {
        return;
    }
    if constexpr (std::is_void_v<T>) {
        completer.complete();
    } else {
        completer.complete(std::move(value));
    }
}

// Completes `completer` with `error` only when it is neither completed nor cancelled.
template <typename T>
void completerErrorSafe(CancelableCompleter<T>& completer, std::exception_ptr error) {
    if (completer.isCompleted() || completer.isCanceled()) {
        return;
    }
    completer.completeError(error);
}

}  // namespace CancelableCompleterExt

}  // namespace qp
