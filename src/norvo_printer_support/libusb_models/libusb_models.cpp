/*
 * Turns the USB transport's records into ordered JSON maps and back, and answers endpoint queries
 * on a scanned device. Writing goes through toMap, which nests the endpoint maps in the device
 * map. Reading goes through fromMap, whose helpers check the type of a value before using it and
 * throw FormatException, so a malformed map gives the caller an exception rather than a partly
 * filled record. toJson is one-way: it writes the ids as hexadecimal text, which fromMap rejects.
 * Enums cross as positions that also index the tables in UsbEnumNames, so an enum and its table
 * must keep the same order.
 */
#include "norvo_printer_support/libusb_models/libusb_models.h"

#include <algorithm>

#include "fluxon_component/format_exception.h"

namespace qp {

namespace {

// Joins type and table entry, so index 2 of kTransferType gives "UsbTransferType.bulk". The index
// is not checked here: it must come from a valid enum value. The length is passed along with the
// pointer because a string_view does not promise a terminating zero.
template <std::size_t N>
QString enumText(const char* type, const std::array<std::string_view, N>& names, int index) {
    return QString::fromLatin1(type) + QLatin1Char('.') +
           QString::fromLatin1(names[static_cast<std::size_t>(index)].data(),
                               static_cast<qsizetype>(names[static_cast<std::size_t>(index)].size()));
}

// A missing key and a wrong type give the same error. A floating-point number such as 3.0 also
// fails, because is_number_integer looks at the stored type and not at the value.
int requireInt(const UsbMap& map, const char* key) {
    auto it = map.find(key);
    if (it == map.end() || !it->is_number_integer()) {
        throw FormatException(std::string("USB record: \"") + key + "\" must be an integer");
    }
    return it->get<int>();
}

// An absent key and an explicit null both become nullopt, while an empty text stays a present,
// empty QString.
std::optional<QString> optionalText(const UsbMap& map, const char* key) {
    auto it = map.find(key);
    if (it == map.end() || it->is_null()) {
        return std::nullopt;
    }
    if (!it->is_string()) {
        throw FormatException(std::string("USB record: \"") + key + "\" must be a text or null");
    }
    return qstr(it->get<std::string>());
}

// Both branches build a UsbMap explicitly because the conditional operator needs one common type.
UsbMap textOrNull(const std::optional<QString>& text) { return text ? UsbMap(sstr(*text)) : UsbMap(nullptr); }

// Only the size N of the table is used, not its texts. The check has to come before the cast,
// since later code indexes the name tables with the result; for transferType the accepted range is
// 0 to 3.
template <typename E, std::size_t N>
E enumAt(int index, const std::array<std::string_view, N>& names, const char* key) {
    if (index < 0 || static_cast<std::size_t>(index) >= N) {
        throw FormatException(std::string("USB record: \"") + key + "\" out of range: " + std::to_string(index));
    }
    return static_cast<E>(index);
}

}  // namespace

QString toString(UsbTransferType v) { return enumText("UsbTransferType", UsbEnumNames::kTransferType, int(v)); }
QString toString(UsbDeviceAccessState v) {
    return enumText("UsbDeviceAccessState", UsbEnumNames::kAccessState, int(v));
}
QString toString(UsbEndpointDirection v) { return enumText("UsbEndpointDirection", UsbEnumNames::kDirection, int(v)); }
QString toString(UsbConnectionState v) {
    return enumText("UsbConnectionState", UsbEnumNames::kConnectionState, int(v));
}
QString toString(UsbSendStatus v) { return enumText("UsbSendStatus", UsbEnumNames::kSendStatus, int(v)); }

UsbMap UsbEndpointInfo::toMap() const {
    UsbMap m = UsbMap::object();
    m["address"] = address;
    m["maxPacketSize"] = maxPacketSize;
    // Written as its position, for example 2 for bulk; fromMap sends it through enumAt again.
    m["transferType"] = static_cast<int>(transferType);
    m["interfaceNumber"] = interfaceNumber;
    return m;
}

UsbEndpointInfo UsbEndpointInfo::fromMap(const UsbMap& map) {
    if (!map.is_object()) {
        throw FormatException(QStringLiteral("USB endpoint record must be a map"));
    }
    UsbEndpointInfo e;
    e.address = requireInt(map, "address");
    e.maxPacketSize = requireInt(map, "maxPacketSize");
    e.transferType =
        enumAt<UsbTransferType>(requireInt(map, "transferType"), UsbEnumNames::kTransferType, "transferType");
    e.interfaceNumber = requireInt(map, "interfaceNumber");
    return e;
}

// For address 0x81 the mask 0x7F leaves 1, padded to "01", and the set bit 7 gives "IN"; the full
// address is then shown as hexadecimal 81. transferType must be a valid value because it indexes
// the table directly.
QString UsbEndpointInfo::toString() const {
    const auto name = UsbEnumNames::kTransferType[static_cast<std::size_t>(transferType)];
    return QStringLiteral("EP%1 %2 (0x%3) - %4, Max: %5 bytes")
        .arg(address & 0x7F, 2, 10, QLatin1Char('0'))
        .arg(isIn() ? QStringLiteral("IN") : QStringLiteral("OUT"))
        .arg(QString::number(address, 16))
        .arg(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())).toUpper())
        .arg(maxPacketSize);
}

UsbMap LibusbDeviceInfo::toMap() const {
    UsbMap m = UsbMap::object();
    m["busNumber"] = busNumber;
    m["deviceAddress"] = deviceAddress;
    m["vendorId"] = vendorId;
    m["productId"] = productId;
    m["manufacturer"] = textOrNull(manufacturer);
    m["product"] = textOrNull(product);
    m["serialNumber"] = textOrNull(serialNumber);
    m["endpointsInfo"] = textOrNull(endpointsInfo);
    UsbMap list = UsbMap::array();
    for (const auto& e : endpoints) {
        list.push_back(e.toMap());
    }
    m["endpoints"] = std::move(list);
    m["accessState"] = static_cast<int>(accessState);
    m["openErrorCode"] = openErrorCode;
    m["openErrorDesc"] = textOrNull(openErrorDesc);
    m["ieee1284DeviceId"] = textOrNull(ieee1284DeviceId);
    return m;
}

LibusbDeviceInfo LibusbDeviceInfo::fromMap(const UsbMap& map) {
    if (!map.is_object()) {
        throw FormatException(QStringLiteral("USB device record must be a map"));
    }
    LibusbDeviceInfo d;
    d.busNumber = requireInt(map, "busNumber");
    d.deviceAddress = requireInt(map, "deviceAddress");
    d.vendorId = requireInt(map, "vendorId");
    d.productId = requireInt(map, "productId");
    d.manufacturer = optionalText(map, "manufacturer");
    d.product = optionalText(map, "product");
    d.serialNumber = optionalText(map, "serialNumber");
    d.endpointsInfo = optionalText(map, "endpointsInfo");
    // An absent or null list leaves `endpoints` empty. One bad element makes
    // UsbEndpointInfo::fromMap throw, which rejects the whole device record.
    if (auto it = map.find("endpoints"); it != map.end() && !it->is_null()) {
        if (!it->is_array()) {
            throw FormatException(QStringLiteral("USB record: \"endpoints\" must be a list"));
        }
        for (const auto& e : *it) {
            d.endpoints.push_back(UsbEndpointInfo::fromMap(e));
        }
    }
    // Only an absent key keeps the default. A null is present, so requireInt throws on it, unlike
    // for the text fields; openErrorCode below behaves the same way.
    if (map.contains("accessState")) {
        d.accessState =
            enumAt<UsbDeviceAccessState>(requireInt(map, "accessState"), UsbEnumNames::kAccessState, "accessState");
    }
    if (map.contains("openErrorCode")) {
        d.openErrorCode = requireInt(map, "openErrorCode");
    }
    d.openErrorDesc = optionalText(map, "openErrorDesc");
    d.ieee1284DeviceId = optionalText(map, "ieee1284DeviceId");
    return d;
}

UsbMap LibusbDeviceInfo::toJson() const {
    UsbMap m = UsbMap::object();
    m["busNumber"] = busNumber;
    m["deviceAddress"] = deviceAddress;
    // No padding is added: vendor id 1208 becomes "0x4b8". The endpoints below still use toMap, so
    // their addresses stay plain integers.
    m["vendorId"] = "0x" + sstr(QString::number(vendorId, 16));
    m["productId"] = "0x" + sstr(QString::number(productId, 16));
    m["manufacturer"] = textOrNull(manufacturer);
    m["product"] = textOrNull(product);
    m["serialNumber"] = textOrNull(serialNumber);
    m["endpointsInfo"] = textOrNull(endpointsInfo);
    UsbMap list = UsbMap::array();
    for (const auto& e : endpoints) {
        list.push_back(e.toMap());
    }
    m["endpoints"] = std::move(list);
    m["ieee1284DeviceId"] = textOrNull(ieee1284DeviceId);
    return m;
}

// Ids are padded to four hexadecimal digits here, so 0x4b8 shows as "04b8", unlike in toJson. An
// absent product or manufacturer shows as "Unknown", but a present empty text is printed as empty.
QString LibusbDeviceInfo::toString() const {
    return QStringLiteral("Bus %1 Device %2: VID:PID %3:%4 - %5 (%6)")
        .arg(busNumber, 3, 10, QLatin1Char('0'))
        .arg(deviceAddress, 3, 10, QLatin1Char(' '))
        .arg(vendorId, 4, 16, QLatin1Char('0'))
        .arg(productId, 4, 16, QLatin1Char('0'))
        .arg(product.value_or(QStringLiteral("Unknown")))
        .arg(manufacturer.value_or(QStringLiteral("Unknown")));
}

// Duplicates are skipped by a linear search before sorting, so endpoints on interfaces 1, 0, 1
// give {0, 1}.
std::vector<int> LibusbDeviceInfo::interfaceNumbers() const {
    std::vector<int> numbers;
    for (const auto& e : endpoints) {
        if (std::find(numbers.begin(), numbers.end(), e.interfaceNumber) == numbers.end()) {
            numbers.push_back(e.interfaceNumber);
        }
    }
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

// Keeps the order of `endpoints`, which getFirstBulkInEndpoint relies on for its choice. Interface
// 0 is a real interface, which is why "every interface" is asked for with a negative number.
std::vector<UsbEndpointInfo> LibusbDeviceInfo::getBulkInEndpoints(int interfaceNumber) const {
    std::vector<UsbEndpointInfo> out;
    for (const auto& e : endpoints) {
        if (e.transferType == UsbTransferType::bulk && e.isIn() &&
            (interfaceNumber < 0 || e.interfaceNumber == interfaceNumber)) {
            out.push_back(e);
        }
    }
    return out;
}

// Returns a copy, so the result stays valid when the device record changes or goes away.
std::optional<UsbEndpointInfo> LibusbDeviceInfo::getFirstBulkInEndpoint(int interfaceNumber) const {
    auto list = getBulkInEndpoints(interfaceNumber);
    if (list.empty()) {
        return std::nullopt;
    }
    return list.front();
}

std::vector<UsbEndpointInfo> LibusbDeviceInfo::getBulkOutEndpoints() const {
    std::vector<UsbEndpointInfo> out;
    for (const auto& e : endpoints) {
        if (e.transferType == UsbTransferType::bulk && e.isOut()) {
            out.push_back(e);
        }
    }
    return out;
}

// With several bulk OUT endpoints the one stored first wins, whatever its interface number.
std::optional<UsbEndpointInfo> LibusbDeviceInfo::getFirstBulkOutEndpoint() const {
    auto list = getBulkOutEndpoints();
    if (list.empty()) {
        return std::nullopt;
    }
    return list.front();
}

// One binary value holds the whole block, so a byte does not become a JSON number of its own;
// bytesFromMapValue reads it back in its first branch.
UsbMap bytesToMapValue(const std::vector<uint8_t>& bytes) { return UsbMap::binary(bytes); }

std::vector<uint8_t> bytesFromMapValue(const UsbMap& value) {
    if (value.is_binary()) {
        const auto& b = value.get_binary();
        return std::vector<uint8_t>(b.begin(), b.end());
    }
    if (!value.is_array()) {
        throw FormatException(QStringLiteral("byte list expected"));
    }
    std::vector<uint8_t> out;
    out.reserve(value.size());
    for (const auto& v : value) {
        if (!v.is_number_integer()) {
            throw FormatException(QStringLiteral("byte list holds a value that is not an integer"));
        }
        // Read as a wide integer so the range check sees the real value: casting straight to
        // uint8_t would turn 256 into 0 and -1 into 255.
        const auto n = v.get<long long>();
        if (n < 0 || n > 255) {
            throw FormatException(QStringLiteral("byte value out of range: %1").arg(n));
        }
        out.push_back(static_cast<uint8_t>(n));
    }
    return out;
}

}  // namespace qp
