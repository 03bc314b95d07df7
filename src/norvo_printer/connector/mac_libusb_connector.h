// The connector of printers attached by USB (connect type macLibusb), over libusb on the USB worker
// thread through LibusbBulkUtil. It turns the periodic USB device lists into discovered printers by
// matching each device against the printer model templates (vid, pid and IEEE 1284 device id), opens
// the chosen device, writes print data to its first bulk OUT endpoint with a progress stream,
// forwards the bytes the printer sends back and reports the connection state.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "norvo_printer/connector/base_connector.h"
#include "norvo_printer_support/libusb_bulk_util/libusb_bulk_util.h"

namespace qp {

class MacLibusbConnector : public BaseConnector {
  public:
    static MacLibusbConnector& instance();
    // Tests: drops the instance (after LibusbBulkUtil was reset); the next `instance()` makes a new one.
    static void resetInstance();

    ~MacLibusbConnector() override;

    // Initialises the USB layer once; never fails (a failure is logged and retried at the next scan
    // or listening start).
    QCoro::Task<void> init() override;
    Stream<PrinterDeviceModelPtr> startScan() override;
    QCoro::Task<void> stopScan() override;
    BroadcastStream<bool> isScanning() override { return scanningState_; }
    QCoro::Task<bool> connect(PrinterDeviceModelPtr model) override;
    QCoro::Task<void> disconnect() override;
    Stream<double> writeToDevice(QByteArray bytes) override;
    BroadcastStream<ConnectionState> connectionStateStream() override { return connectionState_; }
    ConnectType connectorType() const override { return ConnectType::macLibusb; }

    QCoro::Task<bool> startDataListening();
    QCoro::Task<void> stopDataListening();

    bool isInitialised() const { return initialised_; }
    // Every device of every scan, matched or not, by "bus:address".
    const std::map<QString, LibusbDeviceInfo>& knownDevices() const { return knownDevices_; }
    // Time limit of the one scan `connect` asks for when it does not know the device (2 s).
    void setFindDeviceLimit(std::chrono::milliseconds limit) { findDeviceLimit_ = limit; }

    MacLibusbConnector(const MacLibusbConnector&) = delete;
    MacLibusbConnector& operator=(const MacLibusbConnector&) = delete;

  private:
    MacLibusbConnector();

    void initLibusbUtilListeners();
    void beginContinuousScan();
    QCoro::Task<void> startUsbScanning(QPointer<QObject> alive);
    void handleScanEvent(const UsbScanEvent& event);
    QCoro::Task<std::optional<LibusbDeviceInfo>> findDeviceInfo(const MacLibusbDeviceModel& model);
    QCoro::Task<void> writeToCurrentPrinter(Stream<double> out, QByteArray bytes);
    static QString deviceKey(const LibusbDeviceInfo& info);

    LibusbBulkUtil& usb_;
    std::unique_ptr<QObject> context_;  // owns callbacks and scheduled tasks
    bool initialised_ = false;
    bool scanning_ = false;
    BroadcastStream<bool> scanningState_;
    BroadcastStream<ConnectionState> connectionState_;
    std::optional<StreamSubscription> scanSubscription_;
    std::optional<BroadcastStream<PrinterDeviceModelPtr>> devices_;
    std::map<QString, LibusbDeviceInfo> knownDevices_;
    std::set<QString> announcedKeys_;
    std::vector<StreamSubscription> utilSubscriptions_;
    std::chrono::milliseconds findDeviceLimit_{2000};
};

}  // namespace qp
