// The application side of the IVT BLE-module bridge: scan, connect (with service discovery and the
// start of the module's data service), send and receive through the native module SDK.
//
// The native side answers every request by a callback; the pending request waits until that
// callback arrives. A host call that fails ends its pending wait as a failure (false), logged.
#pragma once

#include <optional>

#include "ivt_ble/ble_module_bridge.h"
#include "ivt_ble/ivt_ble_messages.h"

namespace qp {

class IvtBle : public BleModuleBridge<IvtBle, IvtBleHostApi, IvtBleCallbackApi, IvtCBPeripheral> {
    using Base = BleModuleBridge<IvtBle, IvtBleHostApi, IvtBleCallbackApi, IvtCBPeripheral>;
    friend Base;

  public:
    static constexpr const char* kDefaultMainService = "FF00";

    // A bridge on `messenger`; registers the callback handlers there for its lifetime.
    explicit IvtBle(BinaryMessenger* messenger) : Base(messenger) {}

    // Starts the module scan; the stream gets every reported peripheral until stopScan.
    QCoro::Task<Stream<IvtCBPeripheral>> startScan();
    // True once the peripheral is connected and its main service (default "FF00") started.
    QCoro::Task<bool> connect(IvtCBPeripheral peripheral, std::optional<QString> mainServiceUuid);
    QCoro::Task<void> disconnect(std::optional<IvtCBPeripheral> tmpPeripheral = std::nullopt);

    // IvtBleCallbackApi
    void scanResult(const IvtCBPeripheral& peripheral) override;
    void connectResult(const IvtCBPeripheral& peripheral, bool success) override;
    void discoverServicesResult(const IvtCBPeripheral& peripheral,
                                const QList<std::optional<QString>>& serviceUuids) override;
    void startServiceResult(const IvtCBPeripheral& peripheral, const QString& serviceUuid, bool success) override;
    void disconnectResult(const IvtCBPeripheral& peripheral) override;
    void sendState(bool flowControl, qint64 mtu) override;
    void sendResult(bool success) override;
    void bleStateResult(IvtBleState state) override;

  private:
    QCoro::Task<void> handleConnectSuccess(IvtCBPeripheral peripheral);
    QCoro::Task<void> connectFailedAndDisconnect(IvtCBPeripheral peripheral);

    static QString describe(const IvtCBPeripheral& p);
    static QDebug trace();
    static QDebug warn();

    std::optional<QString> mainService_;
    std::optional<Completer<bool>> connectWait_;
    std::optional<Completer<QStringList>> discoveryWait_;
    std::optional<Completer<bool>> serviceStartWait_;
};

}  // namespace qp
