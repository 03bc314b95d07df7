/*
 * Lists the USB printers of the machine through the WinApi layer in force. getPrinterList() runs
 * enumUsbPrinter(), which walks the present printer interfaces, takes vendor, product and address
 * from the text of the device path, and looks up name, hardware id and container id through device
 * properties and the registry. A USB device and its USBPRINT counterpart are matched by an equal
 * container id. Records lacking one of the required fields are dropped, and the rest are reduced
 * to one per device path without its interface part. Lookups that fail give an empty optional
 * instead of an error.
 */
#include "system_printer_win/win_usb_printer.h"

#include <QRegularExpression>
#include <map>

namespace qp {

namespace {

// Sizes of the records whose size fields the calls check.
constexpr std::uint32_t kRecordSize = 32;
// The size field of SP_DEVICE_INTERFACE_DETAIL_DATA_W on a 64-bit system; the path follows 4 bytes in.
constexpr std::uint32_t kDetailSizeField = 8;
// The path starts right after the 4-byte size field, although that field itself has to say 8: the
// record's declared size includes padding, the position of the text does not.
constexpr size_t kDetailPathOffset = 4;

// Both names are kept in lower case because they are compared with text that has been through
// toLower().
const QString kGenericEnglish = QStringLiteral("usb printing support");
const QString kGenericChinese = QStringLiteral("usb 打印支持");

// UTF-16LE text from `bytes`, up to the first NUL or the end (an odd last byte is dropped).
QString utf16Text(std::span<const std::uint8_t> bytes) {
    QString out;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        // The low byte comes first: 0x41 0x00 gives 0x0041, the letter A.
        const char16_t unit = static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
        if (unit == 0) break;
        out.append(QChar(unit));
    }
    return out;
}

QString utf16Text(std::span<const char16_t> units) {
    QString out;
    for (char16_t unit : units) {
        if (unit == 0) break;
        out.append(QChar(unit));
    }
    return out;
}

// The device class of USB printer interfaces, converted once for the process.
std::optional<WinGuid> printerInterfaceClass(WinApi& api) {
    static std::optional<WinGuid> converted;
    // Only a success is kept, so a failed conversion is tried again at the next call.
    if (!converted) {
        WinGuid guid;
        if (api.IIDFromString(WinUSBPrinter::kPrinterInterfaceClass, &guid) == win32::kSOk) converted = guid;
    }
    return converted;
}

// Destroys a device information set when it goes out of scope, also when an error escapes.
class DeviceSet {
  public:
    // Takes over the set, which may be kWinInvalidHandle; the destructor then leaves it alone.
    // Copying is deleted because two owners would destroy the same set twice.
    DeviceSet(WinApi& api, WinHandle set) : api_(api), set_(set) {}
    ~DeviceSet() {
        if (set_ != kWinInvalidHandle) api_.SetupDiDestroyDeviceInfoList(set_);
    }
    DeviceSet(const DeviceSet&) = delete;
    DeviceSet& operator=(const DeviceSet&) = delete;
    WinHandle handle() const { return set_; }
    bool valid() const { return set_ != kWinInvalidHandle; }

  private:
    WinApi& api_;
    WinHandle set_;
};

// The instance id of a device, or none if the call fails, as it does in Win32 when the id does not
// fit kInstanceIdUnits. The required size is not asked for, so there is no second try with a
// larger buffer.
std::optional<QString> instanceIdOf(WinApi& api, WinHandle set, const WinSpDevinfoData& device) {
    std::array<char16_t, WinUSBPrinter::kInstanceIdUnits> buffer{};
    if (!api.SetupDiGetDeviceInstanceIdW(set, device, buffer, nullptr)) return std::nullopt;
    return utf16Text(std::span<const char16_t>(buffer));
}

// A registry property of the device as text (up to its first NUL, so the first entry of a list).
std::optional<QString> textProperty(WinApi& api, WinHandle set, const WinSpDevinfoData& device, std::uint32_t property,
                                    std::uint32_t bufferBytes) {
    // The buffer starts zeroed, so the text ends after the bytes the call has written even if they
    // carry no NUL.
    std::vector<std::uint8_t> buffer(bufferBytes);
    std::uint32_t type = 0;
    if (!api.SetupDiGetDeviceRegistryPropertyW(set, device, property, &type, buffer, nullptr)) return std::nullopt;
    return utf16Text(std::span<const std::uint8_t>(buffer));
}

std::optional<QString> nameProperty(WinApi& api, WinHandle set, const WinSpDevinfoData& device,
                                    std::uint32_t property) {
    return textProperty(api, set, device, property, WinUSBPrinter::kNameBufferBytes);
}

// The ContainerID value of the device's key under SYSTEM\CurrentControlSet\Enum.
std::optional<QString> containerIdFromRegistry(WinApi& api, const QString& instanceId) {
    const std::u16string path = u"SYSTEM\\CurrentControlSet\\Enum\\" + instanceId.toStdU16String();
    WinRegKey key{};
    if (api.RegOpenKeyExW(kWinHKeyLocalMachine, path, 0, win32::kKeyRead, &key) != 0) return std::nullopt;
    // Created only after the key has opened, so each return below closes it exactly once.
    struct Closer {
        WinApi& api;
        WinRegKey key;
        ~Closer() { api.RegCloseKey(key); }
    } closer{api, key};
    std::uint32_t type = 0;
    std::uint32_t size = 0;
    // The first query has no buffer and only learns the size. A value of 0 bytes counts as
    // missing.
    if (api.RegQueryValueExW(key, u"ContainerID", &type, {}, &size) != 0 || size == 0) return std::nullopt;
    std::vector<std::uint8_t> value(size);
    if (api.RegQueryValueExW(key, u"ContainerID", &type, value, &size) != 0) return std::nullopt;
    if (type != win32::kRegSz) return std::nullopt;
    // The second query may report fewer bytes than the first, so the text is cut to what was
    // filled and never reaches past the buffer.
    const size_t filled = std::min<size_t>(size, value.size());
    return WinUSBPrinter::sanitizeContainerId(utf16Text(std::span<const std::uint8_t>(value.data(), filled)));
}

// Walks every present device of every class whose instance id starts with "USBPRINT\"; the first
// answer of `visit` that is not none ends the walk. The set is destroyed in every case.
template <typename Visit>
std::optional<QString> findAmongUsbprintDevices(WinApi& api, Visit visit) {
    DeviceSet all(api, api.SetupDiGetClassDevsW(nullptr, nullptr, kWinNullHandle,
                                                win32::kDigcfPresent | win32::kDigcfAllClasses));
    if (!all.valid()) return std::nullopt;
    for (std::uint32_t i = 0;; ++i) {
        WinSpDevinfoData device;
        device.cbSize = kRecordSize;
        if (!api.SetupDiEnumDeviceInfo(all.handle(), i, &device)) {
            // The last error has to be read before another call replaces it. The end of the list
            // stops the walk; after another error the next index is tried.
            if (api.GetLastError() == win32::kErrorNoMoreItems) break;
            continue;
        }
        const std::optional<QString> id = instanceIdOf(api, all.handle(), device);
        if (!id || !id->toUpper().startsWith(QStringLiteral("USBPRINT\\"))) continue;
        // `visit` gets the handle of this walk's own set, since `device` belongs to it and not to
        // the set the caller may be enumerating.
        if (std::optional<QString> answer = visit(all.handle(), device, *id)) return answer;
    }
    return std::nullopt;
}

std::optional<QString> ownContainerId(WinApi& api, WinHandle set, const WinSpDevinfoData& device) {
    const std::optional<QString> id = instanceIdOf(api, set, device);
    if (!id) return std::nullopt;
    return containerIdFromRegistry(api, *id);
}

// The name of the USBPRINT device that shares the device's container.
std::optional<QString> usbprintNameFromSameContainer(WinApi& api, WinHandle set, const WinSpDevinfoData& device) {
    const std::optional<QString> container = ownContainerId(api, set, device);
    if (!container) return std::nullopt;
    return findAmongUsbprintDevices(
        api, [&](WinHandle all, const WinSpDevinfoData& candidate, const QString& id) -> std::optional<QString> {
            // `container` holds a value here, so a candidate whose own container id cannot be read
            // compares as different and is passed over.
            if (containerIdFromRegistry(api, id) != container) return std::nullopt;
            // A device with only generic names answers none, which lets the walk go on to another
            // device in the same container.
            for (std::uint32_t property : {win32::kSpdrpFriendlyName, win32::kSpdrpDeviceDesc}) {
                const std::optional<QString> name = nameProperty(api, all, candidate, property);
                if (name && !WinUSBPrinter::isGenericUsbPrintingName(*name)) return name;
            }
            return std::nullopt;
        });
}

// With a container, only devices in it are considered; without one, any USBPRINT device is. A
// device whose hardware id cannot be read does not end the walk.
std::optional<QString> usbprintHardwareId(WinApi& api, const std::optional<QString>& container) {
    return findAmongUsbprintDevices(
        api, [&](WinHandle all, const WinSpDevinfoData& candidate, const QString& id) -> std::optional<QString> {
            if (container && containerIdFromRegistry(api, id) != container) return std::nullopt;
            return textProperty(api, all, candidate, win32::kSpdrpHardwareId, WinUSBPrinter::kHardwareIdBufferBytes);
        });
}

// The display name: a name that is not a generic one, in the order friendly name, description,
// same-container USBPRINT name; else the generic name itself; else the instance id.
std::optional<QString> friendlyName(WinApi& api, WinHandle set, const WinSpDevinfoData& device) {
    const std::optional<QString> friendly = nameProperty(api, set, device, win32::kSpdrpFriendlyName);
    if (friendly && !WinUSBPrinter::isGenericUsbPrintingName(*friendly)) return friendly;
    const std::optional<QString> description = nameProperty(api, set, device, win32::kSpdrpDeviceDesc);
    // Checked before the generic test below, so that past this line at least one of the two names
    // exists for the final return.
    if (!friendly && !description) return instanceIdOf(api, set, device);
    if (description && !WinUSBPrinter::isGenericUsbPrintingName(*description)) return description;
    const std::optional<QString> sameContainer = usbprintNameFromSameContainer(api, set, device);
    if (sameContainer && !WinUSBPrinter::isGenericUsbPrintingName(*sameContainer)) return sameContainer;
    // Reached with generic names only. With no friendly name and the description "USB Printing
    // Support", that description is returned.
    return friendly ? friendly : description;
}

// The hardware id of the USBPRINT device beside the USB device: the one in the same container,
// else the first one present, else the device's own.
std::optional<QString> hardwareIdOf(WinApi& api, WinHandle set, const WinSpDevinfoData& device) {
    if (const std::optional<QString> container = ownContainerId(api, set, device)) {
        // An unreadable container id, or a container without a USBPRINT device that answers, falls
        // through to the search without a container.
        if (std::optional<QString> id = usbprintHardwareId(api, container)) return id;
    }
    if (std::optional<QString> id = usbprintHardwareId(api, std::nullopt)) return id;
    return textProperty(api, set, device, win32::kSpdrpHardwareId, WinUSBPrinter::kHardwareIdBufferBytes);
}

std::vector<WinUSBPrinter> enumUsbPrinter(WinApi& api) {
    const std::optional<WinGuid> printerClass = printerInterfaceClass(api);
    if (!printerClass) return {};
    // The set stays open during the whole loop, because the lookups for each record use it. They
    // open further sets of their own while walking the USBPRINT devices.
    DeviceSet set(api, api.SetupDiGetClassDevsW(&*printerClass, nullptr, kWinNullHandle,
                                                win32::kDigcfPresent | win32::kDigcfDeviceInterface));
    if (!set.valid()) return {};
    std::vector<WinUSBPrinter> kept;
    for (std::uint32_t i = 0;; ++i) {
        WinSpDeviceInterfaceData iface;
        iface.cbSize = kRecordSize;
        if (!api.SetupDiEnumDeviceInterfaces(set.handle(), nullptr, *printerClass, i, &iface)) {
            if (api.GetLastError() == win32::kErrorNoMoreItems) break;
            continue;
        }
        std::uint32_t required = 0;
        // Called without a buffer just to learn the size. Win32 reports such a call as failed, so
        // the result is ignored and `required` decides.
        api.SetupDiGetDeviceInterfaceDetailW(set.handle(), iface, {}, &required, nullptr);
        if (required == 0) continue;
        std::vector<std::uint8_t> detail(required);
        // Stores the size field in little-endian order: 8 becomes the bytes 8, 0, 0, 0. It has to
        // be in place before the second call, which checks it.
        for (size_t b = 0; b < 4 && b < detail.size(); ++b)
            detail[b] = static_cast<std::uint8_t>(kDetailSizeField >> (8 * b));
        WinSpDevinfoData device;
        device.cbSize = kRecordSize;
        // This call fills `detail` with the path and `device` with the record that the name,
        // hardware and container lookups below need.
        if (!api.SetupDiGetDeviceInterfaceDetailW(set.handle(), iface, detail, nullptr, &device)) continue;

        WinUSBPrinter record;
        if (detail.size() > kDetailPathOffset)
            record.symbolic = utf16Text(std::span<const std::uint8_t>(detail).subspan(kDetailPathOffset));
        record.vid = WinUSBPrinter::extractKey(record.symbolic, QStringLiteral("VID")).value_or(QString());
        record.pid = WinUSBPrinter::extractKey(record.symbolic, QStringLiteral("PID")).value_or(QString());
        record.address = WinUSBPrinter::extractUsbAddress(record.symbolic).value_or(QString());
        record.name = friendlyName(api, set.handle(), device).value_or(QString());
        record.hardwareId = hardwareIdOf(api, set.handle(), device).value_or(QString());
        if (const std::optional<QString> id = instanceIdOf(api, set.handle(), device))
            record.containerId = containerIdFromRegistry(api, *id).value_or(QString());

        // The name is not required: a printer without one is kept with an empty name and ranks
        // lower in scoreCandidate().
        if (!record.vid.isEmpty() && !record.pid.isEmpty() && !record.address.isEmpty() &&
            !record.hardwareId.isEmpty() && !record.containerId.isEmpty())
            kept.push_back(std::move(record));
    }
    return WinUSBPrinter::dedupByBaseSymbolic(kept);
}

}  // namespace

std::vector<WinUSBPrinterDevice> WinUSBPrinter::getPrinterList() {
    std::vector<WinUSBPrinterDevice> out;
    for (const WinUSBPrinter& record : enumUsbPrinter(WinApi::current())) out.push_back(record.toDevice());
    return out;
}

WinUSBPrinterDevice WinUSBPrinter::toDevice() const {
    // The values go in by position, with the address first and pid before vid, so this order has
    // to follow the fields of WinUSBPrinterDevice.
    return WinUSBPrinterDevice{address, symbolic, pid, vid, name, hardwareId, containerId};
}

std::optional<QString> WinUSBPrinter::extractKey(const QString& path, const QString& key) {
    const qsizetype at = path.toUpper().indexOf(key.toUpper() + QLatin1Char('_'));
    if (at < 0) return std::nullopt;
    return path.mid(at + key.size() + 1, 4);
}

// The text between the second and the third '#': "6&77&0&2" in the path shown above. With fewer
// than three marks there is none; with two adjacent marks the result is an empty text.
std::optional<QString> WinUSBPrinter::extractUsbAddress(const QString& path) {
    const qsizetype first = path.indexOf(QLatin1Char('#'));
    const qsizetype second = first < 0 ? -1 : path.indexOf(QLatin1Char('#'), first + 1);
    const qsizetype third = second < 0 ? -1 : path.indexOf(QLatin1Char('#'), second + 1);
    if (third < 0) return std::nullopt;
    return path.mid(second + 1, third - second - 1);
}

bool WinUSBPrinter::isGenericUsbPrintingName(const QString& name) {
    const QString n = name.trimmed().toLower();
    // An empty or blank name counts as generic too, so callers go on looking for a better one.
    return n.isEmpty() || n == kGenericChinese || n == kGenericEnglish;
}

QString WinUSBPrinter::sanitizeContainerId(const QString& text) {
    QString t = text.trimmed();
    // Removes one pair of braces, so "{ab-12}" and "ab-12" compare equal as container ids. Text
    // with a brace at just one end stays as it is.
    if (t.size() > 1 && t.startsWith(QLatin1Char('{')) && t.endsWith(QLatin1Char('}'))) t = t.mid(1, t.size() - 2);
    return t;
}

// Ranks records of the same device from 0 to 4. "Label Printer" on interface &MI_00 gets 1 + 2 + 1
// = 4, a generic name there gets 2, and an empty name on another interface gets 0.
int WinUSBPrinter::scoreCandidate(const WinUSBPrinter& record) {
    int score = 0;
    if (!record.name.isEmpty()) score += 1;
    const QString lower = record.name.toLower();
    if (!lower.isEmpty() && lower != kGenericChinese && lower != kGenericEnglish) score += 2;
    if (record.symbolic.toUpper().contains(QStringLiteral("&MI_00"))) score += 1;
    return score;
}

std::vector<WinUSBPrinter> WinUSBPrinter::dedupByBaseSymbolic(const std::vector<WinUSBPrinter>& records) {
    static const QRegularExpression interfacePart(QStringLiteral("&MI_[0-9A-F]{2}"));
    std::vector<QString> order;
    std::map<QString, size_t> best;  // key -> index into records
    for (size_t i = 0; i < records.size(); ++i) {
        // Upper case comes first, because the pattern matches capitals only. Paths that differ
        // just in "&mi_00" and "&mi_01" then share one key.
        const QString key = records[i].symbolic.toUpper().remove(interfacePart);
        auto it = best.find(key);
        if (it == best.end()) {
            best.emplace(key, i);
            order.push_back(key);
        } else if (scoreCandidate(records[i]) > scoreCandidate(records[it->second])) {
            it->second = i;
        }
    }
    std::vector<WinUSBPrinter> out;
    out.reserve(order.size());
    // `order` gives the devices in the sequence they were first met; iterating the map would sort
    // them by key.
    for (const QString& key : order) out.push_back(records[best.at(key)]);
    return out;
}

}  // namespace qp
