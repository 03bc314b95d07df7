// An open link to one Windows USB printer through its print-class interface: the read pipe
// (PIPE00) and write pipe (PIPE01) opened for overlapped I/O, writes in 64-byte packs each confirmed
// within 5 s, and a continuous read of 64 bytes at a time that is polled without waiting.
// Not thread-safe; all calls come from the event loop.
#pragma once

#include <QByteArray>
#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "system_printer_win/win_api.h"
#include "system_printer_win/win_usb_printer_device.h"
#include "system_printer_win/win_usb_printer_exception.h"

namespace qp {

class WinUSBPrinterConnection {
  public:
    static constexpr qsizetype kPackSize = 64;
    static constexpr std::uint32_t kReadBufferSize = 64;
    static constexpr std::uint32_t kPackTimeoutMs = 5000;
    static constexpr std::uint32_t kReadCancelWaitMs = 50;

    // A closed connection on the layer in force now; it keeps using that layer.
    explicit WinUSBPrinterConnection(WinUSBPrinterDevice device, WinApi& api = WinApi::current());
    // Closes the link.
    ~WinUSBPrinterConnection();
    WinUSBPrinterConnection(const WinUSBPrinterConnection&) = delete;
    WinUSBPrinterConnection& operator=(const WinUSBPrinterConnection&) = delete;

    const WinUSBPrinterDevice& device() const { return device_; }
    bool isOpen() const { return open_; }
    bool isReading() const { return reading_; }

    // Opens both pipes and the write event; on any failure closes what it made and answers false.
    // An open connection answers true and stays as it is.
    bool open();
    // Stops reading and closes every handle; always succeeds.
    void close();
    // Writes all bytes in 64-byte packs; after each pack of a longer input `onProgress` gets the
    // share written so far (0 to 1). Answers the number of bytes written; raises
    // WinUsbPrinterException.
    qsizetype write(const QByteArray& bytes, const std::function<void(double)>& onProgress = {});
    // Raises when not open.
    void startContinuousRead();
    // The bytes of one finished read, or none; never waits. Raises when a read failed (the
    // connection then stops reading).
    std::optional<QByteArray> pollContinuousRead();
    // Cancels the outstanding read and frees the read record and buffer.
    void stopContinuousRead();
    // Whether the device is still attached (a fresh open of its interface path succeeds).
    bool isDeviceConnected();

  private:
    void writeSinglePack(const std::uint8_t* data, std::uint32_t size);
    // After cancelling, waits until the cancelled operation has finished, so that its record and
    // buffer are not released while the system may still write to them.
    void awaitCancelled(WinHandle file, WinOverlapped* record);
    void queueContinuousRead();
    void teardownContinuousRead();
    void releaseContinuousResources();
    void closeHandle(WinHandle& handle);

    WinApi& api_;
    WinUSBPrinterDevice device_;
    bool open_ = false;
    WinHandle readHandle_ = kWinNullHandle;
    WinHandle writeHandle_ = kWinNullHandle;
    WinHandle writeEvent_ = kWinNullHandle;
    WinHandle readEvent_ = kWinNullHandle;
    std::unique_ptr<WinOverlapped> readRecord_;
    std::unique_ptr<std::array<std::uint8_t, kReadBufferSize>> readBuffer_;
    bool readPending_ = false;
    bool reading_ = false;
};

// The connection helpers of a found printer.
namespace WinUSBPrinterDeviceConnectionExt {
// A new, unopened connection.
std::unique_ptr<WinUSBPrinterConnection> connection(const WinUSBPrinterDevice& device);
// A connection that is open, or none.
std::unique_ptr<WinUSBPrinterConnection> openConnection(const WinUSBPrinterDevice& device);
}  // namespace WinUSBPrinterDeviceConnectionExt

}  // namespace qp
