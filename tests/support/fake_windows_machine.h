// A scripted Windows machine behind the Win32 layer (WinApi), so that the Windows USB printer
// access and connector run their real code in tests:
// - devices with instance ids, friendly names and descriptions, hardware-id lists and registry
//   ContainerID values, some with printer-class interface paths;
// - enumeration failures at chosen indices, ERROR_NO_MORE_ITEMS (259) after the last member, and
//   the buffer limits of the calls (text that does not fit fails with 122);
// - per interface path a link: pipes and events that open or fail, a script of write pack
//   outcomes and of read completions, unplugging;
// - a record of the calls the link code made, and of the handles, keys and sets it opened: the
//   destructor fails the running test for every one left open.
// Waits never take real time: a wait that times out moves the machine's own clock.
//
//     qp::test::FakeWindowsMachine machine;                    // installed as WinApi::current()
//     machine.addDevice({.instanceId = "USB\\VID_5958&PID_0318\\5&1&0&3",
//                        .friendlyName = "USB Printing Support",
//                        .containerId = FakeRegistryValue::text("{c0ffee00-0000-0000-0000-000000000001}"),
//                        .interfaces = {"\\\\?\\usb#vid_5958&pid_0318#5&1&0&3#{28d78fad-…}"}});
//     machine.link(path).packs = {{FakePack::part, 10}};       // the first pack writes 10 bytes only
//     machine.deliverRead(path, FakeReadOutcome::data("OK"));   // the printer answers
#pragma once

#include <QByteArray>
#include <QString>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "system_printer_win/win_api.h"

namespace qp::test {

// A registry value: its type and bytes.
struct FakeRegistryValue {
    std::uint32_t type = win32::kRegSz;
    QByteArray data;
    // REG_SZ: UTF-16LE with a closing NUL.
    static FakeRegistryValue text(const QString& value);
};

// How the detail of an interface answers.
enum class FakeDetail { ok, noSize, fails };

struct FakeWinDevice {
    QString instanceId;
    std::optional<QString> friendlyName;  // none: the property cannot be read
    std::optional<QString> description;
    std::vector<QString> hardwareIds;              // empty: the property cannot be read
    std::optional<FakeRegistryValue> containerId;  // none: no ContainerID value
    bool registryKey = true;                       // false: the device's Enum key cannot be opened
    // Printer-class interface paths of the device, in enumeration order.
    std::vector<QString> interfaces;
    FakeDetail detail = FakeDetail::ok;
    bool present = true;
};

// Outcome of one write pack.
enum class FakePack {
    all,           // every byte
    part,          // `bytes` bytes
    none,          // no byte
    resultFails,   // GetOverlappedResult fails (ERROR_GEN_FAILURE)
    noCompletion,  // never finishes: the 5 s wait times out
    waitFails,     // the wait on the event fails (ERROR_INVALID_HANDLE)
};
struct FakePackOutcome {
    FakePack kind = FakePack::all;
    std::uint32_t bytes = 0;
};

// How one read ends.
struct FakeReadOutcome {
    enum class Kind { data, error, failAtOnce } kind = Kind::data;
    QByteArray bytes;         // data: 0 or more bytes
    std::uint32_t error = 0;  // error: the completion status; failAtOnce: ReadFile's own error
    static FakeReadOutcome data(const QByteArray& bytes) { return {Kind::data, bytes, 0}; }
    static FakeReadOutcome failed(std::uint32_t code) { return {Kind::error, {}, code}; }
    static FakeReadOutcome refused(std::uint32_t code) { return {Kind::failAtOnce, {}, code}; }
};

// The link of one interface path.
struct FakeWinLink {
    bool readPipeOpens = true;
    bool writePipeOpens = true;
    // Outcomes of the next packs; a pack without one is written whole.
    std::deque<FakePackOutcome> packs;
    // Completions for the next reads; a read without one waits for deliverRead.
    std::deque<FakeReadOutcome> reads;
    // The error a queued read reports from ReadFile (ERROR_IO_PENDING or ERROR_MORE_DATA).
    std::uint32_t readQueuedCode = win32::kErrorIoPending;
    // Cancelled operations finish only when waited for (GetOverlappedResult with wait).
    bool slowCancel = false;

    // --- record ---
    std::vector<QByteArray> packsWritten;
    int readFileCalls = 0;
    int cancelIoCalls = 0;
    int cancelIoExCalls = 0;
    int presenceChecks = 0;
};

// A printer as Windows shows it: the USB device with its printer-class interface path, and beside it
// the USBPRINT device that the print-class driver creates, both in one container.
struct FakeUsbPrinter {
    QString path;
    QString usbId;
    QString usbprintId;
};

// \\?\usb#vid_<vid>&pid_<pid><interfacePart>#<instance>#{28d78fad-…}, lower-case ids.
QString printerInterfacePath(const QString& vid, const QString& pid, const QString& instance,
                             const QString& interfacePart = {});

class FakeWindowsMachine : public WinApi {
  public:
    // Installs itself as WinApi::current() for its lifetime.
    FakeWindowsMachine();
    ~FakeWindowsMachine() override;
    FakeWindowsMachine(const FakeWindowsMachine&) = delete;
    FakeWindowsMachine& operator=(const FakeWindowsMachine&) = delete;

    // --- script ---
    FakeWinDevice& addDevice(FakeWinDevice device);
    // The USB device (description "USB Printing Support", no friendly name) and its USBPRINT
    // device (friendly name `printerName`, hardware ids `hardwareId`, "GenPrintQueue"), whose
    // registry container id is `container` in braces.
    FakeUsbPrinter addUsbPrinter(const QString& vid, const QString& pid, const QString& instance,
                                 const QString& container, const QString& hardwareId, const QString& printerName);
    FakeWinDevice& device(const QString& instanceId);
    FakeWinLink& link(const QString& path);
    // SetupDiGetClassDevsW answers INVALID_HANDLE_VALUE.
    bool classDevsFail = false;
    // Members whose enumeration fails (ERROR_INVALID_DATA), by index: printer interfaces, all devices.
    std::set<std::uint32_t> failInterfaceIndices;
    std::set<std::uint32_t> failDeviceIndices;
    // RegOpenKeyExW throws (an error that is not a Win32 failure).
    bool registryThrows = false;
    // CreateEventW calls that fail, counted from 0 over the machine's life.
    std::set<int> failEventCreations;
    // Completes the pending read of the path now, or the next one.
    void deliverRead(const QString& path, const FakeReadOutcome& outcome);
    // The device goes away: presence checks fail, new reads fail with ERROR_ACCESS_DENIED, and so
    // does a pending one unless `failPendingRead` is false (it then never finishes).
    void unplug(const QString& instanceId, bool failPendingRead = true);

    // --- record ---
    std::int64_t clockMs() const { return clockMs_; }
    // Operations started and not finished (a record the system may still write to).
    int pendingIo() const { return static_cast<int>(pending_.size()); }
    int openHandles() const { return static_cast<int>(handles_.size()); }
    int setsDestroyed() const { return setsDestroyed_; }
    int eventsCreated() const { return eventsCreated_; }
    // "<kind> <what>" per open handle, key or set.
    std::vector<QString> openHandleNames() const;
    // Every call made, by name ("CreateFileW", "WaitForSingleObject 5000", "CancelIo", …) since the last clear.
    std::vector<QString> calls;

    // --- WinApi ---
    std::int32_t IIDFromString(const std::u16string& text, WinGuid* iid) override;
    WinHandle SetupDiGetClassDevsW(const WinGuid* classGuid, const std::u16string* enumerator, WinHandle hwndParent,
                                   std::uint32_t flags) override;
    bool SetupDiEnumDeviceInterfaces(WinHandle deviceInfoSet, const WinSpDevinfoData* deviceInfoData,
                                     const WinGuid& interfaceClassGuid, std::uint32_t memberIndex,
                                     WinSpDeviceInterfaceData* deviceInterfaceData) override;
    bool SetupDiGetDeviceInterfaceDetailW(WinHandle deviceInfoSet, const WinSpDeviceInterfaceData& deviceInterfaceData,
                                          std::span<std::uint8_t> detail, std::uint32_t* requiredSize,
                                          WinSpDevinfoData* deviceInfoData) override;
    bool SetupDiEnumDeviceInfo(WinHandle deviceInfoSet, std::uint32_t memberIndex,
                               WinSpDevinfoData* deviceInfoData) override;
    bool SetupDiGetDeviceInstanceIdW(WinHandle deviceInfoSet, const WinSpDevinfoData& deviceInfoData,
                                     std::span<char16_t> deviceInstanceId, std::uint32_t* requiredSize) override;
    bool SetupDiGetDeviceRegistryPropertyW(WinHandle deviceInfoSet, const WinSpDevinfoData& deviceInfoData,
                                           std::uint32_t property, std::uint32_t* propertyRegDataType,
                                           std::span<std::uint8_t> propertyBuffer,
                                           std::uint32_t* requiredSize) override;
    bool SetupDiDestroyDeviceInfoList(WinHandle deviceInfoSet) override;
    std::int32_t RegOpenKeyExW(WinRegKey key, const std::u16string& subKey, std::uint32_t options,
                               std::uint32_t samDesired, WinRegKey* result) override;
    std::int32_t RegQueryValueExW(WinRegKey key, const std::u16string& valueName, std::uint32_t* type,
                                  std::span<std::uint8_t> data, std::uint32_t* dataSize) override;
    std::int32_t RegCloseKey(WinRegKey key) override;
    WinHandle CreateFileW(const std::u16string& fileName, std::uint32_t desiredAccess, std::uint32_t shareMode,
                          std::uint32_t creationDisposition, std::uint32_t flagsAndAttributes,
                          WinHandle templateFile) override;
    WinHandle CreateEventW(bool manualReset, bool initialState) override;
    bool ResetEvent(WinHandle event) override;
    bool WriteFile(WinHandle file, std::span<const std::uint8_t> buffer, std::uint32_t bytesToWrite,
                   std::uint32_t* bytesWritten, WinOverlapped* overlapped) override;
    bool ReadFile(WinHandle file, std::span<std::uint8_t> buffer, std::uint32_t bytesToRead, std::uint32_t* bytesRead,
                  WinOverlapped* overlapped) override;
    std::uint32_t WaitForSingleObject(WinHandle handle, std::uint32_t milliseconds) override;
    bool GetOverlappedResult(WinHandle file, WinOverlapped* overlapped, std::uint32_t* bytesTransferred,
                             bool wait) override;
    bool CancelIo(WinHandle file) override;
    bool CancelIoEx(WinHandle file, WinOverlapped* overlapped) override;
    bool CloseHandle(WinHandle handle) override;
    std::uint32_t GetLastError() override { return lastError_; }

  private:
    enum class Kind { set, key, pipeIn, pipeOut, presence, event };
    struct Interface {
        size_t device;
        QString path;
    };
    struct Handle {
        Kind kind;
        QString what;                       // device instance id or interface path
        std::vector<size_t> devices;        // a device set's members
        std::vector<Interface> interfaces;  // an interface set's members
        bool manualReset = false;
        bool signalled = false;
    };
    struct Io {
        WinHandle file;
        WinOverlapped* record;
        std::span<std::uint8_t> buffer;
        bool read;
        bool cancelRequested = false;
        bool failNextWait = false;
    };

    bool fail(std::uint32_t error);
    WinHandle open(Handle handle);
    Handle* find(WinHandle h, std::optional<Kind> kind = std::nullopt);
    const FakeWinDevice* deviceOf(WinHandle set, const WinSpDevinfoData& data);
    std::vector<Interface> interfaces() const;
    void finish(size_t pendingIndex, std::uint32_t status, const QByteArray& bytes, std::uint32_t count);
    void cancel(WinHandle file, WinOverlapped* only);
    std::optional<size_t> pendingFor(WinOverlapped* record) const;
    std::optional<size_t> pendingRead(const QString& path) const;

    std::deque<FakeWinDevice> devices_;     // stable references
    std::map<QString, FakeWinLink> links_;  // by upper-case path
    std::map<std::uintptr_t, Handle> handles_;
    std::vector<Io> pending_;
    std::uintptr_t nextHandle_ = 0x100;
    std::uint32_t lastError_ = 0;
    std::int64_t clockMs_ = 0;
    int eventsCreated_ = 0;
    int setsDestroyed_ = 0;
    bool failNextWait_ = false;
    ScopedWinApi install_{*this};
};

}  // namespace qp::test
