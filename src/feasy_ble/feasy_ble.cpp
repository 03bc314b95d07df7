/*
 * Turns the callback-style native bridge into awaitable scan, connect and disconnect calls. A
 * request goes out through hostApi_, and its outcome comes back later through a Result callback.
 * connectWait_ can be finished by the failure handler of the host call, by connectResult or by
 * disconnectResult, so each of them goes through bleCompleteIfPending. Code that uses members
 * after a suspension copies alive_ beforehand and tests the copy on resuming.
 */
#include "feasy_ble/feasy_ble.h"

#include <QDebug>

namespace qp::feasy_ble {

namespace {

QString stateName(ConnectState s) {
    switch (s) {
        case ConnectState::success:
            return QStringLiteral("ConnectState.success");
        case ConnectState::fail:
            return QStringLiteral("ConnectState.fail");
        case ConnectState::disconnect:
            return QStringLiteral("ConnectState.disconnect");
    }
    return {};
}

}  // namespace

// A missing name is shown as null: identifier AA without a name gives AA(null).
QString FeasyBle::describe(const Peripheral& p) {
    return p.identifier() + QLatin1Char('(') + p.peripheral.name.value_or(QStringLiteral("null")) + QLatin1Char(')');
}

QDebug FeasyBle::trace() { return qInfo().noquote() << "[FeasyBle]"; }

QDebug FeasyBle::warn() { return qWarning().noquote() << "[FeasyBle]"; }

QCoro::Task<std::optional<Stream<Peripheral>>> FeasyBle::startScan() {
    auto alive = alive_;
    Stream<Peripheral> sink;
    auto call = hostApi_.startScan();
    const bool on = co_await std::move(call);
    // The bridge may be gone by the time the reply arrives; the local copy can still be tested
    // without reading a member.
    if (!*alive) co_return std::nullopt;
    trace() << "bluetooth on at scan start:" << on;
    if (!on) {
        stopScan();
        co_return std::nullopt;
    }
    scanSink_ = sink;
    scanning_.add(true);
    co_return sink;
}

QCoro::Task<ConnectState> FeasyBle::connect(Peripheral peripheral) {
    auto alive = alive_;
    if (current_) {
        trace() << "already connected to" << describe(*current_) << "- disconnecting first";
        auto leaving = disconnect();
        co_await std::move(leaving);
        if (!*alive) co_return ConnectState::fail;
    }
    // Only the bridge keeps the wait: a wait that is never answered goes away with the bridge.
    connectWait_ = Completer<ConnectState>();
    // Taken before the host call is fired, so that even an immediate failure finds a wait to
    // complete.
    auto answer = connectWait_->future();
    fireHostCall(hostApi_.connect(std::move(peripheral)), QStringLiteral("connect"),
                 [this] { bleCompleteIfPending(connectWait_, ConnectState::fail); });
    // No member is read after this point, so resuming needs no alive test.
    const ConnectState state = co_await std::move(answer);
    co_return state;
}

// current_ is updated before the wait is completed, so code resumed by the answer already sees the
// new peripheral, or none after a failure.
void FeasyBle::connectResult(const Peripheral& peripheral, ConnectState state) {
    trace() << "native connect result" << describe(peripheral) << stateName(state);
    if (state == ConnectState::success) {
        current_ = peripheral;
        connected_.add(true);
    } else {
        current_.reset();
    }
    bleCompleteIfPending(connectWait_, state);
}

QCoro::Task<void> FeasyBle::disconnect() {
    trace() << "disconnecting";
    return disconnectPeripheral(current_);
}

// A disconnect report also answers a connect that is still waiting, which then returns
// ConnectState.disconnect.
void FeasyBle::disconnectResult(const Peripheral& peripheral) {
    trace() << "native disconnect" << describe(peripheral);
    bleCompleteIfPending(connectWait_, ConnectState::disconnect);
    connectionLost();
}

void FeasyBle::sendResult(const Peripheral& peripheral, bool first, bool second) {
    trace() << "native send progress" << describe(peripheral) << first << second;
    // Only a positive first flag ends the send; anything else leaves it pending.
    if (first) bleCompleteIfPending(sendWait_, true);
}

void FeasyBle::bleStateResult(BleState) {}

void FeasyBle::scanResult(const Peripheral& peripheral, bool) { addScanned(peripheral); }

}  // namespace qp::feasy_ble
