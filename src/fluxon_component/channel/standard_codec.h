// The binary message codec of the platform channels between the runner and the application
// library, and the method codec on top of it (method calls and success / error envelopes).
//
// Values: null (an invalid QVariant), bool, 32/64-bit integers, double, QString, QByteArray
// (byte list), QVariantList and maps. A map whose keys are all texts is a QVariantMap; any other
// map decodes to `ChannelMapEntries`, so that a receiver can tell it is not a map with text keys.
#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <optional>
#include <utility>

#include "fluxon_component/format_exception.h"

namespace qp {

struct ChannelMapEntries {
    QList<std::pair<QVariant, QVariant>> entries;
};

class StandardCodecExtension;

class StandardMessageCodec {
  public:
    // Lists, maps and extension values (records) nest at most this deep, counted together; deeper
    // input fails like any other corrupted message instead of exhausting the stack.
    static constexpr int kMaxNesting = 512;

    // With an extension, its values are written and read wherever they occur, inside lists and maps
    // too; everything else goes through the standard encoding.
    static QByteArray encodeMessage(const QVariant& value, const StandardCodecExtension* extension = nullptr);
    // Throws FormatException for bytes that are not one whole encoded value.
    static QVariant decodeMessage(const QByteArray& bytes, const StandardCodecExtension* extension = nullptr);

    static void writeValue(QByteArray& out, const QVariant& value, const StandardCodecExtension* extension = nullptr);
    // Reads one value at `pos`; every length is checked against the bytes present.
    static QVariant readValue(const QByteArray& in, qsizetype& pos, const StandardCodecExtension* extension = nullptr);
    // The same, `depth` lists or maps down (an extension reads its nested values this way).
    static QVariant readValue(const QByteArray& in, qsizetype& pos, const StandardCodecExtension* extension, int depth);
};

// Extra value types of a codec, written as one type byte of their own (129 and above: the
// standard codec uses 0 to 15) followed by standard values.
class StandardCodecExtension {
  public:
    static constexpr quint8 kFirstTypeByte = 129;

    virtual ~StandardCodecExtension() = default;
    // Writes `value` when it is one of the extension's types and answers true; false leaves it to
    // the standard encoding.
    virtual bool writeExtensionValue(QByteArray& out, const QVariant& value) const = 0;
    // Reads the value of a type byte of the extension, after the type byte (`depth` is the nesting
    // depth of that value; the values inside it are read with readValue at depth + 1, which keeps
    // the nesting bound). Answers nullopt for a type byte it does not know.
    // Throws FormatException for a value that does not make one of its types.
    virtual std::optional<QVariant> readExtensionValue(quint8 type, const QByteArray& in, qsizetype& pos,
                                                       int depth) const = 0;
};

struct MethodCall {
    QString method;
    QVariant arguments;
};

// A decoded reply envelope: success with a value, or an error with code, message and details.
struct MethodEnvelope {
    bool success = true;
    QVariant result;
    QString code;
    std::optional<QString> message;
    QVariant details;
};

class StandardMethodCodec {
  public:
    static QByteArray encodeMethodCall(const MethodCall& call);
    static MethodCall decodeMethodCall(const QByteArray& bytes);
    static QByteArray encodeSuccessEnvelope(const QVariant& result);
    static QByteArray encodeErrorEnvelope(const QString& code, const std::optional<QString>& message,
                                          const QVariant& details);
    // Throws FormatException for a malformed envelope. An empty reply is "not implemented" and is
    // not an envelope: callers check for it first.
    static MethodEnvelope decodeEnvelope(const QByteArray& bytes);
};

}  // namespace qp

Q_DECLARE_METATYPE(qp::ChannelMapEntries)
