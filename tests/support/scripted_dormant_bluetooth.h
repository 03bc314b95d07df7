// Scripted peers of the Bluetooth kinds that never run on Linux (ARCHITECTURE.md, "Dormant on
// Linux"), built with QP_DORMANT_TRANSPORTS only: ScriptedWinBleCentral and
// ScriptedClassicBluetoothService (classic discovery and serial links). Delays and write checks as in
// scripted_bluetooth.h.
//
// ScriptedWinBleCentral puts the peripherals of a ScriptedBleCentral behind the Windows central: one
// scan result per advertisement (advertise(id, times)), an MTU request answered with the peripheral's
// `mtu` or failing with `mtuRequestError`, and notification support read from the characteristic's
// properties.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "fluxon_component/async/completer.h"
#include "norvo_printer/connector/classic_bluetooth_service.h"
#include "norvo_printer/connector/win_ble_central.h"
#include "support/scripted_bluetooth.h"

namespace qp::test {

// The Windows BLE central over the scripted peripherals of `ble`.
class ScriptedWinBleCentral : public WinBleCentral {
  public:
    ScriptedWinBleCentral();
    ~ScriptedWinBleCentral() override;

    // Peripherals, links, GATT tables, writes and notifications.
    ScriptedBleCentral ble;

    // --- script ---
    WinBleAvailability availabilityNow = WinBleAvailability::poweredOn;
    void setAvailability(WinBleAvailability state);
    std::optional<QString> scanStartError;
    // The peripheral's advertisement heard `times` times (only while scanning): one result each,
    // with the name it has now.
    void advertise(const QString& id, int times = 1);
    void failScan(const QString& text);

    // --- record ---
    bool scanning = false;
    int startScanCalls = 0;
    int stopScanCalls = 0;
    int subscribeCalls = 0;
    int unsubscribeCalls = 0;

    // --- WinBleCentral ---
    QCoro::Task<WinBleAvailability> availability() override;
    BroadcastStream<WinBleAvailability> availabilityChanges() override { return availabilityChanges_; }
    QCoro::Task<void> startScan() override;
    QCoro::Task<void> stopScan() override;
    BroadcastStream<WinBleScanResult> scanResults() override { return results_; }
    QCoro::Task<void> connect(WinBleDevice device) override;
    QCoro::Task<std::vector<WinBleService>> discoverServices(WinBleDevice device) override;
    BroadcastStream<bool> connectionChanges(const WinBleDevice& device) override;
    QCoro::Task<bool> isConnected(QString deviceId) override;
    QCoro::Task<int> requestMtu(WinBleDevice device, int mtu) override;
    QCoro::Task<void> disconnect(WinBleDevice device) override;
    bool supportsNotifications(const WinBleCharacteristic& characteristic) override;
    QCoro::Task<void> subscribe(WinBleCharacteristic characteristic) override;
    QCoro::Task<void> unsubscribe(WinBleCharacteristic characteristic) override;
    BroadcastStream<QByteArray> values(const WinBleCharacteristic& characteristic) override;
    QCoro::Task<void> write(WinBleCharacteristic characteristic, QByteArray value, bool withResponse) override;

  private:
    static BleCharacteristic toBle(const WinBleCharacteristic& c);
    BroadcastStream<WinBleAvailability> availabilityChanges_;
    BroadcastStream<WinBleScanResult> results_;
    std::map<QString, BroadcastStream<bool>> links_;
    std::vector<StreamSubscription> linkForwards_;
};

// A scripted serial link.
class ScriptedClassicConnection : public ClassicBluetoothConnection {
  public:
    // --- script ---
    int sendLatencyMs = 0;
    // Received bytes from the printer.
    void receive(const QByteArray& bytes);
    void receiveBurst(std::vector<QByteArray> chunks, int gapMs);
    void endInput();
    void failInput(const QString& text);
    // The link goes away: output and allSent fail with "Not connected!".
    void dropLink();

    // --- record ---
    std::vector<QByteArray> sent;
    int finishCalls = 0;

    // --- ClassicBluetoothConnection ---
    Stream<QByteArray> input() override { return input_; }
    void output(const QByteArray& bytes) override;
    QCoro::Task<void> allSent() override;
    bool outputConnected() const override { return connected_; }
    bool isConnected() const override { return connected_; }
    QCoro::Task<void> finish() override;

  private:
    bool connected_ = true;
    Stream<QByteArray> input_;
    ScriptedDelays delays_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class ScriptedClassicBluetoothService : public ClassicBluetoothService {
  public:
    // --- script ---
    std::optional<QString> scanStartThrows;
    // connect: succeed gives a new connection, hang never answers, fail fails with connectError;
    // giveNoConnection answers with none.
    ScriptedOutcome connectOutcome = ScriptedOutcome::succeed;
    bool giveNoConnection = false;
    QString connectError = QStringLiteral("connection refused");
    void find(const QString& address, std::optional<QString> name, int rssi = -60);
    void failDiscovery(const QString& text);

    // --- record ---
    int startScanCalls = 0;
    int stopScanCalls = 0;
    std::vector<QString> connectAddresses;
    // The connection of the last successful connect.
    std::shared_ptr<ScriptedClassicConnection> connection;

    // --- ClassicBluetoothService ---
    BroadcastStream<ClassicBluetoothScanRecord> foundDevices() override { return found_; }
    void startScan() override;
    QCoro::Task<void> stopScan() override;
    BroadcastStream<bool> isScanning() override { return scanning_; }
    QCoro::Task<std::shared_ptr<ClassicBluetoothConnection>> connect(QString address) override;

  private:
    std::vector<Completer<void>> hanging_;
    BroadcastStream<ClassicBluetoothScanRecord> found_;
    BroadcastStream<bool> scanning_;
};

}  // namespace qp::test
