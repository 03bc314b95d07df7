// retry: calls an asynchronous yes/no task up to three times.
#pragma once

#include <qcoro/qcorotask.h>

#include <functional>

namespace qp {

// Awaits `task` up to 3 times and yields true as soon as it answers true. After each false answer it
// writes a console line with the attempts left (2, 1, 0) and the delay before the next attempt (zero:
// the next turn of the event loop); after the third false answer it writes a failure line and yields
// false. A failure thrown by the task is not caught.
QCoro::Task<bool> retry(std::function<QCoro::Task<bool>()> task);

}  // namespace qp
