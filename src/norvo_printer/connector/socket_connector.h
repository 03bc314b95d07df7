// The raw TCP connector (connect type socket). It discovers nothing and this system configures no
// endpoint (empty host, port 0), so every connect fails; the data path below is what runs when an
// endpoint is given (tests give a loopback peer through setEndpointForTesting).
#pragma once

#include <QObject>
#include <QPointer>

#include "norvo_printer/connector/base_connector.h"

class QTcpSocket;

namespace qp {

class SocketConnector : public QObject, public BaseConnector {
  public:
    SocketConnector(BroadcastStream<ConnectionState> connectionState = {}, BroadcastStream<QByteArray> received = {});
    ~SocketConnector() override;

    QCoro::Task<void> init() override;
    // An empty stream that ends at once.
    Stream<PrinterDeviceModelPtr> startScan() override;
    QCoro::Task<void> stopScan() override;
    // A single false.
    BroadcastStream<bool> isScanning() override;
    // Opens a TCP connection to the configured endpoint (the device is not used), giving up after 5 s.
    QCoro::Task<bool> connect(PrinterDeviceModelPtr model) override;
    // Closes the socket, if any; the state stream reports disconnected when it has closed.
    QCoro::Task<void> disconnect() override;
    BroadcastStream<ConnectionState> connectionStateStream() override { return connectionState_; }
    ConnectType connectorType() const override { return ConnectType::socket; }

    bool isConnected() const { return !socket_.isNull(); }
    void setEndpointForTesting(QString host, quint16 port) {
        host_ = std::move(host);
        port_ = port;
    }

  private:
    // Hands the bytes to the socket in one piece: progress 1.0, or the error "Socket未连接" /
    // "Socket发送数据失败：…".
    QCoro::Task<void> runWrite(QByteArray bytes, Stream<double> out) override;
    void closeSocket();

    QString host_;  // none configured in this system
    quint16 port_ = 0;
    QPointer<QTcpSocket> socket_;
    BroadcastStream<ConnectionState> connectionState_;
    BroadcastStream<bool> scanning_;
};

}  // namespace qp
