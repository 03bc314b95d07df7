// Byte and JSON conversions: Base64 JSON fields and JSON objects as UTF-8 bytes.
#pragma once

#include <QByteArray>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace qp {

namespace Uint8listExt {
// Base64 text (RFC 4648 standard alphabet, padded); none stays none. The JSON writer of byte fields.
std::optional<QString> toBase64JsonCallNull(const std::optional<QByteArray>& bytes);

// The decoded bytes; none stays none. The JSON reader of byte fields. Text that is not Base64 in the
// standard alphabet throws FormatException.
std::optional<QByteArray> fromBase64JsonCallNull(const std::optional<QString>& text);

// The bytes decoded as UTF-8 and parsed as JSON; the value must be an object. Malformed UTF-8,
// malformed JSON or another JSON value throws FormatException.
nlohmann::ordered_json kwMapFromUtf8String(const QByteArray& bytes);
}  // namespace Uint8listExt

namespace MapConvertExt {
// The map as compact JSON text in UTF-8 bytes.
QByteArray kwUint8list(const nlohmann::ordered_json& map);
}  // namespace MapConvertExt

}  // namespace qp
