// The USB transport of a Windows build (connect type winUsb), over the Windows USB printer access:
// lists the USB printers every 2 s while scanning and matches them to model templates, opens a
// link, writes in 64-byte packs, polls for replies every 100 ms and checks every 2 s that the
// printer is still attached. In this build the printer state holder only listens to its scanning
// flag; nothing scans or connects it.
#pragma once

#include <memory>
#include <vector>

#include "fluxon_component/timing/timer_source.h"
#include "norvo_printer/connector/base_connector.h"
#include "system_printer_win/win_usb_printer_connection.h"

namespace qp {

class WinUSBConnector : public BaseConnector {
  public:
    static constexpr int kScanIntervalMs = 2000;
    static constexpr int kReadPollMs = 100;
    static constexpr int kStateCheckMs = 2000;

    static WinUSBConnector& instance();
    // A connector of its own (tests); the process-wide one is instance().
    WinUSBConnector();
    ~WinUSBConnector() override;
    WinUSBConnector(const WinUSBConnector&) = delete;
    WinUSBConnector& operator=(const WinUSBConnector&) = delete;

    QCoro::Task<void> init() override { co_return; }
    // Lists the printers now and every 2 s until stopScan; a printer present for several passes
    // is delivered once per pass. The stream closes when the loop ends after stopScan.
    Stream<PrinterDeviceModelPtr> startScan() override;
    QCoro::Task<void> stopScan() override;
    BroadcastStream<bool> isScanning() override { return scanningState_; }
    // Raises when the continuous read cannot start.
    QCoro::Task<bool> connect(PrinterDeviceModelPtr model) override;
    QCoro::Task<void> disconnect() override;
    BroadcastStream<ConnectionState> connectionStateStream() override { return linkState_; }
    ConnectType connectorType() const override { return ConnectType::winUsb; }

    // connected when the current connection's device is still attached.
    QCoro::Task<ConnectionState> connectionStateNow();

    bool scanning() const { return scanning_; }

  private:
    // The write runs inside the call; its progress and outcome wait on the stream for the listener.
    QCoro::Task<void> runWrite(QByteArray bytes, Stream<double> out) override;
    // One scan loop: its printer stream and the timer of its 2 s wait.
    struct ScanLoop {
        Stream<PrinterDeviceModelPtr> out;
        int generation = 0;
        std::unique_ptr<KitTimer> wait;
    };
    bool stillScanning(const ScanLoop& loop) const { return scanning_ && loop.generation == scanGeneration_; }
    void runScanPass(ScanLoop* loop);
    void endScanLoop(ScanLoop* loop);
    ConnectionState stateNow();
    void disconnectNow();
    void startReadDataLoop();
    void stopReadDataLoop();
    void readTick();
    void startConnectionStateCheckTimer();
    void stateCheckTick();

    std::vector<std::unique_ptr<ScanLoop>> loops_;
    std::unique_ptr<WinUSBPrinterConnection> connection_;
    bool connected_ = false;
    bool scanning_ = false;
    // Counts stopScan calls: a loop started before a stop ends even when a new scan starts before
    // it wakes.
    int scanGeneration_ = 0;
    std::unique_ptr<KitTimer> stateCheckTimer_;
    std::unique_ptr<KitTimer> readTimer_;
    BroadcastStream<bool> scanningState_;
    BroadcastStream<ConnectionState> linkState_;
};

}  // namespace qp
