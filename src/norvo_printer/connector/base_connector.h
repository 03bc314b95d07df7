// The transport interface of the printer SDK: every printer link (USB, Bluetooth, network) is a
// connector. The registry scans and connects through it; the session writes and reads through it.
#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QString>
#include <exception>
#include <memory>
#include <optional>

#include "fluxon_component/async/stream.h"
#include "norvo_printer/connector/history_drain.h"
#include "norvo_printer/enums/connect_type.h"
#include "norvo_printer/enums/connection_state.h"
#include "norvo_printer/models/printer_device_model.h"

namespace qp {

// Device records are shared by reference: the session's template replacement is seen by every holder.
using PrinterDeviceModelPtr = std::shared_ptr<PrinterDeviceModel>;

class BaseConnector {
  public:
    // Every task the connector started and that resumes later finds `alive_` false and leaves it alone
    // (tasks resume from the event loop, never inside this destructor).
    virtual ~BaseConnector() { *alive_ = false; }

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
    // is closed when the write has ended. Starts runWrite, which has run up to its first wait when
    // this returns.
    virtual Stream<double> writeToDevice(QByteArray bytes);
    // Every chunk received from the printer, in arrival order, unframed: `received_`, or a fresh stream
    // after a disconnect closed it.
    virtual BroadcastStream<QByteArray> readFromDeviceStream() { return reopened(received_); }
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
    BaseConnector() = default;
    // `drainDoneLog`: the trace line of a history drain that ended (HistoryDrain).
    explicit BaseConnector(QString drainDoneLog) : drain_(std::move(drainDoneLog)) {}

    // The write of writeToDevice: ends `out`. A connector either writes here or replaces writeToDevice;
    // this one fails the write.
    virtual QCoro::Task<void> runWrite(QByteArray bytes, Stream<double> out);
    // Ends a write's progress stream with `error`, unless it has ended already.
    static void failWrite(Stream<double>& out, std::exception_ptr error);

    // Bytes from the printer: swallowed while the history drain runs, then passed to `received_`
    // (unless a disconnect closed it).
    void deliverReceived(const QByteArray& bytes, const QString& logPrefix = QStringLiteral("收到历史数据: ")) {
        drain_.deliver(bytes, received_, logPrefix);
    }
    // The last step of opening a link, after `drain_.begin()`: ends when the printer has been quiet for
    // the drain's time. False when the connector went meanwhile.
    QCoro::Task<bool> drainHistory();

    // The device entry a Bluetooth connector of `type` connects to: the first `kind` entry of `model`,
    // when the model lists `type`; none otherwise, also without a model.
    static std::optional<BluetoothDeviceModel> bluetoothEntry(const PrinterDeviceModelPtr& model, ConnectType type,
                                                              BluetoothModel kind);
    // The record of a printer a Bluetooth scan found, reached over `type`; none when no printer template
    // matches the device's name.
    static PrinterDeviceModelPtr bluetoothPrinter(BluetoothDeviceModel device, ConnectType type);

    // A stream that a disconnect closed, replaced by a fresh one when it is asked for again.
    template <typename T>
    static BroadcastStream<T>& reopened(BroadcastStream<T>& stream) {
        if (stream.isClosed()) stream = BroadcastStream<T>();
        return stream;
    }

    // Shared with the tasks the connector starts: false once the connector is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    BroadcastStream<QByteArray> received_;
    // Replies left from an earlier session, sent as soon as a link opens, are dropped.
    HistoryDrain drain_;
};

}  // namespace qp
