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

class StandardMessageCodec {
  public:
    static QByteArray encodeMessage(const QVariant& value);
    // Throws FormatException for bytes that are not one whole encoded value.
    static QVariant decodeMessage(const QByteArray& bytes);

    static void writeValue(QByteArray& out, const QVariant& value);
    // Reads one value at `pos`; every length is checked against the bytes present, and lists and
    // maps nested deeper than kMaxNesting fail like any other corrupted message.
    static QVariant readValue(const QByteArray& in, qsizetype& pos);

    static constexpr int kMaxNesting = 512;

  private:
    static QVariant readValue(const QByteArray& in, qsizetype& pos, int depth);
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
