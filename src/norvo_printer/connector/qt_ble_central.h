// The product's Bluetooth Low Energy central over QtBluetooth (BlueZ through D-Bus on Linux).
//
// Support and adapter state come from QBluetoothLocalDevice (no adapter: unsupported and
// unavailable; powered off: off; powered: on). Scanning runs a low-energy discovery without time
// limit and reports the accumulated results on every discovery event. Links are
// QLowEnergyControllers without reconnection; a connect that has not succeeded after 35 s fails.
#pragma once

#include <QBluetoothDeviceInfo>
#include <QObject>
#include <QPointer>
#include <map>
#include <memory>

#include "norvo_printer/connector/ble_central.h"

class QBluetoothDeviceDiscoveryAgent;
class QBluetoothLocalDevice;
class QLowEnergyController;
class QLowEnergyService;

namespace qp {

class QtBleCentral : public QObject, public BleCentral {
  public:
    static constexpr int kConnectLimitMs = 35000;
    // The ATT default when the platform does not tell the negotiated MTU.
    static constexpr int kDefaultMtu = 23;

    static QtBleCentral& instance();
    QtBleCentral();
    ~QtBleCentral() override;

    QCoro::Task<bool> isSupported() override;
    QCoro::Task<BleAdapterState> adapterStateNow() override;
    BroadcastStream<BleAdapterState> adapterStateChanges() override;

    BroadcastStream<std::vector<BleScanResult>> scanResults() override { return results_; }
    QCoro::Task<void> startScan() override;
    QCoro::Task<void> stopScan() override;
    bool isScanningNow() const override { return scanning_; }
    BroadcastStream<bool> isScanningChanges() override { return scanningChanges_; }

    QCoro::Task<void> connect(QString remoteId) override;
    QCoro::Task<std::vector<BleService>> discoverServices(QString remoteId) override;
    BroadcastStream<BleLinkState> connectionStateChanges(const QString& remoteId) override;
    bool isConnected(const QString& remoteId) const override;
    QCoro::Task<int> mtuNow(QString remoteId) override;
    std::vector<QString> connectedDevices() const override;
    QCoro::Task<void> disconnect(QString remoteId) override;

    QCoro::Task<void> setNotifyValue(BleCharacteristic characteristic, bool enable) override;
    BroadcastStream<QByteArray> valueReceived(const BleCharacteristic& characteristic) override;
    QCoro::Task<void> write(BleCharacteristic characteristic, QByteArray value, bool withoutResponse,
                            bool allowLongWrite) override;

    // The lower-case 128-bit text of a Qt UUID.
    static QString uuidText(const QBluetoothUuid& uuid);
    static BleScanResult scanResultOf(const QBluetoothDeviceInfo& info);

  private:
    struct Link;
    Link& linkFor(const QString& remoteId);
    Link* findLink(const QString& remoteId) const;
    QLowEnergyService* serviceFor(const BleCharacteristic& characteristic) const;
    void setScanning(bool scanning);
    void onDeviceSeen(const QBluetoothDeviceInfo& info);
    bool hasAdapter() const;

    QBluetoothDeviceDiscoveryAgent* agent_ = nullptr;
    QBluetoothLocalDevice* localDevice_ = nullptr;
    bool scanning_ = false;
    BroadcastStream<bool> scanningChanges_;
    BroadcastStream<std::vector<BleScanResult>> results_;
    BroadcastStream<BleAdapterState> adapterChanges_;
    // Results of the present scan, in the order they were first seen.
    std::vector<BleScanResult> found_;
    std::map<QString, QBluetoothDeviceInfo> seen_;
    std::map<QString, std::unique_ptr<Link>> links_;
};

}  // namespace qp
