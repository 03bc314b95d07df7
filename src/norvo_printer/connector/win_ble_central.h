// The Bluetooth Low Energy central service of a Windows build, which the Windows BLE connector runs
// on: adapter availability, scanning with one result per advertisement, links, GATT discovery, an
// MTU request, notifications and writes. This build has no such service: its product
// implementation (UnsupportedWinBleCentral) reports the adapter as unsupported and refuses to scan;
// tests run the connector on a scripted central.
//
// Devices are named by their identifier text; characteristic UUIDs are full lower-case texts
// ("0000ff02-0000-1000-8000-00805f9b34fb").
#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QString>
#include <optional>
#include <stdexcept>
#include <vector>

#include "fluxon_component/async/stream.h"

namespace qp {

// Availability of the Bluetooth adapter.
enum class WinBleAvailability { unknown, resetting, unsupported, unauthorized, poweredOff, poweredOn };
// "AvailabilityState.poweredOn" and so on, as the connector's log lines show it.
QString winBleAvailabilityName(WinBleAvailability state);

// One advertisement heard during a scan.
struct WinBleScanResult {
    QString deviceId;
    std::optional<QString> name;
};

// A device handle, made from an identifier and a name.
struct WinBleDevice {
    QString deviceId;
    QString name;
    friend bool operator==(const WinBleDevice&, const WinBleDevice&) = default;
};

enum class WinBleCharacteristicProperty { broadcast, read, writeWithoutResponse, write, notify, indicate };

struct WinBleCharacteristic {
    QString deviceId;
    QString serviceUuid;
    QString uuid;
    std::vector<WinBleCharacteristicProperty> properties;

    bool has(WinBleCharacteristicProperty p) const;
    friend bool operator==(const WinBleCharacteristic&, const WinBleCharacteristic&) = default;
};

struct WinBleService {
    QString uuid;
    std::vector<WinBleCharacteristic> characteristics;  // in discovery order
};

// A failure of the central. A write on a link that is gone carries kDisconnected in its text.
class WinBleCentralException : public std::runtime_error {
  public:
    static constexpr const char* kDisconnected = "device disconnected";
    explicit WinBleCentralException(const QString& message) : std::runtime_error(message.toStdString()) {}
};

class WinBleCentral {
  public:
    static constexpr int kRequestedMtu = 512;

    virtual ~WinBleCentral() = default;

    virtual QCoro::Task<WinBleAvailability> availability() = 0;
    virtual BroadcastStream<WinBleAvailability> availabilityChanges() = 0;

    virtual QCoro::Task<void> startScan() = 0;
    virtual QCoro::Task<void> stopScan() = 0;
    // One event per advertisement heard while scanning.
    virtual BroadcastStream<WinBleScanResult> scanResults() = 0;

    virtual QCoro::Task<void> connect(WinBleDevice device) = 0;
    virtual QCoro::Task<std::vector<WinBleService>> discoverServices(WinBleDevice device) = 0;
    // True while the device is connected, false when its link goes.
    virtual BroadcastStream<bool> connectionChanges(const WinBleDevice& device) = 0;
    // Whether the device with this identifier is connected now.
    virtual QCoro::Task<bool> isConnected(QString deviceId) = 0;
    // Asks for `mtu`; answers the MTU the device granted.
    virtual QCoro::Task<int> requestMtu(WinBleDevice device, int mtu) = 0;
    virtual QCoro::Task<void> disconnect(WinBleDevice device) = 0;

    virtual bool supportsNotifications(const WinBleCharacteristic& characteristic) = 0;
    virtual QCoro::Task<void> subscribe(WinBleCharacteristic characteristic) = 0;
    virtual QCoro::Task<void> unsubscribe(WinBleCharacteristic characteristic) = 0;
    virtual BroadcastStream<QByteArray> values(const WinBleCharacteristic& characteristic) = 0;
    virtual QCoro::Task<void> write(WinBleCharacteristic characteristic, QByteArray value, bool withResponse) = 0;
};

// The central of this build: no Windows Bluetooth service is present.
class UnsupportedWinBleCentral : public WinBleCentral {
  public:
    static UnsupportedWinBleCentral& instance();

    QCoro::Task<WinBleAvailability> availability() override;
    BroadcastStream<WinBleAvailability> availabilityChanges() override { return changes_; }
    QCoro::Task<void> startScan() override;
    QCoro::Task<void> stopScan() override;
    BroadcastStream<WinBleScanResult> scanResults() override { return results_; }
    QCoro::Task<void> connect(WinBleDevice device) override;
    QCoro::Task<std::vector<WinBleService>> discoverServices(WinBleDevice device) override;
    BroadcastStream<bool> connectionChanges(const WinBleDevice& device) override { return links_; }
    QCoro::Task<bool> isConnected(QString deviceId) override;
    QCoro::Task<int> requestMtu(WinBleDevice device, int mtu) override;
    QCoro::Task<void> disconnect(WinBleDevice device) override;
    bool supportsNotifications(const WinBleCharacteristic& characteristic) override;
    QCoro::Task<void> subscribe(WinBleCharacteristic characteristic) override;
    QCoro::Task<void> unsubscribe(WinBleCharacteristic characteristic) override;
    BroadcastStream<QByteArray> values(const WinBleCharacteristic& characteristic) override { return values_; }
    QCoro::Task<void> write(WinBleCharacteristic characteristic, QByteArray value, bool withResponse) override;

  private:
    BroadcastStream<WinBleAvailability> changes_;
    BroadcastStream<WinBleScanResult> results_;
    BroadcastStream<bool> links_;
    BroadcastStream<QByteArray> values_;
};

}  // namespace qp
