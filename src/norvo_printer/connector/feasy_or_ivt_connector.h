// The BLE-module transport: printers are found by the common BLE scan, but the link, the writes
// and the replies go through one of two native module SDK bridges, chosen by the module kind read
// from the advertisement (Feasy modules through FeasyBle; IVT, 5804 and common modules through
// IvtBle). The bridges are made on first use.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "feasy_ble/feasy_ble.h"
#include "ivt_ble/ivt_ble.h"
#include "norvo_printer/connector/base_connector.h"
#include "norvo_printer/connector/ble_central.h"

namespace qp {

class FeasyOrIvtConnector : public BaseConnector {
  public:
    static constexpr int kPeripheralWaitMs = 5000;
    static constexpr int kPackageSize = 512;
    // The data service of a common module.
    static constexpr const char* kCommonMainService = "49535343-FE7D-4AE5-8FA9-9FAFD205E455";

    using IvtBridge = std::function<IvtBle&()>;
    using FeasyBridge = std::function<feasy_ble::FeasyBle&()>;

    // The process-wide connector over the platform's central and the process-wide bridges.
    static FeasyOrIvtConnector& instance();
    FeasyOrIvtConnector(BleCentral& central, IvtBridge ivt, FeasyBridge feasy);
    ~FeasyOrIvtConnector() override;
    FeasyOrIvtConnector(const FeasyOrIvtConnector&) = delete;
    FeasyOrIvtConnector& operator=(const FeasyOrIvtConnector&) = delete;

    QCoro::Task<void> init() override;
    Stream<PrinterDeviceModelPtr> startScan() override;
    QCoro::Task<void> stopScan() override;
    BroadcastStream<bool> isScanning() override { return central_.isScanningChanges(); }
    QCoro::Task<bool> connect(PrinterDeviceModelPtr model) override;
    QCoro::Task<void> disconnect() override;
    BroadcastStream<ConnectionState> connectionStateStream() override;
    ConnectType connectorType() const override { return ConnectType::ble; }

    const std::vector<feasy_ble::Peripheral>& feasyPeripherals() const { return feasyPeripherals_; }
    const std::vector<IvtCBPeripheral>& ivtPeripherals() const { return ivtPeripherals_; }
    const std::optional<BluetoothDeviceModel>& currentDevice() const { return currentDevice_; }

  private:
    void handleScanResults(const std::vector<BleScanResult>& results);
    QCoro::Task<void> startFeasyScan();
    QCoro::Task<void> startIvtScan();
    void stopIvtScan();
    void stopFeasyScan();
    void addOrUpdateFeasy(const feasy_ble::Peripheral& peripheral);
    void addOrUpdateIvt(const IvtCBPeripheral& peripheral);
    QCoro::Task<bool> connectIvt(BluetoothDeviceModel device, std::optional<QString> mainServiceUuid);
    QCoro::Task<bool> connectFeasy(BluetoothDeviceModel device);
    // The connect of one module: waits (at most kPeripheralWaitMs) for its scan to report the device at
    // `address`, then links to it with `link` and drains the old replies.
    template <typename P, typename Link>
    QCoro::Task<bool> connectModule(QString address, std::optional<QString>& wanted,
                                    std::optional<Completer<std::optional<P>>>& wait, const StreamSubscription& scan,
                                    QCoro::Task<void> (FeasyOrIvtConnector::*startScan)(),
                                    void (FeasyOrIvtConnector::*stopScan)(), Link link, QString module);
    QCoro::Task<void> publishLinkState(ConnectionState state, QString source);
    void handleReceived(const QByteArray& bytes);
    // Progress 0 at once, 100 when every 512-byte package was accepted by the bridge.
    QCoro::Task<void> runWrite(QByteArray bytes, Stream<double> out) override;
    static bool usesFeasy(const BluetoothDeviceModel& device);

    BleCentral& central_;
    IvtBridge ivt_;
    FeasyBridge feasy_;
    std::vector<feasy_ble::Peripheral> feasyPeripherals_;
    std::vector<IvtCBPeripheral> ivtPeripherals_;
    std::optional<QString> wantedIvtAddress_;
    std::optional<Completer<std::optional<IvtCBPeripheral>>> ivtWait_;
    std::optional<QString> wantedFeasyAddress_;
    std::optional<Completer<std::optional<feasy_ble::Peripheral>>> feasyWait_;
    int waitSerial_ = 0;  // which connect owns the peripheral wait
    std::optional<BluetoothDeviceModel> currentDevice_;
    BroadcastStream<PrinterDeviceModelPtr> printers_;
    StreamSubscription commonSubscription_;
    StreamSubscription feasySubscription_;
    StreamSubscription ivtSubscription_;
    StreamSubscription forwardSubscription_;
    std::vector<StreamSubscription> bridgeSubscriptions_;
    BroadcastStream<ConnectionState> linkState_;
};

}  // namespace qp
