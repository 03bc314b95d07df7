// The product's classic Bluetooth service over QtBluetooth: classic discovery and an RFCOMM
// socket to the serial port profile (00001101-0000-1000-8000-00805f9b34fb).
#pragma once

#include <QObject>

#include "norvo_printer/connector/classic_bluetooth_service.h"

class QBluetoothDeviceDiscoveryAgent;

namespace qp {

class QtClassicBluetoothService : public QObject, public ClassicBluetoothService {
  public:
    static constexpr const char* kSerialPortUuid = "00001101-0000-1000-8000-00805f9b34fb";

    static QtClassicBluetoothService& instance();

    BroadcastStream<ClassicBluetoothScanRecord> foundDevices() override { return found_; }
    void startScan() override;
    QCoro::Task<void> stopScan() override;
    BroadcastStream<bool> isScanning() override { return scanning_; }
    QCoro::Task<std::shared_ptr<ClassicBluetoothConnection>> connect(QString address) override;

  private:
    QBluetoothDeviceDiscoveryAgent* agent_ = nullptr;
    BroadcastStream<ClassicBluetoothScanRecord> found_;
    BroadcastStream<bool> scanning_;
};

}  // namespace qp
