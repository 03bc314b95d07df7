#include "fluxon_component/async/async_mutex.h"

#include <list>

#include "fluxon_component/async/completer.h"

namespace qp {

struct AsyncMutex::State {
    bool locked = false;
    // A list, not a deque: an empty deque already holds a block of several hundred bytes, and every
    // page of a print job keeps a few mutexes that are seldom waited on.
    std::list<Completer<void>> waiters;

    void release() {
        if (!locked) {
            throw StateError("AsyncMutex unlocked while not locked");
        }
        if (waiters.empty()) {
            locked = false;
            return;
        }
        // Hand-over: the lock stays taken and now belongs to the first waiter.
        Completer<void> next = std::move(waiters.front());
        waiters.pop_front();
        next.complete();
    }
};

AsyncMutex::AsyncMutex() : state_(std::make_shared<State>()) {}

AsyncMutex::~AsyncMutex() = default;

AsyncMutex::Guard& AsyncMutex::Guard::operator=(Guard&& other) noexcept {
    if (this != &other) {
        unlock();
        state_ = std::move(other.state_);
    }
    return *this;
}

AsyncMutex::Guard::~Guard() { unlock(); }

void AsyncMutex::Guard::unlock() {
    if (auto state = std::move(state_)) {
        state->release();
    }
}

QCoro::Task<void> AsyncMutex::acquireLock(std::shared_ptr<State> state) {
    if (!state->locked) {
        state->locked = true;
        co_return;
    }
    QCoro::Task<void> handedOver;
    {
        Completer<void> turn;
        state->waiters.push_back(turn);
        handedOver = turn.future();
    }
    // Wait without keeping the lock alive: when the mutex goes away, its waiters fail instead of
    // waiting forever.
    state.reset();
    co_await handedOver;
}

QCoro::Task<void> AsyncMutex::lock() { return acquireLock(state_); }

QCoro::Task<AsyncMutex::Guard> AsyncMutex::scopedLock() {
    std::weak_ptr<State> weak = state_;
    co_await acquireLock(state_);
    // The lock may have been handed over just before the mutex went away; the guard then holds nothing.
    co_return Guard(weak.lock());
}

bool AsyncMutex::tryLock() {
    if (state_->locked) {
        return false;
    }
    state_->locked = true;
    return true;
}

void AsyncMutex::unlock() { state_->release(); }

bool AsyncMutex::isLocked() const { return state_->locked; }

int AsyncMutex::waiterCount() const { return static_cast<int>(state_->waiters.size()); }

}  // namespace qp
