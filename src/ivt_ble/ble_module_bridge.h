// What the BLE-module bridges (the IVT and Feasy module SDKs) share: the host API on a messenger, the
// callback handlers registered for the bridge's lifetime, host calls fired without waiting, the scan
// sink, the disconnect, the one send in flight and the received-data stream.
//
// `Derived` gives the peripheral's text for the log (`describe`) and the bridge's log streams
// (`trace`, `warn`).
#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QDebug>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "fluxon_component/async/completer.h"
#include "fluxon_component/async/stream.h"
#include "fluxon_component/extensions/exception_text.h"
#include "ivt_ble/ble_bridge_channel.h"

namespace qp {

template <class Derived, class HostApi, class CallbackApi, class Peripheral>
class BleModuleBridge : public CallbackApi {
  public:
    // The process-wide bridge on BleBridgeMessenger's messenger, made on first use.
    static Derived& instance() {
        static Derived* bridge = new Derived(BleBridgeMessenger::get());
        return *bridge;
    }

    BleModuleBridge(const BleModuleBridge&) = delete;
    BleModuleBridge& operator=(const BleModuleBridge&) = delete;

    ~BleModuleBridge() override {
        *alive_ = false;
        CallbackApi::setUp(messenger_, nullptr);
    }

    QCoro::Task<void> stopScan() {
        auto alive = alive_;
        auto call = hostApi_.stopScan();
        co_await std::move(call);
        if (!*alive) co_return;
        if (scanSink_) scanSink_->close();
        scanning_.add(false);
        scanSink_.reset();
        Derived::trace() << "scanning stopped";
    }

    // False at once without a connected peripheral or while another send is in flight.
    QCoro::Task<bool> send(QByteArray bytes) {
        Derived::trace() << "send to" << (current_ ? Derived::describe(*current_) : QStringLiteral("null"))
                         << "previous send complete:" << !blePending(sendWait_);
        if (!current_ || blePending(sendWait_)) co_return false;
        sendWait_ = Completer<bool>();
        auto answer = sendWait_->future();
        fireHostCall(hostApi_.send(*current_, std::move(bytes)), QStringLiteral("send"),
                     [this] { bleCompleteIfPending(sendWait_, false); });
        const bool sent = co_await std::move(answer);
        co_return sent;
    }

    BroadcastStream<QByteArray> getReceivedDataStream() {
        if (!received_ || received_->isClosed()) received_ = BroadcastStream<QByteArray>();
        return *received_;
    }
    BroadcastStream<bool> isConnected() { return connected_; }
    BroadcastStream<bool> isScanning() { return scanning_; }

    const std::optional<Peripheral>& currentPeripheral() const { return current_; }

    void receiveData(const QByteArray& bytes) override {
        Derived::trace() << "received" << bytes.toHex(' ');
        if (received_ && !received_->isClosed()) received_->add(bytes);
    }

  protected:
    // Registers the callback handlers on `messenger` for the bridge's lifetime.
    explicit BleModuleBridge(BinaryMessenger* messenger) : messenger_(messenger), hostApi_(messenger) {
        CallbackApi::setUp(messenger_, this);
    }

    // Runs a host call without waiting; a failure is logged and, while the bridge lives, handed to
    // `onFailure`.
    void fireHostCall(QCoro::Task<void> call, QString what, std::function<void()> onFailure) {
        runHostCall(std::move(call), std::move(what), alive_, std::move(onFailure));
    }

    void addScanned(const Peripheral& peripheral) {
        if (scanSink_ && !scanSink_->isClosed()) scanSink_->add(peripheral);
    }

    // Asks the native side to disconnect `target` and waits for its report; does nothing without a
    // target or while another disconnect is pending.
    QCoro::Task<void> disconnectPeripheral(std::optional<Peripheral> target) {
        if (blePending(disconnectWait_) || !target) co_return;
        disconnectWait_ = Completer<void>();
        auto answer = disconnectWait_->future();
        fireHostCall(hostApi_.disconnect(*target), QStringLiteral("disconnect"),
                     [this] { bleCompleteIfPending(disconnectWait_); });
        co_await std::move(answer);
    }

    // The link went away: a pending disconnect and send end, the peripheral is forgotten.
    void connectionLost() {
        bleCompleteIfPending(disconnectWait_);
        connected_.add(false);
        current_.reset();
        bleCompleteIfPending(sendWait_, false);
    }

    BinaryMessenger* messenger_;
    HostApi hostApi_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::optional<Peripheral> current_;
    std::optional<Stream<Peripheral>> scanSink_;
    std::optional<Completer<void>> disconnectWait_;
    std::optional<Completer<bool>> sendWait_;
    std::optional<BroadcastStream<QByteArray>> received_;
    BroadcastStream<bool> scanning_;
    BroadcastStream<bool> connected_;

  private:
    static QCoro::Task<void> runHostCall(QCoro::Task<void> call, QString what, std::shared_ptr<bool> alive,
                                         std::function<void()> onFailure) {
        try {
            co_await std::move(call);
        } catch (...) {
            Derived::warn() << "native" << what << "call failed:" << exceptionText(std::current_exception());
            if (*alive && onFailure) onFailure();
        }
    }
};

}  // namespace qp
