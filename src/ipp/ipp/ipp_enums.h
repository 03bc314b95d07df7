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

enum class IppValueTag {
    unsupported,
    unknown,
    noValue,
    notSettable,
    deleteAttribute,
    adminDefine,
    integer,
    boolean,
    enumTag,
    octetString,
    dateTime,
    resolution,
    rangeOfInteger,
    begCollection,
    textWithLanguage,
    nameWithLanguage,
    endCollection,
    textWithoutLanguage,
    nameWithoutLanguage,
    keyword,
    uri,
    uriScheme,
    charset,
    naturalLanguage,
    mimeMediaType,
    memberAttrName,
    tagExtension,
};

inline constexpr EnumTable<IppValueTag, 27> kIppValueTagTable{
    "IppValueTag",
    {{
        {IppValueTag::unsupported, "unsupported", 0x10},
        {IppValueTag::unknown, "unknown", 0x12},
        {IppValueTag::noValue, "noValue", 0x13},
        {IppValueTag::notSettable, "notSettable", 0x15},
        {IppValueTag::deleteAttribute, "deleteAttribute", 0x16},
        {IppValueTag::adminDefine, "adminDefine", 0x17},
        {IppValueTag::integer, "integer", 0x21},
        {IppValueTag::boolean, "boolean", 0x22},
        {IppValueTag::enumTag, "enumTag", 0x23},
        {IppValueTag::octetString, "octetString", 0x30},
        {IppValueTag::dateTime, "dateTime", 0x31},
        {IppValueTag::resolution, "resolution", 0x32},
        {IppValueTag::rangeOfInteger, "rangeOfInteger", 0x33},
        {IppValueTag::begCollection, "begCollection", 0x34},
        {IppValueTag::textWithLanguage, "textWithLanguage", 0x35},
        {IppValueTag::nameWithLanguage, "nameWithLanguage", 0x36},
        {IppValueTag::endCollection, "endCollection", 0x37},
        {IppValueTag::textWithoutLanguage, "textWithoutLanguage", 0x41},
        {IppValueTag::nameWithoutLanguage, "nameWithoutLanguage", 0x42},
        {IppValueTag::keyword, "keyword", 0x44},
        {IppValueTag::uri, "uri", 0x45},
        {IppValueTag::uriScheme, "uriScheme", 0x46},
        {IppValueTag::charset, "charset", 0x47},
        {IppValueTag::naturalLanguage, "naturalLanguage", 0x48},
        {IppValueTag::mimeMediaType, "mimeMediaType", 0x49},
        {IppValueTag::memberAttrName, "memberAttrName", 0x4A},
        {IppValueTag::tagExtension, "tagExtension", 0x7F},
    }},
};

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

enum class IppDelimiterTags {
    futureGroupTag,
    operationAttributeGroupTag,
    jobAttributeTag,
    endAttributeGroupTag,
    printerAttributeTag,
    unsupportedAttributeTag,
};

// futureGroupTag stands for any group tag of an unknown kind; its value lies outside the tag range.
inline constexpr EnumTable<IppDelimiterTags, 6> kIppDelimiterTagsTable{
    "IppDelimiterTags",
    {{
        {IppDelimiterTags::futureGroupTag, "futureGroupTag", -1},
        {IppDelimiterTags::operationAttributeGroupTag, "operationAttributeGroupTag", 0x01},
        {IppDelimiterTags::jobAttributeTag, "jobAttributeTag", 0x02},
        {IppDelimiterTags::endAttributeGroupTag, "endAttributeGroupTag", 0x03},
        {IppDelimiterTags::printerAttributeTag, "printerAttributeTag", 0x04},
        {IppDelimiterTags::unsupportedAttributeTag, "unsupportedAttributeTag", 0x05},
    }},
};

namespace IntInIppDelimiterTagsExt {
// True when no delimiter tag has that value.
bool isFutureGroupTags(int value);
}  // namespace IntInIppDelimiterTagsExt

enum class IppOperationId { printJob, createJob, sendDocument, cancelJob, getJobAttributes, getPrinterAttributes };

inline constexpr EnumTable<IppOperationId, 6> kIppOperationIdTable{
    "IppOperationId",
    {{
        {IppOperationId::printJob, "printJob", 0x0002},
        {IppOperationId::createJob, "createJob", 0x0005},
        {IppOperationId::sendDocument, "sendDocument", 0x0006},
        {IppOperationId::cancelJob, "cancelJob", 0x0008},
        {IppOperationId::getJobAttributes, "getJobAttributes", 0x0009},
        {IppOperationId::getPrinterAttributes, "getPrinterAttributes", 0x000B},
    }},
};

namespace IppOperationIdBytesExtension {
QByteArray bytes(IppOperationId id);  // value >> 8, value & 0xFF
}

enum class IppStatusCode {
    successfulOk,
    successfulOkIgnoredOrSubstitutedAttributes,
    successfulOkConflictingAttributes,
    redirection,
    cluientErrorBadRequest,
    clientErrorForbidden,
    clientErrorNotAuthenticated,
    clientErrorNotAuthorized,
    clientErrorNotPossible,
    clientErrorTimeout,
    clientErrorNotFound,
    clientErrorGone,
    clientErrorRequestEntityTooLarge,
    clientErrorRequestValueTooLong,
    clientErrorDocumentFormatNotSupported,
    clientErrorAttributesOrValuesNotSupported,
    clientErrorUriSchemeNotSupported,
    clientErrorCharsetNotSupported,
    clientErrorConflictingAttributes,
    clientErrorCompressionNotSupported,
    clientErrorCompressionError,
    clientErrorDocumentFormatError,
    clientErrorDocumentAccessError,
    serverErrorInternalError,
    serverErrorOperationNotSupported,
    serverErrorServiceUnavailable,
    serverErrorVersionNotSupported,
    serverErrorDeviceError,
    serverErrorTemporaryError,
    serverErrorNotAcceptingJobs,
    serverErrorBusy,
    serverErrorJobCanceled,
    serverErrorMultipleDocumentJobsNotSupported,
};

inline constexpr EnumTable<IppStatusCode, 33> kIppStatusCodeTable{
    "IppStatusCode",
    {{
        {IppStatusCode::successfulOk, "successfulOk", 0x0000},
        {IppStatusCode::successfulOkIgnoredOrSubstitutedAttributes, "successfulOkIgnoredOrSubstitutedAttributes",
         0x0001},
        {IppStatusCode::successfulOkConflictingAttributes, "successfulOkConflictingAttributes", 0x0002},
        {IppStatusCode::redirection, "redirection", 0x0300},
        {IppStatusCode::cluientErrorBadRequest, "cluientErrorBadRequest", 0x0400},
        {IppStatusCode::clientErrorForbidden, "clientErrorForbidden", 0x0401},
        {IppStatusCode::clientErrorNotAuthenticated, "clientErrorNotAuthenticated", 0x0402},
        {IppStatusCode::clientErrorNotAuthorized, "clientErrorNotAuthorized", 0x0403},
        {IppStatusCode::clientErrorNotPossible, "clientErrorNotPossible", 0x0404},
        {IppStatusCode::clientErrorTimeout, "clientErrorTimeout", 0x0405},
        {IppStatusCode::clientErrorNotFound, "clientErrorNotFound", 0x0406},
        {IppStatusCode::clientErrorGone, "clientErrorGone", 0x0407},
        {IppStatusCode::clientErrorRequestEntityTooLarge, "clientErrorRequestEntityTooLarge", 0x0408},
        {IppStatusCode::clientErrorRequestValueTooLong, "clientErrorRequestValueTooLong", 0x0409},
        {IppStatusCode::clientErrorDocumentFormatNotSupported, "clientErrorDocumentFormatNotSupported", 0x040A},
        {IppStatusCode::clientErrorAttributesOrValuesNotSupported, "clientErrorAttributesOrValuesNotSupported", 0x040B},
        {IppStatusCode::clientErrorUriSchemeNotSupported, "clientErrorUriSchemeNotSupported", 0x040C},
        {IppStatusCode::clientErrorCharsetNotSupported, "clientErrorCharsetNotSupported", 0x040D},
        {IppStatusCode::clientErrorConflictingAttributes, "clientErrorConflictingAttributes", 0x040E},
        {IppStatusCode::clientErrorCompressionNotSupported, "clientErrorCompressionNotSupported", 0x040F},
        {IppStatusCode::clientErrorCompressionError, "clientErrorCompressionError", 0x0410},
        {IppStatusCode::clientErrorDocumentFormatError, "clientErrorDocumentFormatError", 0x0411},
        {IppStatusCode::clientErrorDocumentAccessError, "clientErrorDocumentAccessError", 0x0412},
        {IppStatusCode::serverErrorInternalError, "serverErrorInternalError", 0x0500},
        {IppStatusCode::serverErrorOperationNotSupported, "serverErrorOperationNotSupported", 0x0501},
        {IppStatusCode::serverErrorServiceUnavailable, "serverErrorServiceUnavailable", 0x0502},
        {IppStatusCode::serverErrorVersionNotSupported, "serverErrorVersionNotSupported", 0x0503},
        {IppStatusCode::serverErrorDeviceError, "serverErrorDeviceError", 0x0504},
        {IppStatusCode::serverErrorTemporaryError, "serverErrorTemporaryError", 0x0505},
        {IppStatusCode::serverErrorNotAcceptingJobs, "serverErrorNotAcceptingJobs", 0x0506},
        {IppStatusCode::serverErrorBusy, "serverErrorBusy", 0x0507},
        {IppStatusCode::serverErrorJobCanceled, "serverErrorJobCanceled", 0x0508},
        {IppStatusCode::serverErrorMultipleDocumentJobsNotSupported, "serverErrorMultipleDocumentJobsNotSupported",
         0x0509},
    }},
};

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
