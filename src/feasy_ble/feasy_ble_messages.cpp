/*
 * Translates the bridge's records and enums to and from the message codec and carries calls both
 * ways over named channels. A record becomes a list of fields in a fixed order, and its decode
 * reads the same positions back, so the two have to change together and in step with the native
 * side. Records and enums nested in such a list stay typed QVariants, for which the codec calls
 * writeExtensionValue and readExtensionValue again. Outgoing calls pass through
 * FeasyBleHostApi::call and incoming ones through the handlers installed by setUp, both with the
 * one codec instance.
 */
#include "feasy_ble/feasy_ble_messages.h"

namespace qp::feasy_ble {

namespace F = BleBridgeFields;

namespace {

// Goes into the channel names of both APIs, so a change here cuts off a native side that still
// uses the old text.
const QString kPackage = QStringLiteral("feasy_ble");

// Name "a" with suffix "b" gives "a.b"; without a suffix the name stays as it is, with no trailing
// dot.
QString withSuffix(const QString& name, const QString& suffix) {
    return suffix.isEmpty() ? name : name + QLatin1Char('.') + suffix;
}

// Accepts only a value that holds exactly E. On false nothing has been written to out, so the next
// writer in the chain can try. ConnectState::disconnect, for example, is passed on as type 140
// with the integer 2.
template <typename E>
bool writeEnum(QByteArray& out, const QVariant& value, quint8 type) {
    if (value.metaType() != QMetaType::fromType<E>()) return false;
    writeBleBridgeEnum(out, type, static_cast<int>(value.value<E>()));
    return true;
}

// The index is itself a complete codec value, read one nesting level deeper. The cast to E checks
// nothing, so count has to equal the number of enumerators. Without an index the result is an
// invalid QVariant, which still counts as a value read, unlike the nullopt for an unknown type
// byte.
template <typename E>
QVariant readEnum(const QByteArray& in, qsizetype& pos, const StandardCodecExtension* codec, int depth, int count,
                  const char* what) {
    const auto index = F::enumIndex(StandardMessageCodec::readValue(in, pos, codec, depth + 1), count, what);
    return index ? QVariant::fromValue(static_cast<E>(*index)) : QVariant();
}

// Works like writeEnum, but passes the codec on, because the list from encode() may hold further
// records and enums that only this codec can write.
template <typename R>
bool writeRecord(QByteArray& out, const QVariant& value, quint8 type, const StandardCodecExtension* codec) {
    if (value.metaType() != QMetaType::fromType<R>()) return false;
    writeBleBridgeRecord(out, type, value.value<R>().encode(), codec);
    return true;
}

// The whole field list is read first, nested records included, and only then does decode build R
// from it.
template <typename R>
QVariant readRecord(const QByteArray& in, qsizetype& pos, const StandardCodecExtension* codec, int depth,
                    const char* what) {
    return QVariant::fromValue(R::decode(readBleBridgeRecordFields(in, pos, codec, depth, what)));
}

}  // namespace

// A value is tied to its field only by its position: index 2 is the value, index 3 the
// descriptors. Enums are wrapped with QVariant::fromValue to keep their own type, since the codec
// picks the writer by that type.
QVariantList Characteristic::encode() const {
    return {uuid,
            QVariant::fromValue(properties),
            F::fromOptional(value),
            F::fromOptional(descriptors),
            isNotifying,
            isBroadcasted};
}

// Fields declared as std::optional use the optional readers and the others the required ones; the
// index is the position in encode().
Characteristic Characteristic::decode(const QVariantList& f) {
    Characteristic c;
    c.uuid = F::requiredText(f, 0, "Characteristic.uuid");
    c.properties = F::requiredValue<CharacteristicProperties>(f, 1, "Characteristic.properties");
    c.value = F::optionalBytes(f, 2, "Characteristic.value");
    c.descriptors = F::optionalTextList(f, 3, "Characteristic.descriptors");
    c.isNotifying = F::requiredBool(f, 4, "Characteristic.isNotifying");
    c.isBroadcasted = F::requiredBool(f, 5, "Characteristic.isBroadcasted");
    return c;
}

QVariantList Service::encode() const { return {uuid, isPrimary, F::fromRecordList(characteristics)}; }

Service Service::decode(const QVariantList& f) {
    Service s;
    s.uuid = F::requiredText(f, 0, "Service.uuid");
    s.isPrimary = F::requiredBool(f, 1, "Service.isPrimary");
    // The list is required but its entries are optional, so code that walks the characteristics
    // has to test each entry before using it.
    s.characteristics = F::requiredRecordList<Characteristic>(f, 2, "Service.characteristics");
    return s;
}

// services may be missing as a whole as well as entry by entry, hence a different list helper from
// the one in Service::encode.
QVariantList CBPeripheral::encode() const {
    return {identifier,
            F::fromOptional(name),
            F::fromOptional(rssi),
            QVariant::fromValue(state),
            F::fromOptionalRecordList(services),
            canSendWriteWithoutResponse,
            ancsAuthorized};
}

CBPeripheral CBPeripheral::decode(const QVariantList& f) {
    CBPeripheral p;
    p.identifier = F::requiredText(f, 0, "CBPeripheral.identifier");
    p.name = F::optionalText(f, 1, "CBPeripheral.name");
    p.rssi = F::optionalInt(f, 2, "CBPeripheral.rssi");
    // Nested values have already been through the codec when decode runs: a field written under
    // type byte 138 arrives as a PeripheralState, not as a bare integer.
    p.state = F::requiredValue<PeripheralState>(f, 3, "CBPeripheral.state");
    p.services = F::optionalRecordList<Service>(f, 4, "CBPeripheral.services");
    p.canSendWriteWithoutResponse = F::requiredBool(f, 5, "CBPeripheral.canSendWriteWithoutResponse");
    p.ancsAuthorized = F::requiredBool(f, 6, "CBPeripheral.ancsAuthorized");
    return p;
}

QVariantList AdvertisementData::encode() const {
    return {F::fromOptional(txPowerLevel), F::fromOptional(localName), F::fromOptional(manufacturerData),
            F::fromOptional(serviceUuids), F::fromOptional(isConnectable)};
}

AdvertisementData AdvertisementData::decode(const QVariantList& f) {
    AdvertisementData a;
    a.txPowerLevel = F::optionalInt(f, 0, "AdvertisementData.txPowerLevel");
    a.localName = F::optionalText(f, 1, "AdvertisementData.localName");
    a.manufacturerData = F::optionalBytes(f, 2, "AdvertisementData.manufacturerData");
    a.serviceUuids = F::optionalTextList(f, 3, "AdvertisementData.serviceUuids");
    // An optional integer here, while Peripheral has a required bool of the same name; the two
    // need different readers.
    a.isConnectable = F::optionalInt(f, 4, "AdvertisementData.isConnectable");
    return a;
}

// The list has one entry even when info is empty, so index 0 exists for decode.
QVariantList DeviceInfo::encode() const { return {F::fromOptional(info)}; }

DeviceInfo DeviceInfo::decode(const QVariantList& f) { return DeviceInfo{F::optionalText(f, 0, "DeviceInfo.info")}; }

// An absent deviceInfo is sent as an invalid QVariant instead of being left out; otherwise the
// nine fields after it would move down by one index.
QVariantList Peripheral::encode() const {
    return {deviceInfo ? QVariant::fromValue(*deviceInfo) : QVariant(),
            QVariant::fromValue(peripheral),
            rssi,
            QVariant::fromValue(advertisementData),
            isConnectable,
            QVariant::fromValue(facpType),
            mtu,
            packetInterval,
            QVariant::fromValue(sendState),
            QVariant::fromValue(connectType)};
}

Peripheral Peripheral::decode(const QVariantList& f) {
    Peripheral p;
    // The only one of the ten fields that may be missing.
    p.deviceInfo = F::optionalValue<DeviceInfo>(f, 0, "Peripheral.deviceInfo");
    p.peripheral = F::requiredValue<CBPeripheral>(f, 1, "Peripheral.peripheral");
    p.rssi = F::requiredInt(f, 2, "Peripheral.rssi");
    p.advertisementData = F::requiredValue<AdvertisementData>(f, 3, "Peripheral.advertisementData");
    p.isConnectable = F::requiredBool(f, 4, "Peripheral.isConnectable");
    p.facpType = F::requiredValue<FacpType>(f, 5, "Peripheral.facpType");
    p.mtu = F::requiredInt(f, 6, "Peripheral.mtu");
    p.packetInterval = F::requiredInt(f, 7, "Peripheral.packetInterval");
    p.sendState = F::requiredValue<PeripheralSendState>(f, 8, "Peripheral.sendState");
    p.connectType = F::requiredValue<PeripheralConnectType>(f, 9, "Peripheral.connectType");
    return p;
}

// The function-local static is built once, on first use, and keeps its address until the program
// ends. The channel code relies on that, as it is handed a pointer to the codec.
const FeasyBleCodec& FeasyBleCodec::instance() {
    static const FeasyBleCodec codec;
    return codec;
}

// Tries the writers in turn and stops at the first whose type is that of v. The types exclude each
// other, so their order does not change the result. False means that none fits, as for a plain
// string. A new record or enum needs an entry here and one in readExtensionValue under the same
// type byte.
bool FeasyBleCodec::writeExtensionValue(QByteArray& out, const QVariant& v) const {
    return writeRecord<Characteristic>(out, v, kCharacteristic, this) ||
           writeRecord<CBPeripheral>(out, v, kCBPeripheral, this) || writeRecord<Service>(out, v, kService, this) ||
           writeRecord<AdvertisementData>(out, v, kAdvertisementData, this) ||
           writeRecord<DeviceInfo>(out, v, kDeviceInfo, this) || writeRecord<Peripheral>(out, v, kPeripheral, this) ||
           writeEnum<PeripheralSendState>(out, v, kPeripheralSendState) ||
           writeEnum<PeripheralConnectType>(out, v, kPeripheralConnectType) || writeEnum<FacpType>(out, v, kFacpType) ||
           writeEnum<PeripheralState>(out, v, kPeripheralState) ||
           writeEnum<CharacteristicProperties>(out, v, kCharacteristicProperties) ||
           writeEnum<ConnectState>(out, v, kConnectState) || writeEnum<BleState>(out, v, kBleState);
}

// The counterpart of writeExtensionValue: the type byte picks the reader, and the reader moves pos
// past what it takes from in.
std::optional<QVariant> FeasyBleCodec::readExtensionValue(quint8 type, const QByteArray& in, qsizetype& pos,
                                                          int depth) const {
    switch (type) {
        case kCharacteristic:
            return readRecord<Characteristic>(in, pos, this, depth, "Characteristic");
        case kCBPeripheral:
            return readRecord<CBPeripheral>(in, pos, this, depth, "CBPeripheral");
        case kService:
            return readRecord<Service>(in, pos, this, depth, "Service");
        case kAdvertisementData:
            return readRecord<AdvertisementData>(in, pos, this, depth, "AdvertisementData");
        case kDeviceInfo:
            return readRecord<DeviceInfo>(in, pos, this, depth, "DeviceInfo");
        case kPeripheral:
            return readRecord<Peripheral>(in, pos, this, depth, "Peripheral");
        case kPeripheralSendState:
            // The number before the name is the count of enumerators and has to grow with the
            // enum. BleState runs from 0 to 5, for example, so its count is 6.
            return readEnum<PeripheralSendState>(in, pos, this, depth, 2, "PeripheralSendState");
        case kPeripheralConnectType:
            return readEnum<PeripheralConnectType>(in, pos, this, depth, 3, "PeripheralConnectType");
        case kFacpType:
            return readEnum<FacpType>(in, pos, this, depth, 2, "FacpType");
        case kPeripheralState:
            return readEnum<PeripheralState>(in, pos, this, depth, 4, "PeripheralState");
        case kCharacteristicProperties:
            return readEnum<CharacteristicProperties>(in, pos, this, depth, 10, "CharacteristicProperties");
        case kConnectState:
            return readEnum<ConnectState>(in, pos, this, depth, 3, "ConnectState");
        case kBleState:
            return readEnum<BleState>(in, pos, this, depth, 6, "BleState");
        default:
            // Tells the caller that the type byte is not one of 129 to 141; pos has not moved.
            return std::nullopt;
    }
}

FeasyBleHostApi::FeasyBleHostApi(BinaryMessenger* messenger, QString channelSuffix)
    : messenger_(messenger), suffix_(std::move(channelSuffix)) {}

QString FeasyBleHostApi::channel(const QString& method) const {
    return withSuffix(bleBridgeChannelName(kPackage, QStringLiteral("FeasyBleHostApi"), method), suffix_);
}

// The shared path of the host calls. It is not a coroutine itself, so messenger_ and suffix_ are
// read at once, before anything can suspend. An invalid QVariant stands for a call without
// arguments; otherwise arguments is a list with one entry per parameter.
QCoro::Task<QVariant> FeasyBleHostApi::call(QString method, QVariant arguments) {
    return bleBridgeHostCall(messenger_, channel(method), std::move(arguments), &FeasyBleCodec::instance());
}

QCoro::Task<bool> FeasyBleHostApi::startScan() {
    auto pending = call(QStringLiteral("startScan"), QVariant());
    const QVariant reply = co_await std::move(pending);
    const QVariant result = bleBridgeRequireResult(reply);
    // The type is tested first because toBool() would also convert other types, turning the number
    // 1 into true, for example.
    if (result.typeId() != QMetaType::Bool)
        throw FormatException(QStringLiteral("Invalid value for FeasyBleHostApi.startScan"));
    co_return result.toBool();
}

// The value of the reply is dropped; awaiting the task only shows that the call has ended, or
// passes on its exception.
QCoro::Task<void> FeasyBleHostApi::stopScan() {
    auto pending = call(QStringLiteral("stopScan"), QVariant());
    co_await std::move(pending);
}

// Finishing this task means that the host call was answered, not that the peripheral is connected.
// The outcome comes separately through FeasyBleCallbackApi::connectResult.
QCoro::Task<void> FeasyBleHostApi::connect(Peripheral peripheral) {
    auto pending = call(QStringLiteral("connect"), QVariantList{QVariant::fromValue(peripheral)});
    co_await std::move(pending);
}

QCoro::Task<void> FeasyBleHostApi::disconnect(Peripheral peripheral) {
    auto pending = call(QStringLiteral("disconnect"), QVariantList{QVariant::fromValue(peripheral)});
    co_await std::move(pending);
}

// The peripheral is argument 0 and the bytes argument 1. Progress is reported separately through
// FeasyBleCallbackApi::sendResult.
QCoro::Task<void> FeasyBleHostApi::send(Peripheral peripheral, QByteArray bytes) {
    auto pending = call(QStringLiteral("send"), QVariantList{QVariant::fromValue(peripheral), bytes});
    co_await std::move(pending);
}

// The same six names that setUp installs. Nothing links the two lists, so a new callback has to be
// added to both.
const QStringList& FeasyBleCallbackApi::methods() {
    static const QStringList names{QStringLiteral("scanResult"),       QStringLiteral("connectResult"),
                                   QStringLiteral("disconnectResult"), QStringLiteral("sendResult"),
                                   QStringLiteral("bleStateResult"),   QStringLiteral("receiveData")};
    return names;
}

QString FeasyBleCallbackApi::channel(const QString& method, const QString& channelSuffix) {
    return withSuffix(bleBridgeChannelName(kPackage, QStringLiteral("FeasyBleCallbackApi"), method), channelSuffix);
}

// Gives each callback channel a handler that decodes the argument list and calls api. With a null
// api the channels get empty handlers instead. The handlers hold api as a raw pointer, so they
// have to be replaced before api is destroyed.
void FeasyBleCallbackApi::setUp(BinaryMessenger* messenger, FeasyBleCallbackApi* api, const QString& channelSuffix) {
    const FeasyBleCodec* codec = &FeasyBleCodec::instance();
    // Capturing by reference is enough here because install runs only inside setUp. The handlers
    // passed to it outlive this call and therefore capture api by value.
    auto install = [&](const QString& method, BleBridgeCallbackHandler handler) {
        setBleBridgeCallbackHandler(messenger, channel(method, channelSuffix), codec,
                                    api ? std::move(handler) : BleBridgeCallbackHandler());
    };
    install(QStringLiteral("scanResult"), [api](const QVariantList& a) {
        // Read into a local because C++ does not fix the order in which call arguments are
        // evaluated; this way index 0 is always read before index 1.
        const auto p = F::requiredValue<Peripheral>(a, 0, "scanResult.peripheral");
        api->scanResult(p, F::requiredBool(a, 1, "scanResult.flag"));
    });
    install(QStringLiteral("connectResult"), [api](const QVariantList& a) {
        const auto p = F::requiredValue<Peripheral>(a, 0, "connectResult.peripheral");
        api->connectResult(p, F::requiredValue<ConnectState>(a, 1, "connectResult.state"));
    });
    install(QStringLiteral("disconnectResult"), [api](const QVariantList& a) {
        api->disconnectResult(F::requiredValue<Peripheral>(a, 0, "disconnectResult.peripheral"));
    });
    install(QStringLiteral("sendResult"), [api](const QVariantList& a) {
        const auto p = F::requiredValue<Peripheral>(a, 0, "sendResult.peripheral");
        // Kept in a local for the same reason as p, so that indices 0, 1 and 2 are read in that
        // order.
        const bool first = F::requiredBool(a, 1, "sendResult.first");
        api->sendResult(p, first, F::requiredBool(a, 2, "sendResult.second"));
    });
    install(QStringLiteral("bleStateResult"), [api](const QVariantList& a) {
        api->bleStateResult(F::requiredValue<BleState>(a, 0, "bleStateResult.state"));
    });
    // Received bytes come without a peripheral, so the receiver cannot tell from the call alone
    // which device sent them.
    install(QStringLiteral("receiveData"),
            [api](const QVariantList& a) { api->receiveData(F::requiredBytes(a, 0, "receiveData.bytes")); });
}

}  // namespace qp::feasy_ble
