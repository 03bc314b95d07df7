/*
 * Converts `QVariant` trees to a compact tagged byte format and back, and frames method calls and
 * their replies in it. Each value is a tag byte followed by its payload; lists and maps recurse
 * through `writeValue` and `readValue`, which share one growing buffer or one advancing position.
 * Alignment is counted from the start of that buffer, so nested values can't be encoded separately
 * and pasted in. The method codec writes its values back to back with the same functions, without
 * an extension. Malformed input and unsupported types raise `FormatException`.
 */
#include "fluxon_component/channel/standard_codec.h"

#include <QtEndian>
#include <cstring>

namespace qp {

namespace {

// These numbers go on the wire, so both sides must agree on them. A number missing here, such as
// 5, is rejected on reading unless an extension takes it.
enum Tag : quint8 {
    kNull = 0,
    kTrue = 1,
    kFalse = 2,
    kInt32 = 3,
    kInt64 = 4,
    kFloat64 = 6,
    kString = 7,
    kUint8List = 8,
    kList = 12,
    kMap = 13,
};

// Sizes below 254 take one byte; 254 and 255 are markers for a 16-bit or 32-bit little-endian
// size. So 253 becomes FD, 254 becomes FE FE 00, 300 becomes FE 2C 01 and 65536 becomes FF 00 00
// 01 00.
void writeSize(QByteArray& out, quint32 size) {
    if (size < 254) {
        out.append(char(size));
    } else if (size <= 0xFFFF) {
        out.append(char(254));
        quint16 v = qToLittleEndian<quint16>(quint16(size));
        out.append(reinterpret_cast<const char*>(&v), 2);
    } else {
        out.append(char(255));
        quint32 v = qToLittleEndian<quint32>(size);
        out.append(reinterpret_cast<const char*>(&v), 4);
    }
}

// Compares against the remaining bytes instead of computing `pos + count`, which could overflow.
// With 10 bytes, position 8 and count 3, only 2 remain and it throws. The negative check also
// catches a 32-bit size that turned negative in a narrower `qsizetype`.
void need(const QByteArray& in, qsizetype pos, qsizetype count) {
    if (count < 0 || pos < 0 || pos > in.size() || in.size() - pos < count) {
        throw FormatException(QStringLiteral("Message corrupted: value runs past the end"));
    }
}

quint8 readByte(const QByteArray& in, qsizetype& pos) {
    need(in, pos, 1);
    return quint8(in[pos++]);
}

template <typename T>
T readRaw(const QByteArray& in, qsizetype& pos) {
    need(in, pos, sizeof(T));
    T v;
    // Copied bytewise because the position needn't be aligned for `T`, for example right after a
    // tag.
    std::memcpy(&v, in.constData() + pos, sizeof(T));
    pos += sizeof(T);
    return qFromLittleEndian<T>(v);
}

quint32 readSize(const QByteArray& in, qsizetype& pos) {
    const quint8 first = readByte(in, pos);
    if (first < 254) {
        return first;
    }
    if (first == 254) {
        return readRaw<quint16>(in, pos);
    }
    return readRaw<quint32>(in, pos);
}

// Pads with zeros up to a multiple of `alignment`, counted from the start of `out`. A lone double
// has its tag at offset 0, seven zeros, and its bits at 8 to 15; inside a success envelope the tag
// is at 1 and six zeros follow.
void align(QByteArray& out, int alignment) {
    while (out.size() % alignment != 0) {
        out.append('\0');
    }
}

// Mirrors `align`, so `pos` must count from the same start as the writer's buffer: position 1
// moves to 8, and 8 stays. The skipped bytes aren't inspected.
void readAlign(const QByteArray& in, qsizetype& pos, int alignment) {
    const qsizetype mod = pos % alignment;
    if (mod != 0) {
        need(in, pos, alignment - mod);
        pos += alignment - mod;
    }
}

}  // namespace

void StandardMessageCodec::writeValue(QByteArray& out, const QVariant& value, const StandardCodecExtension* extension) {
    // The extension is asked first and may claim types that the switch below also handles. When it
    // returns false it must not have written anything, because writing goes on in the same buffer.
    if (extension && value.isValid() && extension->writeExtensionValue(out, value)) {
        return;
    }
    // A typed null, such as a null int, is written as a plain null, but a null string or byte
    // array goes on and is written as an empty one.
    if (!value.isValid() ||
        (value.isNull() && value.typeId() != QMetaType::QString && value.typeId() != QMetaType::QByteArray)) {
        out.append(char(kNull));
        return;
    }
    switch (value.typeId()) {
        case QMetaType::Bool:
            out.append(char(value.toBool() ? kTrue : kFalse));
            return;
        case QMetaType::Int:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar: {
            out.append(char(kInt32));
            qint32 v = qToLittleEndian<qint32>(value.toInt());
            out.append(reinterpret_cast<const char*>(&v), 4);
            return;
        }
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Long:
        case QMetaType::ULong: {
            const qint64 n = value.toLongLong();
            // The width follows the value, not the source type: 2147483647 is written as 32 bits,
            // 2147483648 as 64. A reader therefore can't expect a 64-bit variant back for a small
            // number.
            if (n >= std::numeric_limits<qint32>::min() && n <= std::numeric_limits<qint32>::max()) {
                out.append(char(kInt32));
                qint32 v = qToLittleEndian<qint32>(qint32(n));
                out.append(reinterpret_cast<const char*>(&v), 4);
            } else {
                out.append(char(kInt64));
                qint64 v = qToLittleEndian<qint64>(n);
                out.append(reinterpret_cast<const char*>(&v), 8);
            }
            return;
        }
        case QMetaType::Double:
        case QMetaType::Float: {
            out.append(char(kFloat64));
            align(out, 8);
            double d = value.toDouble();
            quint64 bits;
            std::memcpy(&bits, &d, 8);
            bits = qToLittleEndian<quint64>(bits);
            out.append(reinterpret_cast<const char*>(&bits), 8);
            return;
        }
        case QMetaType::QString: {
            out.append(char(kString));
            // The size counts UTF-8 bytes, not characters, so it must be taken after the
            // conversion: "é" becomes 07 02 C3 A9.
            const QByteArray utf8 = value.toString().toUtf8();
            writeSize(out, quint32(utf8.size()));
            out.append(utf8);
            return;
        }
        case QMetaType::QByteArray: {
            out.append(char(kUint8List));
            const QByteArray bytes = value.toByteArray();
            writeSize(out, quint32(bytes.size()));
            out.append(bytes);
            return;
        }
        case QMetaType::QVariantList:
        // Both kinds share one tag, so a `QStringList` is read back as a `QVariantList` of
        // strings.
        case QMetaType::QStringList: {
            const QVariantList list = value.toList();
            out.append(char(kList));
            writeSize(out, quint32(list.size()));
            for (const QVariant& item : list) {
                writeValue(out, item, extension);
            }
            return;
        }
        case QMetaType::QVariantMap: {
            const QVariantMap map = value.toMap();
            out.append(char(kMap));
            writeSize(out, quint32(map.size()));
            for (auto it = map.cbegin(); it != map.cend(); ++it) {
                writeValue(out, it.key(), extension);
                writeValue(out, it.value(), extension);
            }
            return;
        }
        default:
            break;
    }
    // The id of a custom type is assigned at run time and can't be a case label. This type carries
    // maps whose keys needn't be strings, and its entries are written in their stored order.
    if (value.canConvert<ChannelMapEntries>() && value.typeId() == qMetaTypeId<ChannelMapEntries>()) {
        const auto map = value.value<ChannelMapEntries>();
        out.append(char(kMap));
        writeSize(out, quint32(map.entries.size()));
        for (const auto& [key, item] : map.entries) {
            writeValue(out, key, extension);
            writeValue(out, item, extension);
        }
        return;
    }
    // The tag and size of an enclosing list or map may already be in `out` by now, so after this
    // exception the buffer holds a partial message and must be dropped.
    throw FormatException(QStringLiteral("Unsupported value: ") + QString::fromLatin1(value.typeName()));
}

QVariant StandardMessageCodec::readValue(const QByteArray& in, qsizetype& pos,
                                         const StandardCodecExtension* extension) {
    // The nesting count starts at zero here; reading an inner value through this overload would
    // lose the depth reached so far.
    return readValue(in, pos, extension, 0);
}

// `depth` counts the lists, maps and extension values (records) around the value; reading stops
// before the stack can run out, whichever kinds the nesting mixes.
QVariant StandardMessageCodec::readValue(const QByteArray& in, qsizetype& pos, const StandardCodecExtension* extension,
                                         int depth) {
    const quint8 tag = readByte(in, pos);
    const bool holdsValues = tag == kList || tag == kMap || tag >= StandardCodecExtension::kFirstTypeByte;
    // Checked before any recursion. The outermost container has depth 0, so `kMaxNesting`
    // containers may enclose each other, and a plain value inside the innermost one still passes.
    if (holdsValues && depth >= kMaxNesting) {
        throw FormatException(
            QStringLiteral("Message corrupted: lists, maps and records nested deeper than %1 levels").arg(kMaxNesting));
    }
    switch (tag) {
        case kNull:
            return {};
        case kTrue:
            return true;
        case kFalse:
            return false;
        case kInt32:
            return int(readRaw<qint32>(in, pos));
        case kInt64:
            return qlonglong(readRaw<qint64>(in, pos));
        case kFloat64: {
            readAlign(in, pos, 8);
            const quint64 bits = readRaw<quint64>(in, pos);
            double d;
            std::memcpy(&d, &bits, 8);
            return d;
        }
        case kString: {
            const quint32 size = readSize(in, pos);
            // The size comes from the message, so it is checked before the bytes are copied.
            need(in, pos, qsizetype(size));
            QString text = QString::fromUtf8(in.constData() + pos, qsizetype(size));
            pos += size;
            return text;
        }
        case kUint8List: {
            const quint32 size = readSize(in, pos);
            need(in, pos, qsizetype(size));
            QByteArray bytes(in.constData() + pos, qsizetype(size));
            pos += size;
            return bytes;
        }
        case kList: {
            const quint32 size = readSize(in, pos);
            need(in, pos, qsizetype(size));  // every element takes at least one byte
            QVariantList list;
            // The check above bounds this allocation: a list claiming 1000 elements with 20 bytes
            // left has already thrown.
            list.reserve(qsizetype(size));
            for (quint32 i = 0; i < size; ++i) {
                list.append(readValue(in, pos, extension, depth + 1));
            }
            return list;
        }
        case kMap: {
            const quint32 size = readSize(in, pos);
            // Key and value take at least a tag byte each, so 3 entries need 6 bytes or more.
            need(in, pos, qsizetype(size) * 2);
            ChannelMapEntries entries;
            bool textKeys = true;
            for (quint32 i = 0; i < size; ++i) {
                QVariant key = readValue(in, pos, extension, depth + 1);
                QVariant item = readValue(in, pos, extension, depth + 1);
                // Tested before `key` is moved from. One key of another type settles it for the
                // whole map; an empty map counts as text-keyed.
                textKeys = textKeys && key.typeId() == QMetaType::QString;
                entries.entries.append({std::move(key), std::move(item)});
            }
            // Mixed or non-string keys keep the entry list, with its order and duplicates. Callers
            // must be ready for either result type.
            if (!textKeys) {
                return QVariant::fromValue(entries);
            }
            QVariantMap map;
            for (const auto& [key, item] : entries.entries) {
                // A repeated key keeps its last value, and the result is sorted by key instead of
                // following message order.
                map.insert(key.toString(), item);
            }
            return map;
        }
        default:
            if (extension && tag >= StandardCodecExtension::kFirstTypeByte) {
                // An empty result means the extension doesn't know the tag, which then fails like
                // any unknown type. It receives the depth of this value itself, not one more.
                if (auto value = extension->readExtensionValue(tag, in, pos, depth)) {
                    return *value;
                }
            }
            throw FormatException(QStringLiteral("Message corrupted: unknown type %1").arg(tag));
    }
}

QByteArray StandardMessageCodec::encodeMessage(const QVariant& value, const StandardCodecExtension* extension) {
    QByteArray out;
    writeValue(out, value, extension);
    return out;
}

QVariant StandardMessageCodec::decodeMessage(const QByteArray& bytes, const StandardCodecExtension* extension) {
    // No bytes at all give the same invalid variant as an encoded null, the single byte 00.
    if (bytes.isEmpty()) {
        return {};
    }
    qsizetype pos = 0;
    QVariant value = readValue(bytes, pos, extension, 0);
    // A message is exactly one value, so leftover bytes mean that the two sides disagree about the
    // format.
    if (pos != bytes.size()) {
        throw FormatException(QStringLiteral("Message corrupted: trailing bytes"));
    }
    return value;
}

// Writes name and arguments back to back, with no count or envelope byte. A call "ping" without
// arguments becomes 07 04 70 69 6E 67 00; the final null is required, since decoding reads two
// values.
QByteArray StandardMethodCodec::encodeMethodCall(const MethodCall& call) {
    QByteArray out;
    StandardMessageCodec::writeValue(out, call.method);
    StandardMessageCodec::writeValue(out, call.arguments);
    return out;
}

MethodCall StandardMethodCodec::decodeMethodCall(const QByteArray& bytes) {
    qsizetype pos = 0;
    const QVariant method = StandardMessageCodec::readValue(bytes, pos);
    const QVariant arguments = StandardMessageCodec::readValue(bytes, pos);
    if (method.typeId() != QMetaType::QString || pos != bytes.size()) {
        throw FormatException(QStringLiteral("Invalid method call"));
    }
    return {method.toString(), arguments};
}

QByteArray StandardMethodCodec::encodeSuccessEnvelope(const QVariant& result) {
    QByteArray out;
    // The leading byte tells the reply kinds apart: 0 for success, 1 for an error. It also counts
    // toward the alignment of a double in the result.
    out.append(char(0));
    StandardMessageCodec::writeValue(out, result);
    return out;
}

QByteArray StandardMethodCodec::encodeErrorEnvelope(const QString& code, const std::optional<QString>& message,
                                                    const QVariant& details) {
    QByteArray out;
    out.append(char(1));
    StandardMessageCodec::writeValue(out, code);
    // An absent message is written as null (00) and an empty one as an empty string (07 00), so
    // decoding can tell them apart.
    StandardMessageCodec::writeValue(out, message ? QVariant(*message) : QVariant());
    StandardMessageCodec::writeValue(out, details);
    return out;
}

// Empty input throws at the first byte, so callers have to handle the "not implemented" reply
// beforehand, as `MethodChannel::invokeMethod` does.
MethodEnvelope StandardMethodCodec::decodeEnvelope(const QByteArray& bytes) {
    qsizetype pos = 0;
    const quint8 kind = readByte(bytes, pos);
    MethodEnvelope envelope;
    if (kind == 0) {
        envelope.result = StandardMessageCodec::readValue(bytes, pos);
    } else if (kind == 1) {
        envelope.success = false;
        const QVariant code = StandardMessageCodec::readValue(bytes, pos);
        const QVariant message = StandardMessageCodec::readValue(bytes, pos);
        envelope.details = StandardMessageCodec::readValue(bytes, pos);
        // Checked after all three values are read; the code must be a string, while the message
        // may also be null.
        if (code.typeId() != QMetaType::QString || (message.isValid() && message.typeId() != QMetaType::QString)) {
            throw FormatException(QStringLiteral("Invalid error envelope"));
        }
        envelope.code = code.toString();
        if (message.isValid()) {
            envelope.message = message.toString();
        }
    } else {
        throw FormatException(QStringLiteral("Invalid envelope"));
    }
    if (pos != bytes.size()) {
        throw FormatException(QStringLiteral("Invalid envelope: trailing bytes"));
    }
    return envelope;
}

}  // namespace qp
