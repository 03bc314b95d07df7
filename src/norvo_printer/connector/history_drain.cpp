/*
 * Holds back stale bytes after a link opens until nothing has arrived for kQuietMs. begin makes
 * the drain pending, quiet starts the timer, and fire completes the signal that wait is suspended
 * on. Received bytes come in through deliver, which swallows them while the drain is pending and
 * passes them on afterwards.
 */
#include "norvo_printer/connector/history_drain.h"

#include <QStringList>

#include "norvo_picture/utils/np_logger.h"

namespace qp {

void HistoryDrain::begin() { signal_ = Completer<void>(); }

void HistoryDrain::startTimer() {
    // Replacing the timer drops the earlier one, so the full quiet time counts again from the
    // latest swallowed value.
    timer_ = TimerSource::current().createTimer();
    QObject::connect(timer_.get(), &KitTimer::timeout, [this] { fire(); });
    timer_->start(kQuietMs, true);
}

void HistoryDrain::fire() {
    if (pending()) signal_->complete();
    if (timer_) timer_->stop();
    NPLogger::trace(doneLog_);
}

void HistoryDrain::cancel() {
    signal_.reset();
    timer_.reset();
}

bool HistoryDrain::swallow(const QByteArray& value, const QString& logPrefix) {
    if (!pending()) return false;
    NPLogger::trace([&] { return logPrefix + bluetoothByteListText(value); });
    startTimer();
    return true;
}

QCoro::Task<void> HistoryDrain::wait() const {
    if (!signal_ || signal_->isCompleted()) co_return;
    auto done = signal_->future();
    co_await std::move(done);
}

QCoro::Task<void> HistoryDrain::quiet() {
    startTimer();
    return wait();
}

void HistoryDrain::deliver(const QByteArray& value, BroadcastStream<QByteArray>& received, const QString& logPrefix) {
    if (swallow(value, logPrefix)) return;
    if (!received.isClosed()) received.add(value);
}

QString bluetoothByteListText(const QByteArray& bytes) {
    QStringList parts;
    parts.reserve(bytes.size());
    // The cast keeps high bytes positive where char is signed: 0xFF prints as 255, not -1.
    for (char c : bytes) parts << QString::number(static_cast<uint8_t>(c));
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

}  // namespace qp
