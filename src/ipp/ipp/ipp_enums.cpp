/*
 * Translates between the members of the IPP enumerations and their wire numbers, and between
 * IppValue variants and the raw bytes of an attribute. Number lookups go through the tables the
 * header builds from its row lists, so a new value tag needs a row there and a look at the
 * switches in encode, decode and decodesToText. Encoding accepts one variant kind per tag and
 * throws on a mismatch, while decoding takes bytes of any length.
 */
#include "ipp/ipp/ipp_enums.h"

#include <QStringList>

namespace qp {

namespace {

// The case numbers are positions in the IppValue variant, so reordering its alternatives would
// silently change these names.
const char* kindOf(const IppValue& value) {
    switch (value.index()) {
        case 0:
            return "Null";
        case 1:
            return "int";
        case 2:
            return "bool";
        case 3:
            return "String";
        default:
            return "Uint8List";
    }
}

[[noreturn]] void wrongKind(const IppValue& value, const char* expected) {
    throw std::invalid_argument(std::string("Decoded value type ") + kindOf(value) + " does not match expected type " +
                                expected);
}

// Tags left out here, such as rangeOfInteger, make decode hand back the raw bytes.
bool decodesToText(IppValueTag tag) {
    switch (tag) {
        case IppValueTag::octetString:
        case IppValueTag::dateTime:
        case IppValueTag::resolution:
        case IppValueTag::textWithLanguage:
        case IppValueTag::nameWithLanguage:
        case IppValueTag::textWithoutLanguage:
        case IppValueTag::nameWithoutLanguage:
        case IppValueTag::keyword:
        case IppValueTag::uri:
        case IppValueTag::uriScheme:
        case IppValueTag::charset:
        case IppValueTag::naturalLanguage:
        case IppValueTag::mimeMediaType:
        case IppValueTag::memberAttrName:
            return true;
        default:
            return false;
    }
}

}  // namespace

QString ippValueToString(const IppValue& value) {
    switch (value.index()) {
        case 0:
            return QStringLiteral("null");
        case 1:
            return QString::number(std::get<qint64>(value));
        case 2:
            return std::get<bool>(value) ? QStringLiteral("true") : QStringLiteral("false");
        case 3:
            return std::get<QString>(value);
        default:
            return Uint8ListHex::hex(std::get<QByteArray>(value));
    }
}

int IppValueTagExt::value(IppValueTag tag) { return kIppValueTagTable.codeOf(tag); }

QString IppValueTagExt::toString(IppValueTag tag) { return kIppValueTagTable.toString(tag); }

IppValueTag IppValueTagExt::fromInt(int value) {
    if (auto tag = kIppValueTagTable.fromCode(value)) {
        return *tag;
    }
    throw std::invalid_argument("Invalid IppValueTag value: " + std::to_string(value));
}

// Integers, enums and booleans demand their own variant kind, collection delimiters ignore the
// value and give no bytes, and every other tag demands text.
QByteArray IppValueTagExt::encode(IppValueTag tag, const IppValue& value) {
    switch (tag) {
        case IppValueTag::integer:
        case IppValueTag::enumTag:
            if (!std::holds_alternative<qint64>(value)) {
                wrongKind(value, "int");
            }
            // The field is four bytes wide, so 300 gives 00 00 01 2C and bits above the low 32 are
            // dropped.
            return Int2Uint8listExt::toUint8ListBE(std::get<qint64>(value), 4);
        case IppValueTag::boolean:
            if (!std::holds_alternative<bool>(value)) {
                wrongKind(value, "bool");
            }
            return QByteArray(1, std::get<bool>(value) ? '\x01' : '\x00');
        case IppValueTag::begCollection:
        case IppValueTag::endCollection:
            return {};
        default: {
            if (!std::holds_alternative<QString>(value)) {
                wrongKind(value, "String");
            }
            const QString& text = std::get<QString>(value);
            QByteArray out(text.size(), '\0');
            for (qsizetype i = 0; i < text.size(); ++i) {
                // One byte per UTF-16 unit, its low eight bits; characters up to U+00FF come back
                // unchanged through fromLatin1 in decode.
                out[i] = char(text.at(i).unicode() & 0xFF);
            }
            return out;
        }
    }
}

IppValue IppValueTagExt::decode(IppValueTag tag, const QByteArray& bytes) {
    switch (tag) {
        case IppValueTag::integer:
        case IppValueTag::enumTag: {
            qint64 n = 0;
            // Reads at most four bytes, most significant first and unsigned: FF FF FF FF gives
            // 4294967295, and an empty value gives 0.
            for (qsizetype i = 0; i < bytes.size() && i < 4; ++i) {
                n = n * 256 + uint8_t(bytes[i]);
            }
            return n;
        }
        case IppValueTag::boolean:
            return !bytes.isEmpty() && uint8_t(bytes[0]) == 1;
        default:
            if (decodesToText(tag)) {
                return QString::fromLatin1(bytes);
            }
            return bytes;
    }
}

// The table also has a row for -1, so -1 counts as known; 0x06 has no row and gives true.
bool IntInIppDelimiterTagsExt::isFutureGroupTags(int value) {
    return !kIppDelimiterTagsTable.fromCode(value).has_value();
}

QByteArray IppOperationIdBytesExtension::bytes(IppOperationId id) {
    const int v = kIppOperationIdTable.codeOf(id);
    QByteArray out(2, '\0');
    out[0] = char((v >> 8) & 0xFF);
    out[1] = char(v & 0xFF);
    return out;
}

std::optional<IppStatusCode> IppStatusCodeExt::fromValue(int value) {
    // The whole range folds into one member, so 0x0301 comes back from value() as 0x0300.
    if (value >= 0x0300 && value <= 0x03FF) {
        return IppStatusCode::redirection;
    }
    return kIppStatusCodeTable.fromCode(value);
}

int IppStatusCodeExt::value(IppStatusCode code) { return kIppStatusCodeTable.codeOf(code); }

QByteArray Int2Uint8listExt::toUint8ListBE(qint64 value, int count) {
    QByteArray out(count, '\0');
    for (int i = 1; i <= count; ++i) {
        const int shift = 8 * (count - i);
        // Shifting a 64-bit number by 64 or more is undefined, so bytes that far up are filled
        // from the sign instead. For 300 and a count of 2 the shifts are 8 and 0, giving 01 2C.
        out[i - 1] = char(shift < 64 ? (value >> shift) & 0xFF : (value < 0 ? 0xFF : 0));
    }
    return out;
}

QString Uint8ListHex::hex(const QByteArray& bytes) {
    QStringList parts;
    parts.reserve(bytes.size());
    for (char c : bytes) {
        parts << QStringLiteral("0x%1").arg(uint8_t(c), 2, 16, QLatin1Char('0'));
    }
    return parts.join(QLatin1Char(' '));
}

}  // namespace qp
