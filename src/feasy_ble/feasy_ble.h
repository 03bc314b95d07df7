// The application side of the Feasy BLE-module bridge: scan, connect, send and receive through the
// native module SDK. Like the IVT bridge, but the connect answer is a ConnectState, there is no
// service discovery, and a send completes only on a positive send report.
//
// A host call that fails ends its pending wait as a failure (false, ConnectState.fail), logged.
#pragma once

#include <optional>

#include "feasy_ble/feasy_ble_messages.h"
#include "ivt_ble/ble_module_bridge.h"

namespace qp::feasy_ble {

class FeasyBle : public BleModuleBridge<FeasyBle, FeasyBleHostApi, FeasyBleCallbackApi, Peripheral> {
    using Base = BleModuleBridge<FeasyBle, FeasyBleHostApi, FeasyBleCallbackApi, Peripheral>;
    friend Base;

  public:
    explicit FeasyBle(BinaryMessenger* messenger) : Base(messenger) {}

    // The stream of reported peripherals, or none when the native side says Bluetooth is off.
    QCoro::Task<std::optional<Stream<Peripheral>>> startScan();
    QCoro::Task<ConnectState> connect(Peripheral peripheral);
    QCoro::Task<void> disconnect();

    // FeasyBleCallbackApi
    void scanResult(const Peripheral& peripheral, bool flag) override;
    void connectResult(const Peripheral& peripheral, ConnectState state) override;
    void disconnectResult(const Peripheral& peripheral) override;
    void sendResult(const Peripheral& peripheral, bool first, bool second) override;
    void bleStateResult(BleState state) override;

  private:
    static QString describe(const Peripheral& p);
    // The bridge's lines go to the console, after "[FeasyBle]".
    static QDebug trace();
    static QDebug warn();

    std::optional<Completer<ConnectState>> connectWait_;
};

}  // namespace qp::feasy_ble
