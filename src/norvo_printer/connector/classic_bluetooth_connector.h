// The classic Bluetooth (serial port profile) transport: finds printers by their Bluetooth names
// (names ending in "LE" are left to the BLE connector), opens a serial link, drains old replies and
// hands the whole byte list to the link's output.
#pragma once

#include <memory>

#include "norvo_printer/connector/base_connector.h"
#include "norvo_printer/connector/classic_bluetooth_service.h"

namespace qp {

class ClassicBluetoothConnector : public BaseConnector {
  public:
    // The process-wide connector over the platform's classic service (QtBluetooth).
    static ClassicBluetoothConnector& instance();
    explicit ClassicBluetoothConnector(ClassicBluetoothService& service);
    ~ClassicBluetoothConnector() override;
    ClassicBluetoothConnector(const ClassicBluetoothConnector&) = delete;
    ClassicBluetoothConnector& operator=(const ClassicBluetoothConnector&) = delete;

    QCoro::Task<void> init() override { co_return; }
    Stream<PrinterDeviceModelPtr> startScan() override;
    QCoro::Task<void> stopScan() override;
    BroadcastStream<bool> isScanning() override { return service_.isScanning(); }
    QCoro::Task<bool> connect(PrinterDeviceModelPtr model) override;
    QCoro::Task<void> disconnect() override;
    BroadcastStream<ConnectionState> connectionStateStream() override;
    ConnectType connectorType() const override { return ConnectType::classicBluetooth; }

  private:
    void onReceived(const QByteArray& bytes);
    // Progress 0, then 100 once the link has sent everything.
    QCoro::Task<void> runWrite(QByteArray bytes, Stream<double> out) override;

    ClassicBluetoothService& service_;
    std::shared_ptr<ClassicBluetoothConnection> connection_;
    // Broadcast at start-up; after a disconnect the next reader gets a fresh stream.
    BroadcastStream<ConnectionState> linkState_;
    StreamSubscription scanSubscription_;
    StreamSubscription receivedSubscription_;
};

}  // namespace qp
