/*
 * Simulates the Win32 device, registry, file and event calls in memory, so that tests can script
 * what a USB printer does and see what its caller did. Sets, keys, files and events share one
 * handle table, while pipe behaviour is kept per interface path. WriteFile and ReadFile put an
 * operation in a pending list; finish() takes it out, writes the result to the caller's record and
 * sets the event, and the caller then learns the outcome through WaitForSingleObject and
 * GetOverlappedResult. Scripted outcomes, deliverRead, unplug, cancelling and closing a file all
 * end operations through that one step. Nothing runs in the background: state changes only inside
 * calls to the machine.
 */
#include "support/fake_windows_machine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

namespace qp::test {

namespace {

// The trailing backslash matters: RegOpenKeyExW cuts this prefix off and compares the rest with
// whole instance ids.
const QString kEnumKey = QStringLiteral("SYSTEM\\CurrentControlSet\\Enum\\");
// The same GUID that printerInterfacePath puts, in lower case, at the end of a path.
const QString kPrinterClass = QStringLiteral("{28D78FAD-5A12-11D1-AE5B-0000F803A8C2}");

// Low byte first, with no terminator: "A" gives 41 00. Callers append the two zero bytes
// themselves, so a multi-string can be built from the same pieces.
QByteArray utf16Bytes(const QString& text) {
    QByteArray out;
    for (QChar c : text) {
        out.append(static_cast<char>(c.unicode() & 0xff));
        out.append(static_cast<char>(c.unicode() >> 8));
    }
    return out;
}

QString fromU16(const std::u16string& s) { return QString::fromStdU16String(s); }

// All or nothing: when the bytes do not fit, the target stays untouched, and the caller picks the
// error code to report.
bool copyInto(std::span<std::uint8_t> target, const QByteArray& bytes) {
    if (static_cast<size_t>(bytes.size()) > target.size()) return false;
    std::copy(bytes.begin(), bytes.end(), target.begin());
    return true;
}

}  // namespace

// The closing NUL counts in the data size: "AB" is stored as 41 00 42 00 00 00, 6 bytes.
FakeRegistryValue FakeRegistryValue::text(const QString& value) {
    return {win32::kRegSz, utf16Bytes(value) + QByteArray(2, '\0')};
}

FakeWindowsMachine::FakeWindowsMachine() = default;

// The body runs before the members are destroyed, so the machine is still installed while it
// checks. ADD_FAILURE does not throw or abort by default, so both checks report.
FakeWindowsMachine::~FakeWindowsMachine() {
    for (const QString& name : openHandleNames()) ADD_FAILURE() << "left open: " << name.toStdString();
    if (!pending_.empty()) ADD_FAILURE() << pending_.size() << " operation(s) still pending on a record";
}

// Returns false whatever the error, so that a call can set the last error and leave in one
// statement. Successful calls do not reset the last error; it means something only after a
// failure.
bool FakeWindowsMachine::fail(std::uint32_t error) {
    lastError_ = error;
    return false;
}

// Values start at 0x100 and go up by 4 (0x100, 0x104, ...) and are not reused, so a handle used
// after closing is not found instead of reaching a newer object.
WinHandle FakeWindowsMachine::open(Handle handle) {
    const std::uintptr_t value = nextHandle_;
    nextHandle_ += 4;
    handles_.emplace(value, std::move(handle));
    return WinHandle{value};
}

// Without a kind, a handle of any sort matches. The pointer leads into the map: it survives
// opening other handles, but not the erasing of its own entry.
FakeWindowsMachine::Handle* FakeWindowsMachine::find(WinHandle h, std::optional<Kind> kind) {
    auto it = handles_.find(static_cast<std::uintptr_t>(h));
    if (it == handles_.end() || (kind && it->second.kind != *kind)) return nullptr;
    return &it->second;
}

std::vector<QString> FakeWindowsMachine::openHandleNames() const {
    std::vector<QString> out;
    for (const auto& [value, h] : handles_) {
        // Indexed by the numeric value of Kind, so the order here must follow the enum: set, key,
        // pipeIn, pipeOut, presence, event.
        static const char* kinds[] = {"device set", "registry key",    "read pipe",
                                      "write pipe", "presence handle", "event"};
        out.push_back(QString::fromLatin1(kinds[static_cast<int>(h.kind)]) + QLatin1Char(' ') + h.what);
    }
    return out;
}

// The returned reference stays valid when more devices are added, because a deque does not move
// its elements on push_back. Sets refer to devices by their index here, so devices must not be
// removed or reordered.
FakeWinDevice& FakeWindowsMachine::addDevice(FakeWinDevice device) {
    devices_.push_back(std::move(device));
    return devices_.back();
}

QString printerInterfacePath(const QString& vid, const QString& pid, const QString& instance,
                             const QString& interfacePart) {
    return QStringLiteral("\\\\?\\usb#vid_%1&pid_%2%3#%4#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}")
        .arg(vid.toLower(), pid.toLower(), interfacePart, instance);
}

FakeUsbPrinter FakeWindowsMachine::addUsbPrinter(const QString& vid, const QString& pid, const QString& instance,
                                                 const QString& container, const QString& hardwareId,
                                                 const QString& printerName) {
    FakeUsbPrinter p;
    p.path = printerInterfacePath(vid, pid, instance);
    p.usbId = QStringLiteral("USB\\VID_%1&PID_%2\\%3").arg(vid.toUpper(), pid.toUpper(), instance);
    p.usbprintId = QStringLiteral("USBPRINT\\%1\\7&%2").arg(printerName, instance);
    // Both devices get this same value; the container id is what ties the USB device, which has
    // the path, to the USBPRINT device, which has the printer's name.
    const auto containerValue = FakeRegistryValue::text(QLatin1Char('{') + container + QLatin1Char('}'));
    addDevice({
        .instanceId = p.usbId,
        .friendlyName = std::nullopt,
        .description = QStringLiteral("USB Printing Support"),
        .hardwareIds = {QStringLiteral("USB\\VID_%1&PID_%2&REV_0100").arg(vid.toUpper(), pid.toUpper())},
        .containerId = containerValue,
        .interfaces = {p.path},
    });
    addDevice({
        .instanceId = p.usbprintId,
        .friendlyName = printerName,
        .description = QStringLiteral("Label printer"),
        .hardwareIds = {hardwareId, QStringLiteral("GenPrintQueue")},
        .containerId = containerValue,
    });
    return p;
}

// An unknown id fails the test but still returns a usable reference, to a new device that has only
// that id, so the caller can go on without a null check.
FakeWinDevice& FakeWindowsMachine::device(const QString& instanceId) {
    for (auto& d : devices_)
        if (d.instanceId.compare(instanceId, Qt::CaseInsensitive) == 0) return d;
    ADD_FAILURE() << "no device " << instanceId.toStdString();
    return addDevice({.instanceId = instanceId});
}

// Creates a link with default behaviour on first use, so a test may script a path before anything
// opens it. The upper-case key makes spellings that differ only in case share one link, and
// references stay valid as links are added.
FakeWinLink& FakeWindowsMachine::link(const QString& path) { return links_[path.toUpper()]; }

// Pairs a path with the index of its device, so that the detail call can later name the device
// behind an interface. Absent devices are left out.
std::vector<FakeWindowsMachine::Interface> FakeWindowsMachine::interfaces() const {
    std::vector<Interface> out;
    for (size_t i = 0; i < devices_.size(); ++i)
        if (devices_[i].present)
            for (const QString& path : devices_[i].interfaces) out.push_back({i, path});
    return out;
}

// --- ole32 ---

std::int32_t FakeWindowsMachine::IIDFromString(const std::u16string& text, WinGuid* iid) {
    calls.push_back(QStringLiteral("IIDFromString"));
    return parseWinGuid(text, iid) ? win32::kSOk : win32::kEInvalidArg;
}

// --- setupapi ---

WinHandle FakeWindowsMachine::SetupDiGetClassDevsW(const WinGuid* classGuid, const std::u16string* enumerator,
                                                   WinHandle hwndParent, std::uint32_t flags) {
    calls.push_back(QStringLiteral("SetupDiGetClassDevsW"));
    EXPECT_EQ(enumerator, nullptr);
    EXPECT_EQ(hwndParent, kWinNullHandle);
    if (classDevsFail) {
        lastError_ = win32::kErrorInvalidData;
        return kWinInvalidHandle;
    }
    Handle set{Kind::set, {}};
    // A class GUID asks for printer interfaces, null for all devices. Either way the members are
    // fixed now: a device unplugged or added later does not change a set that is already open.
    if (classGuid) {
        WinGuid printerClass;
        parseWinGuid(kPrinterClass.toStdU16String(), &printerClass);
        EXPECT_TRUE(*classGuid == printerClass);
        EXPECT_EQ(flags, win32::kDigcfPresent | win32::kDigcfDeviceInterface);
        set.what = QStringLiteral("of printer interfaces");
        set.interfaces = interfaces();
    } else {
        EXPECT_EQ(flags, win32::kDigcfPresent | win32::kDigcfAllClasses);
        set.what = QStringLiteral("of all devices");
        for (size_t i = 0; i < devices_.size(); ++i)
            if (devices_[i].present) set.devices.push_back(i);
    }
    return open(std::move(set));
}

bool FakeWindowsMachine::SetupDiEnumDeviceInterfaces(WinHandle deviceInfoSet, const WinSpDevinfoData* deviceInfoData,
                                                     const WinGuid&, std::uint32_t memberIndex,
                                                     WinSpDeviceInterfaceData* data) {
    EXPECT_EQ(deviceInfoData, nullptr);
    Handle* set = find(deviceInfoSet, Kind::set);
    if (!set || !data) return fail(win32::kErrorInvalidHandle);
    // The caller must fill in cbSize before the call, as the real API demands; a forgotten size
    // fails here instead of passing unnoticed.
    if (data->cbSize != 32) return fail(win32::kErrorInvalidUserBuffer);
    // The end is tested before the scripted failures, so a scripted index beyond the last member
    // still reports the end. A scripted failure is not the end: the next index can succeed.
    if (memberIndex >= set->interfaces.size()) return fail(win32::kErrorNoMoreItems);
    if (failInterfaceIndices.count(memberIndex)) return fail(win32::kErrorInvalidData);
    // Remembers the position in the set; SetupDiGetDeviceInterfaceDetailW reads it back to find
    // the interface.
    data->reserved = memberIndex;
    return true;
}

// Meant to be called twice: an empty buffer fails with the insufficient-buffer error but reports
// the size, then a buffer of that size receives the path. A set of all devices has no interfaces,
// so it is refused here.
bool FakeWindowsMachine::SetupDiGetDeviceInterfaceDetailW(WinHandle deviceInfoSet,
                                                          const WinSpDeviceInterfaceData& deviceInterfaceData,
                                                          std::span<std::uint8_t> detail, std::uint32_t* requiredSize,
                                                          WinSpDevinfoData* deviceInfoData) {
    Handle* set = find(deviceInfoSet, Kind::set);
    if (!set || deviceInterfaceData.reserved >= set->interfaces.size()) return fail(win32::kErrorInvalidParameter);
    const Interface& iface = set->interfaces[deviceInterfaceData.reserved];
    const FakeWinDevice& device = devices_[iface.device];
    const QByteArray path = utf16Bytes(iface.path) + QByteArray(2, '\0');
    // Four bytes for the leading size field, then the path with its NUL: a path of 10 characters
    // needs 4 + 20 + 2 = 26 bytes.
    const auto needed = static_cast<std::uint32_t>(4 + path.size());
    // noSize breaks the size query itself, so it comes before the empty-buffer answer; `fails` is
    // tested after it, so that the size query succeeds and only the second call fails.
    if (device.detail == FakeDetail::noSize) {
        if (requiredSize) *requiredSize = 0;
        return fail(win32::kErrorInvalidData);
    }
    if (detail.empty()) {
        if (requiredSize) *requiredSize = needed;
        return fail(win32::kErrorInsufficientBuffer);
    }
    if (device.detail == FakeDetail::fails) return fail(win32::kErrorInvalidData);
    if (detail.size() < needed) return fail(win32::kErrorInsufficientBuffer);
    // The buffer must begin with the 32-bit value 8, low byte first. It is the fixed size of the
    // structure, not the length of the buffer.
    if (detail.size() < 4 || detail[0] != 8 || detail[1] != 0 || detail[2] != 0 || detail[3] != 0)
        return fail(win32::kErrorInvalidUserBuffer);
    if (deviceInfoData) {
        if (deviceInfoData->cbSize != 32) return fail(win32::kErrorInvalidUserBuffer);
        // Devices are numbered from 1 here, so that a zeroed structure does not pass for the first
        // device. deviceOf subtracts the 1 again.
        deviceInfoData->reserved = iface.device + 1;
    }
    std::copy(path.begin(), path.end(), detail.begin() + 4);
    return true;
}

bool FakeWindowsMachine::SetupDiEnumDeviceInfo(WinHandle deviceInfoSet, std::uint32_t memberIndex,
                                               WinSpDevinfoData* data) {
    Handle* set = find(deviceInfoSet, Kind::set);
    if (!set || !data) return fail(win32::kErrorInvalidHandle);
    if (data->cbSize != 32) return fail(win32::kErrorInvalidUserBuffer);
    if (memberIndex >= set->devices.size()) return fail(win32::kErrorNoMoreItems);
    if (failDeviceIndices.count(memberIndex)) return fail(win32::kErrorInvalidData);
    // Stores the device's place in the machine, not in the set: if device 0 is absent, member 0 of
    // the set is device 1 and gets the number 2.
    data->reserved = set->devices[memberIndex] + 1;
    return true;
}

// Turns the number left by an enumeration or detail call back into a device. Gives null for a
// closed set, an unfilled structure (0) or a number past the last device.
const FakeWinDevice* FakeWindowsMachine::deviceOf(WinHandle set, const WinSpDevinfoData& data) {
    if (!find(set, Kind::set) || data.reserved == 0 || data.reserved > devices_.size()) return nullptr;
    return &devices_[data.reserved - 1];
}

bool FakeWindowsMachine::SetupDiGetDeviceInstanceIdW(WinHandle deviceInfoSet, const WinSpDevinfoData& deviceInfoData,
                                                     std::span<char16_t> buffer, std::uint32_t* requiredSize) {
    const FakeWinDevice* device = deviceOf(deviceInfoSet, deviceInfoData);
    if (!device) return fail(win32::kErrorInvalidParameter);
    const std::u16string id = device->instanceId.toStdU16String();
    // Counted in characters with the NUL, not in bytes, and set before the size check so that a
    // failed call tells the caller what to allocate: an id of 20 characters needs 21.
    if (requiredSize) *requiredSize = static_cast<std::uint32_t>(id.size() + 1);
    if (id.size() + 1 > buffer.size()) return fail(win32::kErrorInsufficientBuffer);
    std::copy(id.begin(), id.end(), buffer.begin());
    buffer[id.size()] = 0;
    return true;
}

bool FakeWindowsMachine::SetupDiGetDeviceRegistryPropertyW(WinHandle deviceInfoSet,
                                                           const WinSpDevinfoData& deviceInfoData,
                                                           std::uint32_t property, std::uint32_t* type,
                                                           std::span<std::uint8_t> buffer,
                                                           std::uint32_t* requiredSize) {
    const FakeWinDevice* device = deviceOf(deviceInfoSet, deviceInfoData);
    if (!device) return fail(win32::kErrorInvalidParameter);
    QByteArray value;
    std::uint32_t valueType = win32::kRegSz;
    // Stays null for hardware ids, which build their bytes directly. The two text properties share
    // the code below, where an empty optional means the property cannot be read.
    const std::optional<QString>* text = nullptr;
    switch (property) {
        case win32::kSpdrpFriendlyName:
            text = &device->friendlyName;
            break;
        case win32::kSpdrpDeviceDesc:
            text = &device->description;
            break;
        case win32::kSpdrpHardwareId:
            if (device->hardwareIds.empty()) return fail(win32::kErrorInvalidData);
            valueType = win32::kRegMultiSz;
            // REG_MULTI_SZ: a NUL after each id and one more to end the list. "A" and "B" give 4 +
            // 4 + 2 = 10 bytes.
            for (const QString& id : device->hardwareIds) value += utf16Bytes(id) + QByteArray(2, '\0');
            value += QByteArray(2, '\0');
            break;
        default:
            ADD_FAILURE() << "unexpected property " << property;
            return fail(win32::kErrorInvalidData);
    }
    if (text) {
        if (!*text) return fail(win32::kErrorInvalidData);
        value = utf16Bytes(**text) + QByteArray(2, '\0');
    }
    // Size and type are reported before the copy, so a call with a small or empty buffer fails but
    // still serves as the size query.
    if (requiredSize) *requiredSize = static_cast<std::uint32_t>(value.size());
    if (type) *type = valueType;
    if (!copyInto(buffer, value)) return fail(win32::kErrorInsufficientBuffer);
    return true;
}

bool FakeWindowsMachine::SetupDiDestroyDeviceInfoList(WinHandle deviceInfoSet) {
    if (!find(deviceInfoSet, Kind::set)) {
        ADD_FAILURE() << "destroying a set that is not open";
        return fail(win32::kErrorInvalidHandle);
    }
    // Erasing the entry is what the destructor's leak check looks for; a second destroy of the
    // same set finds nothing and fails the test.
    handles_.erase(static_cast<std::uintptr_t>(deviceInfoSet));
    ++setsDestroyed_;
    return true;
}

// --- advapi32 ---

std::int32_t FakeWindowsMachine::RegOpenKeyExW(WinRegKey key, const std::u16string& subKey, std::uint32_t options,
                                               std::uint32_t samDesired, WinRegKey* result) {
    EXPECT_EQ(key, kWinHKeyLocalMachine);
    EXPECT_EQ(options, 0u);
    EXPECT_EQ(samDesired, win32::kKeyRead);
    // Throws before a handle is opened, so the exception leaves no key behind for the destructor
    // to report.
    if (registryThrows) throw std::runtime_error("registry unavailable");
    const QString path = fromU16(subKey);
    if (!path.startsWith(kEnumKey, Qt::CaseInsensitive)) return static_cast<std::int32_t>(win32::kErrorFileNotFound);
    const QString id = path.mid(kEnumKey.size());
    // Presence is not tested: the key of an unplugged device can still be opened. Registry calls
    // return their error directly and leave the last error alone.
    for (const FakeWinDevice& d : devices_) {
        if (d.instanceId.compare(id, Qt::CaseInsensitive) == 0 && d.registryKey) {
            *result = WinRegKey{static_cast<std::uintptr_t>(open(Handle{Kind::key, d.instanceId}))};
            return 0;
        }
    }
    return static_cast<std::int32_t>(win32::kErrorFileNotFound);
}

std::int32_t FakeWindowsMachine::RegQueryValueExW(WinRegKey key, const std::u16string& valueName, std::uint32_t* type,
                                                  std::span<std::uint8_t> data, std::uint32_t* dataSize) {
    Handle* h = find(WinHandle{static_cast<std::uintptr_t>(key)}, Kind::key);
    if (!h) return static_cast<std::int32_t>(win32::kErrorInvalidHandle);
    if (fromU16(valueName).compare(QStringLiteral("ContainerID"), Qt::CaseInsensitive) != 0)
        return static_cast<std::int32_t>(win32::kErrorFileNotFound);
    // The key's handle holds the instance id, so the value is read from the device as it is now,
    // not as it was when the key was opened.
    const FakeWinDevice& d = device(h->what);
    if (!d.containerId) return static_cast<std::int32_t>(win32::kErrorFileNotFound);
    if (type) *type = d.containerId->type;
    if (dataSize) *dataSize = static_cast<std::uint32_t>(d.containerId->data.size());
    // Unlike the setup calls, a size query with an empty buffer succeeds here; only a buffer that
    // is present but too small gives the more-data error.
    if (data.empty()) return 0;
    if (!copyInto(data, d.containerId->data)) return static_cast<std::int32_t>(win32::kErrorMoreData);
    return 0;
}

std::int32_t FakeWindowsMachine::RegCloseKey(WinRegKey key) {
    const WinHandle h{static_cast<std::uintptr_t>(key)};
    if (!find(h, Kind::key)) {
        ADD_FAILURE() << "closing a key that is not open";
        return static_cast<std::int32_t>(win32::kErrorInvalidHandle);
    }
    handles_.erase(static_cast<std::uintptr_t>(h));
    return 0;
}

// --- kernel32 ---

WinHandle FakeWindowsMachine::CreateFileW(const std::u16string& fileName, std::uint32_t desiredAccess,
                                          std::uint32_t shareMode, std::uint32_t creationDisposition,
                                          std::uint32_t flagsAndAttributes, WinHandle templateFile) {
    calls.push_back(QStringLiteral("CreateFileW"));
    EXPECT_EQ(creationDisposition, win32::kOpenExisting);
    EXPECT_EQ(templateFile, kWinNullHandle);
    QString path = fromU16(fileName);
    // The end of the name decides what is opened: a pipe suffix gives the read or write pipe,
    // anything else a presence check, which asks for no access and shares everything. The suffix
    // is matched with its case.
    Kind kind = Kind::presence;
    if (path.endsWith(QStringLiteral("\\PIPE00\\"))) {
        kind = Kind::pipeIn;
        EXPECT_EQ(desiredAccess, win32::kGenericRead);
        EXPECT_EQ(shareMode, win32::kFileShareRead);
        EXPECT_EQ(flagsAndAttributes, win32::kFileFlagOverlapped);
    } else if (path.endsWith(QStringLiteral("\\PIPE01\\"))) {
        kind = Kind::pipeOut;
        EXPECT_EQ(desiredAccess, win32::kGenericWrite);
        EXPECT_EQ(shareMode, win32::kFileShareWrite);
        EXPECT_EQ(flagsAndAttributes, win32::kFileFlagOverlapped);
    } else {
        EXPECT_EQ(desiredAccess, 0u);
        EXPECT_EQ(shareMode, win32::kFileShareRead | win32::kFileShareWrite);
        EXPECT_EQ(flagsAndAttributes, 0u);
    }
    if (kind != Kind::presence) path.chop(8);
    const FakeWinDevice* owner = nullptr;
    for (const FakeWinDevice& d : devices_)
        for (const QString& p : d.interfaces)
            if (p.compare(path, Qt::CaseInsensitive) == 0) owner = &d;
    FakeWinLink& l = link(path);
    if (kind == Kind::presence) ++l.presenceChecks;
    // A presence check needs only a device that is plugged in; the two pipe flags of the link do
    // not affect it.
    const bool opens = owner && owner->present &&
                       (kind == Kind::presence || (kind == Kind::pipeIn ? l.readPipeOpens : l.writePipeOpens));
    if (!opens) {
        // Access denied means the device is there but its pipe is scripted not to open. An unknown
        // path and an unplugged device both report file not found.
        lastError_ = owner ? win32::kErrorAccessDenied : win32::kErrorFileNotFound;
        if (owner && !owner->present) lastError_ = win32::kErrorFileNotFound;
        return kWinInvalidHandle;
    }
    // The path is kept in upper case because pendingRead and ReadFile compare it with upper-case
    // paths.
    return open(Handle{kind, path.toUpper()});
}

WinHandle FakeWindowsMachine::CreateEventW(bool manualReset, bool initialState) {
    calls.push_back(manualReset ? QStringLiteral("CreateEventW manual") : QStringLiteral("CreateEventW auto"));
    // Failed attempts count too, so {1} fails the second creation and lets the third succeed.
    if (failEventCreations.count(eventsCreated_++)) {
        lastError_ = 1450;  // ERROR_NO_SYSTEM_RESOURCES
        // Failure is the null handle here, whereas CreateFileW answers with the invalid handle;
        // callers must test for the right one.
        return kWinNullHandle;
    }
    Handle event{Kind::event, manualReset ? QStringLiteral("manual-reset") : QStringLiteral("auto-reset")};
    event.manualReset = manualReset;
    event.signalled = initialState;
    return open(std::move(event));
}

bool FakeWindowsMachine::ResetEvent(WinHandle event) {
    Handle* h = find(event, Kind::event);
    if (!h) return fail(win32::kErrorInvalidHandle);
    h->signalled = false;
    return true;
}

// An operation is known by the address of its record. The index holds only until the next
// finish(), which moves later entries down by one.
std::optional<size_t> FakeWindowsMachine::pendingFor(WinOverlapped* record) const {
    for (size_t i = 0; i < pending_.size(); ++i)
        if (pending_[i].record == record) return i;
    return std::nullopt;
}

// Looks through the file handle to its path, because tests name a link by path and do not know the
// handle. Reads whose file is closed are not found.
std::optional<size_t> FakeWindowsMachine::pendingRead(const QString& path) const {
    for (size_t i = 0; i < pending_.size(); ++i) {
        auto it = handles_.find(static_cast<std::uintptr_t>(pending_[i].file));
        if (pending_[i].read && it != handles_.end() && it->second.what == path.toUpper()) return i;
    }
    return std::nullopt;
}

// Finishes a pending operation as the system does: the record gets the status and the count, the
// buffer the bytes, and the record's event is set.
void FakeWindowsMachine::finish(size_t index, std::uint32_t status, const QByteArray& bytes, std::uint32_t count) {
    // A copy, because the erase below would leave a reference pointing at another entry or past
    // the end.
    const Io io = pending_[index];
    pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(index));
    // Copies no more than the caller's buffer holds. Buffer and record belong to the caller and
    // must live until the operation ends.
    const size_t n = std::min<size_t>(static_cast<size_t>(bytes.size()), io.buffer.size());
    std::copy_n(bytes.begin(), n, io.buffer.begin());
    io.record->internal = status;
    io.record->internalHigh = count;
    // The event may already be closed; the record is then still filled in, but nothing is
    // signalled.
    if (Handle* event = find(io.record->hEvent, Kind::event)) event->signalled = true;
}

bool FakeWindowsMachine::WriteFile(WinHandle file, std::span<const std::uint8_t> buffer, std::uint32_t bytesToWrite,
                                   std::uint32_t*, WinOverlapped* overlapped) {
    calls.push_back(QStringLiteral("WriteFile"));
    Handle* h = find(file, Kind::pipeOut);
    if (!h || !overlapped) return fail(win32::kErrorInvalidHandle);
    for (const Io& io : pending_)
        if (!io.read && io.file == file) ADD_FAILURE() << "a pack was written while another was in flight";
    FakeWinLink& l = link(h->what);
    // As on Windows, starting an overlapped operation clears its event.
    ResetEvent(overlapped->hEvent);
    const QByteArray bytes(reinterpret_cast<const char*>(buffer.data()),
                           static_cast<qsizetype>(std::min<size_t>(bytesToWrite, buffer.size())));
    // Records what was handed over, whatever the outcome: a pack scripted to write 10 of 64 bytes
    // appears here with all 64.
    l.packsWritten.push_back(bytes);
    FakePackOutcome outcome;
    if (!l.packs.empty()) {
        outcome = l.packs.front();
        l.packs.pop_front();
    }
    // Queued even when it ends at once, so that every outcome passes through finish(). The new
    // entry is the last one, hence the index below.
    pending_.push_back(Io{file, overlapped, {}, false});
    const size_t index = pending_.size() - 1;
    const auto n = static_cast<std::uint32_t>(bytes.size());
    switch (outcome.kind) {
        case FakePack::all:
            finish(index, 0, {}, n);
            break;
        case FakePack::part:
            // Limited to the pack's own size: with 10 scripted, a 64-byte pack reports 10 bytes
            // and a 6-byte pack reports 6.
            finish(index, 0, {}, std::min(outcome.bytes, n));
            break;
        case FakePack::none:
            finish(index, 0, {}, 0);
            break;
        case FakePack::resultFails:
            // The event is still set, so the wait succeeds and the error shows only in
            // GetOverlappedResult.
            finish(index, win32::kErrorGenFailure, {}, 0);
            break;
        // Stays pending with its event unset, so waits time out until the caller cancels the write
        // or closes the file.
        case FakePack::noCompletion:
            break;
        case FakePack::waitFails:
            // The write also stays pending. The flag belongs to the machine, not to this event, so
            // the next wait fails whichever handle it is given.
            failNextWait_ = true;
            break;
    }
    // Reports pending even if the operation has already ended, so the caller has to take the
    // overlapped path and read the result from the record.
    return fail(win32::kErrorIoPending);
}

bool FakeWindowsMachine::ReadFile(WinHandle file, std::span<std::uint8_t> buffer, std::uint32_t bytesToRead,
                                  std::uint32_t* bytesRead, WinOverlapped* overlapped) {
    calls.push_back(QStringLiteral("ReadFile"));
    EXPECT_EQ(bytesToRead, buffer.size());
    EXPECT_EQ(bytesRead, nullptr);
    Handle* h = find(file, Kind::pipeIn);
    if (!h || !overlapped) return fail(win32::kErrorInvalidHandle);
    const QString path = h->what;
    FakeWinLink& l = link(path);
    ++l.readFileCalls;
    if (pendingRead(path)) ADD_FAILURE() << "a read was issued while another was pending";
    // Tested before the script is read, so a read refused because of an unplugged device uses up
    // no scripted outcome.
    for (const FakeWinDevice& d : devices_)
        for (const QString& p : d.interfaces)
            if (p.toUpper() == path && !d.present) return fail(win32::kErrorAccessDenied);
    // Refused at once: nothing becomes pending and the record and its event are not touched, so
    // there is nothing to wait for or cancel.
    if (!l.reads.empty() && l.reads.front().kind == FakeReadOutcome::Kind::failAtOnce) {
        const std::uint32_t code = l.reads.front().error;
        l.reads.pop_front();
        return fail(code);
    }
    ResetEvent(overlapped->hEvent);
    pending_.push_back(Io{file, overlapped, buffer, true});
    if (!l.reads.empty()) {
        const FakeReadOutcome next = l.reads.front();
        l.reads.pop_front();
        // The read was queued just above, so this completes it immediately; the caller still gets
        // the queued code and finds the data by waiting.
        deliverRead(path, next);
    }
    return fail(l.readQueuedCode);
}

void FakeWindowsMachine::deliverRead(const QString& path, const FakeReadOutcome& outcome) {
    const std::optional<size_t> index = pendingRead(path);
    if (!index) {
        // No read is waiting, so the outcome goes to the end of the script and a later ReadFile on
        // this path takes it, in order.
        link(path).reads.push_back(outcome);
        return;
    }
    if (outcome.kind == FakeReadOutcome::Kind::data)
        finish(*index, 0, outcome.bytes, static_cast<std::uint32_t>(outcome.bytes.size()));
    else
        finish(*index, outcome.error, {}, 0);
}

void FakeWindowsMachine::unplug(const QString& instanceId, bool failPendingRead) {
    FakeWinDevice& d = device(instanceId);
    d.present = false;
    // The device is already marked absent here; only the pending read is spared. It then stays
    // pending until it is cancelled, its file is closed or deliverRead completes it.
    if (!failPendingRead) return;
    for (const QString& path : d.interfaces)
        if (const std::optional<size_t> index = pendingRead(path)) finish(*index, win32::kErrorAccessDenied, {}, 0);
}

std::uint32_t FakeWindowsMachine::WaitForSingleObject(WinHandle handle, std::uint32_t milliseconds) {
    calls.push_back(QStringLiteral("WaitForSingleObject %1").arg(milliseconds));
    Handle* event = find(handle, Kind::event);
    // A scripted failure is used up by one wait, so a retry behaves normally again.
    if (!event || failNextWait_) {
        failNextWait_ = false;
        lastError_ = win32::kErrorInvalidHandle;
        return win32::kWaitFailed;
    }
    if (event->signalled) {
        // An auto-reset event lets one wait through and clears itself; a manual-reset event stays
        // set until ResetEvent or the start of the next operation on it.
        if (!event->manualReset) event->signalled = false;
        return win32::kWaitObject0;
    }
    // With no other thread to set the event, a real endless wait would hang the test run, so it
    // fails the test and returns instead.
    if (milliseconds == win32::kInfinite) {
        ADD_FAILURE() << "an endless wait on an event nobody sets";
        lastError_ = win32::kErrorInvalidHandle;
        return win32::kWaitFailed;
    }
    // The whole timeout passes at once: a wait of 5000 on an unset event moves the clock by 5000
    // ms.
    clockMs_ += milliseconds;
    return win32::kWaitTimeout;
}

bool FakeWindowsMachine::GetOverlappedResult(WinHandle file, WinOverlapped* overlapped, std::uint32_t* transferred,
                                             bool wait) {
    calls.push_back(wait ? QStringLiteral("GetOverlappedResult wait") : QStringLiteral("GetOverlappedResult"));
    if (!find(file) || !overlapped) return fail(win32::kErrorInvalidHandle);
    if (const std::optional<size_t> index = pendingFor(overlapped)) {
        if (!wait) return fail(win32::kErrorIoIncomplete);
        // Waiting can end only an operation that a slow cancel has marked; for any other pending
        // one the real call would block, so the test fails.
        if (!pending_[*index].cancelRequested) {
            ADD_FAILURE() << "waiting for an operation that never finishes";
            return fail(win32::kErrorIoIncomplete);
        }
        // A cancelled operation finishes while the caller waits for it.
        finish(*index, win32::kErrorOperationAborted, {}, 0);
    }
    // The count is handed over even when the operation failed; the failure status then becomes the
    // last error.
    if (transferred) *transferred = static_cast<std::uint32_t>(overlapped->internalHigh);
    if (overlapped->internal != 0) return fail(static_cast<std::uint32_t>(overlapped->internal));
    return true;
}

// A null `only` means all operations of the file, otherwise just the one with that record. With
// slowCancel they are only marked, and their records may still be written until the caller waits
// or closes the file.
void FakeWindowsMachine::cancel(WinHandle file, WinOverlapped* only) {
    const Handle* h = find(file);
    const bool slow = h && link(h->what).slowCancel;
    for (size_t i = 0; i < pending_.size();) {
        Io& io = pending_[i];
        if (io.file != file || (only && io.record != only)) {
            ++i;
            continue;
        }
        if (slow) {
            io.cancelRequested = true;
            ++i;
        } else {
            // No ++i: finish() removes entry i and the next one moves into its place. `io` must
            // not be used after this call.
            finish(i, win32::kErrorOperationAborted, {}, 0);
        }
    }
}

bool FakeWindowsMachine::CancelIo(WinHandle file) {
    calls.push_back(QStringLiteral("CancelIo"));
    Handle* h = find(file);
    if (!h) return fail(win32::kErrorInvalidHandle);
    ++link(h->what).cancelIoCalls;
    // Succeeds even if nothing was pending, whereas CancelIoEx reports not found in that case.
    cancel(file, nullptr);
    return true;
}

bool FakeWindowsMachine::CancelIoEx(WinHandle file, WinOverlapped* overlapped) {
    calls.push_back(QStringLiteral("CancelIoEx"));
    Handle* h = find(file);
    if (!h) return fail(win32::kErrorInvalidHandle);
    ++link(h->what).cancelIoExCalls;
    // Also the answer for a null record, since pending operations always have one. An operation
    // that has already ended lands here too, and its result stays in the record.
    if (!pendingFor(overlapped)) return fail(win32::kErrorNotFound);
    cancel(file, overlapped);
    return true;
}

bool FakeWindowsMachine::CloseHandle(WinHandle handle) {
    calls.push_back(QStringLiteral("CloseHandle"));
    Handle* h = find(handle);
    // Sets and keys have their own closing calls; passing them here fails the test and leaves them
    // open.
    if (!h || h->kind == Kind::set || h->kind == Kind::key) {
        ADD_FAILURE() << "closing a handle that is not open";
        return fail(win32::kErrorInvalidHandle);
    }
    // The system ends what is still pending on a closed file: it writes the outcome to the record.
    for (size_t i = 0; i < pending_.size();)
        if (pending_[i].file == handle)
            finish(i, win32::kErrorOperationAborted, {}, 0);
        else
            ++i;
    handles_.erase(static_cast<std::uintptr_t>(handle));
    return true;
}

}  // namespace qp::test
