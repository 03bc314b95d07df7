/*
 * Builds KPL command frames, recognises the printer's replies and encodes raster images for
 * printing. A KPL object holds its protocol version in a shared atomic, and the recognisers it
 * hands out hold the same one. Parsing a matching reply stores that reply's version, and commands
 * built later are framed with it. The version also decides how an image is sent: as run-length or
 * packed line records, or as one zlib stream cut into framed pieces. Replies should therefore be
 * parsed before an image is built, or it takes the starting version's form.
 */
#include "norvo_printer/isa/kpl.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>

#include "norvo_picture/utils/np_logger.h"

namespace qp {

namespace {

using Version = std::shared_ptr<std::atomic<uint8_t>>;

// Low byte first: 576 is 0x0240 and becomes 40 02. Only the low 16 bits survive, so callers must
// keep values within 0 to 65535.
QByteArray le16(int v) {
    QByteArray out(2, '\0');
    out[0] = static_cast<char>(v & 0xFF);
    out[1] = static_cast<char>((v >> 8) & 0xFF);
    return out;
}

QByteArray oneByte(int v) { return QByteArray(1, static_cast<char>(v & 0xFF)); }

struct KindPair {
    PrinterResponseContentType kind;
    uint8_t group;
    uint8_t function;
};

// Group and function per content kind, searched from the top with the first match winning. The
// command builders further down repeat these numbers as literals, so a change here has to be made
// there as well. The array size is written out: a new row needs a larger count, and a count that
// is too large adds zero-filled rows.
constexpr std::array<KindPair, 23> kKindPairs{{
    {PrinterResponseContentType::printerType, 1, 4},
    {PrinterResponseContentType::sn, 1, 2},
    {PrinterResponseContentType::hardwareVersion, 1, 6},
    {PrinterResponseContentType::firmwareVersion, 1, 7},
    {PrinterResponseContentType::getAutoShutdownTime, 1, 9},
    {PrinterResponseContentType::setAutoShutdownTime, 1, 10},
    {PrinterResponseContentType::printerStatus, 5, 11},
    {PrinterResponseContentType::getDensity, 5, 16},
    {PrinterResponseContentType::setDensity, 5, 17},
    {PrinterResponseContentType::getSpeed, 5, 20},
    {PrinterResponseContentType::startPrint, 5, 25},
    {PrinterResponseContentType::endPrint, 5, 26},
    {PrinterResponseContentType::getPaperType, 5, 31},
    {PrinterResponseContentType::setPaperType, 5, 32},
    {PrinterResponseContentType::startPaperLocate, 5, 33},
    {PrinterResponseContentType::firstTaskPaperWithdraw, 5, 54},
    {PrinterResponseContentType::endTaskFormfeed, 5, 55},
    {PrinterResponseContentType::setPrintWidth, 5, 56},
    {PrinterResponseContentType::setCompressRate, 5, 57},
    {PrinterResponseContentType::setXReference, 5, 64},
    {PrinterResponseContentType::setCanvasWidth, 5, 65},
    {PrinterResponseContentType::printerStatusReport, 5, 15},
    {PrinterResponseContentType::RFIDReport, 5, 47},
}};

QString versionText(KPLDefine d) {
    return d == KPLDefine::KPLV2Define ? QStringLiteral("KPLV2Define") : QStringLiteral("KPLDefine");
}

// The frame that a recogniser of this kind and type claims, or none.
std::optional<KPLStruct> matchingFrame(QByteArrayView bytes, PrinterResponseContentType kind,
                                       PrinterResponseType type) {
    // Bytes that do not parse as a frame belong to nobody. A parsed one must also agree in group,
    // function and direction, so one reply cannot satisfy the recogniser of another pair.
    auto frame = KPLStruct::fromBTBytes(bytes);
    if (!frame) return std::nullopt;
    const auto [group, function] = PrinterResponseContentTypeKPLExt::kplFuncStruct(kind, frame->kplDefine);
    if (frame->group != group || frame->function != function) return std::nullopt;
    // A response recogniser takes only frames marked response, a notify recogniser only those
    // marked report. A request or setting frame with the same pair is refused.
    const bool ioFits = (type == PrinterResponseType::response && frame->ioType == KPLResponseIOType::response) ||
                        (type == PrinterResponseType::notify && frame->ioType == KPLResponseIOType::report);
    if (!ioFits) return std::nullopt;
    return frame;
}

// Follows the printer to the protocol version of a parsed reply.
void updateKPLVersion(const Version& version, KPLDefine frameVersion) {
    // Replies in the current version leave here, so the log line appears only when the version
    // really changes.
    const auto current = static_cast<KPLDefine>(version->load());
    if (current == frameVersion) return;
    NPLogger::debug(QStringLiteral("KPL版本更新：") + versionText(frameVersion) + QStringLiteral(" 原版本: ") +
                    versionText(current));
    version->store(static_cast<uint8_t>(frameVersion));
}

// Builds the recogniser shared by the KPL helpers. Matching looks at pair and direction only;
// convert then turns the payload into T. The lambdas capture by value, including the shared
// version pointer, so a helper stays usable after the KPL object that made it is gone.
template <typename T>
CMDResponseHelper kplHelper(const Version& version, PrinterResponseContentType kind, PrinterResponseType type,
                            std::function<std::optional<T>(const KPLStruct&)> convert) {
    // Fails here for a kind without a KPL pair, so no recogniser is built for it.
    const auto pair = PrinterResponseContentTypeKPLExt::kplFuncStruct(kind);
    return CMDResponseHelper::create<T>({
        .contentType = kind,
        .responseType = type,
        .hasThisCommandEnsure = [kind, type](QByteArrayView b) -> std::optional<int> {
            if (auto f = matchingFrame(b, kind, type)) return f->responseOrReportBytesLength();
            return std::nullopt;
        },
        .framePrefix = [pair, type](QByteArrayView b) -> std::optional<int> {
            // Judges a frame that may still be arriving. Each header byte is compared only once it
            // is there: group at index 4, function at 5, direction at 6. With five bytes received,
            // only the group can rule the frame out; the rest waits for more data.
            auto len = KPLStruct::framePrefixLength(b);
            if (!len) return std::nullopt;
            if (b.size() >= 5 && static_cast<uint8_t>(b[4]) != pair.first) return std::nullopt;
            if (b.size() >= 6 && static_cast<uint8_t>(b[5]) != pair.second) return std::nullopt;
            const int io = type == PrinterResponseType::response ? 2 : 3;
            if (b.size() >= 7 && static_cast<uint8_t>(b[6]) != io) return std::nullopt;
            return len;
        },
        .isThisCommandPossible = [](QByteArrayView) { return true; },
        .parseContentFromOriBytes = [version, kind, type, convert](const QByteArray& b) -> std::optional<T> {
            // Matched again because the parser can be handed bytes that were never checked; those
            // give no value and leave the version alone.
            auto frame = matchingFrame(b, kind, type);
            if (!frame) return std::nullopt;
            // Runs before the conversion, so a matching reply whose payload cannot be converted
            // still moves the version.
            updateKPLVersion(version, frame->kplDefine);
            return convert(*frame);
        },
    });
}

std::optional<QString> asText(const KPLStruct& f) { return QString::fromLatin1(f.data); }

// Reads the payload as a little-endian number: 2C 01 gives 0x012C, or 300. Bytes after the eighth
// are ignored, since a shift of 64 or more would be undefined, and an empty payload gives 0 rather
// than no value.
std::optional<qint64> asInteger(const KPLStruct& f) {
    uint64_t v = 0;
    const qsizetype n = std::min<qsizetype>(f.data.size(), 8);
    for (qsizetype i = 0; i < n; ++i) v |= static_cast<uint64_t>(static_cast<uint8_t>(f.data[i])) << (8 * i);
    return static_cast<qint64>(v);
}

// Looks at the frame's status alone. A refusal is a value of false, not a missing value, and the
// payload plays no part.
std::optional<bool> asBool(const KPLStruct& f) { return f.status == KPLResponseTypeSta::ok; }

// An empty payload gives no value, which callers can tell apart from the normal state that a zero
// byte gives.
std::optional<std::vector<PrinterState>> asStates(const KPLStruct& f) {
    if (f.data.isEmpty()) return std::nullopt;
    return KPL::parsePrinterState(static_cast<uint8_t>(f.data[0]));
}

std::optional<KplReportEvent> asReportEvent(const KPLStruct& f) {
    // A state event carries the state byte second; other event kinds are not decoded.
    if (f.data.size() < 2 || static_cast<uint8_t>(f.data[0]) != static_cast<uint8_t>(KplReportEventType::state))
        return std::nullopt;
    return KplReportEvent{.type = KplReportEventType::state,
                          .states = KPL::parsePrinterState(static_cast<uint8_t>(f.data[1]))};
}

// The enum's numeric value is the index into the names, so their order has to follow the enum, and
// a new event type needs its name at the matching position.
QString kplEventTypeName(KplReportEventType t) {
    static const std::array<const char*, 6> names{"state", "heat", "paper", "cover", "lowBattery", "batteryLevel"};
    return QStringLiteral("KplReportEventType.") + QLatin1String(names[static_cast<size_t>(t)]);
}

}  // namespace

// --- commands ---------------------------------------------------------------------------------

KPLFuncDefines KPLFuncDefines::zlibPrint(int lineWidth, const QByteArray& piece, KPLDefine kplDefine) {
    // Puts 8 bytes in front of the piece: 01, the line width, two zeros, 01 and the piece length.
    // Width and length are 16-bit little-endian, so a piece must stay below 65536 bytes. A
    // 500-byte piece at width 384 starts 01 80 01 00 00 01 F4 01.
    QByteArray data;
    data.reserve(piece.size() + 8);
    data.append('\x01');
    data.append(le16(lineWidth));
    data.append(QByteArray(2, '\0'));
    data.append('\x01');
    data.append(le16(static_cast<int>(piece.size())));
    data.append(piece);
    return KPLFuncDefines{
        .group = 5, .function = 27, .ioType = KPLResponseIOType::request, .data = data, .kplDefine = kplDefine};
}

KPLFuncDefines KPLFuncDefines::setSpeed(KPLDefine kplDefine) {
    return KPLFuncDefines{.group = 5, .function = 21, .data = QByteArray(2, '\0'), .kplDefine = kplDefine};
}

KPLFuncDefines KPLFuncDefines::setAutoShutdownTime(KPLDefine kplDefine) {
    return KPLFuncDefines{.group = 1, .function = 10, .data = QByteArray(2, '\0'), .kplDefine = kplDefine};
}

KPLFuncDefines KPLFuncDefines::setClockTime(KPLDefine kplDefine) {
    return KPLFuncDefines{.group = 1, .function = 13, .data = QByteArray(3, '\0'), .kplDefine = kplDefine};
}

KPLFuncDefines KPLFuncDefines::setCountdownTime(KPLDefine kplDefine) {
    return KPLFuncDefines{.group = 1, .function = 14, .data = QByteArray(2, '\0'), .kplDefine = kplDefine};
}

uint8_t PaperTypeKPLExt::kplValue(PaperType t) { return static_cast<uint8_t>(paperTypeCode(t)); }

// Takes a payload of exactly one byte. Longer data is refused rather than read by its first byte,
// unlike parseTimerType.
std::optional<PaperType> PaperTypeKPLExt::fromKPLValue(QByteArrayView data) {
    if (data.size() != 1) return std::nullopt;
    return paperTypeFromCode(static_cast<uint8_t>(data[0]));
}

QString KplReportEvent::toString() const {
    QStringList stateTexts;
    for (PrinterState s : states) stateTexts << QStringLiteral("PrinterState.") + QLatin1String(printerStateName(s));
    // Optional members print as null when unset, so an absent battery level cannot be mistaken for
    // 0.
    const auto opt = [](const auto& v) { return v ? QString::number(*v) : QStringLiteral("null"); };
    const QString low =
        lowBattery ? (*lowBattery ? QStringLiteral("true") : QStringLiteral("false")) : QStringLiteral("null");
    return QStringLiteral("KplReportEvent{type: ") + kplEventTypeName(type) + QStringLiteral(", states: [") +
           stateTexts.join(QStringLiteral(", ")) + QStringLiteral("], lowBattery: ") + low +
           QStringLiteral(", batteryLevel: ") + opt(batteryLevel) + QLatin1Char('}');
}

// No data and a single zero byte both count as no text and give a null string. Anything else is
// read as Latin-1, one character per byte, so the conversion cannot fail.
QString KplReportRFID::oriInfoString() const {
    if (data.isEmpty() || (data.size() == 1 && data[0] == '\0')) return QString();
    return QString::fromLatin1(data);
}

std::pair<uint8_t, uint8_t> PrinterResponseContentTypeKPLExt::kplFuncStruct(PrinterResponseContentType kind,
                                                                            KPLDefine) {
    // Both protocol versions use the same pairs.
    for (const auto& p : kKindPairs)
        if (p.kind == kind) return {p.group, p.function};
    // Also reached for kinds that exist in the enum but have no row in the table; the caller gets
    // an exception, not a made-up pair.
    throw std::invalid_argument("未定义的指令类型");
}

// Starts at KPLDefine and stays there until a parsed reply says otherwise.
KPL::KPL() : m_version(std::make_shared<std::atomic<uint8_t>>(static_cast<uint8_t>(KPLDefine::KPLDefine))) {}

// The static is created on the first call, and the language makes that safe across threads.
// Callers of instance() share one version; a KPL constructed separately has its own.
std::shared_ptr<KPL> KPL::instance() {
    static const std::shared_ptr<KPL> shared = std::make_shared<KPL>();
    return shared;
}

// Stores into the existing atomic instead of replacing it, so recognisers handed out earlier see
// the reset too.
void KPL::reset() { m_version->store(static_cast<uint8_t>(KPLDefine::KPLDefine)); }

// Reads the version at the time of the call. Bytes built earlier keep the version they were framed
// with, even if a reply changes it afterwards.
QByteArray KPL::frame(uint8_t group, uint8_t function, KPLResponseIOType io, const QByteArray& data) const {
    return KPLFuncDefines{.group = group, .function = function, .ioType = io, .data = data, .kplDefine = kplDefine()}
        .resuestBytes();
}

QByteArray KPL::getPrinterType_CMD() const { return frame(1, 4, KPLResponseIOType::request); }
QByteArray KPL::getSN_CMD() const { return frame(1, 2, KPLResponseIOType::request); }
QByteArray KPL::getFirmwareVersion_CMD() const { return frame(1, 7, KPLResponseIOType::request); }
QByteArray KPL::getPrinterStatus_CMD() const { return frame(5, 11, KPLResponseIOType::request); }
QByteArray KPL::getSetDensity_CMD(int density) const {
    return frame(5, 17, KPLResponseIOType::request, oneByte(density));
}
QByteArray KPL::getSetPaperType_CMD(PaperType paperType) const {
    return frame(5, 32, KPLResponseIOType::request, oneByte(PaperTypeKPLExt::kplValue(paperType)));
}
QByteArray KPL::getStartPrint_CMD() const { return frame(5, 25, KPLResponseIOType::request); }
QByteArray KPL::getEndPrint_CMD() const { return frame(5, 26, KPLResponseIOType::request); }
QByteArray KPL::getFirstTaskPaperWithdrawal_CMD() const { return frame(5, 54, KPLResponseIOType::request); }
QByteArray KPL::getEndTaskFormfeed_CMD() const { return frame(5, 55, KPLResponseIOType::request); }
QByteArray KPL::getStartPaperLocateWithoutResponse_CMD() const { return frame(5, 33, KPLResponseIOType::request); }
// This and the width and rate commands below are framed as settings, not requests. The payload is
// two little-endian bytes, so a width of 384 goes out as 80 01.
QByteArray KPL::getSetXReferenceWithoutResponse_CMD(int x) const {
    return frame(5, 64, KPLResponseIOType::setting, le16(x));
}
QByteArray KPL::getSetPrintWidthWithoutResponse_CMD(int width) const {
    return frame(5, 56, KPLResponseIOType::setting, le16(width));
}
QByteArray KPL::getSetCanvasWidthWithoutResponse_CMD(int width) const {
    return frame(5, 65, KPLResponseIOType::setting, le16(width));
}
QByteArray KPL::getSetCompressRate(int rate) const { return frame(5, 57, KPLResponseIOType::setting, oneByte(rate)); }
// The run-length marker 18 that buildPrintImage writes, followed by the code 00, a run of one zero
// dot.
QByteArray KPL::blankLineRecord() { return QByteArrayLiteral("\x18\x00"); }

// Rounds up: 100 by 8 is 12 remainder 4, giving 13, while 96 by 8 stays 12. Division in C++
// truncates toward zero, which for a negative a is already upward, so -100 by 8 gives -12 with
// nothing added.
int KPL::getWidthParam(int a, int b) {
    if (b <= 0) throw std::invalid_argument("width divisor must be positive");
    // Ceiling for any sign of a.
    return a / b + ((a % b != 0 && a > 0) ? 1 : 0);
}

// Bit 0 is the first entry of the list and bit 4 the last, and several can be set at once. 0x06
// gives lidOpen and outOfPaper. Bits 5 to 7 are ignored, so 0x20 gives normal, as 0 does. The
// result is never empty, and normal never stands beside another state.
std::vector<PrinterState> KPL::parsePrinterState(uint8_t state) {
    static constexpr std::array<PrinterState, 5> bits{PrinterState::printing, PrinterState::lidOpen,
                                                      PrinterState::outOfPaper, PrinterState::outOfVoltage,
                                                      PrinterState::overheat};
    std::vector<PrinterState> out;
    for (size_t i = 0; i < bits.size(); ++i)
        if (state & (1u << i)) out.push_back(bits[i]);
    if (out.empty()) out.push_back(PrinterState::normal);
    return out;
}

std::optional<TimerType> KPL::parseTimerType(QByteArrayView data) {
    if (data.isEmpty()) return std::nullopt;
    return timerTypeFromValue(static_cast<uint8_t>(data[0]));
}

// --- recognisers --------------------------------------------------------------------------------

#define QP_KPL_HELPER(name, T, kind, type, conv)                                                           \
    CMDResponseHelper KPL::name() const {                                                                  \
        return kplHelper<T>(m_version, PrinterResponseContentType::kind, PrinterResponseType::type, conv); \
    }

// Each line defines one method: result type, content kind, direction and the converter for the
// payload. The converter decides what an empty payload means: empty text for asText, 0 for
// asInteger, no value for asStates. asBool does not look at it.
QP_KPL_HELPER(printerTypeResponseHelper, QString, printerType, response, asText)
QP_KPL_HELPER(SNResponseHelper, QString, sn, response, asText)
QP_KPL_HELPER(firmwareVersionResponseHelper, QString, firmwareVersion, response, asText)
QP_KPL_HELPER(hardwareVersionResponseHelper, QString, hardwareVersion, response, asText)
QP_KPL_HELPER(autoShutdownTimeResponseHelper, qint64, getAutoShutdownTime, response, asInteger)
QP_KPL_HELPER(setAutoShutdownTimeResponseHelper, bool, setAutoShutdownTime, response, asBool)
QP_KPL_HELPER(getDenistyResponseHelper, qint64, getDensity, response, asInteger)
QP_KPL_HELPER(getSpeedResponseHelper, qint64, getSpeed, response, asInteger)
QP_KPL_HELPER(setPaperTypeResponseHelper, bool, setPaperType, response, asBool)
QP_KPL_HELPER(startPaperLocateResponseHelper, bool, startPaperLocate, response, asBool)
QP_KPL_HELPER(firstTaskPaperWithdrawalResponseHelper, bool, firstTaskPaperWithdraw, response, asBool)
QP_KPL_HELPER(endTaskFormfeedResponseHelper, bool, endTaskFormfeed, response, asBool)
QP_KPL_HELPER(startPrintResponseHelper, bool, startPrint, response, asBool)
QP_KPL_HELPER(endPrintResponseHelper, bool, endPrint, response, asBool)
QP_KPL_HELPER(setPrintWidthResponseHelper, bool, setPrintWidth, response, asBool)
QP_KPL_HELPER(setCanvasWidthResponseHelper, bool, setCanvasWidth, response, asBool)
QP_KPL_HELPER(printerStatusResponseHelper, std::vector<PrinterState>, printerStatus, response, asStates)
QP_KPL_HELPER(printerStatusNotifyHelper, KplReportEvent, printerStatusReport, notify, asReportEvent)
QP_KPL_HELPER(setXReferenceResponseHelper, bool, setXReference, response, asBool)
QP_KPL_HELPER(setCompressRateResponseHelper, bool, setCompressRate, response, asBool)
QP_KPL_HELPER(setDensityResponseHelper, bool, setDensity, response, asBool)

#undef QP_KPL_HELPER

CMDResponseHelper KPL::getPaperTypeResponseHelper() const {
    // A payload that is not one byte long gives no paper type, though the reply still counts as
    // matched and updates the version.
    return kplHelper<PaperType>(m_version, PrinterResponseContentType::getPaperType, PrinterResponseType::response,
                                [](const KPLStruct& f) { return PaperTypeKPLExt::fromKPLValue(f.data); });
}

// Keeps the payload as raw bytes, even when empty, so a matching report gives a value each time.
// oriInfoString() turns it into text on demand.
CMDResponseHelper KPL::printerRFIDNotifyHelper() const {
    return kplHelper<KplReportRFID>(m_version, PrinterResponseContentType::RFIDReport, PrinterResponseType::notify,
                                    [](const KPLStruct& f) { return std::optional(KplReportRFID{f.data}); });
}

std::vector<CMDResponseHelper> KPL::needEnsuredTypeResponseHelpers() const {
    // Builds new helpers on each call. They share this object's version, so a reply parsed through
    // one of them changes the framing of the commands built next.
    return {
        printerTypeResponseHelper(),      SNResponseHelper(),
        firmwareVersionResponseHelper(),  hardwareVersionResponseHelper(),
        autoShutdownTimeResponseHelper(), setAutoShutdownTimeResponseHelper(),
        getDenistyResponseHelper(),       getSpeedResponseHelper(),
        getPaperTypeResponseHelper(),     setPaperTypeResponseHelper(),
        startPaperLocateResponseHelper(), firstTaskPaperWithdrawalResponseHelper(),
        endTaskFormfeedResponseHelper(),  startPrintResponseHelper(),
        endPrintResponseHelper(),         setPrintWidthResponseHelper(),
        setCanvasWidthResponseHelper(),   printerStatusResponseHelper(),
        printerStatusNotifyHelper(),      setXReferenceResponseHelper(),
        setCompressRateResponseHelper(),  printerRFIDNotifyHelper(),
    };
}

// --- image encoding -----------------------------------------------------------------------------

std::vector<KplImageUtil::DotLine> KplImageUtil::getPerLineBits(QByteArrayView bytes, int width, int height) {
    if (width < 0 || height < 0) throw std::invalid_argument("image size must not be negative");
    // Widened before the addition, so a width near the int limit cannot overflow; the product with
    // height below is then computed in the wide type as well.
    const qsizetype rowBytes = (static_cast<qsizetype>(width) + 7) / 8;
    if (bytes.size() < rowBytes * height) throw std::invalid_argument("raster shorter than its image size");
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    std::vector<DotLine> lines(static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        DotLine& line = lines[static_cast<size_t>(y)];
        // Lines are as long as the whole row bytes, not the width: a width of 10 gives 16 entries,
        // the last 6 being the raster's padding bits.
        line.resize(static_cast<size_t>(rowBytes * 8));
        const uint8_t* row = p + y * rowBytes;
        for (qsizetype i = 0; i < rowBytes; ++i)
            for (int k = 0; k < 8; ++k) line[static_cast<size_t>(i * 8 + k)] = (row[i] >> (7 - k)) & 1u;
    }
    return lines;
}

// The reverse of getPerLineBits for one line, first dot in the most significant bit. Dot 9 sets
// 0x40 in byte 1. A length that is not a multiple of 8 leaves zero bits at the end of the last
// byte.
QByteArray KplImageUtil::getBytesFromBits(const DotLine& bits) {
    QByteArray out((static_cast<qsizetype>(bits.size()) + 7) / 8, '\0');
    char* d = out.data();
    for (size_t i = 0; i < bits.size(); ++i)
        if (bits[i]) d[i >> 3] = static_cast<char>(static_cast<uint8_t>(d[i >> 3]) | (0x80u >> (i & 7)));
    return out;
}

// Run-length code with one byte per run: the top bit is the dot value, the low seven bits the
// length minus one. Three zeros and two ones give 02 81. A run longer than 128 is split, so 130
// ones give FF 81.
QByteArray Dymo::encode(const KplImageUtil::DotLine& bits) {
    QByteArray out;
    if (bits.empty()) return out;
    uint8_t v = bits[0] ? 1 : 0;
    int run = 0;
    const auto writeRun = [&] { out.append(static_cast<char>(v * 128 + (run - 1))); };
    for (uint8_t raw : bits) {
        const uint8_t b = raw ? 1 : 0;
        if (b == v) {
            ++run;
            // 128 is the longest length seven bits can hold. The run restarts at 0 with the same
            // value, and the checks for run > 0 keep an empty run from being written when the line
            // changes or ends right here.
            if (run == 128) {
                writeRun();
                run = 0;
            }
        } else {
            if (run > 0) writeRun();
            v = b;
            run = 1;
        }
    }
    if (run > 0) writeRun();
    return out;
}

// Compresses in one call and throws if zlib reports a failure. windowBits is passed on unchanged;
// in zlib it sets both the window size and the wrapper around the stream.
QByteArray zlibCompressWindowBits(QByteArrayView bytes, int windowBits) {
    z_stream zs{};
    if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("zlib compression failed");
    // deflateBound gives the worst-case size for these settings, which lets a single deflate call
    // with Z_FINISH complete. The buffer is cut to the real length at the end.
    QByteArray out(static_cast<qsizetype>(deflateBound(&zs, static_cast<uLong>(bytes.size()))), Qt::Uninitialized);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    zs.avail_in = static_cast<uInt>(bytes.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&zs, Z_FINISH);
    const auto produced = static_cast<qsizetype>(zs.total_out);
    // Comes before the result check so that the failing path frees zlib's state too.
    deflateEnd(&zs);
    if (rc != Z_STREAM_END) throw std::runtime_error("zlib compression failed");
    out.resize(produced);
    return out;
}

namespace {

// Run-length code of one dot line read straight from its packed bytes: `rowBytes` bytes (the first dot the
// most significant bit) followed by zero dots up to `dots`, in the form of Dymo::encode. Gives up, returning
// false, once the code is `limit` bytes long (the packed line is then the shorter form).
class RunLengthCoder {
  public:
    // Writes straight into the caller's buffer, which must have room for `limit` bytes. One coder
    // serves one line, as its size and run start at zero only here.
    RunLengthCoder(char* out, qsizetype limit) : m_out(out), m_limit(limit) {}

    // Needs dots to be at least rowBytes * 8, because the difference is added as a run of zeros. A
    // blank line of 384 dots from 48 row bytes becomes 7F 7F 7F. Alternating dots cost a byte
    // each, so such a line soon reaches the limit and is given up.
    bool code(const uint8_t* row, qsizetype rowBytes, qsizetype dots) {
        if (dots == 0) return m_size < m_limit;
        m_value = rowBytes > 0 ? row[0] >> 7 : 0;
        for (qsizetype i = 0; i < rowBytes; ++i) {
            const uint8_t b = row[i];
            // A byte of eight equal dots is added as one run, and its lowest bit gives their
            // value. The result is the same as dot by dot, with less work on blank or solid areas.
            if (b == 0x00 || b == 0xFF) {
                if (!add(b & 1u, 8)) return false;
                continue;
            }
            for (int k = 7; k >= 0; --k)
                if (!add((b >> k) & 1u, 1)) return false;
        }
        if (!add(0, dots - rowBytes * 8)) return false;
        // A run of 0 means the last piece ended exactly on 128 and is already written; flushing
        // again would code a length of -1.
        return m_run == 0 || flushRun();
    }

    qsizetype size() const { return m_size; }

  private:
    // A run of `count` dots of `value`; runs are written in pieces of at most 128.
    bool add(unsigned value, qsizetype count) {
        if (count == 0) return true;
        if (value != m_value) {
            if (m_run > 0 && !flushRun()) return false;
            m_value = value;
            m_run = 0;
        }
        m_run += count;
        // Cuts off full pieces at once, so fewer than 128 dots are pending between calls. 300
        // zeros give 7F 7F and leave 44 waiting, which become 2B if the line ends there.
        while (m_run >= 128) {
            const qsizetype rest = m_run - 128;
            m_run = 128;
            if (!flushRun()) return false;
            m_run = rest;
        }
        return true;
    }
    bool flushRun() {
        if (m_size >= m_limit) return false;
        m_out[m_size++] = static_cast<char>(m_value * 128 + (m_run - 1));
        m_run = 0;
        // The byte that reaches the limit is still written, but the line is reported as too long.
        // An accepted code is therefore strictly shorter than the limit, and a tie goes to the
        // packed form.
        return m_size < m_limit;
    }

    char* m_out;
    qsizetype m_limit;
    qsizetype m_size = 0;
    unsigned m_value = 0;
    qsizetype m_run = 0;
};

}  // namespace

// Checks the request, works out the line width, encodes the rows in the form of the current
// version and puts the compress-rate command in front. Bytes in the raster beyond the last row are
// ignored.
QByteArray KPL::buildPrintImage(const PrintImageRequest& request) const {
    if (request.dotsPerMM < 1) throw std::invalid_argument("dots per millimetre must be at least 1");
    // Read once, so that the width rounding, the record form and the piece frames agree even if a
    // reply changes the shared version meanwhile.
    const KPLDefine version = kplDefine();
    const int width = request.imageWidth;
    const int height = request.imageHeight;
    if (width < 0 || height < 0) throw std::invalid_argument("image size must not be negative");
    const qsizetype rowBytes = (static_cast<qsizetype>(width) + 7) / 8;
    if (request.rasterBytes.size() < rowBytes * height)
        throw std::invalid_argument("raster shorter than its image size");

    // Rounds the width up to whole millimetres, and for version 2 also to whole bytes. A width of
    // 100 at 12 dots per millimetre gives 9 * 12 = 108, and 112 in version 2.
    int w = request.dotsPerMM * getWidthParam(width, request.dotsPerMM);
    if (version == KPLDefine::KPLV2Define) w = getWidthParam(w, 8) * 8;
    // Each line is the raster row's bits (all of its bytes) followed by zero dots up to w.
    const qsizetype lineDots = std::max<qsizetype>(rowBytes * 8, w);
    // In the example above the 13 row bytes hold 104 dots, so both versions need 14 bytes per
    // line, the last one zero.
    const qsizetype lineBytes = (lineDots + 7) / 8;
    const auto* raster = reinterpret_cast<const uint8_t*>(request.rasterBytes.constData());

    // Both sums count line data only. Record markers and the frames around zlib pieces are left
    // out of the rate.
    qint64 plainSize = 0;
    qint64 codedSize = 0;
    QByteArray body;
    if (version == KPLDefine::KPLDefine) {
        // A record never exceeds its marker and the packed line.
        body.resize(static_cast<qsizetype>(height) * (lineBytes + 1));
        char* out = body.data();
        for (int y = 0; y < height; ++y) {
            const uint8_t* row = raster + y * rowBytes;
            // Codes one byte further on, leaving space for the marker, which is known only once
            // the coder has succeeded or given up.
            RunLengthCoder coder(out + 1, lineBytes);
            if (coder.code(row, rowBytes, lineDots)) {
                *out = '\x18';
                out += 1 + coder.size();
                codedSize += coder.size();
            } else {
                *out++ = '\x16';
                // Overwrites whatever the abandoned code left in the buffer. The tail is cleared
                // because the raster row may be shorter than the line.
                std::memcpy(out, row, static_cast<size_t>(rowBytes));
                std::memset(out + rowBytes, 0, static_cast<size_t>(lineBytes - rowBytes));
                out += lineBytes;
                codedSize += lineBytes;
            }
            plainSize += lineBytes;
        }
        // Run-length records are shorter than the space reserved, so the unused end is cut off.
        body.resize(out - body.data());
    } else {
        // Version-2 lines are whole bytes, so the packed page is the rows one after another.
        QByteArray packed(static_cast<qsizetype>(height) * lineBytes, Qt::Uninitialized);
        char* p = packed.data();
        for (int y = 0; y < height; ++y, p += lineBytes) {
            std::memcpy(p, raster + y * rowBytes, static_cast<size_t>(rowBytes));
            std::memset(p + rowBytes, 0, static_cast<size_t>(lineBytes - rowBytes));
        }
        plainSize = packed.size();
        const QByteArray compressed = zlibCompressWindowBits(packed, kZlibWindowBits);
        codedSize = compressed.size();
        // The page is one zlib stream, so the pieces must go out in this order. Each has its own
        // frame and width field, and the last may be shorter.
        for (qsizetype at = 0; at < compressed.size(); at += kZlibPieceSize)
            body.append(KPLFuncDefines::zlibPrint(w, compressed.mid(at, kZlibPieceSize), version).resuestBytes());
    }
    // Reached with a width or height of 0. It also protects the division below, and in version 2
    // the body is not empty even then, as zlib writes a stream for empty input.
    if (plainSize == 0) throw std::invalid_argument("KPL image has no dots to print");

    // The rate is one byte; a compressed stream larger than 2.55 times its input says 255.
    const int rate =
        std::min(static_cast<int>(static_cast<double>(codedSize) / static_cast<double>(plainSize) * 100.0), 255);
    // The rate is known only after all lines are encoded, yet the printer gets it first, so it is
    // joined on here.
    return getSetCompressRate(rate) + body;
}

}  // namespace qp
