// The Bluetooth Low Energy transport of a Windows build: finds label printers by their advertised
// names (each device once per scan), opens a link, selects the model template's write and notify
// characteristics, drains old replies and writes in chunks as large as the granted MTU allows.
// In this build the registry creates it and never lists it, so it never scans or connects.
#pragma once

#include <memory>
#include <optional>
#include <set>

#include "norvo_printer/connector/base_connector.h"
#include "norvo_printer/connector/np_connectors.h"
#include "norvo_printer/connector/win_ble_central.h"

namespace qp {

class WinBleConnector : public BaseConnector, public ConnectorAdapterState {
  public:
    static constexpr int kDefaultChunk = 512;

    // The process-wide connector over the platform's Windows central (unsupported in this build).
    static WinBleConnector& instance();
    explicit WinBleConnector(WinBleCentral& central);
    ~WinBleConnector() override;
    WinBleConnector(const WinBleConnector&) = delete;
    WinBleConnector& operator=(const WinBleConnector&) = delete;

    // Subscribes to the scan results and the availability changes for the life of the connector.
    QCoro::Task<void> init() override;
    // Starts a scan when the adapter is powered on and gives the printers found from now on.
    Stream<PrinterDeviceModelPtr> startScan() override;
    QCoro::Task<void> stopScan() override;
    BroadcastStream<bool> isScanning() override;
    QCoro::Task<bool> connect(PrinterDeviceModelPtr model) override;
    QCoro::Task<void> disconnect() override;
    // Each call also adds the present state once it is known.
    BroadcastStream<ConnectionState> connectionStateStream() override;
    ConnectType connectorType() const override { return ConnectType::ble; }

    // disconnected without a device, else connected exactly when the central reports it connected.
    QCoro::Task<ConnectionState> connectionStateNow();

    // ConnectorAdapterState
    QCoro::Task<ConnectorState> connectorStateNow() override;
    BroadcastStream<ConnectorState> connectorStateStream() override { return adapterState_; }

    static ConnectorState mapAvailability(WinBleAvailability state);
    // Equal after lower-casing both and removing every "-".
    static bool uuidEquals(const QString& a, const QString& b);

  private:
    QCoro::Task<void> startScanInternal();
    void handleScanResult(const WinBleScanResult& result);
    QCoro::Task<void> initNotifyListener();
    void onNotification(const QByteArray& value);
    // Fails at once without a write characteristic; chunks as large as the granted MTU allows.
    QCoro::Task<void> runWrite(QByteArray bytes, Stream<double> out) override;
    QCoro::Task<void> reportStateNow();

    WinBleCentral& central_;
    std::optional<WinBleDevice> currentDevice_;
    std::optional<WinBleCharacteristic> writeCharacteristic_;
    std::optional<WinBleCharacteristic> notifyCharacteristic_;
    BroadcastStream<PrinterDeviceModelPtr> printers_;
    BroadcastStream<ConnectionState> linkState_;
    BroadcastStream<ConnectorState> adapterState_;
    BroadcastStream<bool> scanning_;
    StreamSubscription scanSubscription_;
    StreamSubscription availabilitySubscription_;
    StreamSubscription forwardSubscription_;
    StreamSubscription linkStateSubscription_;
    StreamSubscription notificationSubscription_;
    // Lower-cased identifiers reported in the present scan. Results are handled synchronously, one
    // at a time, so the test and the insert cannot interleave.
    std::set<QString> seen_;
};

}  // namespace qp
