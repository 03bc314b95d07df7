/*
 * Carries calls between the application and native BLE module code over named binary channels.
 * bleBridgeHostCall encodes an argument list, waits for the reply and unpacks its envelope into a
 * result or a PlatformException. setBleBridgeCallbackHandler does the reverse: it decodes an
 * incoming list, runs the handler and answers with an empty list or an error list. The
 * BleBridgeFields readers check values by position without converting types, and the record and
 * enum functions at the end write and read the typed values inside those messages.
 */
#include "ivt_ble/ble_bridge_channel.h"

#include <QDebug>

#include "fluxon_component/async/completer.h"

namespace qp {

namespace {

// Returns a reference to the pointer so that get and set work on one slot, which is created on
// first use and therefore does not depend on the order of static initialization.
BinaryMessenger*& messengerSlot() {
    static BinaryMessenger* messenger = nullptr;
    return messenger;
}

QString whatText(const char* what) { return QLatin1String(what); }

[[noreturn]] void wrongType(const char* what) {
    throw FormatException(QStringLiteral("Invalid value for ") + whatText(what));
}

[[noreturn]] void missing(const char* what) {
    throw FormatException(QStringLiteral("Non-null value expected for ") + whatText(what));
}

// Both integer widths are accepted, since a number may be held in either. Bool and double are not
// integers here.
bool isInteger(const QVariant& v) { return v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong; }

}  // namespace

BinaryMessenger* BleBridgeMessenger::get() {
    if (!messengerSlot()) {
        // Nobody serves any channel on it: host calls fail as on a build without the module SDKs.
        static BinaryMessenger unserved;
        return &unserved;
    }
    return messengerSlot();
}

// Keeps the bare pointer without owning it, so the messenger must outlive its use here. Setting
// null brings back the unserved messenger of get.
void BleBridgeMessenger::set(BinaryMessenger* messenger) { messengerSlot() = messenger; }

QString bleBridgeChannelName(const QString& package, const QString& api, const QString& method) {
    return QLatin1String(kBleBridgeChannelPrefix) + QLatin1Char('.') + package + QLatin1Char('.') + api +
           QLatin1Char('.') + method;
}

QCoro::Task<QVariant> bleBridgeHostCall(BinaryMessenger* messenger, QString channel, QVariant arguments,
                                        const StandardCodecExtension* codec) {
    Completer<QByteArray> replied;
    // The callback holds its own copy of the completer, so the reply may come during send or long
    // after. The isCompleted test ignores a second reply.
    messenger->send(channel, StandardMessageCodec::encodeMessage(arguments, codec),
                    [replied](const QByteArray& reply) mutable {
                        if (!replied.isCompleted()) replied.complete(reply);
                    });
    auto waiting = replied.future();
    const QByteArray reply = co_await std::move(waiting);
    const QVariant decoded = StandardMessageCodec::decodeMessage(reply, codec);
    // A reply without a value means that nobody serves the channel. This has to be tested before
    // the list check, which would report it as a malformed reply instead.
    if (!decoded.isValid()) {
        throw PlatformException(QStringLiteral("channel-error"),
                                QStringLiteral("Unable to establish connection on channel: \"%1\".").arg(channel),
                                QVariant());
    }
    if (decoded.typeId() != QMetaType::QVariantList)
        throw FormatException(QStringLiteral("Invalid reply on channel ") + channel);
    const QVariantList list = decoded.toList();
    // The list length alone separates the outcomes: [] is success without a result, [x] is success
    // with x, two or more elements are an error. A result that is itself a list arrives nested, as
    // in [[1, 2]], and so still has length 1.
    if (list.size() > 1) {
        const QVariant code = list.at(0);
        const QVariant message = list.at(1);
        // The code must be a text, while the message may be none, which is passed on as an absent
        // message.
        if (code.typeId() != QMetaType::QString || (message.isValid() && message.typeId() != QMetaType::QString))
            throw FormatException(QStringLiteral("Invalid error reply on channel ") + channel);
        throw PlatformException(code.toString(),
                                message.isValid() ? std::optional<QString>(message.toString()) : std::nullopt,
                                list.size() > 2 ? list.at(2) : QVariant());
    }
    co_return list.isEmpty() ? QVariant() : list.at(0);
}

QVariant bleBridgeRequireResult(const QVariant& result) {
    if (!result.isValid()) {
        throw PlatformException(QStringLiteral("null-error"),
                                QStringLiteral("Host platform returned null value for non-null return value."),
                                QVariant());
    }
    return result;
}

void setBleBridgeCallbackHandler(BinaryMessenger* messenger, const QString& channel,
                                 const StandardCodecExtension* codec, BleBridgeCallbackHandler handler) {
    if (!handler) {
        messenger->setMessageHandler(channel, {});
        return;
    }
    // The codec is captured as a pointer and used for each message, so it must live as long as the
    // handler stays installed.
    messenger->setMessageHandler(
        channel, [channel, codec, handler = std::move(handler)](const QByteArray& message, const BinaryReply& reply) {
            auto fail = [&](const QString& code, const std::optional<QString>& text, const QVariant& details) {
                qWarning().noquote() << "[ble bridge]" << channel << "failed:" << code << text.value_or(QString());
                reply(StandardMessageCodec::encodeMessage(
                    QVariantList{code, text ? QVariant(*text) : QVariant(), details}, codec));
            };
            try {
                const QVariant decoded = StandardMessageCodec::decodeMessage(message, codec);
                if (decoded.typeId() != QMetaType::QVariantList)
                    throw FormatException(QStringLiteral("Argument list expected"));
                handler(decoded.toList());
            } catch (const PlatformException& e) {
                fail(e.code, e.message, e.details);
                return;
            } catch (const std::exception& e) {
                fail(QStringLiteral("error"), QString::fromUtf8(e.what()), QVariant());
                return;
            }
            // The success reply stands outside the try block and both catch branches return, so a
            // message is answered once: a failure while replying here cannot trigger a second,
            // error reply.
            reply(StandardMessageCodec::encodeMessage(QVariantList{}, codec));
        });
}

namespace BleBridgeFields {

// Only the upper end is checked, so index must not be negative. A list shorter than expected reads
// as if its trailing fields were none.
QVariant at(const QVariantList& fields, int index) { return index < fields.size() ? fields.at(index) : QVariant(); }

// Absence is tested before the type, so none is not mistaken for a wrong type. The type must match
// exactly; QVariant would otherwise convert a number 5 to "5".
std::optional<QString> optionalText(const QVariantList& fields, int index, const char* what) {
    const QVariant v = at(fields, index);
    if (!v.isValid()) return std::nullopt;
    if (v.typeId() != QMetaType::QString) wrongType(what);
    return v.toString();
}

QString requiredText(const QVariantList& fields, int index, const char* what) {
    auto v = optionalText(fields, index, what);
    if (!v) missing(what);
    return *v;
}

bool requiredBool(const QVariantList& fields, int index, const char* what) {
    const QVariant v = at(fields, index);
    if (!v.isValid()) missing(what);
    if (v.typeId() != QMetaType::Bool) wrongType(what);
    return v.toBool();
}

std::optional<qint64> optionalInt(const QVariantList& fields, int index, const char* what) {
    const QVariant v = at(fields, index);
    if (!v.isValid()) return std::nullopt;
    if (!isInteger(v)) wrongType(what);
    return v.toLongLong();
}

// Zero is a value like any other; only an absent field counts as missing.
qint64 requiredInt(const QVariantList& fields, int index, const char* what) {
    auto v = optionalInt(fields, index, what);
    if (!v) missing(what);
    return *v;
}

std::optional<QByteArray> optionalBytes(const QVariantList& fields, int index, const char* what) {
    const QVariant v = at(fields, index);
    if (!v.isValid()) return std::nullopt;
    if (v.typeId() != QMetaType::QByteArray) wrongType(what);
    return v.toByteArray();
}

// An empty byte array passes, because the test is for presence and not for length.
QByteArray requiredBytes(const QVariantList& fields, int index, const char* what) {
    auto v = optionalBytes(fields, index, what);
    if (!v) missing(what);
    return *v;
}

std::optional<QVariantList> optionalList(const QVariantList& fields, int index, const char* what) {
    const QVariant v = at(fields, index);
    if (!v.isValid()) return std::nullopt;
    if (v.typeId() != QMetaType::QVariantList) wrongType(what);
    return v.toList();
}

QVariantList requiredList(const QVariantList& fields, int index, const char* what) {
    auto v = optionalList(fields, index, what);
    if (!v) missing(what);
    return *v;
}

// Entries go through optionalText, so none entries keep their place in the result, while a single
// entry of another type fails the whole list.
std::optional<QList<std::optional<QString>>> optionalTextList(const QVariantList& fields, int index, const char* what) {
    auto list = optionalList(fields, index, what);
    if (!list) return std::nullopt;
    QList<std::optional<QString>> out;
    out.reserve(list->size());
    for (int i = 0; i < list->size(); ++i) out.append(optionalText(*list, i, what));
    return out;
}

QList<std::optional<QString>> requiredTextList(const QVariantList& fields, int index, const char* what) {
    auto v = optionalTextList(fields, index, what);
    if (!v) missing(what);
    return *v;
}

// None becomes an invalid QVariant, which still fills its position in a field list. Leaving it out
// would shift the later fields, which are read by index.
QVariant fromOptional(const std::optional<QString>& v) { return v ? QVariant(*v) : QVariant(); }
QVariant fromOptional(const std::optional<qint64>& v) { return v ? QVariant(*v) : QVariant(); }
QVariant fromOptional(const std::optional<QByteArray>& v) { return v ? QVariant(*v) : QVariant(); }

QVariant fromTextList(const QList<std::optional<QString>>& v) {
    QVariantList out;
    out.reserve(v.size());
    for (const auto& entry : v) out.append(fromOptional(entry));
    return out;
}

QVariant fromOptional(const std::optional<QList<std::optional<QString>>>& v) {
    return v ? fromTextList(*v) : QVariant();
}

// The range is checked on the 64-bit value before the cast, so a large number cannot wrap into a
// valid index. With count 3, the indexes 0 to 2 pass and 3 throws.
std::optional<int> enumIndex(const QVariant& value, int count, const char* what) {
    if (!value.isValid()) return std::nullopt;
    if (!isInteger(value)) wrongType(what);
    const qint64 index = value.toLongLong();
    if (index < 0 || index >= count)
        throw FormatException(QStringLiteral("Index %1 out of range for ").arg(index) + whatText(what));
    return static_cast<int>(index);
}

}  // namespace BleBridgeFields

// Fields carry no names in the message, so their order must match the positions the reading side
// uses.
void writeBleBridgeRecord(QByteArray& out, quint8 type, const QVariantList& fields,
                          const StandardCodecExtension* codec) {
    out.append(static_cast<char>(type));
    StandardMessageCodec::writeValue(out, fields, codec);
}

void writeBleBridgeEnum(QByteArray& out, quint8 type, int index) {
    out.append(static_cast<char>(type));
    StandardMessageCodec::writeValue(out, index);
}

// Expects pos just behind the type byte. The nesting depth is passed on one higher because the
// field list lies inside the record and may hold further records.
QVariantList readBleBridgeRecordFields(const QByteArray& in, qsizetype& pos, const StandardCodecExtension* codec,
                                       int depth, const char* what) {
    const QVariant fields = StandardMessageCodec::readValue(in, pos, codec, depth + 1);
    if (fields.typeId() != QMetaType::QVariantList)
        throw FormatException(QStringLiteral("Field list expected for ") + whatText(what));
    return fields.toList();
}

}  // namespace qp
