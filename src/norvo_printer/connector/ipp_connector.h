// The connector of Wi-Fi access-point printers (connect type wifiAp): finds them by DNS-SD, checks
// that they answer a ping before announcing or connecting them, watches a connected printer with a
// ping every 2 s, and reports whether Wi-Fi is available. It moves no print data: the AP session
// talks to the printer over IPP at the discovered host and port.
#pragma once

#include <QTimer>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "norvo_printer/connector/base_connector.h"
#include "norvo_printer/connector/ipp/icmp_ping.h"
#include "norvo_printer/connector/ipp/ipp_dns_discover.h"
#include "norvo_printer/connector/ipp/network_reachability.h"
#include "norvo_printer/connector/np_connectors.h"

namespace qp {

class IppConnector : public BaseConnector, public ConnectorAdapterState {
  public:
    struct Timings {
        std::chrono::milliseconds onlinePingInterval{1000};
        std::chrono::milliseconds onlinePingTimeout{2000};
        std::chrono::milliseconds onlineCheckLimit{6000};
        std::chrono::milliseconds watchPingInterval{2000};
        std::chrono::milliseconds watchPingTimeout{2000};
        std::chrono::microseconds reachabilityDebounce{300};
    };
    struct Platform {
        IppDnsDiscover* discover = nullptr;
        std::shared_ptr<Pinger> pinger;
        std::shared_ptr<NetworkReachability> reachability;
    };

    // The process-wide connector (Avahi, ICMP echo, Qt's network information).
    static IppConnector& instance();
    explicit IppConnector(Platform platform);
    IppConnector(Platform platform, Timings timings);
    ~IppConnector() override;

    QCoro::Task<void> init() override;
    Stream<PrinterDeviceModelPtr> startScan() override;
    QCoro::Task<void> stopScan() override;
    BroadcastStream<bool> isScanning() override { return scanningController_; }
    QCoro::Task<bool> connect(PrinterDeviceModelPtr model) override;
    QCoro::Task<void> disconnect() override;
    BroadcastStream<ConnectionState> connectionStateStream() override { return connectionController_; }
    ConnectType connectorType() const override { return ConnectType::wifiAp; }

    QCoro::Task<ConnectorState> connectorStateNow() override;
    BroadcastStream<ConnectorState> connectorStateStream() override { return connectorStateController_; }

    const std::vector<IppDnsDevice>& foundDevices() const { return foundDevices_; }
    int pingFailureCount() const { return pingFailureCount_; }

    // True when the host answers a ping within the online-check limit.
    QCoro::Task<bool> isPrinterOnlineByPing(QString host);

  private:
    // This connector carries no print data: a write fails at once.
    QCoro::Task<void> runWrite(QByteArray bytes, Stream<double> out) override;
    QCoro::Task<void> handleScanEvent(IppDnsDevice device);
    QCoro::Task<void> replayFound(std::vector<IppDnsDevice> devices);
    void listenPrinterPingState(const QString& host);
    void stopWatching();
    void emitWifiState(const std::vector<NetworkConnectionKind>& kinds);

    Platform platform_;
    Timings timings_;
    int pingFailureCount_ = 0;
    QString livenessHost_;  // the host the ping watch follows, for the log
    std::optional<StreamSubscription> scanSubscription_;
    StreamSubscription forwardSubscription_;
    std::unique_ptr<PingSession> livenessPing_;
    StreamSubscription livenessSubscription_;
    std::vector<IppDnsDevice> foundDevices_;
    std::vector<IppDnsDevice> checking_;
    bool scanning_ = false;
    BroadcastStream<PrinterDeviceModelPtr> deviceController_;
    BroadcastStream<bool> scanningController_;
    BroadcastStream<ConnectionState> connectionController_;
    BroadcastStream<ConnectorState> connectorStateController_;
    std::optional<std::vector<NetworkConnectionKind>> lastKinds_;
    std::optional<std::vector<NetworkConnectionKind>> pendingKinds_;
    QTimer debounce_;
    StreamSubscription reachabilitySubscription_;
};

namespace IppDnsDeviceExt {
// A discovered printer: the template whose ippPrinterNameRegExp matches `ty`, [wifiAp], and the
// service's record; null when no template matches.
PrinterDeviceModelPtr toPrinterDeviceModel(const IppDnsDevice& device);
}  // namespace IppDnsDeviceExt

}  // namespace qp
