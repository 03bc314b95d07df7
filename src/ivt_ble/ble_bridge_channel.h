// The mechanism of the BLE-module bridges (the IVT and Feasy module SDKs): one named binary channel
// per method, messages in the standard codec extended by the bridge's record and enum types, and
// the call and reply envelopes of both directions.
//
// Channel names: "<kBleBridgeChannelPrefix>.<package>.<Api>.<method>", for example
// "com.quilletpro.ble_bridge.ivt_ble.IvtBleHostApi.connect".
//
// Host call (application -> native): the message is the list of the arguments (none without
// arguments); the reply is a list: [result] on success, [code, message, details] on failure; no
// reply at all means nobody serves the channel ("channel-error").
//
// Callback (native -> application): the message is the list of the arguments; the reply is the
// empty list on success, [code, message, details] when the handler failed.
#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>

#include "fluxon_component/async/completer.h"
#include "fluxon_component/channel/method_channel.h"
#include "fluxon_component/channel/standard_codec.h"

namespace qp {

// The dotted prefix both sides of every bridge channel use.
inline constexpr const char* kBleBridgeChannelPrefix = "com.quilletpro.ble_bridge";

// The messenger the bridge singletons talk over. The application sets its own at start-up; until
// then a messenger without any handler is used, so every host call fails with "channel-error".
class BleBridgeMessenger {
  public:
    static BinaryMessenger* get();
    static void set(BinaryMessenger* messenger);
};

// "<prefix>.<package>.<api>.<method>".
QString bleBridgeChannelName(const QString& package, const QString& api, const QString& method);

// Sends one host call and gives element 0 of the reply (none for a method without result).
// Fails with PlatformException: "channel-error" when nobody answers, or the code, message and
// details of an error reply. The reply may come later than the call.
QCoro::Task<QVariant> bleBridgeHostCall(BinaryMessenger* messenger, QString channel, QVariant arguments,
                                        const StandardCodecExtension* codec);

// A host call's result that must not be none: fails with "null-error" when it is.
QVariant bleBridgeRequireResult(const QVariant& result);

// The handler of one callback channel: receives the decoded argument list; throwing fails the call.
using BleBridgeCallbackHandler = std::function<void(const QVariantList& arguments)>;

// Installs (or with an empty handler removes) a callback channel's handler with the callback envelope.
void setBleBridgeCallbackHandler(BinaryMessenger* messenger, const QString& channel,
                                 const StandardCodecExtension* codec, BleBridgeCallbackHandler handler);

// Readers of record fields and callback arguments by position. A missing position reads as none;
// a required value that is none, or a value of another type, throws FormatException naming `what`.
namespace BleBridgeFields {

QVariant at(const QVariantList& fields, int index);
QString requiredText(const QVariantList& fields, int index, const char* what);
std::optional<QString> optionalText(const QVariantList& fields, int index, const char* what);
bool requiredBool(const QVariantList& fields, int index, const char* what);
qint64 requiredInt(const QVariantList& fields, int index, const char* what);
std::optional<qint64> optionalInt(const QVariantList& fields, int index, const char* what);
QByteArray requiredBytes(const QVariantList& fields, int index, const char* what);
std::optional<QByteArray> optionalBytes(const QVariantList& fields, int index, const char* what);
// A list of texts whose entries may be none.
QList<std::optional<QString>> requiredTextList(const QVariantList& fields, int index, const char* what);
std::optional<QList<std::optional<QString>>> optionalTextList(const QVariantList& fields, int index, const char* what);
QVariantList requiredList(const QVariantList& fields, int index, const char* what);
std::optional<QVariantList> optionalList(const QVariantList& fields, int index, const char* what);

// A value of one of the bridge's own types (a record or an enum held in the QVariant).
template <typename T>
std::optional<T> optionalValue(const QVariantList& fields, int index, const char* what) {
    const QVariant v = at(fields, index);
    if (!v.isValid()) return std::nullopt;
    if (v.metaType() != QMetaType::fromType<T>())
        throw FormatException(QStringLiteral("Invalid value for ") + QLatin1String(what));
    return v.value<T>();
}

template <typename T>
T requiredValue(const QVariantList& fields, int index, const char* what) {
    auto v = optionalValue<T>(fields, index, what);
    if (!v) throw FormatException(QStringLiteral("Non-null value expected for ") + QLatin1String(what));
    return *v;
}

// The encoding of optional values inside a field list.
QVariant fromOptional(const std::optional<QString>& v);
QVariant fromOptional(const std::optional<qint64>& v);
QVariant fromOptional(const std::optional<QByteArray>& v);
QVariant fromTextList(const QList<std::optional<QString>>& v);
QVariant fromOptional(const std::optional<QList<std::optional<QString>>>& v);

// An enum index read after its type byte: none stays none, an index outside 0..count-1 fails.
std::optional<int> enumIndex(const QVariant& value, int count, const char* what);

}  // namespace BleBridgeFields

// A wait that exists and is not complete yet.
template <typename T>
bool blePending(const std::optional<Completer<T>>& wait) {
    return wait && !wait->isCompleted();
}

// Completes a pending wait; does nothing otherwise.
template <typename T, typename... V>
void bleCompleteIfPending(std::optional<Completer<T>>& wait, V&&... value) {
    if (blePending(wait)) wait->complete(std::forward<V>(value)...);
}

// Writes a record (type byte + list of fields) or an enum (type byte + index).
void writeBleBridgeRecord(QByteArray& out, quint8 type, const QVariantList& fields,
                          const StandardCodecExtension* codec);
void writeBleBridgeEnum(QByteArray& out, quint8 type, int index);
// Reads the field list of a record after its type byte: anything but a list fails.
QVariantList readBleBridgeRecordFields(const QByteArray& in, qsizetype& pos, const StandardCodecExtension* codec,
                                       int depth, const char* what);

}  // namespace qp

namespace qp::BleBridgeFields {

// A list of records of one bridge type whose entries may be none.
template <typename T>
std::optional<QList<std::optional<T>>> optionalRecordList(const QVariantList& fields, int index, const char* what) {
    auto list = optionalList(fields, index, what);
    if (!list) return std::nullopt;
    QList<std::optional<T>> out;
    out.reserve(list->size());
    for (int i = 0; i < list->size(); ++i) out.append(optionalValue<T>(*list, i, what));
    return out;
}

template <typename T>
QList<std::optional<T>> requiredRecordList(const QVariantList& fields, int index, const char* what) {
    auto v = optionalRecordList<T>(fields, index, what);
    if (!v) throw FormatException(QStringLiteral("Non-null value expected for ") + QLatin1String(what));
    return *v;
}

template <typename T>
QVariant fromRecordList(const QList<std::optional<T>>& list) {
    QVariantList out;
    out.reserve(list.size());
    for (const auto& entry : list) out.append(entry ? QVariant::fromValue(*entry) : QVariant());
    return out;
}

template <typename T>
QVariant fromOptionalRecordList(const std::optional<QList<std::optional<T>>>& list) {
    return list ? fromRecordList(*list) : QVariant();
}

}  // namespace qp::BleBridgeFields
