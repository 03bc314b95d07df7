// The application side of the Feasy BLE-module bridge: scan, connect, send and receive through the
// native module SDK. Like the IVT bridge, but the connect answer is a ConnectState, there is no
// service discovery, and a send completes only on a positive send report.
//
// A host call that fails ends its pending wait as a failure (false, ConnectState.fail), logged.
#pragma once

#include "feasy_ble/feasy_ble_messages.h"
#include "fluxon_component/async/completer.h"
#include "fluxon_component/async/stream.h"

#include <memory>
#include <optional>

namespace qp::feasy_ble {

class FeasyBle : public FeasyBleCallbackApi {
  public:
    // The process-wide bridge on BleBridgeMessenger's messenger, made on first use.
    static FeasyBle& instance();
    explicit FeasyBle(BinaryMessenger* messenger);
    ~FeasyBle() override;
    FeasyBle(const FeasyBle&) = delete;
    FeasyBle& operator=(const FeasyBle&) = delete;

    // The stream of reported peripherals, or none when the native side says Bluetooth is off.
    QCoro::Task<std::optional<Stream<Peripheral>>> startScan();
    QCoro::Task<void> stopScan();
    QCoro::Task<ConnectState> connect(Peripheral peripheral);
    QCoro::Task<void> disconnect();
    QCoro::Task<bool> send(QByteArray bytes);
    BroadcastStream<QByteArray> getReceivedDataStream();
    BroadcastStream<bool> isConnected() { return connected_; }
    BroadcastStream<bool> isScanning() { return scanning_; }

    const std::optional<Peripheral>& currentPeripheral() const { return current_; }

    // FeasyBleCallbackApi
    void scanResult(const Peripheral& peripheral, bool flag) override;
    void connectResult(const Peripheral& peripheral, ConnectState state) override;
    void disconnectResult(const Peripheral& peripheral) override;
    void sendResult(const Peripheral& peripheral, bool first, bool second) override;
    void bleStateResult(BleState state) override;
    void receiveData(const QByteArray& bytes) override;

  private:
    void fireHostCall(QCoro::Task<void> call, QString what, std::function<void()> onFailure);

    BinaryMessenger* messenger_;
    FeasyBleHostApi hostApi_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::optional<Peripheral> current_;
    std::optional<Stream<Peripheral>> scanSink_;
    std::optional<Completer<ConnectState>> connectWait_;
    std::optional<Completer<void>> disconnectWait_;
    std::optional<Completer<bool>> sendWait_;
    std::optional<BroadcastStream<QByteArray>> received_;
    BroadcastStream<bool> scanning_;
    BroadcastStream<bool> connected_;
};

}  // namespace qp::feasy_ble
