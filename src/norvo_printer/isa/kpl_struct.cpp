/*
 * Builds KPL frames and reads them back from received bytes. getRequestCMD writes the body first,
 * because the header needs its length and the CRC covers it alone, then wraps it. fromBTBytes goes
 * the other way and copies fields out only after the lengths, end byte and CRC agree.
 * framePrefixLength covers a case fromBTBytes has to refuse: bytes that fit a frame so far but are
 * still too few. Both readers expect the start byte at position 0 and do not search for it, so a
 * caller has to try each position itself.
 */
#include "norvo_printer/isa/kpl_struct.h"

#include <stdexcept>

#include "norvo_picture/utils/np_logger.h"
#include "norvo_printer/isa/kpl_crc_util.h"

namespace qp {

namespace {

constexpr uint8_t kStart = 0x1A;
constexpr uint8_t kEnd = 0xA1;
// Start, version, body length, CRC and end byte around the body.
constexpr int kFrameOverhead = 9;

// The cast keeps bytes from 80 hex up positive where char is signed; without it A1 would read as
// -95 and never match kEnd.
inline uint8_t at(QByteArrayView b, qsizetype i) { return static_cast<uint8_t>(b[i]); }
inline int le16(QByteArrayView b, qsizetype i) { return at(b, i) | (at(b, i + 1) << 8); }

void appendLe16(QByteArray& out, int v) {
    out.append(static_cast<char>(v & 0xFF));
    out.append(static_cast<char>((v >> 8) & 0xFF));
}

}  // namespace

std::optional<KPLDefine> KPLVersionUtil::fromVersion(int version) {
    if (version == 1) return KPLDefine::KPLDefine;
    if (version == 2) return KPLDefine::KPLV2Define;
    return std::nullopt;
}

QByteArray getRequestCMD(uint8_t group, uint8_t function, KPLResponseIOType ioType, const QByteArray& data,
                         KPLDefine kplDefine) {
    const qsizetype n = data.size();
    // The 5 counts group, function, io code and the two length bytes that precede the data in the
    // body.
    if (n + 5 > 0xFFFF) throw std::length_error("KPL frame data too long for the 16-bit body length");
    QByteArray body;
    body.reserve(n + 5);
    body.append(static_cast<char>(group));
    body.append(static_cast<char>(function));
    body.append(static_cast<char>(KPLResponseIOTypeExtension::value(ioType)));
    appendLe16(body, static_cast<int>(n));
    body.append(data);

    QByteArray frame;
    frame.reserve(body.size() + kFrameOverhead);
    frame.append(static_cast<char>(kStart));
    frame.append(static_cast<char>(KPLVersionUtil::versionOf(kplDefine)));
    appendLe16(frame, static_cast<int>(body.size()));
    frame.append(body);
    const uint32_t crc = KPLCRCUtil::getKplCrc(body);
    // Least significant byte first: CRC 12345678 (hex) goes out as 78 56 34 12.
    for (int i = 0; i < 4; ++i) frame.append(static_cast<char>((crc >> (8 * i)) & 0xFF));
    frame.append(static_cast<char>(kEnd));
    return frame;
}

KPLStruct KPLStruct::request(uint8_t group, uint8_t function, KPLResponseIOType ioType, const QByteArray& data,
                             KPLDefine kplDefine) {
    KPLStruct s;
    s.cmdBytes = getRequestCMD(group, function, ioType, data, kplDefine);
    s.ioType = ioType;
    s.kplDefine = kplDefine;
    s.group = group;
    s.function = function;
    s.data = data;
    return s;
}

std::optional<KPLStruct> KPLStruct::fromBTBytes(QByteArrayView bytes) {
    const qsizetype size = bytes.size();
    if (size < 1 || at(bytes, 0) != kStart) return std::nullopt;
    const auto version = size >= 2 ? KPLVersionUtil::fromVersion(at(bytes, 1)) : std::nullopt;
    if (!version) {
        NPLogger::debug(QStringLiteral("不支持的版本号"));
        return std::nullopt;
    }
    const auto tooShort = [] {
        NPLogger::debug(QStringLiteral("oribytes length < emptyDataCommandLength + frameLength"));
        return std::nullopt;
    };
    if (size < 4) return tooShort();
    const int bodyLength = le16(bytes, 2);
    if (size < bodyLength + kFrameOverhead) return tooShort();
    // Every read below is bounded by the bytes present.
    if (size < 7) return tooShort();
    const uint8_t group = at(bytes, 4);
    const uint8_t function = at(bytes, 5);
    const int io = at(bytes, 6);
    // Tested before the cast, so ioType holds one of the four named codes.
    if (io < 1 || io > 4) return std::nullopt;
    const auto ioType = static_cast<KPLResponseIOType>(io);
    const bool isResponse = ioType == KPLResponseIOType::response;

    std::optional<KPLResponseTypeSta> status;
    int dataOffset = 9;
    int n = 0;
    // A response has two unread bytes at 7 and 8 and its status at 9, which moves the length to 10
    // and the data to 12.
    if (isResponse) {
        if (size < 12) return tooShort();
        const int code = at(bytes, 9);
        if (code < 1 || code > 3) return std::nullopt;
        status = static_cast<KPLResponseTypeSta>(code);
        n = le16(bytes, 10);
        dataOffset = 12;
    } else {
        if (size < 9) return tooShort();
        n = le16(bytes, 7);
    }
    // 14 is 4 header bytes, 5 body bytes before the data, 4 of CRC and the end byte; a response
    // adds 3. A request with two data bytes gives 16, and its header must then state body length
    // 7.
    const int frameLength = n + (isResponse ? 17 : 14);
    if (size < frameLength) return tooShort();
    // The header's body length and the inner data length must describe the same frame; otherwise
    // whether a frame is found would depend on the bytes that happen to follow it.
    if (frameLength != bodyLength + kFrameOverhead) return std::nullopt;
    if (at(bytes, frameLength - 1) != kEnd) {
        NPLogger::debug(QStringLiteral("帧尾校验错误"));
        return std::nullopt;
    }
    const qsizetype crcAt = frameLength - 5;
    const uint32_t stated =
        static_cast<uint32_t>(at(bytes, crcAt)) | (static_cast<uint32_t>(at(bytes, crcAt + 1)) << 8) |
        (static_cast<uint32_t>(at(bytes, crcAt + 2)) << 16) | (static_cast<uint32_t>(at(bytes, crcAt + 3)) << 24);
    // In that 16-byte request crcAt is 11, so the slice is bytes 4 to 10, exactly the body.
    if (stated != KPLCRCUtil::getKplCrc(bytes.sliced(4, crcAt - 4))) {
        NPLogger::debug(QStringLiteral("crc校验错误"));
        return std::nullopt;
    }

    KPLStruct s;
    s.cmdBytes = bytes.first(frameLength).toByteArray();
    s.ioType = ioType;
    s.kplDefine = *version;
    s.group = group;
    s.function = function;
    s.status = status;
    s.data = bytes.sliced(dataOffset, n).toByteArray();
    return s;
}

std::optional<int> KPLStruct::framePrefixLength(QByteArrayView bytes) {
    const qsizetype size = bytes.size();
    if (size < 1 || at(bytes, 0) != kStart) return std::nullopt;
    if (size >= 2 && !KPLVersionUtil::fromVersion(at(bytes, 1))) return std::nullopt;
    if (size < 4) return 14;
    const int frameLength = le16(bytes, 2) + kFrameOverhead;
    // The stated length is already present, so if fromBTBytes found no frame, more input will not
    // help; none keeps a caller from waiting for it.
    if (size >= frameLength) return std::nullopt;
    // An impossible io code rules the frame out before the rest arrives.
    if (size >= 7 && (at(bytes, 6) < 1 || at(bytes, 6) > 4)) return std::nullopt;
    return frameLength;
}

}  // namespace qp
