/*
 * Translates between the bridge's C++ types and the messages on its channels. Outgoing requests
 * are packed as positional argument lists and sent by IvtBleHostApi::call; incoming ones are
 * unpacked by the handlers that setUp installs and passed to the callback object. Both directions
 * use the one IvtBleCodec, which adds the peripheral record and two enums to the standard message
 * types. Positions, type bytes and channel names are the contract with the native side, so a
 * change here needs the same change there.
 */
#include "ivt_ble/ivt_ble_messages.h"

namespace qp {

namespace F = BleBridgeFields;

namespace {

const QString kPackage = QStringLiteral("ivt_ble");

// With suffix "two", a name ending in "startScan" ends in "startScan.two"; an empty suffix leaves
// the name alone. Both APIs build their names through this, so the two sides must agree on the
// suffix.
QString withSuffix(const QString& name, const QString& suffix) {
    return suffix.isEmpty() ? name : name + QLatin1Char('.') + suffix;
}

}  // namespace

// The order is the wire format, and decode() reads by the same indexes 0 to 4. An absent optional
// still takes its place, so the later fields never shift. The state goes in as its enum type, not
// as a number, because the codec chooses the encoding by type.
QVariantList IvtCBPeripheral::encode() const {
    return {identifier, F::fromOptional(name), F::fromOptional(rssi), QVariant::fromValue(state),
            F::fromOptional(serviceUuids)};
}

IvtCBPeripheral IvtCBPeripheral::decode(const QVariantList& fields) {
    IvtCBPeripheral p;
    p.identifier = F::requiredText(fields, 0, "IvtCBPeripheral.identifier");
    p.name = F::optionalText(fields, 1, "IvtCBPeripheral.name");
    p.rssi = F::optionalInt(fields, 2, "IvtCBPeripheral.rssi");
    p.state = F::requiredValue<IvtPeripheralState>(fields, 3, "IvtCBPeripheral.state");
    p.serviceUuids = F::optionalTextList(fields, 4, "IvtCBPeripheral.serviceUuids");
    return p;
}

// Built once on first use and kept until the process ends, so its address can be handed to calls
// and handlers that outlive the caller.
const IvtBleCodec& IvtBleCodec::instance() {
    static const IvtBleCodec codec;
    return codec;
}

// Matches the exact metatype, so an enum stored as a plain int isn't recognised here. False means
// that the value is none of the three types and nothing was written to `out`.
bool IvtBleCodec::writeExtensionValue(QByteArray& out, const QVariant& value) const {
    const QMetaType type = value.metaType();
    if (type == QMetaType::fromType<IvtCBPeripheral>()) {
        writeBleBridgeRecord(out, kPeripheral, value.value<IvtCBPeripheral>().encode(), this);
        return true;
    }
    if (type == QMetaType::fromType<IvtPeripheralState>()) {
        writeBleBridgeEnum(out, kPeripheralState, static_cast<int>(value.value<IvtPeripheralState>()));
        return true;
    }
    if (type == QMetaType::fromType<IvtBleState>()) {
        // Enums travel as their numeric value: poweredOn is written as kBleState with 5.
        writeBleBridgeEnum(out, kBleState, static_cast<int>(value.value<IvtBleState>()));
        return true;
    }
    return false;
}

// An empty optional means that the type byte isn't one of this codec's; a known enum type without
// an index gives an optional that holds an empty QVariant instead. `pos` is shared with the nested
// reads, which move it past what they consume.
std::optional<QVariant> IvtBleCodec::readExtensionValue(quint8 type, const QByteArray& in, qsizetype& pos,
                                                        int depth) const {
    switch (type) {
        case kPeripheral:
            return QVariant::fromValue(
                IvtCBPeripheral::decode(readBleBridgeRecordFields(in, pos, this, depth, "IvtCBPeripheral")));
        case kPeripheralState: {
            // The enum's payload is itself an encoded value, read one level deeper. The 4 is the
            // number of IvtPeripheralState values (0 to 3) and must grow with the enum.
            const auto index =
                F::enumIndex(StandardMessageCodec::readValue(in, pos, this, depth + 1), 4, "IvtPeripheralState");
            return index ? QVariant::fromValue(static_cast<IvtPeripheralState>(*index)) : QVariant();
        }
        case kBleState: {
            // The 6 is the number of IvtBleState values, 0 to 5.
            const auto index =
                F::enumIndex(StandardMessageCodec::readValue(in, pos, this, depth + 1), 6, "IvtBleState");
            return index ? QVariant::fromValue(static_cast<IvtBleState>(*index)) : QVariant();
        }
        default:
            return std::nullopt;
    }
}

// The messenger is kept as a plain pointer and not owned, so it must outlive this object.
IvtBleHostApi::IvtBleHostApi(BinaryMessenger* messenger, QString channelSuffix)
    : messenger_(messenger), suffix_(std::move(channelSuffix)) {}

QString IvtBleHostApi::channel(const QString& method) const {
    return withSuffix(bleBridgeChannelName(kPackage, QStringLiteral("IvtBleHostApi"), method), suffix_);
}

// The parameters are taken by value so that they live in the coroutine until the reply arrives.
// The reply carries no result for the caller; an error comes out of the co_await as an exception.
QCoro::Task<void> IvtBleHostApi::call(QString method, QVariant arguments) {
    auto pending = bleBridgeHostCall(messenger_, channel(method), std::move(arguments), &IvtBleCodec::instance());
    co_await std::move(pending);
}

// Calls without parameters send an empty QVariant, not an empty list.
QCoro::Task<void> IvtBleHostApi::startScan() { return call(QStringLiteral("startScan"), QVariant()); }
QCoro::Task<void> IvtBleHostApi::stopScan() { return call(QStringLiteral("stopScan"), QVariant()); }

QCoro::Task<void> IvtBleHostApi::connect(IvtCBPeripheral peripheral) {
    // The whole record goes out, not just the identifier. fromValue keeps its metatype, by which
    // writeExtensionValue recognises it.
    return call(QStringLiteral("connect"), QVariantList{QVariant::fromValue(peripheral)});
}

QCoro::Task<void> IvtBleHostApi::disconnect(IvtCBPeripheral peripheral) {
    return call(QStringLiteral("disconnect"), QVariantList{QVariant::fromValue(peripheral)});
}

QCoro::Task<void> IvtBleHostApi::discoverServices(IvtCBPeripheral peripheral) {
    return call(QStringLiteral("discoverServices"), QVariantList{QVariant::fromValue(peripheral)});
}

QCoro::Task<void> IvtBleHostApi::startService(IvtCBPeripheral peripheral, QString serviceUuid) {
    // Arguments are told apart by position alone: the peripheral first, then the service.
    return call(QStringLiteral("startService"), QVariantList{QVariant::fromValue(peripheral), serviceUuid});
}

QCoro::Task<void> IvtBleHostApi::send(IvtCBPeripheral peripheral, QByteArray bytes) {
    return call(QStringLiteral("send"), QVariantList{QVariant::fromValue(peripheral), bytes});
}

// The same nine names that setUp installs. setUp doesn't read this list, so a new callback has to
// be added in both places.
const QStringList& IvtBleCallbackApi::methods() {
    static const QStringList names{QStringLiteral("scanResult"),
                                   QStringLiteral("connectResult"),
                                   QStringLiteral("discoverServicesResult"),
                                   QStringLiteral("startServiceResult"),
                                   QStringLiteral("disconnectResult"),
                                   QStringLiteral("sendState"),
                                   QStringLiteral("sendResult"),
                                   QStringLiteral("bleStateResult"),
                                   QStringLiteral("receiveData")};
    return names;
}

QString IvtBleCallbackApi::channel(const QString& method, const QString& channelSuffix) {
    return withSuffix(bleBridgeChannelName(kPackage, QStringLiteral("IvtBleCallbackApi"), method), channelSuffix);
}

// The handlers hold `api` as a plain pointer, so setUp must be called with null before that object
// goes away, as the bridge's destructor does.
void IvtBleCallbackApi::setUp(BinaryMessenger* messenger, IvtBleCallbackApi* api, const QString& channelSuffix) {
    const IvtBleCodec* codec = &IvtBleCodec::instance();
    // With a null `api` an empty handler is registered in place of the given one, so no lambda
    // that would use the null pointer is ever installed.
    auto install = [&](const QString& method, BleBridgeCallbackHandler handler) {
        setBleBridgeCallbackHandler(messenger, channel(method, channelSuffix), codec,
                                    api ? std::move(handler) : BleBridgeCallbackHandler());
    };
    install(QStringLiteral("scanResult"), [api](const QVariantList& a) {
        api->scanResult(F::requiredValue<IvtCBPeripheral>(a, 0, "scanResult.peripheral"));
    });
    install(QStringLiteral("connectResult"), [api](const QVariantList& a) {
        // Read in a statement of its own because C++ leaves the order of evaluating call arguments
        // open; this way argument 0 is checked before argument 1. A bad argument throws before the
        // callback is reached.
        const auto p = F::requiredValue<IvtCBPeripheral>(a, 0, "connectResult.peripheral");
        api->connectResult(p, F::requiredBool(a, 1, "connectResult.success"));
    });
    install(QStringLiteral("discoverServicesResult"), [api](const QVariantList& a) {
        const auto p = F::requiredValue<IvtCBPeripheral>(a, 0, "discoverServicesResult.peripheral");
        // The list itself is required, but its entries may be none; the receiver has to filter
        // them.
        api->discoverServicesResult(p, F::requiredTextList(a, 1, "discoverServicesResult.serviceUuids"));
    });
    install(QStringLiteral("startServiceResult"), [api](const QVariantList& a) {
        const auto p = F::requiredValue<IvtCBPeripheral>(a, 0, "startServiceResult.peripheral");
        const QString uuid = F::requiredText(a, 1, "startServiceResult.serviceUuid");
        api->startServiceResult(p, uuid, F::requiredBool(a, 2, "startServiceResult.success"));
    });
    install(QStringLiteral("disconnectResult"), [api](const QVariantList& a) {
        api->disconnectResult(F::requiredValue<IvtCBPeripheral>(a, 0, "disconnectResult.peripheral"));
    });
    install(QStringLiteral("sendState"), [api](const QVariantList& a) {
        const bool flow = F::requiredBool(a, 0, "sendState.flowControl");
        api->sendState(flow, F::requiredInt(a, 1, "sendState.mtu"));
    });
    install(QStringLiteral("sendResult"),
            [api](const QVariantList& a) { api->sendResult(F::requiredBool(a, 0, "sendResult.success")); });
    install(QStringLiteral("bleStateResult"), [api](const QVariantList& a) {
        // Expects the enum type that readExtensionValue produces, not a bare number.
        api->bleStateResult(F::requiredValue<IvtBleState>(a, 0, "bleStateResult.state"));
    });
    install(QStringLiteral("receiveData"),
            [api](const QVariantList& a) { api->receiveData(F::requiredBytes(a, 0, "receiveData.bytes")); });
}

}  // namespace qp
