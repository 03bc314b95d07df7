// Scheduling on the UI event loop: the one place where the asynchronous building blocks hand work
// over to the next turn of the loop.
//
// Two pitfalls of coroutines with this QCoro version and compiler, for every coroutine of the system:
// - `co_return member_;` (any lvalue) MOVES from it: QCoro's return_value(U&&) takes the lvalue as a
//   forwarding reference and moves. Write `co_return T(member_);` to keep the original.
// - `QCoro::waitFor` never returns when the task throws; tests use `qp::test::await`.
#pragma once

#include <qcoro/qcorotask.h>

#include <functional>

namespace qp {

// Runs `fn` on a later turn of the application's event loop (in posting order), on the thread of the
// application object. Without an application object `fn` runs at once.
void postToEventLoop(std::function<void()> fn);

// Suspends the calling coroutine until the next turn of the event loop (a zero-length delay).
QCoro::Task<void> yieldToEventLoop();

}  // namespace qp
