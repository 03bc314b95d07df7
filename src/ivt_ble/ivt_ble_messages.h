// The records, enums, codec and channel APIs of the IVT module bridge.
#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <optional>

#include "ivt_ble/ble_bridge_channel.h"

namespace qp {

enum class IvtPeripheralState { disconnected = 0, connecting = 1, connected = 2, disconnecting = 3 };
enum class IvtBleState { unknown = 0, resetting = 1, unsupported = 2, unauthorized = 3, poweredOff = 4, poweredOn = 5 };

// A module peripheral as the module SDK reports it.
struct IvtCBPeripheral {
    // The SDK's peripheral identifier: the same text the platform's BLE service gives as the address.
    QString identifier;
    std::optional<QString> name;
    std::optional<qint64> rssi;
    IvtPeripheralState state = IvtPeripheralState::disconnected;
    std::optional<QList<std::optional<QString>>> serviceUuids;

    QVariantList encode() const;
    // Throws FormatException when a required field is none or a field has another type.
    static IvtCBPeripheral decode(const QVariantList& fields);
    friend bool operator==(const IvtCBPeripheral&, const IvtCBPeripheral&) = default;
};

// Type bytes 129 IvtCBPeripheral, 130 IvtPeripheralState, 131 IvtBleState.
class IvtBleCodec : public StandardCodecExtension {
  public:
    static constexpr quint8 kPeripheral = 129;
    static constexpr quint8 kPeripheralState = 130;
    static constexpr quint8 kBleState = 131;

    static const IvtBleCodec& instance();
    bool writeExtensionValue(QByteArray& out, const QVariant& value) const override;
    std::optional<QVariant> readExtensionValue(quint8 type, const QByteArray& in, qsizetype& pos,
                                               int depth) const override;
};

// The calls to the native side ("<prefix>.ivt_ble.IvtBleHostApi.<method>"). Each fails with the
// native side's error, or with "channel-error" when nobody serves the channel.
class IvtBleHostApi {
  public:
    explicit IvtBleHostApi(BinaryMessenger* messenger, QString channelSuffix = {});

    QCoro::Task<void> startScan();
    QCoro::Task<void> stopScan();
    QCoro::Task<void> connect(IvtCBPeripheral peripheral);
    QCoro::Task<void> disconnect(IvtCBPeripheral peripheral);
    QCoro::Task<void> discoverServices(IvtCBPeripheral peripheral);
    QCoro::Task<void> startService(IvtCBPeripheral peripheral, QString serviceUuid);
    QCoro::Task<void> send(IvtCBPeripheral peripheral, QByteArray bytes);

    QString channel(const QString& method) const;

  private:
    QCoro::Task<void> call(QString method, QVariant arguments);
    BinaryMessenger* messenger_;
    QString suffix_;
};

// The calls from the native side ("<prefix>.ivt_ble.IvtBleCallbackApi.<method>").
class IvtBleCallbackApi {
  public:
    virtual ~IvtBleCallbackApi() = default;
    virtual void scanResult(const IvtCBPeripheral& peripheral) = 0;
    virtual void connectResult(const IvtCBPeripheral& peripheral, bool success) = 0;
    virtual void discoverServicesResult(const IvtCBPeripheral& peripheral,
                                        const QList<std::optional<QString>>& serviceUuids) = 0;
    virtual void startServiceResult(const IvtCBPeripheral& peripheral, const QString& serviceUuid, bool success) = 0;
    virtual void disconnectResult(const IvtCBPeripheral& peripheral) = 0;
    virtual void sendState(bool flowControl, qint64 mtu) = 0;
    virtual void sendResult(bool success) = 0;
    virtual void bleStateResult(IvtBleState state) = 0;
    virtual void receiveData(const QByteArray& bytes) = 0;

    static const QStringList& methods();
    static QString channel(const QString& method, const QString& channelSuffix = {});
    // Installs the handlers of every callback channel for `api`; with null, removes them.
    static void setUp(BinaryMessenger* messenger, IvtBleCallbackApi* api, const QString& channelSuffix = {});
};

}  // namespace qp

Q_DECLARE_METATYPE(qp::IvtCBPeripheral)
Q_DECLARE_METATYPE(qp::IvtPeripheralState)
Q_DECLARE_METATYPE(qp::IvtBleState)
