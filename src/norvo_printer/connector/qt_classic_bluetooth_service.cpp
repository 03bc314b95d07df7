/*
 * Turns QtBluetooth signals into streams and awaitable results for classic Bluetooth devices.
 * startScan sets up one discovery agent whose signals feed the device stream and the scanning
 * flag; connect awaits the outcome of a single RFCOMM socket and wraps a successful one in a
 * connection object. That object relays incoming bytes and errors to its input stream and keeps a
 * list of allSent callers, settled when the write buffer empties or the link ends.
 */
#include "norvo_printer/connector/qt_classic_bluetooth_service.h"

#include <QBluetoothDeviceDiscoveryAgent>
#include <QBluetoothSocket>
#include <QBluetoothUuid>
#include <QPointer>

#include "fluxon_component/async/completer.h"

namespace qp {

namespace {

class QtClassicConnection : public ClassicBluetoothConnection {
  public:
    explicit QtClassicConnection(QBluetoothSocket* socket) : socket_(socket) {
        QObject::connect(socket, &QBluetoothSocket::readyRead, socket, [this] {
            if (!input_.isClosed()) input_.add(socket_->readAll());
        });
        QObject::connect(socket, &QBluetoothSocket::bytesWritten, socket, [this] { settleSent(); });
        QObject::connect(socket, &QBluetoothSocket::errorOccurred, socket, [this] {
            if (!input_.isClosed()) input_.addError(ClassicBluetoothException(socket_->errorString()));
        });
        // Pending allSent calls fail first, since a closed link can no longer drain its buffer;
        // then the input stream ends for its reader.
        QObject::connect(socket, &QBluetoothSocket::disconnected, socket, [this] {
            failSent();
            input_.close();
        });
    }
    ~QtClassicConnection() override {
        if (socket_) {
            // The handlers capture this, while deleteLater keeps the socket alive a little longer.
            // They must go before abort, which can emit disconnected at once.
            socket_->disconnect();
            socket_->abort();
            socket_->deleteLater();
        }
    }

    Stream<QByteArray> input() override { return input_; }
    void output(const QByteArray& bytes) override {
        if (!outputConnected())
            throw ClassicBluetoothException(QString::fromLatin1(ClassicBluetoothException::kNotConnected));
        socket_->write(bytes);
    }
    QCoro::Task<void> allSent() override {
        if (!outputConnected())
            throw ClassicBluetoothException(QString::fromLatin1(ClassicBluetoothException::kNotConnected));
        // With nothing buffered no further bytesWritten signal would come, so waiting here would
        // never end.
        if (socket_->bytesToWrite() == 0) co_return;
        Completer<void> done;
        // The list holds a copy of the completer; settleSent or failSent completes that copy and
        // thereby wakes this coroutine.
        sent_.push_back(done);
        auto waiting = done.future();
        co_await std::move(waiting);
    }
    bool outputConnected() const override {
        return socket_ && socket_->state() == QBluetoothSocket::SocketState::ConnectedState;
    }
    bool isConnected() const override { return outputConnected(); }
    QCoro::Task<void> finish() override {
        // Pending bytes may still be written before the socket closes. The task does not wait for
        // that; the disconnected handler closes the input stream later.
        if (socket_) socket_->disconnectFromService();
        co_return;
    }

  private:
    void settleSent() {
        // bytesWritten can report part of the data: with 1000 bytes queued and 600 written, 400
        // remain and the callers keep waiting.
        if (!socket_ || socket_->bytesToWrite() > 0) return;
        // Taking the list out first lets a resumed caller use allSent again without changing the
        // vector being looped over.
        auto waiting = std::move(sent_);
        sent_.clear();
        for (auto& w : waiting)
            if (!w.isCompleted()) w.complete();
    }
    void failSent() {
        auto waiting = std::move(sent_);
        sent_.clear();
        for (auto& w : waiting)
            if (!w.isCompleted())
                w.completeError(
                    ClassicBluetoothException(QString::fromLatin1(ClassicBluetoothException::kNotConnected)));
    }

    // The socket is a child of the service, so it can be deleted without this object; the pointer
    // then reads null.
    QPointer<QBluetoothSocket> socket_;
    Stream<QByteArray> input_;
    std::vector<Completer<void>> sent_;
};

}  // namespace

QtClassicBluetoothService& QtClassicBluetoothService::instance() {
    static QtClassicBluetoothService* service = new QtClassicBluetoothService();
    return *service;
}

void QtClassicBluetoothService::startScan() {
    if (!agent_) {
        agent_ = new QBluetoothDeviceDiscoveryAgent(this);
        QObject::connect(agent_, &QBluetoothDeviceDiscoveryAgent::deviceDiscovered, this,
                         [this](const QBluetoothDeviceInfo& info) {
                             // Devices that do not report the base rate configuration, such as low
                             // energy only ones, are left out.
                             if (!(info.coreConfigurations() & QBluetoothDeviceInfo::BaseRateCoreConfiguration)) return;
                             ClassicBluetoothScanRecord r;
                             r.address = info.address().toString();
                             if (!info.name().isEmpty()) r.name = info.name();
                             r.rssi = info.rssi();
                             found_.add(r);
                         });
        QObject::connect(agent_, &QBluetoothDeviceDiscoveryAgent::errorOccurred, this, [this] {
            found_.addError(ClassicBluetoothException(agent_->errorString()));
            scanning_.add(false);
        });
        QObject::connect(agent_, &QBluetoothDeviceDiscoveryAgent::finished, this, [this] { scanning_.add(false); });
        QObject::connect(agent_, &QBluetoothDeviceDiscoveryAgent::canceled, this, [this] { scanning_.add(false); });
    }
    // A call during a running scan changes nothing, and a later scan reuses the agent with its
    // handlers connected once.
    if (agent_->isActive()) return;
    agent_->start(QBluetoothDeviceDiscoveryAgent::ClassicMethod);
    // Starting can fail at once, so the scanning flag turns true only after the agent is seen to
    // be active without an error.
    if (agent_->error() != QBluetoothDeviceDiscoveryAgent::NoError || !agent_->isActive())
        throw ClassicBluetoothException(agent_->errorString());
    scanning_.add(true);
}

QCoro::Task<void> QtClassicBluetoothService::stopScan() {
    if (agent_ && agent_->isActive()) agent_->stop();
    co_return;
}

QCoro::Task<std::shared_ptr<ClassicBluetoothConnection>> QtClassicBluetoothService::connect(QString address) {
    auto* socket = new QBluetoothSocket(QBluetoothServiceInfo::RfcommProtocol, this);
    QPointer<QBluetoothSocket> guard(socket);
    Completer<bool> done;
    // Both handlers hang on this temporary object, so resetting it removes them together before
    // the socket is handed on.
    auto context = std::make_unique<QObject>();
    QObject::connect(socket, &QBluetoothSocket::connected, context.get(), [done]() mutable {
        // The first signal decides the outcome; the check keeps a later one from completing it
        // twice.
        if (!done.isCompleted()) done.complete(true);
    });
    QObject::connect(socket, &QBluetoothSocket::errorOccurred, context.get(), [done]() mutable {
        if (!done.isCompleted()) done.complete(false);
    });
    socket->connectToService(QBluetoothAddress(address), QBluetoothUuid(QString::fromLatin1(kSerialPortUuid)));
    auto waiting = done.future();
    const bool connected = co_await std::move(waiting);
    context.reset();
    // The socket may have been deleted during the wait. The caller then gets a null pointer
    // instead of an exception.
    if (!guard) co_return std::shared_ptr<ClassicBluetoothConnection>();
    if (!connected) {
        const QString error = guard->errorString();
        guard->deleteLater();
        throw ClassicBluetoothException(error);
    }
    // From here the connection object disposes of the socket, although the service stays its
    // QObject parent.
    co_return std::shared_ptr<ClassicBluetoothConnection>(std::make_shared<QtClassicConnection>(guard.data()));
}

}  // namespace qp
