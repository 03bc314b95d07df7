/*
 * Turns VXLink A4 reply bytes into typed values and ties reply kinds to their decoders. A helper
 * built near the end names a group and command and, where the reply carries data, a decode
 * function that leads to one of the parsers above it. Those parsers read fixed byte offsets,
 * tag-length-value records or JSON text, and take two-byte numbers low byte first. Short or
 * unrecognised data tends to come back as an empty optional, an empty list or a failed result,
 * while a broken record list or a "wifilist" of the wrong type throws. Nothing is kept between
 * calls except constant tables.
 */
#include "norvo_printer/isa/vxlink_a4.h"

#include <array>

#include "fluxon_component/values/outside_json.h"
#include "norvo_picture/utils/np_logger.h"
#include "norvo_printer/isa/isa_errors.h"
#include "norvo_printer/isa/uint8_list_ext.h"

namespace qp {

namespace {

// The cast matters because char may be signed: 0xC8 would otherwise read as -56 and spoil the
// comparisons and length sums. The index is not checked here, so callers test the size first.
inline uint8_t a4Byte(QByteArrayView b, qsizetype i) { return static_cast<uint8_t>(b[i]); }

// One progress code with its two spellings: name is the ASCII identifier used by toString, text is
// UTF-8 and must be read with fromUtf8.
struct ProgressRow {
    VxlinkA4PrintProgressType value;
    const char* name;
    const char* text;
};

// The single source for fromValue, text and toString. A new progress kind needs a row here, or
// fromValue rejects its code and both text functions return an empty string.
const std::array<ProgressRow, 10>& progressRows() {
    static const std::array<ProgressRow, 10> rows{{
        {VxlinkA4PrintProgressType::startReceiveData, "startReceiveData", "开始接收数据"},
        {VxlinkA4PrintProgressType::finishReceiveData, "finishReceiveData", "数据接收完成"},
        {VxlinkA4PrintProgressType::finishForwardToPrinter, "finishForwardToPrinter", "WiFi模块把数据转发给打印机完成"},
        {VxlinkA4PrintProgressType::finishPrintData, "finishPrintData", "数据打印完成"},
        {VxlinkA4PrintProgressType::receiveDataFailed, "receiveDataFailed", "接收数据失败"},
        {VxlinkA4PrintProgressType::userCancelPrintByButton, "userCancelPrintByButton", "用户通过案件取消打印"},
        {VxlinkA4PrintProgressType::printerStuckPaper, "printerStuckPaper", "打印机卡纸"},
        {VxlinkA4PrintProgressType::colorMismatch, "colorMismatch", "打印数据的颜色与墨盒颜色不匹配"},
        {VxlinkA4PrintProgressType::dataError, "dataError", "数据解析异常/数据乱码"},
        {VxlinkA4PrintProgressType::motorError, "motorError", "电机异常"},
    }};
    return rows;
}

// Indexed directly by the numeric value of VxlinkA4WifiResultStatus, so the order must follow the
// enum from 0 to 8.
const std::array<const char*, 9> kWifiStatusNames{
    "idle",         "connecting", "failed",  "failedPasswordError", "success",
    "disconnected", "wifiOn",     "wifiOff", "serviceConnected"};

// Keeps an absent value apart from an empty one in the printed form: absent prints as null, empty
// prints as nothing.
QString a4OptText(const std::optional<QString>& s) { return s ? *s : QStringLiteral("null"); }

using namespace VXLinkCmdResponseHelper;

}  // namespace

// --- enumerations ---------------------------------------------------------------------------------

VxlinkA4CommandResult VxlinkA4CommandResultExt::fromResponseBytes(QByteArrayView data) {
    // Only the first byte counts and only the value 1 is success; 2 or 0xFF is failed, and later
    // bytes are ignored.
    if (!data.isEmpty() && a4Byte(data, 0) == 1) return VxlinkA4CommandResult::success;
    return VxlinkA4CommandResult::failed;
}

QString VxlinkA4CommandResultExt::toString(VxlinkA4CommandResult v) {
    return v == VxlinkA4CommandResult::success ? QStringLiteral("VxlinkA4CommandResult.success")
                                               : QStringLiteral("VxlinkA4CommandResult.failed");
}

std::optional<VxlinkA4ConfigWifiResult> VxlinkA4ConfigWifiResultExt::fromValue(int code) {
    // The cast relies on the enum values running from 1 to 3 without gaps.
    if (code >= 1 && code <= 3) return static_cast<VxlinkA4ConfigWifiResult>(code);
    return std::nullopt;
}

QString VxlinkA4ConfigWifiResultExt::toString(VxlinkA4ConfigWifiResult v) {
    static const std::array<const char*, 3> names{"success", "failure", "passwordError"};
    // The enum starts at 1 and the array at 0, hence the minus one: passwordError is 3 and reads
    // names[2].
    return QStringLiteral("VxlinkA4ConfigWifiResult.") + QLatin1String(names[static_cast<int>(v) - 1]);
}

std::optional<VxlinkA4WifiResultStatus> VxlinkA4WifiResultStatusExt::fromValue(int code) {
    // This range starts at 0, unlike the configuration result above, and must grow together with
    // kWifiStatusNames.
    if (code >= 0 && code <= 8) return static_cast<VxlinkA4WifiResultStatus>(code);
    return std::nullopt;
}

std::optional<VxlinkA4WifiResultStatus> VxlinkA4WifiResultStatusExt::fromBytes(QByteArrayView value) {
    if (value.isEmpty()) return std::nullopt;
    return fromValue(a4Byte(value, 0));
}

QString VxlinkA4WifiResultStatusExt::toString(VxlinkA4WifiResultStatus v) {
    // There is no bounds check, so v must be one of the declared values; fromValue lets no other
    // number through.
    return QStringLiteral("VxlinkA4WifiResultStatus.") + QLatin1String(kWifiStatusNames[static_cast<int>(v)]);
}

std::optional<VxlinkA4PrintProgressType> VxlinkA4PrintProgressTypeExt::fromValue(int code) {
    // Progress codes have gaps, so a range check and cast would let undefined values in. With the
    // search, 0x20 is found while 0x21 gives none.
    for (const auto& r : progressRows())
        if (static_cast<int>(r.value) == code) return r.value;
    return std::nullopt;
}

QString VxlinkA4PrintProgressTypeExt::text(VxlinkA4PrintProgressType v) {
    for (const auto& r : progressRows())
        if (r.value == v) return QString::fromUtf8(r.text);
    return QString();
}

bool VxlinkA4PrintProgressTypeExt::isError(VxlinkA4PrintProgressType v) {
    // Relies on the failure codes being contiguous. finishPrintData is 0x40, just below the range,
    // and so counts as a normal step.
    return static_cast<int>(v) >= 0x41 && static_cast<int>(v) <= 0x46;
}

QString VxlinkA4PrintProgressTypeExt::toString(VxlinkA4PrintProgressType v) {
    for (const auto& r : progressRows())
        if (r.value == v) return QStringLiteral("VxlinkA4PrintProgressType.") + QLatin1String(r.name);
    return QString();
}

// --- records --------------------------------------------------------------------------------------

std::optional<VxlinkA4PrintProgress> VxlinkA4PrintProgress::fromParamData(QByteArrayView data) {
    // Byte 8 is the highest one read, so nine bytes are the minimum; longer data is accepted and
    // the rest ignored.
    if (data.size() < 9) return std::nullopt;
    const auto type = VxlinkA4PrintProgressTypeExt::fromValue(a4Byte(data, 8));
    if (!type) return std::nullopt;
    // The task id is stored low byte first: bytes 0x2C and 0x01 give 44 + 256 * 1 = 300. Its range
    // is 0 to 65535.
    return VxlinkA4PrintProgress{*type, a4Byte(data, 3) + 256 * a4Byte(data, 4)};
}

QString VxlinkA4PrintProgress::toString() const {
    // The type is printed with its display text, not with the enum identifier that its own
    // toString gives.
    return QStringLiteral("VxlinkA4PrintProgress{taskId: ") + QString::number(taskId) + QStringLiteral(", type: ") +
           VxlinkA4PrintProgressTypeExt::text(type) + QLatin1Char('}');
}

std::optional<VxlinkA4StartSendResult> VxlinkA4StartSendResult::fromTLVBytes(QByteArrayView data) {
    // Only a record with tag 1 in first place is looked at; it is not searched for further on.
    if (data.size() < 3 || a4Byte(data, 0) != 1) return std::nullopt;
    const int length = a4Byte(data, 1) + 256 * a4Byte(data, 2);
    // The second test covers a declared length of 0: the bytes 01 00 00 satisfy the first test (3
    // is not below 0 + 3) but have no byte 3 to read. Extra bytes after the record are tolerated.
    if (data.size() < length + 3 || data.size() < 4) return std::nullopt;
    return VxlinkA4StartSendResult{a4Byte(data, 3) == 1};
}

std::optional<VxlinkA4WifiResult> VxlinkA4WifiResult::fromBytes(QByteArrayView data) {
    using Decoder = VxlinkTLVDecoder<std::any>;
    // The four values have different types, so they travel as std::any. Each parser must store
    // exactly the type that the any_cast for its tag asks for below, otherwise std::bad_any_cast
    // is thrown: tag 1 the status enum, tag 2 int, tags 3 and 4 QString.
    const std::vector<Decoder> decoders{
        // statusDecoder
        Decoder{[](QByteArrayView v) -> std::optional<std::any> {
                    // The optional is unwrapped so that the any holds the enum itself. An unknown
                    // status code returns none, which VxlinkTLVUtil::fromBytes turns into an
                    // exception; decodeList then passes over the decoder and logs the record, so
                    // it never reaches the map.
                    if (auto s = VxlinkA4WifiResultStatusExt::fromBytes(v)) return std::any(*s);
                    return std::nullopt;
                },
                1},
        // rssiDecoder
        Decoder{[](QByteArrayView v) -> std::optional<std::any> {
                    if (v.isEmpty()) return std::nullopt;
                    // The first byte is taken as an unsigned number, so 0xC8 becomes 200 and not a
                    // negative value.
                    return std::any(static_cast<int>(a4Byte(v, 0)));
                },
                2},
        // ssidDecoder
        Decoder{[](QByteArrayView v) -> std::optional<std::any> {
                    // Dereferencing needs no check because commonStringTLVValueParser returns a
                    // value for every input. A zero-length record therefore gives an empty name,
                    // while a missing record leaves ssid unset.
                    return std::any(*VxlinkTLVUtil::commonStringTLVValueParser(v));
                },
                3},
        // ipDecoder
        Decoder{[](QByteArrayView v) -> std::optional<std::any> {
                    return std::any(*VxlinkTLVUtil::commonStringTLVValueParser(v));
                },
                4},
    };
    // Records may arrive in any order, and when a tag is repeated the last decodable record wins.
    // A malformed list throws from decodeList and passes through here uncaught.
    const auto map = VxlinkTLVUtil::toTagValueMap(VxlinkTLVUtil::decodeList(data, decoders));
    const auto status = map.find(1);
    // Status is the one required record. This also applies when a status record was present but
    // carried an unknown code.
    if (status == map.end()) return std::nullopt;
    VxlinkA4WifiResult r;
    r.status = std::any_cast<VxlinkA4WifiResultStatus>(status->second);
    // The remaining fields are optional, and a missing tag leaves its field without a value.
    if (auto it = map.find(2); it != map.end()) r.rssi = std::any_cast<int>(it->second);
    if (auto it = map.find(3); it != map.end()) r.ssid = std::any_cast<QString>(it->second);
    if (auto it = map.find(4); it != map.end()) r.ip = std::any_cast<QString>(it->second);
    return r;
}

QString VxlinkA4WifiResult::toString() const {
    return QStringLiteral("VxlinkA4WifiResult(status: ") + VxlinkA4WifiResultStatusExt::toString(status) +
           QStringLiteral(", rssi: ") + (rssi ? QString::number(*rssi) : QStringLiteral("null")) +
           QStringLiteral(", ssid: ") + a4OptText(ssid) + QStringLiteral(", ip: ") + a4OptText(ip) + QLatin1Char(')');
}

VxlinkA4WifiListItemModel VxlinkA4WifiListItemModel::fromJson(const nlohmann::ordered_json& json) {
    // Reads one required text field. A number is refused, so "rssi": -60 throws while "rssi":
    // "-60" is accepted; an empty text is accepted too.
    const auto text = [&json](const char* key) {
        const auto it = json.find(key);
        if (it == json.end() || !it->is_string())
            throw VxlinkA4JsonError(std::string("\"") + key + "\" is missing or not a text");
        return QString::fromStdString(it->get<std::string>());
    };
    // Tested before the lambda is first called, so that a non-object is reported as such and not
    // as a missing "ssid".
    if (!json.is_object()) throw VxlinkA4JsonError("network item is not an object");
    return VxlinkA4WifiListItemModel{text("ssid"), text("rssi"), text("flags")};
}

nlohmann::ordered_json VxlinkA4WifiListItemModel::toJson() const {
    // ordered_json keeps insertion order, so the keys come out as ssid, rssi, flags.
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j["ssid"] = ssid.toStdString();
    j["rssi"] = rssi.toStdString();
    j["flags"] = flags.toStdString();
    return j;
}

std::vector<VxlinkA4WifiListItemModel> VxlinkA4WifiListItemModel::decodeListFromResponseBytes(QByteArrayView data) {
    // One character per byte, as the printer sends it.
    const QString text = QString::fromLatin1(data);
    if (text.isEmpty()) return {};
    // toStdString encodes the text as UTF-8, so a byte such as 0xE9 reaches the parser as the
    // valid pair C3 A9 and not as a stray byte. The same one-character-per-byte text then comes
    // back out in the fields.
    const auto json = OutsideJson::parse(text.toStdString(), false);
    if (json.is_discarded() || !json.is_object()) return {};
    const auto list = json.find("wifilist");
    if (list == json.end()) return {};
    if (!list->is_array()) throw VxlinkA4JsonError("\"wifilist\" is not a list");
    std::vector<VxlinkA4WifiListItemModel> out;
    for (const auto& item : *list) {
        // Items that are not objects are dropped without a log line; only objects with missing or
        // non-text fields reach the handler below.
        if (!item.is_object()) continue;
        // The try sits inside the loop so that one unusable network does not cost the caller the
        // others.
        try {
            out.push_back(fromJson(item));
        } catch (const std::exception& e) {
            NPLogger::debug(QStringLiteral("解析Vxlink A4响应失败: ") + QString::fromUtf8(e.what()));
        }
    }
    return out;
}

QString VxlinkA4WifiListItemModel::toString() const {
    return QStringLiteral("VxlinkA4WifiListItemModel{ssid: ") + ssid + QStringLiteral(", rssi: ") + rssi +
           QStringLiteral(", flags: ") + flags + QLatin1Char('}');
}

// --- TLV ------------------------------------------------------------------------------------------

std::vector<QByteArray> VxlinkTLVUtil::splitTLVBytes(QByteArrayView bytes) {
    std::vector<QByteArray> out;
    qsizetype pos = 0;
    while (pos < bytes.size()) {
        if (bytes.size() - pos < 3) throw VxlinkTLVError("Invalid TLV data: insufficient length for header");
        // Low byte first, and only the value is counted, not the three header bytes. For 02 01 00
        // C8 the length is 1, so the record ends at 0 + 3 + 1 = 4.
        const int length = a4Byte(bytes, pos + 1) | (a4Byte(bytes, pos + 2) << 8);
        const qsizetype end = pos + 3 + length;
        // Tested before slicing, because sliced requires the whole range to lie inside the view. A
        // record that ends exactly at the end of the data is fine.
        if (end > bytes.size()) throw VxlinkTLVError("Invalid TLV data: length mismatch");
        // The header stays in each piece because VxlinkTLVUtil::fromBytes reads the tag and length
        // again. The copy makes the records independent of the caller's buffer.
        out.push_back(bytes.sliced(pos, end - pos).toByteArray());
        pos = end;
    }
    return out;
}

std::optional<QString> VxlinkTLVUtil::commonStringTLVValueParser(QByteArrayView value) {
    // Drops one terminator at most, so 41 00 00 keeps its first zero. The empty test comes first
    // because the index would otherwise be -1.
    if (!value.isEmpty() && a4Byte(value, value.size() - 1) == 0) value = value.first(value.size() - 1);
    return QString::fromLatin1(value);
}

// Called by the decodeList template just before it rethrows. Being an ordinary function, it spares
// the header from including the logger.
void VxlinkTLVUtil::logSplitFailure(const std::exception& e) {
    NPLogger::error(QStringLiteral("Failed to split TLV bytes: ") + QString::fromUtf8(e.what()));
}

// Reached both for a tag without a decoder and for a known tag whose value could not be parsed;
// the hex dump covers the whole record with its header.
void VxlinkTLVUtil::logUnknownRecord(QByteArrayView record) {
    NPLogger::warning(QStringLiteral("Unknown TLV format: ") + Uint8ListExt::toHexString(record));
}

// --- recognisers ----------------------------------------------------------------------------------

std::vector<PrinterState> VxlinkA4CmdResponse::decodePrinterStatus(QByteArrayView data) {
    // An empty list means the status could not be read, which callers can tell apart from a
    // healthy printer, reported as [normal].
    if (data.size() < 16) return {};
    static constexpr std::array<std::pair<int, PrinterState>, 7> bytes{{
        {2, PrinterState::outOfPaper},
        {3, PrinterState::stuckPaper},
        {4, PrinterState::lidOpen},
        {5, PrinterState::printing},
        {6, PrinterState::motorStall},
        {7, PrinterState::garbledCharacters},
        {12, PrinterState::colorMismatch},
    }};
    std::vector<PrinterState> out;
    // Several states can hold at once and come out in table order: bytes 2 and 4 set to 1 give
    // [outOfPaper, lidOpen]. Any value other than 1 counts as not set.
    for (const auto& [index, state] : bytes)
        if (a4Byte(data, index) == 1) out.push_back(state);
    // Added only when no other state was found, so normal never appears beside a fault or
    // printing.
    if (out.empty()) out.push_back(PrinterState::normal);
    return out;
}

namespace {
// Sets only the group and command and leaves the other request fields at their defaults, which
// suits queries without parameters.
QByteArray a4Query(uint8_t group, uint8_t command) {
    VXLinkA4FuncDefines d;
    d.group = group;
    d.command = command;
    return d.requestBytes();
}

// Shared by the queried status and the unprompted report. The optional is always filled, so data
// that is too short shows up as an empty list and not as none.
std::optional<std::vector<PrinterState>> a4States(const QByteArray& d) {
    return VxlinkA4CmdResponse::decodePrinterStatus(d);
}

// Always holds a value: an empty reply is decoded as failed, not as undecodable.
std::optional<VxlinkA4CommandResult> commandResult(const QByteArray& d) {
    return VxlinkA4CommandResultExt::fromResponseBytes(d);
}
}  // namespace

// The group and command must match those in printerStatusResponseHelper (2, 2), just as the serial
// number query must match SNResponseHelper (1, 6).
QByteArray VxlinkA4::getPrinterStatus_CMD() const { return a4Query(2, 2); }
QByteArray VxlinkA4::getSN_CMD() const { return a4Query(1, 6); }
QByteArray VxlinkA4::getFirmwareVersion_CMD() const { return a4Query(1, 7); }

CMDResponseHelper VxlinkA4::SNResponseHelper() const {
    return make<QString>(
        {.kind = PrinterResponseContentType::sn, .group = 1, .command = 6, .decode = [](const QByteArray& d) {
             // All bytes are kept, one character each, with no trailing zero removed; no bytes
             // give an empty text.
             return std::optional(QString::fromLatin1(d));
         }});
}

// The Vxlink:: qualifier selects the base class version; without it this override would call
// itself.
CMDResponseHelper VxlinkA4::firmwareVersionResponseHelper() const { return Vxlink::firmwareVersionResponseHelper(); }

CMDResponseHelper VxlinkA4::printerStatusResponseHelper() const {
    return make<std::vector<PrinterState>>(
        {.kind = PrinterResponseContentType::printerStatus, .group = 2, .command = 2, .decode = a4States});
}

CMDResponseHelper VxlinkA4::startPrintTaskResponseHelper() const {
    // Two types are named because decoding has two steps: decode builds the record and
    // parseFinalContent reduces it to the bool result.
    return make<VxlinkA4StartSendResult, bool>({
        .kind = PrinterResponseContentType::printerStatus,
        .group = 2,
        .command = 4,
        .decode = [](const QByteArray& d) { return VxlinkA4StartSendResult::fromTLVBytes(d); },
        .parseFinalContent = [](const VxlinkA4StartSendResult& r) { return std::optional(r.accepted); },
    });
}

CMDResponseHelper VxlinkA4::finishPrintTaskResponseHelper() const {
    // Success is printResult 0 here, the reverse of the start reply, where the value byte 1 means
    // accepted.
    return make<VxlinkFinishPrintResponse, bool>({
        .kind = PrinterResponseContentType::printerStatus,
        .group = 2,
        .command = 6,
        .decode = [](const QByteArray& d) { return std::optional(VxlinkFinishPrintResponse::fromBytes(d)); },
        .parseFinalContent = [](const VxlinkFinishPrintResponse& r) { return std::optional(r.printResult == 0); },
    });
}

CMDResponseHelper VxlinkA4::hardwareVersionResponseHelper() const { return Vxlink::hardwareVersionResponseHelper(); }

CMDResponseHelper VxlinkA4::printProgressNotifyHelper() const {
    // Marked as notify, unlike the helpers that leave responseType at its default. Data that is
    // too short or has an unknown kind decodes to none.
    return make<VxlinkA4PrintProgress>({
        .kind = PrinterResponseContentType::printProgress,
        .group = 2,
        .command = 7,
        .responseType = PrinterResponseType::notify,
        .decode = [](const QByteArray& d) { return VxlinkA4PrintProgress::fromParamData(d); },
    });
}

CMDResponseHelper VxlinkA4::printerStatusReportResponseHelper() const {
    // Uses the same status layout as the query reply, but under command 3 and as a notification.
    return make<std::vector<PrinterState>>({.kind = PrinterResponseContentType::printerStatusReport,
                                            .group = 2,
                                            .command = 3,
                                            .responseType = PrinterResponseType::notify,
                                            .decode = a4States});
}

CMDResponseHelper VxlinkA4::getWifiStatusResponseHelper() const {
    // Decoding can end in two ways besides success: none when no usable status is present, or a
    // VxlinkTLVError when the records cannot be split.
    return make<VxlinkA4WifiResult>({
        .kind = PrinterResponseContentType::getWifiStatus,
        .group = 3,
        .command = 3,
        .decode = [](const QByteArray& d) { return VxlinkA4WifiResult::fromBytes(d); },
    });
}

CMDResponseHelper VxlinkA4::getWifiSSIDListResponseHelper() const {
    return make<std::vector<VxlinkA4WifiListItemModel>>({
        .kind = PrinterResponseContentType::getSSIDList,
        .group = 3,
        .command = 1,
        .decode =
            [](const QByteArray& d) {
                // The optional is always filled, so an unreadable reply looks the same as one that
                // lists no networks. A "wifilist" that is not an array still throws.
                return std::optional(VxlinkA4WifiListItemModel::decodeListFromResponseBytes(d));
            },
    });
}

CMDResponseHelper VxlinkA4::deleteWifiResponseHelper() const {
    // No decode function is given, and std::monostate stands for a reply with no content to hand
    // on.
    return make<std::monostate>({.kind = PrinterResponseContentType::deleteWifi, .group = 3, .command = 21});
}

CMDResponseHelper VxlinkA4::printVerticalLineSampleResponseHelper() const {
    // Goes through commandResult, so anything but a leading 1, including an empty reply, is
    // reported as failed.
    return make<VxlinkA4CommandResult>({.kind = PrinterResponseContentType::printVerticalLineSample,
                                        .group = 2,
                                        .command = 10,
                                        .decode = commandResult});
}

CMDResponseHelper VxlinkA4::setVerticalLineParameterResponseHelper() const {
    return make<std::monostate>(
        {.kind = PrinterResponseContentType::setVerticalLineParameter, .group = 2, .command = 11});
}

CMDResponseHelper VxlinkA4::inkHeadCleanResponseHelper() const {
    return make<VxlinkA4CommandResult>(
        {.kind = PrinterResponseContentType::inkHeadClean, .group = 2, .command = 9, .decode = commandResult});
}

CMDResponseHelper VxlinkA4::setPrintQualityResponseHelper() const {
    // Throws on every call, which is why this helper must stay out of
    // needEnsuredTypeResponseHelpers: building that list would throw as well.
    throw UnimplementedError("打印质量 在VXLinkA4协议中未定义");
}

// Builds a fresh list on each call. A helper added to this class has to be entered here by hand to
// be part of it, including those that do not override a base method.
std::vector<CMDResponseHelper> VxlinkA4::needEnsuredTypeResponseHelpers() const {
    return {
        SNResponseHelper(),
        firmwareVersionResponseHelper(),
        printerStatusResponseHelper(),
        startPrintTaskResponseHelper(),
        finishPrintTaskResponseHelper(),
        hardwareVersionResponseHelper(),
        printProgressNotifyHelper(),
        printerStatusReportResponseHelper(),
        getWifiStatusResponseHelper(),
        getWifiSSIDListResponseHelper(),
        deleteWifiResponseHelper(),
        printVerticalLineSampleResponseHelper(),
        setVerticalLineParameterResponseHelper(),
        inkHeadCleanResponseHelper(),
    };
}

}  // namespace qp
