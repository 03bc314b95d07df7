/*
 * Runs a raw TCP link as a printer connector. connect waits for the first of success, error or
 * timeout, then swaps its temporary handlers for lasting ones that pass on received bytes and
 * watch for the end of the link. socket_ marks the live link: it is set only after success and
 * cleared by closeSocket, through which both remote and local endings pass, so one link reports
 * disconnected once.
 */
#include "norvo_printer/connector/socket_connector.h"

#include <QStringList>
#include <QTcpSocket>
#include <QTimer>

#include "fluxon_component/async/completer.h"
#include "norvo_picture/utils/np_logger.h"
#include "norvo_printer/utils/log_file_util.h"

namespace qp {

namespace {
// Bytes are shown as unsigned decimals: 0x1B 0x40 gives "[27, 64]", and 0xFF gives 255 even where
// char is signed. Empty input gives "[]".
QString byteList(const QByteArray& bytes) {
    QStringList parts;
    for (char c : bytes) {
        parts << QString::number(uint8_t(c));
    }
    return QStringLiteral("[") + parts.join(QStringLiteral(", ")) + QStringLiteral("]");
}
}  // namespace

SocketConnector::SocketConnector(BroadcastStream<ConnectionState> connectionState, BroadcastStream<QByteArray> received)
    : connectionState_(std::move(connectionState)) {
    received_ = std::move(received);
}

SocketConnector::~SocketConnector() {
    if (socket_) {
        // abort can emit disconnected at once, which would run closeSocket in the middle of
        // destruction, so the handlers go first.
        socket_->disconnect(this);
        socket_->abort();
        delete socket_.data();
    }
}

QCoro::Task<void> SocketConnector::init() { co_return; }

Stream<PrinterDeviceModelPtr> SocketConnector::startScan() {
    Stream<PrinterDeviceModelPtr> none;
    none.close();
    return none;
}

QCoro::Task<void> SocketConnector::stopScan() { co_return; }

BroadcastStream<bool> SocketConnector::isScanning() {
    // A stream that gives false to its listener: emitted on a later turn, after the caller listened.
    BroadcastStream<bool> out;
    QTimer::singleShot(0, [out]() mutable {
        out.add(false);
        out.close();
    });
    return out;
}

QCoro::Task<bool> SocketConnector::connect(PrinterDeviceModelPtr) {
    // The connector may be destroyed during the wait; this pointer lives in the coroutine and can
    // still be checked afterwards.
    QPointer<SocketConnector> self(this);
    auto* socket = new QTcpSocket(this);
    Completer<bool> outcome;
    QTimer timer;
    timer.setSingleShot(true);
    QString failure;
    QObject::connect(socket, &QTcpSocket::connected, socket, [outcome]() mutable {
        if (!outcome.isCompleted()) {
            outcome.complete(true);
        }
    });
    // failure is captured by reference from the coroutine, so this handler must be removed before
    // connect returns.
    QObject::connect(socket, &QTcpSocket::errorOccurred, socket, [outcome, socket, &failure]() mutable {
        if (!outcome.isCompleted()) {
            failure = socket->errorString();
            outcome.complete(false);
        }
    });
    QObject::connect(&timer, &QTimer::timeout, socket, [outcome, &failure]() mutable {
        if (!outcome.isCompleted()) {
            failure = QStringLiteral("connection timed out after 5 s");
            outcome.complete(false);
        }
    });
    timer.start(5000);
    socket->connectToHost(host_, port_);
    auto waiting = outcome.future();
    const bool ok = co_await std::move(waiting);
    timer.stop();
    // The socket is a child of the connector, so it is gone as well and must not be touched.
    if (!self) {
        co_return false;
    }
    if (!ok) {
        socket->disconnect();
        socket->abort();
        socket->deleteLater();
        NPLogger::error(QStringLiteral("Socket连接失败：") + failure);
        LogFileUtil::getInstance();
        co_return false;
    }
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    socket->disconnect(socket);  // drop the connect-time handlers
    // Set before the state is announced, so a listener that reacts to connected already finds
    // isConnected true.
    socket_ = socket;
    connectionState_.add(ConnectionState::connected);
    QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
        const QByteArray bytes = socket->readAll();
        NPLogger::debug([&] { return QStringLiteral("Socket收到二进制数据：") + byteList(bytes); });
        received_.add(bytes);
    });
    QObject::connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        // A signal from an earlier socket must not close the link that replaced it.
        if (socket_ == socket) {
            closeSocket();
        }
    });
    QObject::connect(socket, &QTcpSocket::errorOccurred, this, [this, socket](QAbstractSocket::SocketError error) {
        if (socket_ != socket || error == QAbstractSocket::RemoteHostClosedError) {
            return;  // the end of the connection is handled by `disconnected`
        }
        NPLogger::error(QStringLiteral("Socket连接错误：") + socket->errorString());
        closeSocket();
    });
    co_return true;
}

void SocketConnector::closeSocket() {
    QTcpSocket* socket = socket_.data();
    if (!socket) {
        return;
    }
    NPLogger::debug(QStringLiteral("Socket连接关闭"));
    // Cleared before the abort and the state event, so a nested call to closeSocket finds no
    // socket and returns.
    socket_.clear();
    socket->disconnect(this);
    socket->abort();
    // This can run inside one of the socket's own signals, where deleting it directly would be
    // invalid.
    socket->deleteLater();
    connectionState_.add(ConnectionState::disconnected);
}

QCoro::Task<void> SocketConnector::disconnect() {
    QTcpSocket* socket = socket_.data();
    if (!socket) {
        co_return;
    }
    // Closes our side and waits (at most 2 s) for the socket to finish closing.
    Completer<void> closed;
    QObject::connect(socket, &QTcpSocket::disconnected, socket, [closed]() mutable {
        if (!closed.isCompleted()) {
            closed.complete();
        }
    });
    socket->disconnectFromHost();
    // The socket may already be unconnected after the request, and then there is nothing to wait
    // for.
    if (socket->state() != QAbstractSocket::UnconnectedState) {
        auto waiting = withTimeout(closed.future(), std::chrono::seconds(2));
        try {
            co_await std::move(waiting);
        } catch (const std::exception&) {
        }
    }
    // After a timeout this aborts what is left. If the disconnected handler has already cleaned
    // up, it does nothing and no second event is sent.
    closeSocket();
}

QCoro::Task<void> SocketConnector::runWrite(QByteArray bytes, Stream<double> out) {
    if (!socket_) {
        failWrite(out, std::make_exception_ptr(std::runtime_error("Socket未连接")));
        co_return;
    }
    LogFileUtil::getInstance();
    // A non-negative result means the socket has taken the bytes into its buffer, so progress 1.0
    // does not prove that the peer received them.
    if (socket_->write(bytes) < 0) {
        failWrite(out, std::make_exception_ptr(
                           std::runtime_error(("Socket发送数据失败：" + socket_->errorString()).toStdString())));
        co_return;
    }
    out.add(1.0);
    out.close();
}

}  // namespace qp
