// The only code that calls libusb: finds USB printers (the scan), opens one printer at a time, claims
// and releases interfaces, runs bulk, interrupt and control transfers and watches for the open printer
// being unplugged.
//
// One wrapper per thread (`instance()`); the USB worker thread owns the one that is used. Every call
// comes from that thread, which runs an event loop between calls (the hot-plug poll timer and the
// hot-plug relay are served by it). Results are libusb's integer codes (0 success, negative errors);
// −4 also stands for "not initialised" or "no device open", −1 for an exception caught inside an
// operation. Nothing here throws except `claimInterface`, `releaseInterface`, `closeDevice` and `exit`,
// whose binding failures reach the caller.
//
// Linux layer: while the kernel printer driver (usblp) is bound to a printer interface, the scan reads
// the IEEE 1284 device id from sysfs instead of claiming the interface; an opened device has libusb's
// kernel-driver auto-detach on, so claiming detaches usblp and releasing re-attaches it.
#pragma once

#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "norvo_printer_support/libusb_bindings/libusb_bindings.h"
#include "norvo_printer_support/libusb_isolate_worker/usb_port.h"
#include "norvo_printer_support/libusb_models/libusb_models.h"

class QTimer;

namespace qp {

struct LibusbTransferResult {
    int transferred = 0;
    int errorCode = 0;
    friend bool operator==(const LibusbTransferResult&, const LibusbTransferResult&) = default;
};

// The file name of the udev rule that gives the seated user access to USB printers.
inline constexpr const char* kUsbPrinterUdevRule = "packaging/udev/70-quillet-pro-usb-printers.rules";

class LibusbWrapper {
  public:
    // The wrapper of the calling thread, created on first use.
    static LibusbWrapper& instance();
    // Ends the calling thread's wrapper (releasing libusb if it is still initialised).
    static void resetInstance();

    // Where `init` gets its binding from, tried in order (process-wide). The default is the linked
    // system libusb.
    static void setLibraryCandidates(std::vector<LibusbLibraryCandidate> candidates);
    static std::vector<LibusbLibraryCandidate> defaultLibraryCandidates();
    // Root of the sysfs USB device folders (default "/sys/bus/usb/devices"); process-wide.
    static void setSysfsRoot(const QString& root);

    ~LibusbWrapper();
    LibusbWrapper(const LibusbWrapper&) = delete;
    LibusbWrapper& operator=(const LibusbWrapper&) = delete;

    int init();
    void exit();
    // The scan: printers only, in libusb's device-list order; empty when not initialised.
    std::vector<LibusbDeviceInfo> getDeviceListInfo();
    int openDevice(int busNumber, int deviceAddress);
    void closeDevice();
    int claimInterface(int interfaceNumber);
    int releaseInterface(int interfaceNumber);
    // For IN transfers the bytes received replace the first entries of `data` (never more than it has).
    LibusbTransferResult bulkTransfer(int endpoint, std::vector<uint8_t>& data, int timeout);
    LibusbTransferResult interruptTransfer(int endpoint, std::vector<uint8_t>& data, int timeout);
    LibusbTransferResult controlTransfer(int requestType, int request, int value, int index, std::vector<uint8_t>& data,
                                         int timeout);
    int registerHotplugCallback();
    void unregisterHotplugCallback();
    void setMainIsolateSendPort(UsbSendPort port);
    // Tells the main side that the open device is gone, once per opened device: the receive loop and
    // the hot-plug watch both notice an unplugged printer. False when that was told already.
    bool reportDeviceGone(UsbMap event);

    static QString errorToString(int code);
    // errorToString, plus the udev rule to install when the code is an access error (−3).
    static QString errorTextWithAccessHint(int code);

    bool isInitialised() const { return initialised_; }
    const std::optional<LibusbDeviceInfo>& currentDevice() const { return currentDevice_; }
    bool isHotplugRegistered() const { return hotplugHandle_.has_value(); }
    bool isEventLoopRunning() const;

  private:
    LibusbWrapper();

    std::optional<QString> getIEEE1284DeviceIdForScan(libusb_device* device, libusb_device_handle* handle,
                                                      int configValue, int interfaceNumber);
    std::optional<QString> readIeee1284IdFromSysfs(libusb_device* device, int configValue, int interfaceNumber);
    static std::optional<QString> extractDeviceIdField(const QString& deviceId, const QString& key);
    static QString deviceIdFromBytes(const unsigned char* bytes, int count);

    void startEventLoop();
    void stopEventLoop();
    void handleEventsOnce();
    void handleRelayMessage(const UsbPortMessage& message);
    void closeHotplugReceivePort();
    static int LIBUSB_CALL hotplugCallback(libusb_context* context, libusb_device* device, libusb_hotplug_event event,
                                           void* userData);

    LibusbTransferResult pipeTransfer(bool interrupt, int endpoint, std::vector<uint8_t>& data, int timeout);

  public:
    // The scan's string clean-up: keeps code points 32..126, trims spaces at both ends.
    static QString cleanString(const QString& text);
    static std::optional<QString> extractDeviceIdFieldForTest(const QString& deviceId, const QString& key) {
        return extractDeviceIdField(deviceId, key);
    }

  private:
    std::unique_ptr<Libusb> binding_;
    bool initialised_ = false;
    libusb_context* context_ = nullptr;
    libusb_device_handle* handle_ = nullptr;
    std::optional<LibusbDeviceInfo> currentDevice_;
    std::optional<libusb_hotplug_callback_handle> hotplugHandle_;
    std::unique_ptr<UsbReceivePort> relay_;
    UsbSendPort mainPort_;
    bool goneReported_ = false;
    std::unique_ptr<QTimer> eventTimer_;
};

}  // namespace qp
