// The enumerations of the IPP message layer: value tags, delimiter (group) tags, operation ids and
// status codes, each with the wire value RFC 8010 / RFC 8011 gives it.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>

#include "fluxon_component/enums/enum_table.h"

namespace qp {

// Each enumeration is said once, as a list of rows X(member, wire value): the list declares the
// enumeration (members in row order) and its table k<Enum>Table of member, keyword and wire value.
#define QP_IPP_ENUM_MEMBER(member, code) member,
#define QP_IPP_ENUM_ENTRY(member, code) {member, #member, code},
#define QP_IPP_ENUM_COUNT(member, code) +1
#define QP_IPP_ENUM(Enum, ROWS)                                                                \
    enum class Enum { ROWS(QP_IPP_ENUM_MEMBER) };                                              \
    inline constexpr auto k##Enum##Table = [] {                                                \
        using enum Enum;                                                                       \
        return EnumTable<Enum, 0 ROWS(QP_IPP_ENUM_COUNT)>{#Enum, {{ROWS(QP_IPP_ENUM_ENTRY)}}}; \
    }();

#define QP_IPP_VALUE_TAG_ROWS(X) \
    X(unsupported, 0x10)         \
    X(unknown, 0x12)             \
    X(noValue, 0x13)             \
    X(notSettable, 0x15)         \
    X(deleteAttribute, 0x16)     \
    X(adminDefine, 0x17)         \
    X(integer, 0x21)             \
    X(boolean, 0x22)             \
    X(enumTag, 0x23)             \
    X(octetString, 0x30)         \
    X(dateTime, 0x31)            \
    X(resolution, 0x32)          \
    X(rangeOfInteger, 0x33)      \
    X(begCollection, 0x34)       \
    X(textWithLanguage, 0x35)    \
    X(nameWithLanguage, 0x36)    \
    X(endCollection, 0x37)       \
    X(textWithoutLanguage, 0x41) \
    X(nameWithoutLanguage, 0x42) \
    X(keyword, 0x44)             \
    X(uri, 0x45)                 \
    X(uriScheme, 0x46)           \
    X(charset, 0x47)             \
    X(naturalLanguage, 0x48)     \
    X(mimeMediaType, 0x49)       \
    X(memberAttrName, 0x4A)      \
    X(tagExtension, 0x7F)

QP_IPP_ENUM(IppValueTag, QP_IPP_VALUE_TAG_ROWS)

// A value as the message layer carries it: none (collection delimiters), an integer, a boolean, a text
// or raw bytes. Decoded integers are unsigned 32-bit numbers, so they are held as 64-bit.
using IppValue = std::variant<std::monostate, qint64, bool, QString, QByteArray>;

// Text form of a value as log lines show it ("null", decimal, true/false, the text, hex of bytes).
QString ippValueToString(const IppValue& value);

namespace IppValueTagExt {
int value(IppValueTag tag);
QString toString(IppValueTag tag);
// The member with that wire value; throws std::invalid_argument "Invalid IppValueTag value: <n>".
IppValueTag fromInt(int value);
// Encodes a value for the tag; throws std::invalid_argument "Decoded value type <kind> does not match
// expected type int|bool|String" for a value of the wrong kind.
QByteArray encode(IppValueTag tag, const IppValue& value);
IppValue decode(IppValueTag tag, const QByteArray& bytes);
}  // namespace IppValueTagExt

// futureGroupTag stands for any group tag of an unknown kind; its value lies outside the tag range.
#define QP_IPP_DELIMITER_TAGS_ROWS(X)   \
    X(futureGroupTag, -1)               \
    X(operationAttributeGroupTag, 0x01) \
    X(jobAttributeTag, 0x02)            \
    X(endAttributeGroupTag, 0x03)       \
    X(printerAttributeTag, 0x04)        \
    X(unsupportedAttributeTag, 0x05)

QP_IPP_ENUM(IppDelimiterTags, QP_IPP_DELIMITER_TAGS_ROWS)

namespace IntInIppDelimiterTagsExt {
// True when no delimiter tag has that value.
bool isFutureGroupTags(int value);
}  // namespace IntInIppDelimiterTagsExt

#define QP_IPP_OPERATION_ID_ROWS(X) \
    X(printJob, 0x0002)             \
    X(createJob, 0x0005)            \
    X(sendDocument, 0x0006)         \
    X(cancelJob, 0x0008)            \
    X(getJobAttributes, 0x0009)     \
    X(getPrinterAttributes, 0x000B)

QP_IPP_ENUM(IppOperationId, QP_IPP_OPERATION_ID_ROWS)

namespace IppOperationIdBytesExtension {
QByteArray bytes(IppOperationId id);  // value >> 8, value & 0xFF
}

#define QP_IPP_STATUS_CODE_ROWS(X)                        \
    X(successfulOk, 0x0000)                               \
    X(successfulOkIgnoredOrSubstitutedAttributes, 0x0001) \
    X(successfulOkConflictingAttributes, 0x0002)          \
    X(redirection, 0x0300)                                \
    X(cluientErrorBadRequest, 0x0400)                     \
    X(clientErrorForbidden, 0x0401)                       \
    X(clientErrorNotAuthenticated, 0x0402)                \
    X(clientErrorNotAuthorized, 0x0403)                   \
    X(clientErrorNotPossible, 0x0404)                     \
    X(clientErrorTimeout, 0x0405)                         \
    X(clientErrorNotFound, 0x0406)                        \
    X(clientErrorGone, 0x0407)                            \
    X(clientErrorRequestEntityTooLarge, 0x0408)           \
    X(clientErrorRequestValueTooLong, 0x0409)             \
    X(clientErrorDocumentFormatNotSupported, 0x040A)      \
    X(clientErrorAttributesOrValuesNotSupported, 0x040B)  \
    X(clientErrorUriSchemeNotSupported, 0x040C)           \
    X(clientErrorCharsetNotSupported, 0x040D)             \
    X(clientErrorConflictingAttributes, 0x040E)           \
    X(clientErrorCompressionNotSupported, 0x040F)         \
    X(clientErrorCompressionError, 0x0410)                \
    X(clientErrorDocumentFormatError, 0x0411)             \
    X(clientErrorDocumentAccessError, 0x0412)             \
    X(serverErrorInternalError, 0x0500)                   \
    X(serverErrorOperationNotSupported, 0x0501)           \
    X(serverErrorServiceUnavailable, 0x0502)              \
    X(serverErrorVersionNotSupported, 0x0503)             \
    X(serverErrorDeviceError, 0x0504)                     \
    X(serverErrorTemporaryError, 0x0505)                  \
    X(serverErrorNotAcceptingJobs, 0x0506)                \
    X(serverErrorBusy, 0x0507)                            \
    X(serverErrorJobCanceled, 0x0508)                     \
    X(serverErrorMultipleDocumentJobsNotSupported, 0x0509)

QP_IPP_ENUM(IppStatusCode, QP_IPP_STATUS_CODE_ROWS)

namespace IppStatusCodeExt {
// 0x0300 to 0x03FF → redirection; otherwise the member with that value, or none.
std::optional<IppStatusCode> fromValue(int value);
int value(IppStatusCode code);
}  // namespace IppStatusCodeExt

namespace Int2Uint8listExt {
// `count` bytes, most significant first: byte i (1..count) is (value >> 8 × (count − i)) & 0xFF.
QByteArray toUint8ListBE(qint64 value, int count);
}  // namespace Int2Uint8listExt

namespace Uint8ListHex {
// Every byte as "0x" and two lowercase hex digits, joined by single blanks.
QString hex(const QByteArray& bytes);
}  // namespace Uint8ListHex

}  // namespace qp
