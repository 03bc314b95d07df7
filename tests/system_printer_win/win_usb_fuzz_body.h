// The body of the Windows USB access fuzzer, shared by the libFuzzer target and the corpus replay:
// a Win32 layer whose every answer comes from the input bytes (success or failure, sizes, texts
// picked from a few a machine would give or raw bytes without NULs, registry value types, byte
// counts beyond the buffer), run through the enumeration and a link's writes and reads. Once the
// input is used up, lists end with ERROR_NO_MORE_ITEMS and calls fail, so every run ends.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "system_printer_win/win_usb_printer.h"
#include "system_printer_win/win_usb_printer_connection.h"

namespace qp::fuzz {

class ByteDrivenWinApi : public WinApi {
  public:
    ByteDrivenWinApi(const std::uint8_t* data, size_t size) : data_(data), size_(size) {}

    bool exhausted() const { return at_ >= size_; }

    std::int32_t IIDFromString(const std::u16string& text, WinGuid* iid) override {
        return parseWinGuid(text, iid) ? win32::kSOk : win32::kEInvalidArg;
    }
    WinHandle SetupDiGetClassDevsW(const WinGuid*, const std::u16string*, WinHandle, std::uint32_t) override {
        return byte(1) % 8 == 0 ? kWinInvalidHandle : WinHandle{0x10};
    }
    bool SetupDiEnumDeviceInterfaces(WinHandle, const WinSpDevinfoData*, const WinGuid&, std::uint32_t,
                                     WinSpDeviceInterfaceData*) override {
        return member();
    }
    bool SetupDiGetDeviceInterfaceDetailW(WinHandle, const WinSpDeviceInterfaceData&, std::span<std::uint8_t> detail,
                                          std::uint32_t* requiredSize, WinSpDevinfoData*) override {
        if (detail.empty()) {
            if (requiredSize) *requiredSize = word() % 600;
            return fail(win32::kErrorInsufficientBuffer);
        }
        // The path follows the 4-byte size field.
        return fill(detail.size() > 4 ? detail.subspan(4) : detail);
    }
    bool SetupDiEnumDeviceInfo(WinHandle, std::uint32_t, WinSpDevinfoData*) override { return member(); }
    bool SetupDiGetDeviceInstanceIdW(WinHandle, const WinSpDevinfoData&, std::span<char16_t> id,
                                     std::uint32_t*) override {
        std::vector<std::uint8_t> bytes(id.size() * 2);
        if (!fill(bytes)) return false;
        for (size_t i = 0; i < id.size(); ++i) id[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
        return true;
    }
    bool SetupDiGetDeviceRegistryPropertyW(WinHandle, const WinSpDevinfoData&, std::uint32_t, std::uint32_t* type,
                                           std::span<std::uint8_t> buffer, std::uint32_t*) override {
        if (type) *type = byte(1);
        return fill(buffer);
    }
    bool SetupDiDestroyDeviceInfoList(WinHandle) override { return true; }
    std::int32_t RegOpenKeyExW(WinRegKey, const std::u16string&, std::uint32_t, std::uint32_t,
                               WinRegKey* key) override {
        *key = WinRegKey{0x20};
        return byte(0) % 4 == 0 ? 2 : 0;
    }
    std::int32_t RegQueryValueExW(WinRegKey, const std::u16string&, std::uint32_t* type, std::span<std::uint8_t> data,
                                  std::uint32_t* dataSize) override {
        if (byte(0) % 8 == 0) return 2;
        if (type) *type = byte(1) % 3;
        // The size answered may exceed the buffer given.
        if (dataSize) *dataSize = word() % 300;
        if (!data.empty()) fill(data);
        return 0;
    }
    std::int32_t RegCloseKey(WinRegKey) override { return 0; }
    WinHandle CreateFileW(const std::u16string&, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                          WinHandle) override {
        return byte(1) % 8 == 0 ? kWinInvalidHandle : WinHandle{0x30};
    }
    WinHandle CreateEventW(bool, bool) override { return byte(1) % 8 == 0 ? kWinNullHandle : WinHandle{0x40}; }
    bool ResetEvent(WinHandle) override { return true; }
    bool WriteFile(WinHandle, std::span<const std::uint8_t>, std::uint32_t size, std::uint32_t*,
                   WinOverlapped*) override {
        lastSize_ = size;
        return fail(win32::kErrorIoPending);
    }
    bool ReadFile(WinHandle, std::span<std::uint8_t> buffer, std::uint32_t size, std::uint32_t*,
                  WinOverlapped*) override {
        if (exhausted()) return fail(win32::kErrorInvalidHandle);
        lastSize_ = size;
        fill(buffer);
        const std::uint8_t b = byte(0);
        return fail(b % 3 == 0 ? win32::kErrorMoreData : b % 3 == 1 ? win32::kErrorIoPending : b);
    }
    std::uint32_t WaitForSingleObject(WinHandle, std::uint32_t) override {
        const std::uint8_t b = byte(0xff);
        return b % 4 == 0 ? win32::kWaitTimeout : b % 4 == 1 ? win32::kWaitFailed : win32::kWaitObject0;
    }
    bool GetOverlappedResult(WinHandle, WinOverlapped*, std::uint32_t* transferred, bool) override {
        const std::uint8_t b = byte(0);
        if (b % 4 == 0) return fail(b % 8 == 0 ? win32::kErrorOperationAborted : b);
        // The whole operation, or any count, also beyond the buffer of the operation.
        if (transferred) *transferred = b % 4 == 1 ? (word() | (static_cast<std::uint32_t>(byte(0)) << 24)) : lastSize_;
        return true;
    }
    bool CancelIo(WinHandle) override { return true; }
    bool CancelIoEx(WinHandle, WinOverlapped*) override { return true; }
    bool CloseHandle(WinHandle) override { return true; }
    std::uint32_t GetLastError() override { return lastError_; }

  private:
    std::uint8_t byte(std::uint8_t whenExhausted) { return at_ < size_ ? data_[at_++] : whenExhausted; }
    std::uint32_t word() { return byte(0) | (byte(0) << 8); }
    bool fail(std::uint32_t error) {
        lastError_ = error;
        return false;
    }
    bool member() {
        if (exhausted()) return fail(win32::kErrorNoMoreItems);
        const std::uint8_t b = byte(0);
        if (b % 5 == 0) return fail(win32::kErrorNoMoreItems);
        return b % 5 == 1 ? fail(win32::kErrorInvalidData) : true;
    }
    // Fails, or writes raw bytes or one of the texts a machine gives (UTF-16LE with its NUL, cut
    // to the buffer).
    bool fill(std::span<std::uint8_t> out) {
        static const char16_t* const texts[] = {
            u"\\\\?\\usb#vid_5958&pid_0318#5&1&0&3#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}",
            u"\\\\?\\usb#vid_5958&pid_0318&mi_00#5&1&0&3#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}",
            u"USBPRINT\\Hubra_LM02D9E7\\7&1",
            u"USB Printing Support",
            u"{c0ffee00-0000-4000-8000-000000000001}",
        };
        const std::uint8_t mode = byte(0) % 8;
        if (mode == 0) return fail(win32::kErrorInsufficientBuffer);
        if (mode == 1) {
            const size_t n = std::min<size_t>(word(), out.size());
            for (size_t i = 0; i < n; ++i) out[i] = byte(0);
            return true;
        }
        const std::u16string text = std::u16string(texts[(mode - 2) % 5]) + u'\0';
        for (size_t i = 0; i < text.size() && 2 * i + 1 < out.size(); ++i) {
            out[2 * i] = static_cast<std::uint8_t>(text[i] & 0xff);
            out[2 * i + 1] = static_cast<std::uint8_t>(text[i] >> 8);
        }
        return true;
    }

    const std::uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
    std::uint32_t lastError_ = 0;
    std::uint32_t lastSize_ = 0;
};

// False when an answer breaks what the access code promises: kept records lack an id, or a read
// gives more bytes than its buffer holds.
inline bool runWinUsbAccess(const std::uint8_t* data, size_t size) {
    ByteDrivenWinApi api(data, size);
    ScopedWinApi use(api);
    for (const WinUSBPrinterDevice& d : WinUSBPrinter::getPrinterList()) {
        if (d.vid.isEmpty() || d.pid.isEmpty() || d.address.isEmpty() || d.hardwareId.value_or(QString()).isEmpty() ||
            d.containerId.value_or(QString()).isEmpty())
            return false;
    }
    WinUSBPrinterConnection link(WinUSBPrinterDevice{"1", "\\\\?\\usb#vid_1&pid_2#1#{x}", "2", "1"});
    if (!link.open()) return true;
    try {
        link.write(QByteArray(150, 'x'));
    } catch (const WinUsbPrinterException&) {
    }
    for (int i = 0; i < 16 && !api.exhausted(); ++i) {
        try {
            if (!link.isReading()) link.startContinuousRead();
            if (const std::optional<QByteArray> got = link.pollContinuousRead()) {
                if (got->size() > static_cast<qsizetype>(WinUSBPrinterConnection::kReadBufferSize)) return false;
            }
        } catch (const WinUsbPrinterException&) {
        }
    }
    link.close();
    return true;
}

}  // namespace qp::fuzz
