/*
 * Builds VXLink request frames and turns the printer's replies into typed values. A request is a
 * group, a command and data, which requestBytes wraps with lengths, checksum and end byte. On the
 * reply side, each response helper first tests that the bytes are one whole frame of its group and
 * command, then frameData cuts out the data and a decode function interprets it. Nested records
 * inside the data are read by walkRecords and written by tlv, which share one layout. Nothing here
 * keeps state between calls, so matching a reply to its job rests on the task id.
 */
#include "norvo_printer/isa/vxlink.h"

#include <QStringList>
#include <stdexcept>

#include "norvo_picture/utils/np_logger.h"
#include "norvo_printer/isa/isa_errors.h"
#include "norvo_printer/isa/kpl_crc_util.h"
#include "norvo_printer/isa/uint8_list_ext.h"

namespace qp {

namespace {

constexpr uint8_t kVxStart = 0x1D;
constexpr uint8_t kVxEnd = 0x1E;

inline uint8_t vxByte(QByteArrayView b, qsizetype i) { return static_cast<uint8_t>(b[i]); }
// Reads low byte first, so 34 12 gives 0x1234. There is no bounds check: the caller must know that
// byte i + 1 exists.
inline int vxLe16(QByteArrayView b, qsizetype i) { return vxByte(b, i) | (vxByte(b, i + 1) << 8); }

// Writes the low byte first and silently drops whatever does not fit in the given count: 258 in 2
// bytes is 02 01, in 1 byte just 02.
void appendLe(QByteArray& out, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.append(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// The length field is 2 bytes wide whatever the value's width, as walkRecords expects: tlv(1, 5,
// 2) gives 01 02 00 05 00.
QByteArray tlv(uint8_t tag, uint64_t value, int bytes) {
    QByteArray out;
    out.append(static_cast<char>(tag));
    appendLe(out, static_cast<uint64_t>(bytes), 2);
    appendLe(out, value, bytes);
    return out;
}

// Walks records (tag, 16-bit length, value) while at least 3 bytes remain; a record that runs past
// the end ends the walk.
template <typename Fn>
void walkRecords(QByteArrayView data, Fn onRecord) {
    qsizetype pos = 0;
    while (data.size() - pos >= 3) {
        const uint8_t tag = vxByte(data, pos);
        const int length = vxLe16(data, pos + 1);
        // This must come before the slice, which may not reach past the view. A record of length 0
        // is valid and still moves pos by 3, so the walk always ends.
        if (pos + 3 + length > data.size()) break;
        onRecord(tag, data.sliced(pos + 3, length));
        pos += 3 + length;
    }
}

QString statesText(const std::vector<PrinterState>& states) {
    QStringList parts;
    for (PrinterState s : states) parts << QStringLiteral("PrinterState.") + QLatin1String(printerStateName(s));
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

using namespace VXLinkCmdResponseHelper;

std::optional<QString> decodeText(const QByteArray& d) { return QString::fromLatin1(d); }
std::optional<bool> decodeBoolOpt(const QByteArray& d) { return decodeBool(d); }
std::optional<std::vector<PrinterState>> decodeStatesOpt(const QByteArray& d) { return decodePrinterStatus(d); }

}  // namespace

// --- requests -------------------------------------------------------------------------------------

QByteArray VXLinkFuncDefinesCommon::requestBytes() const {
    // The outer length counts group, command, type and the 2-byte data length besides the data,
    // hence n + 5. Unless refused here, a larger sum would lose its high bits in appendLe and the
    // frame would announce a wrong length.
    const qsizetype n = data.size();
    if (n + 5 > 0xFFFF) throw std::length_error("VXLink frame data too long for the 16-bit length fields");
    QByteArray out;
    // The 14 extra bytes are 9 ahead of the data, 4 of checksum and 1 end byte.
    out.reserve(n + 14);
    out.append(static_cast<char>(kVxStart));
    out.append('\0');
    appendLe(out, static_cast<uint64_t>(n + 5), 2);
    out.append(static_cast<char>(group));
    out.append(static_cast<char>(command));
    out.append(static_cast<char>(type));
    appendLe(out, static_cast<uint64_t>(n), 2);
    out.append(data);
    // Skipping 4 bytes leaves out the start byte, the zero and the outer length. The checksum has
    // to be taken once the data is in and before anything is appended after it; it is complete
    // before appendLe grows the buffer under the view.
    appendLe(out, KPLCRCUtil::getKplCrc(QByteArrayView(out).sliced(4)), 4);
    out.append(static_cast<char>(kVxEnd));
    return out;
}

VXLinkFuncDefines VXLinkFuncDefines::setPrintQuality() {
    VXLinkFuncDefines d;
    d.group = 6;
    d.command = 7;
    d.data = QByteArray(1, '\x01');
    return d;
}

VXLinkFuncDefines VXLinkFuncDefines::startPrintTask(qint64 dataLength, qint64 taskId) {
    VXLinkFuncDefines d;
    d.group = 6;
    d.command = 3;
    // Only 16 bits of the id travel, so task 65541 is sent as 5 and ids 65536 apart look alike to
    // the printer. The three records make 5 + 7 + 7 = 19 bytes of data.
    d.data = tlv(1, static_cast<uint64_t>(taskId) & 0xFFFFu, 2) +
             tlv(2, static_cast<uint64_t>(dataLength) & 0xFFFFFFFFu, 4) + tlv(3, 0, 4);
    return d;
}

VXLinkFuncDefines VXLinkFuncDefines::finishPrintTask(qint64 taskId) {
    VXLinkFuncDefines d;
    d.group = 6;
    d.command = 4;
    // Here the id stands bare, without the tag and length used when starting a task: task 5 is
    // just 05 00. It needs the same mask as the start command for both to name the same task.
    appendLe(d.data, static_cast<uint64_t>(taskId) & 0xFFFFu, 2);
    return d;
}

// --- records --------------------------------------------------------------------------------------

VxlinkFinishPrintResponse VxlinkFinishPrintResponse::fromBytes(QByteArrayView data) {
    // A record that is missing or too short leaves its field at 0, unknown tags are skipped, and a
    // repeated tag overwrites the earlier value.
    VxlinkFinishPrintResponse r;
    walkRecords(data, [&r](uint8_t tag, QByteArrayView value) {
        if (tag == 1 && value.size() >= 2)
            r.taskId = vxLe16(value, 0);
        else if (tag == 2 && value.size() >= 1)
            r.printResult = vxByte(value, 0);
    });
    return r;
}

QString VxlinkFinishPrintResponse::toString() const {
    return QStringLiteral("FinishPrintTaskResponse{taskId: ") + QString::number(taskId) +
           QStringLiteral(", printResult: 0x") + QStringLiteral("%1").arg(printResult, 2, 16, QLatin1Char('0')) +
           QStringLiteral(", isSuccess: ") + (isSuccess() ? QStringLiteral("true") : QStringLiteral("false")) +
           QLatin1Char('}');
}

// Each byte adds at most one state, in byte order, and values not tested for add none. For example
// 00 00 01 00 50 01 (battery 80) gives [idle, outOfPaper].
std::vector<PrinterState> VXLinkStatusParser::parsePrinterStatus(QByteArrayView bytes) {
    NPLogger::debug(QStringLiteral("VXLinkStatusParser解析状态数据: ") + Uint8ListExt::toNumberListString(bytes));
    if (bytes.size() < 6) {
        NPLogger::debug(QStringLiteral("VXLinkStatusParser状态数据不足6字节，返回正常状态"));
        return {PrinterState::normal};
    }
    std::vector<PrinterState> states;
    const uint8_t work = vxByte(bytes, 0);
    NPLogger::debug(QStringLiteral("工作状态: ") + QString::number(work));
    if (work == 1)
        states.push_back(PrinterState::busy);
    else if (work == 0)
        states.push_back(PrinterState::idle);
    const uint8_t fault = vxByte(bytes, 1);
    NPLogger::debug(QStringLiteral("故障状态: ") + QString::number(fault));
    if (fault == 1)
        states.push_back(PrinterState::stuckPaper);
    else if (fault == 2)
        states.push_back(PrinterState::garbledCharacters);
    const uint8_t paper = vxByte(bytes, 2);
    NPLogger::debug(QStringLiteral("纸张状态: ") + QString::number(paper));
    if (paper == 1) states.push_back(PrinterState::outOfPaper);
    const uint8_t cover = vxByte(bytes, 3);
    NPLogger::debug(QStringLiteral("开盖状态: ") + QString::number(cover));
    if (cover == 1) states.push_back(PrinterState::lidOpen);
    const uint8_t battery = vxByte(bytes, 4);
    NPLogger::debug(QStringLiteral("电池电量: ") + QString::number(battery) + QLatin1Char('%'));
    // The limit is exclusive: a charge of 9 adds the state, 10 does not.
    if (battery < 10) states.push_back(PrinterState::outOfVoltage);
    const uint8_t buffer = vxByte(bytes, 5);
    NPLogger::debug(QStringLiteral("缓冲区状态: ") + QString::number(buffer));
    if (buffer == 0)
        states.push_back(PrinterState::bufferEmpty);
    else if (buffer == 2)
        states.push_back(PrinterState::bufferInsufficient);
    // An idle printer with nothing else to report gets normal in addition to idle, giving [idle,
    // normal]. Busy alone stays [busy], and idle with an empty buffer stays [idle, bufferEmpty].
    if (states.empty() || (states.size() == 1 && states[0] == PrinterState::idle)) {
        NPLogger::debug(QStringLiteral("VXLinkStatusParser无特定状态，返回正常状态"));
        states.push_back(PrinterState::normal);
    }
    NPLogger::debug(QStringLiteral("VXLinkStatusParser最终状态: ") + statesText(states));
    return states;
}

// --- recognition and decoding --------------------------------------------------------------------

std::optional<int> VXLinkCmdResponseHelper::hasThisCommandEnsure(QByteArrayView bytes, uint8_t group, uint8_t command) {
    // Nine bytes is the size of a frame whose outer length is 0, and it makes the fixed offsets
    // read below, and offset 7 in frameData, safe to access.
    if (bytes.size() < 9 || vxByte(bytes, 0) != kVxStart) return std::nullopt;
    const int length = vxLe16(bytes, 2);
    if (vxByte(bytes, 4) != group || vxByte(bytes, 5) != command) return std::nullopt;
    // The outer length leaves out the 4 bytes before the group and the 5 after the data. Six
    // status bytes give an outer length of 11 and a frame of 20.
    const qsizetype frameLength = static_cast<qsizetype>(length) + 9;
    if (bytes.size() < frameLength || vxByte(bytes, frameLength - 1) != kVxEnd) return std::nullopt;
    // Exactly one frame: a frame followed by further bytes is not recognised.
    if (bytes.size() > frameLength) return std::nullopt;
    return static_cast<int>(frameLength);
}

std::optional<int> VXLinkCmdResponseHelper::framePrefixLength(QByteArrayView bytes, uint8_t group, uint8_t command) {
    const qsizetype n = bytes.size();
    if (n < 1 || vxByte(bytes, 0) != kVxStart) return std::nullopt;
    // Tests only the bytes that have arrived, so a foreign frame is turned away as soon as its
    // fifth or sixth byte shows it.
    if ((n >= 5 && vxByte(bytes, 4) != group) || (n >= 6 && vxByte(bytes, 5) != command)) return std::nullopt;
    // Until the length field is complete, the answer is the size of a frame without data, 14; with
    // 4 bytes or more it is the real length.
    if (n < 4) return 14;
    const int frameLength = vxLe16(bytes, 2) + 9;
    // Once the announced length is there the frame is no longer a prefix, and hasThisCommandEnsure
    // decides whether it is valid.
    if (n >= frameLength) return std::nullopt;
    return frameLength;
}

std::optional<QByteArray> VXLinkCmdResponseHelper::frameData(QByteArrayView bytes, uint8_t group, uint8_t command) {
    if (!hasThisCommandEnsure(bytes, group, command)) return std::nullopt;
    const int n = vxLe16(bytes, 7);
    if (9 + static_cast<qsizetype>(n) > bytes.size()) {
        NPLogger::debug(QStringLiteral("VXLinkCmdResponseHelper数据长度超出帧长度: ") + QString::number(n));
        return std::nullopt;
    }
    // The copy gives the result its own bytes, so it stays usable after the buffer behind the view
    // is gone.
    return bytes.sliced(9, n).toByteArray();
}

void VXLinkCmdResponseHelper::logParse(const QByteArray& bytes) {
    NPLogger::debug(QStringLiteral("VXLinkCmdResponseHelper解析数据: ") + Uint8ListExt::toNumberListString(bytes));
}

// Looks at the first byte only, so the result lies within 0 to 255 and further bytes are ignored.
qint64 VXLinkCmdResponseHelper::decodeInt(QByteArrayView data) { return data.isEmpty() ? 0 : vxByte(data, 0); }

// The byte is a result code in which 0 means success, the reverse of the usual truth value: 00
// gives true, 01 gives false.
bool VXLinkCmdResponseHelper::decodeBool(QByteArrayView data) { return !data.isEmpty() && vxByte(data, 0) == 0; }

std::vector<PrinterState> VXLinkCmdResponseHelper::decodePrinterStatus(QByteArrayView data) {
    if (data.size() < 6) return {PrinterState::normal};
    return VXLinkStatusParser::parsePrinterStatus(data);
}

// The pair is ordered hardware first although software has the lower tag, so callers must not swap
// first and second. A missing record gives an empty version text.
std::pair<VxlinkHardwareVersion, VxlinkSoftwareVersion> VXLinkCmdResponseHelper::decodeHardwareAndSoftwareVersion(
    QByteArrayView data) {
    QString software;
    QString hardware;
    walkRecords(data, [&](uint8_t tag, QByteArrayView value) {
        if (tag == 1)
            software = QString::fromLatin1(value);
        else if (tag == 2)
            hardware = QString::fromLatin1(value);
    });
    return {VxlinkHardwareVersion::fromString(hardware), VxlinkSoftwareVersion::fromString(software)};
}

VxlinkSoftwareVersion VXLinkCmdResponseHelper::decodeSoftwareVersion(QByteArrayView data) {
    return decodeHardwareAndSoftwareVersion(data).second;
}

VxlinkHardwareVersion VXLinkCmdResponseHelper::decodeHardwareVersion(QByteArrayView data) {
    return decodeHardwareAndSoftwareVersion(data).first;
}

// --- the language -------------------------------------------------------------------------------

namespace {
// With no data and the default type 1, the frame is 14 bytes: query(6, 1) gives 1D 00 05 00 06 01
// 01 00 00, the checksum, then 1E.
QByteArray query(uint8_t group, uint8_t command) {
    VXLinkFuncDefinesCommon d;
    d.group = group;
    d.command = command;
    return d.requestBytes();
}
}  // namespace

QByteArray Vxlink::getPrinterStatus_CMD() const { return query(6, 1); }
QByteArray Vxlink::getSN_CMD() const { return query(1, 2); }
QByteArray Vxlink::getFirmwareVersion_CMD() const { return query(1, 7); }

QByteArray Vxlink::getSetDensity_CMD(int) const { throw UnimplementedError("设置浓度命令在VXLink协议中未定义"); }
QByteArray Vxlink::getSetPaperType_CMD(PaperType) const {
    throw UnimplementedError("设置纸张类型命令在VXLink协议中未定义");
}
QByteArray Vxlink::getPrinterType_CMD() const { throw UnimplementedError("打印机类型查询在VXLink协议中未定义"); }
QByteArray Vxlink::buildPrintImage(const PrintImageRequest&) const {
    throw UnimplementedError("请使用打印任务相关接口替代");
}

CMDResponseHelper Vxlink::SNResponseHelper() const {
    return make<QString>({.kind = PrinterResponseContentType::sn, .group = 1, .command = 2, .decode = decodeText});
}

// One reply to group 1, command 7 carries both versions; this helper takes the software record and
// then unwraps it to plain text. hardwareVersionResponseHelper recognises the very same frame.
CMDResponseHelper Vxlink::firmwareVersionResponseHelper() const {
    return make<VxlinkSoftwareVersion, QString>({
        .kind = PrinterResponseContentType::firmwareVersion,
        .group = 1,
        .command = 7,
        .decode = [](const QByteArray& d) { return std::optional(decodeSoftwareVersion(d)); },
        .parseFinalContent = [](const VxlinkSoftwareVersion& v) { return std::optional(v.version); },
    });
}

CMDResponseHelper Vxlink::printerStatusResponseHelper() const {
    return make<std::vector<PrinterState>>(
        {.kind = PrinterResponseContentType::printerStatus, .group = 6, .command = 1, .decode = decodeStatesOpt});
}

// Yields true when the reply's first data byte is 0; a recognised frame without data yields false
// rather than none.
CMDResponseHelper Vxlink::startPrintTaskResponseHelper() const {
    return make<bool>(
        {.kind = PrinterResponseContentType::startPrint, .group = 6, .command = 3, .decode = decodeBoolOpt});
}

CMDResponseHelper Vxlink::finishPrintTaskResponseHelper() const {
    return make<VxlinkFinishPrintResponse>({
        .kind = PrinterResponseContentType::endPrint,
        .group = 6,
        .command = 4,
        .decode = [](const QByteArray& d) { return std::optional(VxlinkFinishPrintResponse::fromBytes(d)); },
    });
}

CMDResponseHelper Vxlink::hardwareVersionResponseHelper() const {
    return make<VxlinkHardwareVersion, QString>({
        .kind = PrinterResponseContentType::firmwareVersion,
        .group = 1,
        .command = 7,
        .decode = [](const QByteArray& d) { return std::optional(decodeHardwareVersion(d)); },
        .parseFinalContent = [](const VxlinkHardwareVersion& v) { return std::optional(v.version); },
    });
}

// Without a decode function, make still recognises the frame and its length, but parsing returns
// none even for a valid reply. An empty result here therefore does not signal failure.
CMDResponseHelper Vxlink::printVerticalLineSampleResponseHelper() const {
    return make<std::monostate>(
        {.kind = PrinterResponseContentType::printVerticalLineSample, .group = 6, .command = 5});
}

CMDResponseHelper Vxlink::setVerticalLineParameterResponseHelper() const {
    return make<std::monostate>(
        {.kind = PrinterResponseContentType::setVerticalLineParameter, .group = 6, .command = 6});
}

CMDResponseHelper Vxlink::setPrintQualityResponseHelper() const {
    return make<bool>(
        {.kind = PrinterResponseContentType::printerStatus, .group = 6, .command = 7, .decode = decodeBoolOpt});
}

// The calls are virtual, so a subclass that overrides a helper changes this list too. The firmware
// and hardware entries match the same frames, so their order matters to a consumer that stops at
// the first match.
std::vector<CMDResponseHelper> Vxlink::needEnsuredTypeResponseHelpers() const {
    return {
        SNResponseHelper(),
        firmwareVersionResponseHelper(),
        printerStatusResponseHelper(),
        startPrintTaskResponseHelper(),
        finishPrintTaskResponseHelper(),
        hardwareVersionResponseHelper(),
        printVerticalLineSampleResponseHelper(),
        setVerticalLineParameterResponseHelper(),
        setPrintQualityResponseHelper(),
    };
}

}  // namespace qp
