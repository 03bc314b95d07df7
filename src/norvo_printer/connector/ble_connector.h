// The Bluetooth Low Energy transport: finds label printers by their advertised names, opens a link,
// selects the model template's write and notify characteristics, drains old replies and writes
// command bytes in chunks as large as the link allows.
#pragma once

#include <memory>
#include <optional>

#include "norvo_printer/connector/base_connector.h"
#include "norvo_printer/connector/ble_central.h"
#include "norvo_printer/connector/np_connectors.h"

namespace qp {

class BLEConnector : public BaseConnector, public ConnectorAdapterState {
  public:
    static constexpr int kLongWriteChunk = 512;
    static constexpr int kScanStartLimitMs = 5000;
    static constexpr int kScanWatchdogMs = 1000;
    static constexpr int kScanRetries = 3;

    // The process-wide connector over the platform's central (QtBluetooth).
    static BLEConnector& instance();
    explicit BLEConnector(BleCentral& central);
    ~BLEConnector() override;
    BLEConnector(const BLEConnector&) = delete;
    BLEConnector& operator=(const BLEConnector&) = delete;

    // Subscribes to the central's scan results for the life of the connector.
    QCoro::Task<void> init() override;
    // Starts a scan (up to four start requests, one second apart, until the central reports
    // scanning) and gives the printers found from now on.
    Stream<PrinterDeviceModelPtr> startScan() override;
    QCoro::Task<void> stopScan() override;
    // The central's scanning flag; its listeners first get the present value.
    BroadcastStream<bool> isScanning() override;
    QCoro::Task<bool> connect(PrinterDeviceModelPtr model) override;
    // Drops every link of the central and forgets the characteristics.
    QCoro::Task<void> disconnect() override;
    BroadcastStream<ConnectionState> connectionStateStream() override { return linkState_; }
    ConnectType connectorType() const override { return ConnectType::ble; }

    // ConnectorAdapterState
    QCoro::Task<ConnectorState> connectorStateNow() override;
    BroadcastStream<ConnectorState> connectorStateStream() override;

    // The central's adapter state as a connector state (unknown: none).
    static std::optional<ConnectorState> mapAdapterState(BleAdapterState state);

    BleCentral& central() { return central_; }

  private:
    void handleScanResults(const std::vector<BleScanResult>& results);
    void startScanAttempt(int attempt);
    void onNotification(const QByteArray& value);
    QCoro::Task<void> runWrite(QByteArray bytes, Stream<double> out) override;
    QCoro::Task<void> feedAdapterState();

    // The watch of the present scan-start attempt: the first true of the scanning flag, or its 1 s timer.
    struct ScanWatch {
        bool settled = false;
        StreamSubscription subscription;
        std::unique_ptr<KitTimer> timer;
    };

    BleCentral& central_;
    std::shared_ptr<ScanWatch> scanWatch_;
    std::optional<QString> currentDevice_;
    std::optional<BleCharacteristic> writeCharacteristic_;
    std::optional<BleCharacteristic> notifyCharacteristic_;
    StreamSubscription scanSubscription_;
    StreamSubscription forwardSubscription_;
    StreamSubscription linkStateSubscription_;
    StreamSubscription notificationSubscription_;
    StreamSubscription scanningSubscription_;
    StreamSubscription adapterSubscription_;
    BroadcastStream<PrinterDeviceModelPtr> printers_;
    BroadcastStream<ConnectionState> linkState_;
    BroadcastStream<ConnectorState> adapterState_;
    BroadcastStream<bool> scanning_;
};

}  // namespace qp
