// The transport interface of the printer SDK: every printer link (USB, Bluetooth, network) is a
// connector. The registry scans and connects through it; the session writes and reads through it.
#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <memory>

#include "fluxon_component/async/stream.h"
#include "norvo_printer/enums/connect_type.h"
#include "norvo_printer/enums/connection_state.h"
#include "norvo_printer/models/printer_device_model.h"

namespace qp {

// Device records are shared by reference: the session's template replacement is seen by every holder.
using PrinterDeviceModelPtr = std::shared_ptr<PrinterDeviceModel>;

class BaseConnector {
  public:
    virtual ~BaseConnector() = default;

    // One-time set-up, called once by the registry during the SDK start-up.
    virtual QCoro::Task<void> init() = 0;
    // Starts (or joins) discovery; every item is a device this connector can connect to, with
    // availableConnectTypes = [connectorType()].
    virtual Stream<PrinterDeviceModelPtr> startScan() = 0;
    virtual QCoro::Task<void> stopScan() = 0;
    // True while discovery runs.
    virtual BroadcastStream<bool> isScanning() = 0;
    // True when the link is open; then connectionStateStream() emits connected.
    virtual QCoro::Task<bool> connect(PrinterDeviceModelPtr model) = 0;
    // Closes the link (safe without one); connectionStateStream() emits disconnected.
    virtual QCoro::Task<void> disconnect() = 0;
    // Sends all bytes; the stream carries progress in percent, a failure as an error event, and
    // is closed when the write has ended.
    virtual Stream<double> writeToDevice(QByteArray bytes) = 0;
    // Every chunk received from the printer, in arrival order, unframed.
    virtual BroadcastStream<QByteArray> readFromDeviceStream() = 0;
    virtual BroadcastStream<ConnectionState> connectionStateStream() = 0;
    virtual ConnectType connectorType() const = 0;

    bool isBluetoothConnector() const {
        const ConnectType t = connectorType();
        return t == ConnectType::ble || t == ConnectType::classicBluetooth;
    }
    // Transports that carry a printer command language as a plain byte stream.
    bool isBTLikeConnector() const {
        const ConnectType t = connectorType();
        return isBluetoothConnector() || t == ConnectType::socket || t == ConnectType::winUsb ||
               t == ConnectType::macLibusb;
    }

  protected:
    // A stream that a disconnect closed, replaced by a fresh one when it is asked for again.
    template <typename T>
    static BroadcastStream<T>& reopened(BroadcastStream<T>& stream) {
        if (stream.isClosed()) stream = BroadcastStream<T>();
        return stream;
    }
};

}  // namespace qp
