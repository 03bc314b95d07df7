// The classic Bluetooth (serial port profile) service the classic connector runs on: discovery
// with a running flag, connect by address, and per connection a byte input stream and an output
// with a wait until everything is sent. The product implementation is QtClassicBluetoothService.
#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QString>
#include <memory>
#include <stdexcept>

#include "fluxon_component/async/stream.h"
#include "norvo_printer/models/printer_device_model.h"

namespace qp {

// A failure of the classic service; a send on a link that is gone carries kNotConnected.
class ClassicBluetoothException : public std::runtime_error {
  public:
    static constexpr const char* kNotConnected = "Not connected!";
    explicit ClassicBluetoothException(const QString& message) : std::runtime_error(message.toStdString()) {}
};

class ClassicBluetoothConnection {
  public:
    virtual ~ClassicBluetoothConnection() = default;
    // Received bytes in arrival order; ends when the link closes, an error when it fails.
    virtual Stream<QByteArray> input() = 0;
    // Queues bytes for sending; throws ClassicBluetoothException(kNotConnected) on a closed link.
    virtual void output(const QByteArray& bytes) = 0;
    // Ends when everything queued has been sent; fails with kNotConnected when the link went away.
    virtual QCoro::Task<void> allSent() = 0;
    virtual bool outputConnected() const = 0;
    virtual bool isConnected() const = 0;
    virtual QCoro::Task<void> finish() = 0;
};

class ClassicBluetoothService {
  public:
    virtual ~ClassicBluetoothService() = default;
    virtual BroadcastStream<ClassicBluetoothScanRecord> foundDevices() = 0;
    // Throws at once when discovery cannot start.
    virtual void startScan() = 0;
    virtual QCoro::Task<void> stopScan() = 0;
    virtual BroadcastStream<bool> isScanning() = 0;
    // An open connection, or none when the device gave none; fails when the request fails.
    virtual QCoro::Task<std::shared_ptr<ClassicBluetoothConnection>> connect(QString address) = 0;
};

}  // namespace qp
