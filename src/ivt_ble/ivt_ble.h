// The application side of the IVT BLE-module bridge: scan, connect (with service discovery and the
// start of the module's data service), send and receive through the native module SDK.
//
// The native side answers every request by a callback; the pending request waits until that
// callback arrives. A host call that fails ends its pending wait as a failure (false), logged.
#pragma once

#include "fluxon_component/async/completer.h"
#include "fluxon_component/async/stream.h"
#include "ivt_ble/ivt_ble_messages.h"

#include <memory>
#include <optional>

namespace qp {

class IvtBle : public IvtBleCallbackApi {
  public:
    static constexpr const char* kDefaultMainService = "FF00";

    // The process-wide bridge on BleBridgeMessenger's messenger, made on first use.
    static IvtBle& instance();
    // A bridge on `messenger`; registers the callback handlers there for its lifetime.
    explicit IvtBle(BinaryMessenger* messenger);
    ~IvtBle() override;
    IvtBle(const IvtBle&) = delete;
    IvtBle& operator=(const IvtBle&) = delete;

    // Starts the module scan; the stream gets every reported peripheral until stopScan.
    QCoro::Task<Stream<IvtCBPeripheral>> startScan();
    QCoro::Task<void> stopScan();
    // True once the peripheral is connected and its main service (default "FF00") started.
    QCoro::Task<bool> connect(IvtCBPeripheral peripheral, std::optional<QString> mainServiceUuid);
    QCoro::Task<void> disconnect(std::optional<IvtCBPeripheral> tmpPeripheral = std::nullopt);
    // False at once without a connected peripheral or while another send is in flight.
    QCoro::Task<bool> send(QByteArray bytes);
    BroadcastStream<QByteArray> getReceivedDataStream();
    BroadcastStream<bool> isConnected() { return connected_; }
    BroadcastStream<bool> isScanning() { return scanning_; }

    const std::optional<IvtCBPeripheral>& currentPeripheral() const { return current_; }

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
    void receiveData(const QByteArray& bytes) override;

  private:
    QCoro::Task<void> handleConnectSuccess(IvtCBPeripheral peripheral);
    QCoro::Task<void> connectFailedAndDisconnect(IvtCBPeripheral peripheral);
    // Runs a host call without waiting; a failure is logged and handed to `onFailure`.
    void fireHostCall(QCoro::Task<void> call, QString what, std::function<void()> onFailure);

    BinaryMessenger* messenger_;
    IvtBleHostApi hostApi_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::optional<QString> mainService_;
    std::optional<IvtCBPeripheral> current_;
    std::optional<Stream<IvtCBPeripheral>> scanSink_;
    std::optional<Completer<bool>> connectWait_;
    std::optional<Completer<QStringList>> discoveryWait_;
    std::optional<Completer<bool>> serviceStartWait_;
    std::optional<Completer<void>> disconnectWait_;
    std::optional<Completer<bool>> sendWait_;
    std::optional<BroadcastStream<QByteArray>> received_;
    BroadcastStream<bool> scanning_;
    BroadcastStream<bool> connected_;
};

}  // namespace qp
