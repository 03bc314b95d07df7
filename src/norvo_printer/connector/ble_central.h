// The Bluetooth Low Energy central service the BLE connectors run on: adapter state, scanning,
// links, GATT discovery, notifications and writes. The product implementation is QtBleCentral
// (QtBluetooth over BlueZ); tests run the connectors on a scripted central.
//
// Devices are named by their identifier text (on Linux the device address). UUIDs are given as
// lower-case 128-bit texts ("0000ff02-0000-1000-8000-00805f9b34fb").
#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QString>
#include <stdexcept>
#include <vector>

#include "fluxon_component/async/stream.h"
#include "norvo_printer/models/printer_device_model.h"

namespace qp {

// State of the Bluetooth adapter as the central reports it.
enum class BleAdapterState { unknown, unavailable, unauthorized, turningOn, on, turningOff, off };

// State of one device's link.
enum class BleLinkState { disconnected, connecting, connected, disconnecting };

struct BleCharacteristicProperties {
    bool read = false;
    bool write = false;  // write with response
    bool writeWithoutResponse = false;
    bool notify = false;
    bool indicate = false;
    friend bool operator==(const BleCharacteristicProperties&, const BleCharacteristicProperties&) = default;
};

// A characteristic of a connected device.
struct BleCharacteristic {
    QString remoteId;
    QString serviceUuid;
    QString uuid;  // lower-case 128-bit text
    BleCharacteristicProperties properties;

    // The short text: 4 hex digits for 0000xxxx-0000-1000-8000-00805f9b34fb, 8 for
    // xxxxxxxx-0000-1000-8000-00805f9b34fb, else the full text.
    QString shortUuid() const;
    // True when `text` equals the full or the short text, character for character.
    bool uuidMatches(const QString& text) const;
    friend bool operator==(const BleCharacteristic&, const BleCharacteristic&) = default;
};

struct BleService {
    QString uuid;
    std::vector<BleCharacteristic> characteristics;  // in discovery order
};

// A failure of the central; writes on a link that is gone carry kNotConnected in their text.
class BleCentralException : public std::runtime_error {
  public:
    static constexpr const char* kNotConnected = "device is not connected";
    explicit BleCentralException(const QString& message) : std::runtime_error(message.toStdString()) {}
};

class BleCentral {
  public:
    virtual ~BleCentral() = default;

    virtual QCoro::Task<bool> isSupported() = 0;
    virtual QCoro::Task<BleAdapterState> adapterStateNow() = 0;
    virtual BroadcastStream<BleAdapterState> adapterStateChanges() = 0;

    // Every event holds all results gathered so far in the present scan.
    virtual BroadcastStream<std::vector<BleScanResult>> scanResults() = 0;
    // Starts a scan without filters and without time limit; fails when the scan cannot start.
    virtual QCoro::Task<void> startScan() = 0;
    virtual QCoro::Task<void> stopScan() = 0;
    virtual bool isScanningNow() const = 0;
    virtual BroadcastStream<bool> isScanningChanges() = 0;

    // Opens the link without automatic reconnection; fails when the device cannot be reached (the
    // central gives up after 35 s).
    virtual QCoro::Task<void> connect(QString remoteId) = 0;
    virtual QCoro::Task<std::vector<BleService>> discoverServices(QString remoteId) = 0;
    virtual BroadcastStream<BleLinkState> connectionStateChanges(const QString& remoteId) = 0;
    virtual bool isConnected(const QString& remoteId) const = 0;
    // The MTU of the link now (23 when the platform does not tell).
    virtual QCoro::Task<int> mtuNow(QString remoteId) = 0;
    virtual std::vector<QString> connectedDevices() const = 0;
    virtual QCoro::Task<void> disconnect(QString remoteId) = 0;

    // Switches notifications (or indications) of the characteristic on or off.
    virtual QCoro::Task<void> setNotifyValue(BleCharacteristic characteristic, bool enable) = 0;
    virtual BroadcastStream<QByteArray> valueReceived(const BleCharacteristic& characteristic) = 0;
    // Writes one value; fails with BleCentralException(kNotConnected) when the link is gone.
    virtual QCoro::Task<void> write(BleCharacteristic characteristic, QByteArray value, bool withoutResponse,
                                    bool allowLongWrite) = 0;
};

}  // namespace qp
