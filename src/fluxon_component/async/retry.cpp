/*
 * Repeats a yes/no coroutine until it succeeds or the attempts run out, logging each refusal and
 * giving the event loop a turn in between.
 */
#include "fluxon_component/async/retry.h"

#include <QDebug>

#include "fluxon_component/async/event_loop_post.h"

namespace qp {

namespace {

constexpr int kMaxAttempts = 3;

// Durations are written the way the rest of the console output writes them: h:mm:ss.micro.
QString durationText(std::chrono::microseconds delay) {
    // For example, 3661000250 microseconds becomes 1:01:01.000250; hours are not padded.
    const qint64 us = delay.count();
    return QStringLiteral("%1:%2:%3.%4")
        .arg(us / 3'600'000'000)
        .arg((us / 60'000'000) % 60, 2, 10, QLatin1Char('0'))
        .arg((us / 1'000'000) % 60, 2, 10, QLatin1Char('0'))
        .arg(us % 1'000'000, 6, 10, QLatin1Char('0'));
}

}  // namespace

QCoro::Task<bool> retry(std::function<QCoro::Task<bool>()> task) {
    // Only feeds the log text; the actual pause is the yield below, so the two must be changed
    // together.
    const std::chrono::microseconds delay{0};
    for (int attempt = 1; attempt <= kMaxAttempts; ++attempt) {
        if (co_await task()) {
            co_return true;
        }
        qInfo().noquote() << QStringLiteral("[retry] attempt %1 failed, %2 attempts left, next attempt after %3")
                                 .arg(attempt)
                                 .arg(kMaxAttempts - attempt)
                                 .arg(durationText(delay));
        // Also runs after the last refusal, so the final false comes one loop turn after that
        // attempt.
        co_await yieldToEventLoop();
    }
    qInfo().noquote() << QStringLiteral("[retry] retrying failed after %1 attempts").arg(kMaxAttempts);
    co_return false;
}

}  // namespace qp
