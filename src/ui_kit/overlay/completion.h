// A one-time result that coroutines can await: completed once, every waiter resumes from the
// event loop (never inside the call that completes it).
#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace qp {

template <typename T>
class Completion {
  public:
    Completion() : state_(std::make_shared<State>()) {}

    bool isDone() const { return state_->value.has_value(); }
    const std::optional<T>& value() const { return state_->value; }

    // The first call wins; later calls change nothing.
    void complete(T value) const {
        if (state_->value) {
            return;
        }
        state_->value = std::move(value);
        auto waiters = std::exchange(state_->waiters, {});
        for (auto handle : waiters) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
        }
        auto callbacks = std::exchange(state_->callbacks, {});
        for (auto& callback : callbacks) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [callback, state = state_] { callback(*state->value); },
                Qt::QueuedConnection);
        }
    }

    // Runs `callback` with the value from the event loop once it is there.
    void then(std::function<void(const T&)> callback) const {
        if (state_->value) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [callback, state = state_] { callback(*state->value); },
                Qt::QueuedConnection);
            return;
        }
        state_->callbacks.push_back(std::move(callback));
    }

    auto operator co_await() const noexcept {
        struct Awaiter {
            std::shared_ptr<typename Completion::State> state;
            bool await_ready() const noexcept { return state->value.has_value(); }
            void await_suspend(std::coroutine_handle<> handle) { state->waiters.push_back(handle); }
            T await_resume() { return *state->value; }
        };
        return Awaiter{state_};
    }

  private:
    struct State {
        std::optional<T> value;
        std::vector<std::coroutine_handle<>> waiters;
        std::vector<std::function<void(const T&)>> callbacks;
    };
    std::shared_ptr<State> state_;
};

}  // namespace qp
