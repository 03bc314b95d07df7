#pragma once

#include <QString>
#include <any>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <vector>

#include "norvo_printer/isa/vxlink.h"

namespace qp {

enum class VxlinkA4CommandResult { failed = 0, success = 1 };
enum class VxlinkA4ConfigWifiResult { success = 1, failure = 2, passwordError = 3 };
enum class VxlinkA4WifiResultStatus {
    idle = 0,
    connecting = 1,
    failed = 2,
    failedPasswordError = 3,
    success = 4,
    disconnected = 5,
    wifiOn = 6,
    wifiOff = 7,
    serviceConnected = 8,
};
enum class VxlinkA4PrintProgressType {
    startReceiveData = 0x10,
    finishReceiveData = 0x20,
    finishForwardToPrinter = 0x30,
    finishPrintData = 0x40,
    receiveDataFailed = 0x41,
    userCancelPrintByButton = 0x42,
    printerStuckPaper = 0x43,
    colorMismatch = 0x44,
    dataError = 0x45,
    motorError = 0x46,
};

namespace VxlinkA4CommandResultExt {
// No bytes or an unknown first byte give failed.
VxlinkA4CommandResult fromResponseBytes(QByteArrayView data);
QString toString(VxlinkA4CommandResult v);
}  // namespace VxlinkA4CommandResultExt

namespace VxlinkA4ConfigWifiResultExt {
std::optional<VxlinkA4ConfigWifiResult> fromValue(int code);
QString toString(VxlinkA4ConfigWifiResult v);
}  // namespace VxlinkA4ConfigWifiResultExt

namespace VxlinkA4WifiResultStatusExt {
std::optional<VxlinkA4WifiResultStatus> fromValue(int code);
// No bytes: none; else fromValue of the first byte.
std::optional<VxlinkA4WifiResultStatus> fromBytes(QByteArrayView value);
QString toString(VxlinkA4WifiResultStatus v);
}  // namespace VxlinkA4WifiResultStatusExt

namespace VxlinkA4PrintProgressTypeExt {
std::optional<VxlinkA4PrintProgressType> fromValue(int code);
// The kind's own text ("打印机卡纸").
QString text(VxlinkA4PrintProgressType v);
// True for the six failure kinds (0x41 to 0x46).
bool isError(VxlinkA4PrintProgressType v);
QString toString(VxlinkA4PrintProgressType v);
}  // namespace VxlinkA4PrintProgressTypeExt

struct VxlinkA4PrintProgress {
    VxlinkA4PrintProgressType type = VxlinkA4PrintProgressType::startReceiveData;
    int taskId = 0;

    // Task id from bytes 3 and 4, kind from byte 8; fewer than 9 bytes or an unknown kind: none.
    static std::optional<VxlinkA4PrintProgress> fromParamData(QByteArrayView data);
    QString toString() const;
    friend bool operator==(const VxlinkA4PrintProgress&, const VxlinkA4PrintProgress&) = default;
};

struct VxlinkA4StartSendResult {
    bool accepted = false;

    static std::optional<VxlinkA4StartSendResult> fromTLVBytes(QByteArrayView data);
    friend bool operator==(const VxlinkA4StartSendResult&, const VxlinkA4StartSendResult&) = default;
};

struct VxlinkA4WifiResult {
    VxlinkA4WifiResultStatus status = VxlinkA4WifiResultStatus::idle;
    std::optional<int> rssi{};
    std::optional<QString> ssid{};
    std::optional<QString> ip{};

    // Records tag 1 status, 2 signal strength, 3 network name, 4 address; no status gives none.
    // A malformed record list fails with VxlinkTLVError.
    static std::optional<VxlinkA4WifiResult> fromBytes(QByteArrayView data);
    QString toString() const;
    friend bool operator==(const VxlinkA4WifiResult&, const VxlinkA4WifiResult&) = default;
};

// Thrown by the JSON reader of a visible network.
class VxlinkA4JsonError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct VxlinkA4WifiListItemModel {
    QString ssid{};
    QString rssi{};
    QString flags{};

    // "ssid", "rssi" and "flags" must be texts (VxlinkA4JsonError otherwise).
    static VxlinkA4WifiListItemModel fromJson(const nlohmann::ordered_json& json);
    nlohmann::ordered_json toJson() const;
    // The networks of a "wifilist" reply. Not JSON, not an object or no "wifilist": empty. A
    // "wifilist" that is not a list fails with VxlinkA4JsonError; bad items are logged and skipped.
    static std::vector<VxlinkA4WifiListItemModel> decodeListFromResponseBytes(QByteArrayView data);
    QString toString() const;
    friend bool operator==(const VxlinkA4WifiListItemModel&, const VxlinkA4WifiListItemModel&) = default;
};

// Errors of the record splitter and reader ("Invalid TLV data: ...").
class VxlinkTLVError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

template <typename T>
struct VxlinkTLV {
    int tag = 0;
    T value{};
};

template <typename T>
struct VxlinkTLVDecoder {
    std::function<std::optional<T>(QByteArrayView value)> valueParser;
    int tag = 0;
};

namespace VxlinkTLVUtil {

// The record byte runs (tag, 16-bit length, value); VxlinkTLVError for a short header or a value
// that runs past the end.
std::vector<QByteArray> splitTLVBytes(QByteArrayView bytes);

// Text of a value: a trailing zero byte dropped, one character per byte.
std::optional<QString> commonStringTLVValueParser(QByteArrayView value);

// One record: none when the tag differs; VxlinkTLVError for a short record or a parser failure.
template <typename T>
std::optional<VxlinkTLV<T>> fromBytes(QByteArrayView record,
                                      const std::function<std::optional<T>(QByteArrayView)>& parser, int tag) {
    if (record.size() < 3) throw VxlinkTLVError("Invalid TLV data: insufficient length");
    const int length = static_cast<uint8_t>(record[1]) | (static_cast<uint8_t>(record[2]) << 8);
    if (record.size() < length + 3) throw VxlinkTLVError("Invalid TLV data: length mismatch");
    if (static_cast<uint8_t>(record[0]) != tag) return std::nullopt;
    auto value = parser(record.sliced(3, length));
    if (!value) throw VxlinkTLVError("Invalid TLV data: value parsing failed");
    return VxlinkTLV<T>{tag, std::move(*value)};
}

void logSplitFailure(const std::exception& e);
void logUnknownRecord(QByteArrayView record);

// The decoded records in record order: each record goes to the first decoder that accepts it; a
// record no decoder accepts is logged and left out. A splitter error reaches the caller.
template <typename T>
std::vector<VxlinkTLV<T>> decodeList(QByteArrayView bytes, const std::vector<VxlinkTLVDecoder<T>>& decoders) {
    std::vector<QByteArray> records;
    try {
        records = splitTLVBytes(bytes);
    } catch (const VxlinkTLVError& e) {
        logSplitFailure(e);
        throw;
    }
    std::vector<VxlinkTLV<T>> out;
    for (const auto& record : records) {
        bool taken = false;
        for (const auto& d : decoders) {
            try {
                if (auto r = fromBytes<T>(record, d.valueParser, d.tag)) {
                    out.push_back(std::move(*r));
                    taken = true;
                    break;
                }
            } catch (const std::exception&) {
                // A decoder that fails is passed over.
            }
        }
        if (!taken) logUnknownRecord(record);
    }
    return out;
}

// Tag to value; a later record of a tag replaces an earlier one.
template <typename T>
std::map<int, T> toTagValueMap(const std::vector<VxlinkTLV<T>>& records) {
    std::map<int, T> out;
    for (const auto& r : records) out[r.tag] = r.value;
    return out;
}

}  // namespace VxlinkTLVUtil

// Recognisers of the A4 member: the 16-byte status layout and the extra reply kinds.
namespace VxlinkA4CmdResponse {
// Fewer than 16 bytes: empty. Bytes 2 to 7 and 12 equal to 1 add outOfPaper, stuckPaper, lidOpen,
// printing, motorStall, garbledCharacters, colorMismatch; nothing added: [normal].
std::vector<PrinterState> decodePrinterStatus(QByteArrayView data);
}  // namespace VxlinkA4CmdResponse

// The A4 colour member of the VXLink family.
class VxlinkA4 : public Vxlink {
  public:
    QByteArray getPrinterStatus_CMD() const override;
    QByteArray getSN_CMD() const override;
    QByteArray getFirmwareVersion_CMD() const override;

    CMDResponseHelper SNResponseHelper() const override;
    CMDResponseHelper firmwareVersionResponseHelper() const override;
    CMDResponseHelper printerStatusResponseHelper() const override;
    CMDResponseHelper startPrintTaskResponseHelper() const override;
    CMDResponseHelper finishPrintTaskResponseHelper() const override;
    CMDResponseHelper hardwareVersionResponseHelper() const override;
    CMDResponseHelper printVerticalLineSampleResponseHelper() const override;
    CMDResponseHelper setVerticalLineParameterResponseHelper() const override;
    // Refused (UnimplementedError "打印质量 在VXLinkA4协议中未定义").
    CMDResponseHelper setPrintQualityResponseHelper() const override;
    CMDResponseHelper printProgressNotifyHelper() const;
    CMDResponseHelper printerStatusReportResponseHelper() const;
    CMDResponseHelper getWifiStatusResponseHelper() const;
    CMDResponseHelper getWifiSSIDListResponseHelper() const;
    CMDResponseHelper deleteWifiResponseHelper() const;
    CMDResponseHelper inkHeadCleanResponseHelper() const;

    std::vector<CMDResponseHelper> needEnsuredTypeResponseHelpers() const override;
};

}  // namespace qp
