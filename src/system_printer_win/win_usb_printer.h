// Finds the USB label printers of a Windows machine through the device interfaces of the USB
// printing class driver ({28D78FAD-5A12-11D1-AE5B-0000F803A8C2}), with their ids, a display name,
// the hardware id model templates match on and the container id that ties a device's pieces
// together. All calls go through WinApi::current().
#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "system_printer_win/win_api.h"
#include "system_printer_win/win_usb_printer_device.h"

namespace qp {

// The working record of one enumerated interface; every field starts empty.
class WinUSBPrinter {
  public:
    static constexpr const char16_t* kPrinterInterfaceClass = u"{28D78FAD-5A12-11D1-AE5B-0000F803A8C2}";
    static constexpr std::uint32_t kInstanceIdUnits = 200;
    static constexpr std::uint32_t kNameBufferBytes = 1024;
    static constexpr std::uint32_t kHardwareIdBufferBytes = 2048;

    QString address;
    QString symbolic;
    QString pid;
    QString vid;
    QString name;
    QString hardwareId;
    QString containerId;

    // The printers present now, one per physical device (interfaces of one composite device are
    // folded). Failing calls skip a device or leave a field empty; records without vid, pid,
    // address, hardware id or container id are dropped.
    static std::vector<WinUSBPrinterDevice> getPrinterList();

    WinUSBPrinterDevice toDevice() const;

    // --- pieces of the enumeration ---
    // The up to 4 characters after "<key>_" in the path, found without regard to case and taken
    // from the path as written; none when absent.
    static std::optional<QString> extractKey(const QString& path, const QString& key);
    // The text between the second and third "#"; none when the path has fewer than three.
    static std::optional<QString> extractUsbAddress(const QString& path);
    // Empty, "usb printing support" or "usb 打印支持" after trimming and lower-casing: the names
    // Windows gives its print-class support device.
    static bool isGenericUsbPrintingName(const QString& name);
    // Trimmed; "{…}" loses its braces.
    static QString sanitizeContainerId(const QString& text);
    // 0 to 4: a name (1), a name that is not a generic one (2), the first interface "&MI_00" (1).
    static int scoreCandidate(const WinUSBPrinter& record);
    // One record per path with its "&MI_xx" parts removed (upper case): the best scored, the
    // earlier on a tie, in the order of first appearance.
    static std::vector<WinUSBPrinter> dedupByBaseSymbolic(const std::vector<WinUSBPrinter>& records);
};

}  // namespace qp
