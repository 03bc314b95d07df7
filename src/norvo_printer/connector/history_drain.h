// The history drain of the Bluetooth connectors: a printer may still hold replies from an earlier
// session and sends them as soon as the link is up. Until 500 ms pass without any received value,
// values are discarded (and each restarts the quiet time); only then does the connect answer.
#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>

#include "fluxon_component/async/completer.h"
#include "fluxon_component/async/stream.h"
#include "fluxon_component/timing/timer_source.h"

namespace qp {

class HistoryDrain {
  public:
    static constexpr int kQuietMs = 500;

    // `doneLog` is logged (trace) when the quiet time ends the drain.
    explicit HistoryDrain(QString doneLog = QStringLiteral("500ms内没有历史数据")) : doneLog_(std::move(doneLog)) {}

    // A new drain signal; values are discarded until it completes.
    void begin();
    // Drops the drain signal without completing it: values pass again.
    void forget() { signal_.reset(); }
    // Drops the drain signal and stops the quiet timer.
    void cancel();
    // (Re)starts the quiet timer (on the current timer source).
    void startTimer();
    // True while a drain signal is pending: the value is logged and discarded, the timer restarted.
    bool swallow(const QByteArray& value, const QString& logPrefix = QStringLiteral("收到历史数据: "));
    bool pending() const { return signal_ && !signal_->isCompleted(); }
    bool exists() const { return signal_.has_value(); }
    // Ends when the drain signal completes (at once when there is none or it is complete).
    QCoro::Task<void> wait() const;
    // Starts the quiet timer and ends when the drain completes: the last step of a connect.
    QCoro::Task<void> quiet();
    // A value received from the printer: swallowed while draining, otherwise passed to `received`
    // (unless that stream is closed).
    void deliver(const QByteArray& value, BroadcastStream<QByteArray>& received,
                 const QString& logPrefix = QStringLiteral("收到历史数据: "));

  private:
    void fire();

    QString doneLog_;
    std::optional<Completer<void>> signal_;
    std::unique_ptr<KitTimer> timer_;
};

// "[1, 2, 3]": bytes as the log lines of the Bluetooth connectors show them.
QString bluetoothByteListText(const QByteArray& bytes);

}  // namespace qp
