#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <cstdint>
#include <optional>

namespace qp {

// The two KPL protocol versions: KPLDefine (version 1) and KPLV2Define (version 2).
enum class KPLDefine : uint8_t { KPLDefine = 1, KPLV2Define = 2 };

namespace KPLVersionUtil {
// 1 gives KPLDefine, 2 KPLV2Define, anything else none.
std::optional<KPLDefine> fromVersion(int version);
inline int versionOf(KPLDefine d) { return static_cast<int>(d); }
}  // namespace KPLVersionUtil

// Direction and kind of a frame, with its code.
enum class KPLResponseIOType : uint8_t { request = 1, response = 2, report = 3, setting = 4 };

// Status of a response frame, with its code.
enum class KPLResponseTypeSta : uint8_t { ok = 1, err = 2, nil = 3 };

namespace KPLResponseIOTypeExtension {
inline int value(KPLResponseIOType t) { return static_cast<int>(t); }
}  // namespace KPLResponseIOTypeExtension

// One KPL frame: 1A, version, body length (16 bits), body, CRC-32 of the body, A1. Numbers are
// little-endian. A request, report or setting body is group, function, io code, data length
// (16 bits), data; a response body is group, function, 2, two unread bytes, status, data length
// (16 bits), data.
struct KPLStruct {
    QByteArray cmdBytes{};
    KPLResponseIOType ioType = KPLResponseIOType::request;
    KPLDefine kplDefine = KPLDefine::KPLDefine;
    uint8_t group = 0;
    uint8_t function = 0;
    std::optional<KPLResponseTypeSta> status{};
    QByteArray data{};

    int responseOrReportBytesLength() const { return static_cast<int>(cmdBytes.size()); }

    // A frame to send. The data must stay below 65,531 bytes (the body length is 16 bits); longer
    // data is refused with std::length_error.
    static KPLStruct request(uint8_t group, uint8_t function, KPLResponseIOType ioType, const QByteArray& data,
                             KPLDefine kplDefine);

    // The frame that starts at the first byte (bytes after it are ignored), or none when the bytes
    // do not start with a whole, intact frame. Nothing is thrown.
    static std::optional<KPLStruct> fromBTBytes(QByteArrayView bytes);

    // When the bytes are the beginning of a frame that is not complete yet, the length the frame
    // will have (the smallest frame, 14 bytes, while the length field has not arrived); else none.
    static std::optional<int> framePrefixLength(QByteArrayView bytes);
};

// The frame bytes: [1A, version] + body length + body + CRC-32(body) + [A1].
QByteArray getRequestCMD(uint8_t group, uint8_t function, KPLResponseIOType ioType, const QByteArray& data,
                         KPLDefine kplDefine);

}  // namespace qp
