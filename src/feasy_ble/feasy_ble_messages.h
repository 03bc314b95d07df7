// The records, enums, codec and channel APIs of the Feasy module bridge. The application never
// builds a record itself: it sends back the records the native side reported, field for field.
#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <optional>

#include "ivt_ble/ble_bridge_channel.h"

namespace qp::feasy_ble {

// The numbers of this and the following enums are what is sent: the codec writes the integer and
// readEnum casts it back. Reordering them changes the meaning of messages, and a new enumerator
// also needs a higher count in readExtensionValue.
enum class PeripheralSendState { sendNormal = 0, sending = 1 };
enum class PeripheralConnectType { normal = 0, modify = 1, ota = 2 };
enum class FacpType { type_2_0 = 0, type_2_1 = 1 };
enum class PeripheralState { disconnected = 0, connecting = 1, connected = 2, disconnecting = 3 };
// One property per value, not a set of flags. The numbers cannot be combined as bits: read and
// write would give 1 | 3 = 3, which is write alone.
enum class CharacteristicProperties {
    broadcast = 0,
    read = 1,
    writeWithoutResponse = 2,
    write = 3,
    notify = 4,
    indicate = 5,
    authenticatedSignedWrites = 6,
    extendedProperties = 7,
    notifyEncryptionRequired = 8,
    indicateEncryptionRequired = 9,
};
// The result of FeasyBle::connect(); disconnect is what a waiting connect gets when the native
// side reports a disconnect before any connect result.
enum class ConnectState { success = 0, fail = 1, disconnect = 2 };
enum class BleState { unknown = 0, resetting = 1, unsupported = 2, unauthorized = 3, poweredOff = 4, poweredOn = 5 };

struct Characteristic {
    QString uuid;
    CharacteristicProperties properties = CharacteristicProperties::broadcast;
    // No value and an empty byte array are different states, and operator== tells them apart.
    std::optional<QByteArray> value;
    // Both the list and each of its entries may be missing, so two tests are needed before a text
    // is read.
    std::optional<QList<std::optional<QString>>> descriptors;
    bool isNotifying = false;
    bool isBroadcasted = false;

    // The order sent is set by encode() and decode(), not by the declarations above. A new field
    // needs a place in both and the same change on the native side.
    QVariantList encode() const;
    static Characteristic decode(const QVariantList& fields);
    friend bool operator==(const Characteristic&, const Characteristic&) = default;
};

struct Service {
    QString uuid;
    bool isPrimary = false;
    // An entry may be empty even though the list itself is required.
    QList<std::optional<Characteristic>> characteristics;

    QVariantList encode() const;
    static Service decode(const QVariantList& fields);
    friend bool operator==(const Service&, const Service&) = default;
};

struct CBPeripheral {
    // The key of the peripheral; equals the address the platform's BLE service reports.
    QString identifier;
    std::optional<QString> name;
    // Separate from Peripheral::rssi, which is required; the two are sent as fields of their own
    // and need not agree.
    std::optional<qint64> rssi;
    PeripheralState state = PeripheralState::disconnected;
    // Two levels of absence: no list at all, or a list with empty entries. A missing list is not
    // the same as a list of length zero.
    std::optional<QList<std::optional<Service>>> services;
    bool canSendWriteWithoutResponse = false;
    bool ancsAuthorized = false;

    QVariantList encode() const;
    static CBPeripheral decode(const QVariantList& fields);
    friend bool operator==(const CBPeripheral&, const CBPeripheral&) = default;
};

// Every field is optional, so a decoded record may hold nothing at all.
struct AdvertisementData {
    std::optional<qint64> txPowerLevel;
    std::optional<QString> localName;
    std::optional<QByteArray> manufacturerData;
    std::optional<QList<std::optional<QString>>> serviceUuids;
    std::optional<qint64> isConnectable;

    QVariantList encode() const;
    static AdvertisementData decode(const QVariantList& fields);
    friend bool operator==(const AdvertisementData&, const AdvertisementData&) = default;
};

// Absence has two forms: Peripheral::deviceInfo may be empty, or it may hold a DeviceInfo whose
// info is empty.
struct DeviceInfo {
    std::optional<QString> info;

    QVariantList encode() const;
    static DeviceInfo decode(const QVariantList& fields);
    friend bool operator==(const DeviceInfo&, const DeviceInfo&) = default;
};

// The record that the scan, connect, disconnect and send callbacks deliver and that the host calls
// take back. Equality covers all ten fields, so two reports of one device that differ only in rssi
// are unequal; compare identifier() to recognise a device.
struct Peripheral {
    std::optional<DeviceInfo> deviceInfo;
    CBPeripheral peripheral;
    qint64 rssi = 0;
    AdvertisementData advertisementData;
    bool isConnectable = false;
    FacpType facpType = FacpType::type_2_0;
    qint64 mtu = 0;
    qint64 packetInterval = 0;
    PeripheralSendState sendState = PeripheralSendState::sendNormal;
    PeripheralConnectType connectType = PeripheralConnectType::normal;

    // The identifier of the embedded CBPeripheral.
    const QString& identifier() const { return peripheral.identifier; }

    QVariantList encode() const;
    static Peripheral decode(const QVariantList& fields);
    friend bool operator==(const Peripheral&, const Peripheral&) = default;
};

// Type bytes 129 to 134 for the records (in the order above: Characteristic, CBPeripheral, Service,
// AdvertisementData, DeviceInfo, Peripheral) and 135 to 141 for the enums.
class FeasyBleCodec : public StandardCodecExtension {
  public:
    // Writing and reading share these constants, and the native codec has to use the same numbers.
    // A new type needs a number of its own, since readExtensionValue chooses the reader by it
    // alone.
    static constexpr quint8 kCharacteristic = 129;
    static constexpr quint8 kCBPeripheral = 130;
    static constexpr quint8 kService = 131;
    static constexpr quint8 kAdvertisementData = 132;
    static constexpr quint8 kDeviceInfo = 133;
    static constexpr quint8 kPeripheral = 134;
    static constexpr quint8 kPeripheralSendState = 135;
    static constexpr quint8 kPeripheralConnectType = 136;
    static constexpr quint8 kFacpType = 137;
    static constexpr quint8 kPeripheralState = 138;
    static constexpr quint8 kCharacteristicProperties = 139;
    static constexpr quint8 kConnectState = 140;
    static constexpr quint8 kBleState = 141;

    // The class adds no data members of its own, so one const instance serves both channel
    // directions.
    static const FeasyBleCodec& instance();
    bool writeExtensionValue(QByteArray& out, const QVariant& value) const override;
    // An empty optional means a type byte that this codec does not know; an invalid QVariant
    // inside the optional is a value that was read.
    std::optional<QVariant> readExtensionValue(quint8 type, const QByteArray& in, qsizetype& pos,
                                               int depth) const override;
};

// The calls to the native side ("<prefix>.feasy_ble.FeasyBleHostApi.<method>").
class FeasyBleHostApi {
  public:
    // The suffix is appended to each channel name after a dot; the default leaves the names
    // without one.
    explicit FeasyBleHostApi(BinaryMessenger* messenger, QString channelSuffix = {});

    // True when Bluetooth is on and scanning started; a reply without a value fails with "null-error".
    QCoro::Task<bool> startScan();
    QCoro::Task<void> stopScan();
    // Takes the whole record, not just its identifier, so the native side gets back all the fields
    // it reported.
    QCoro::Task<void> connect(Peripheral peripheral);
    QCoro::Task<void> disconnect(Peripheral peripheral);
    QCoro::Task<void> send(Peripheral peripheral, QByteArray bytes);

    QString channel(const QString& method) const;

  private:
    QCoro::Task<QVariant> call(QString method, QVariant arguments);
    // Not owned, so the messenger has to stay alive for as long as calls are made.
    BinaryMessenger* messenger_;
    QString suffix_;
};

// The calls from the native side ("<prefix>.feasy_ble.FeasyBleCallbackApi.<method>").
class FeasyBleCallbackApi {
  public:
    // Destroying an api does not detach its handlers; setUp with a null api has to replace them
    // before that.
    virtual ~FeasyBleCallbackApi() = default;
    virtual void scanResult(const Peripheral& peripheral, bool flag) = 0;
    virtual void connectResult(const Peripheral& peripheral, ConnectState state) = 0;
    virtual void disconnectResult(const Peripheral& peripheral) = 0;
    // In FeasyBle only a true first flag completes a waiting send; second is just logged there.
    virtual void sendResult(const Peripheral& peripheral, bool first, bool second) = 0;
    virtual void bleStateResult(BleState state) = 0;
    virtual void receiveData(const QByteArray& bytes) = 0;

    static const QStringList& methods();
    static QString channel(const QString& method, const QString& channelSuffix = {});
    // Static because the handlers belong to the messenger's channels, not to an api object;
    // calling it again with the same suffix addresses the same channels.
    static void setUp(BinaryMessenger* messenger, FeasyBleCallbackApi* api, const QString& channelSuffix = {});
};

}  // namespace qp::feasy_ble

// The macro specialises a global Qt template, so these lines stand outside the namespace and use
// full names. They make the types known to QMetaType, whose type comparison is how the codec
// recognises a value held in a QVariant.
Q_DECLARE_METATYPE(qp::feasy_ble::Characteristic)
Q_DECLARE_METATYPE(qp::feasy_ble::Service)
Q_DECLARE_METATYPE(qp::feasy_ble::CBPeripheral)
Q_DECLARE_METATYPE(qp::feasy_ble::AdvertisementData)
Q_DECLARE_METATYPE(qp::feasy_ble::DeviceInfo)
Q_DECLARE_METATYPE(qp::feasy_ble::Peripheral)
Q_DECLARE_METATYPE(qp::feasy_ble::PeripheralSendState)
Q_DECLARE_METATYPE(qp::feasy_ble::PeripheralConnectType)
Q_DECLARE_METATYPE(qp::feasy_ble::FacpType)
Q_DECLARE_METATYPE(qp::feasy_ble::PeripheralState)
Q_DECLARE_METATYPE(qp::feasy_ble::CharacteristicProperties)
Q_DECLARE_METATYPE(qp::feasy_ble::ConnectState)
Q_DECLARE_METATYPE(qp::feasy_ble::BleState)
