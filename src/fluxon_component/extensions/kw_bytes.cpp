/*
 * Converts optional byte fields to and from Base64 text, and JSON objects to and from UTF-8 bytes.
 * The readers check their input strictly and report bad input as FormatException, so callers have
 * one exception type to handle for it. An absent field passes through as absent, while an empty
 * one converts to an empty value.
 */
#include "fluxon_component/extensions/kw_bytes.h"

#include <QStringDecoder>

#include "fluxon_component/format_exception.h"
#include "fluxon_component/values/outside_json.h"

namespace qp {

std::optional<QString> Uint8listExt::toBase64JsonCallNull(const std::optional<QByteArray>& bytes) {
    if (!bytes) {
        return std::nullopt;
    }
    return QString::fromLatin1(bytes->toBase64());
}

std::optional<QByteArray> Uint8listExt::fromBase64JsonCallNull(const std::optional<QString>& text) {
    if (!text) {
        return std::nullopt;
    }
    bool ascii = true;
    for (QChar c : *text) {
        if (c.unicode() > 0x7F) {
            ascii = false;
            break;
        }
    }
    // Padding, when present, completes the last group of four; without it a group may not hold a
    // single character (that would be six bits, no whole byte).
    const qsizetype padStart = text->indexOf(QLatin1Char('='));
    const qsizetype dataLength = padStart < 0 ? text->size() : padStart;
    // "QQ" and "QQ==" pass; "QQQQQ" fails because 5 % 4 is 1, and "QQ=" fails because its padded
    // length 3 is not a multiple of 4.
    if (dataLength % 4 == 1 || (padStart >= 0 && text->size() % 4 != 0)) {
        ascii = false;
    }
    const auto decoded =
        ascii ? QByteArray::fromBase64Encoding(text->toLatin1(),
                                               QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors)
              : QByteArray::FromBase64Result{{}, QByteArray::Base64DecodingStatus::IllegalCharacter};
    if (!decoded) {
        throw FormatException(QStringLiteral("Invalid Base64 text"));
    }
    return decoded.decoded;
}

nlohmann::ordered_json Uint8listExt::kwMapFromUtf8String(const QByteArray& bytes) {
    // Stateless makes a sequence cut off at the end count as an error instead of being kept for a
    // next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Decoding happens in this conversion to QString, so hasError must be asked after it.
    const QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        throw FormatException(QStringLiteral("Invalid UTF-8 bytes"));
    }
    nlohmann::ordered_json value;
    try {
        value = OutsideJson::parse(bytes);
    } catch (const nlohmann::ordered_json::parse_error& error) {
        throw FormatException(QStringLiteral("Invalid JSON: %1").arg(QString::fromUtf8(error.what())));
    }
    if (!value.is_object()) {
        throw FormatException(QStringLiteral("The JSON value is not an object"));
    }
    return value;
}

QByteArray MapConvertExt::kwUint8list(const nlohmann::ordered_json& map) {
    // dump throws the JSON library's type_error when a string in the map is not valid UTF-8.
    const std::string text = map.dump();
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace qp
