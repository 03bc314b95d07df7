// AsyncMutex: a first-in-first-out lock for coroutines on the UI event loop.
//
//     qp::AsyncMutex lock;
//     {
//         auto guard = co_await lock.scopedLock();   // waits, yielding to the event loop
//         co_await writeSomething();
//     }                                             // released here, the next waiter takes it over
//     int n = co_await lock.protect([&]() -> QCoro::Task<int> { co_return co_await count(); });
//
// Rules:
// - Strict FIFO: the lock is handed straight to the longest waiter on release; a caller arriving
//   later never overtakes a waiter.
// - Not re-entrant: a coroutine that locks twice waits for itself forever.
// - A waiter resumes on a later turn of the event loop.
// - Destroying the mutex while coroutines wait makes them fail with `BrokenPromiseError`; guards
//   that outlive the mutex stay safe to release.
// - UI thread only.
#pragma once

#include <qcoro/qcorotask.h>

#include <memory>
#include <type_traits>
#include <utility>

namespace qp {

class AsyncMutex {
    struct State;

  public:
    // Holds the lock until destroyed, moved from or `unlock`ed.
    class Guard {
      public:
        Guard() = default;
        Guard(Guard&& other) noexcept : state_(std::move(other.state_)) {}
        Guard& operator=(Guard&& other) noexcept;
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        ~Guard();

        // Releases the lock early; does nothing when this guard holds nothing.
        void unlock();
        bool ownsLock() const { return state_ != nullptr; }

      private:
        friend class AsyncMutex;
        explicit Guard(std::shared_ptr<State> state) : state_(std::move(state)) {}
        std::shared_ptr<State> state_;
    };

    AsyncMutex();
    ~AsyncMutex();
    AsyncMutex(const AsyncMutex&) = delete;
    AsyncMutex& operator=(const AsyncMutex&) = delete;

    // Completes once the caller owns the lock; the caller must call `unlock` later.
    QCoro::Task<void> lock();
    // Completes with a guard once the caller owns the lock.
    QCoro::Task<Guard> scopedLock();
    // Takes the lock when it is free and nobody waits; returns whether it did.
    bool tryLock();
    // Releases the lock (handing it to the first waiter). Throws `StateError` when it is not locked.
    void unlock();

    bool isLocked() const;
    // Number of coroutines waiting for the lock.
    int waiterCount() const;

    // Runs `body()` (returning a `QCoro::Task<R>`) while holding the lock and gives back its result;
    // the lock is released whether the body succeeds or throws.
    template <typename F>
    auto protect(F body) -> std::invoke_result_t<F> {
        auto guard = co_await scopedLock();
        co_return co_await body();
    }

  private:
    static QCoro::Task<void> acquireLock(std::shared_ptr<State> state);

    std::shared_ptr<State> state_;
};

}  // namespace qp
