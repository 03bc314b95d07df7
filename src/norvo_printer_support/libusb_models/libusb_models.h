// Records of the USB printer transport: a printer found by the USB scan (`LibusbDeviceInfo`) with its
// endpoints (`UsbEndpointInfo`), and the small enums of the transport.
//
// The records are filled on the USB worker thread and cross to the UI thread in their map form
// (`toMap`/`fromMap`), inside the worker's reply messages. A map is an `ordered_json` object, so keys
// keep the order in which they were written.
#pragma once

#include <QString>
#include <array>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace qp {

// A message or record map crossing between the UI thread and the USB worker.
using UsbMap = nlohmann::ordered_json;

// Crosses as its position, which equals the USB transfer-type code (bmAttributes & 3).
enum class UsbTransferType { control, isochronous, bulk, interrupt };
// Crosses as its position.
enum class UsbDeviceAccessState { accessible, requiresAdmin, requiresZadig, busy, unknown };
enum class UsbEndpointDirection { in, out };
enum class UsbConnectionState { disconnected, connected };
enum class UsbSendStatus { preparing, sending, completed, failed };

namespace UsbEnumNames {
inline constexpr std::array<std::string_view, 4> kTransferType{"control", "isochronous", "bulk", "interrupt"};
inline constexpr std::array<std::string_view, 5> kAccessState{"accessible", "requiresAdmin", "requiresZadig", "busy",
                                                              "unknown"};
inline constexpr std::array<std::string_view, 2> kDirection{"in", "out"};
inline constexpr std::array<std::string_view, 2> kConnectionState{"disconnected", "connected"};
inline constexpr std::array<std::string_view, 4> kSendStatus{"preparing", "sending", "completed", "failed"};
}  // namespace UsbEnumNames

// Text forms "UsbTransferType.bulk" and so on.
QString toString(UsbTransferType v);
QString toString(UsbDeviceAccessState v);
QString toString(UsbEndpointDirection v);
QString toString(UsbConnectionState v);
QString toString(UsbSendStatus v);

// One endpoint of a printer interface.
struct UsbEndpointInfo {
    int address = 0;  // bEndpointAddress; bit 7 set = IN
    int maxPacketSize = 0;
    UsbTransferType transferType = UsbTransferType::control;
    int interfaceNumber = 0;

    UsbEndpointDirection direction() const {
        return (address & 0x80) != 0 ? UsbEndpointDirection::in : UsbEndpointDirection::out;
    }
    bool isIn() const { return direction() == UsbEndpointDirection::in; }
    bool isOut() const { return direction() == UsbEndpointDirection::out; }

    // {"address", "maxPacketSize", "transferType", "interfaceNumber"}, all integers.
    UsbMap toMap() const;
    // Requires the four keys as integers (and a known transfer type); throws `FormatException`.
    static UsbEndpointInfo fromMap(const UsbMap& map);
    // "EP01 IN (0x81) - BULK, Max: 64 bytes".
    QString toString() const;
};

// A USB printer as the scan found it.
struct LibusbDeviceInfo {
    int busNumber = 0;
    int deviceAddress = 0;
    int vendorId = 0;
    int productId = 0;
    std::optional<QString> manufacturer{};
    std::optional<QString> product{};
    std::optional<QString> serialNumber{};
    std::optional<QString> endpointsInfo{};
    std::vector<UsbEndpointInfo> endpoints{};
    UsbDeviceAccessState accessState = UsbDeviceAccessState::unknown;
    int openErrorCode = 0;
    std::optional<QString> openErrorDesc{};
    std::optional<QString> ieee1284DeviceId{};

    // The 13 keys in field order; absent texts as null.
    UsbMap toMap() const;
    // Requires the four ids as integers; the rest is optional (see the defaults above). Throws
    // `FormatException` on a missing id or a value of the wrong type.
    static LibusbDeviceInfo fromMap(const UsbMap& map);
    // 10 keys: ids as "0x" + lower-case hex without leading zeros; no access state or open error.
    UsbMap toJson() const;
    // "Bus 001 Device   5: VID:PID 1a86:7584 - product (manufacturer)".
    QString toString() const;

    // Distinct interface numbers of the endpoints, ascending.
    std::vector<int> interfaceNumbers() const;
    // Bulk IN endpoints of one interface, or of every interface when the number is negative.
    std::vector<UsbEndpointInfo> getBulkInEndpoints(int interfaceNumber = -1) const;
    std::optional<UsbEndpointInfo> getFirstBulkInEndpoint(int interfaceNumber = -1) const;
    // Bulk OUT endpoints of every interface.
    std::vector<UsbEndpointInfo> getBulkOutEndpoints() const;
    std::optional<UsbEndpointInfo> getFirstBulkOutEndpoint() const;
};

// Byte lists in maps: written as a JSON binary value; read from a binary value or an array of
// integers 0..255 (anything else throws `FormatException`).
UsbMap bytesToMapValue(const std::vector<uint8_t>& bytes);
std::vector<uint8_t> bytesFromMapValue(const UsbMap& value);

// UTF-8 conversions between map texts and QString.
inline QString qstr(const std::string& s) { return QString::fromStdString(s); }
inline std::string sstr(const QString& s) { return s.toStdString(); }

}  // namespace qp
