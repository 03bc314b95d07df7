// Scripted Bluetooth peers behind the platform service interfaces, so that the connectors' real
// code runs in tests: ScriptedBleCentral, a BLE central with scripted peripherals
// (scripted_dormant_bluetooth.h puts the same peripherals behind the Windows central and adds a
// scripted classic Bluetooth service).
//
// All delays run on TimerSource::current(): install a ManualTimerSource and move time with
// advance(); a delay of 0 runs on the next turn of the event loop. Nothing here sleeps.
//
//     qp::ManualTimerSource clock;
//     qp::ScopedTimerSource useClock(clock);
//     qp::test::ScriptedBleCentral central;
//     auto& printer = central.addPeripheral("AA:01", "LM02-0001");     // advertises, links, GATT
//     printer.services = {{"ff00", {{"ff02", {.writeWithoutResponse = true, .notify = true}}}}};
//     printer.mtu = 185;
//     printer.historyOnNotify = {"old"};      // sent as soon as notifications are switched on
//     printer.responder = [](const QByteArray& written) { return std::vector<QByteArray>{"OK"}; };
//     central.advertise("AA:01");             // one scan event with every result so far
//     BLEConnector connector(central);        // ... drive it, then read central.writes()
//
// Write checks: every write is recorded with its flags; a write that starts while another is in
// flight fails the running test (ADD_FAILURE); writes can take time (writeLatencyMs), fail at a
// given index with a given text, or find the link dropped before a given index.
#pragma once

#include <QObject>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "fluxon_component/async/completer.h"
#include "fluxon_component/timing/timer_source.h"
#include "norvo_printer/connector/ble_central.h"

namespace qp::test {

// Runs callbacks after a delay on the current timer source; owns the timers until they fire.
class ScriptedDelays {
  public:
    ~ScriptedDelays();
    // 0 ms: on the next turn of the event loop.
    void after(int ms, std::function<void()> fn);
    // Drops every delay not yet run.
    void cancelAll();

  private:
    std::vector<std::unique_ptr<KitTimer>> timers_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// How a scripted request answers.
enum class ScriptedOutcome { succeed, fail, hang };

struct ScriptedCharacteristic {
    QString uuid;  // short ("ff02") or full text, any case: the central reports the lower-case full form
    BleCharacteristicProperties properties;
};

struct ScriptedService {
    QString uuid;
    std::vector<ScriptedCharacteristic> characteristics;
};

// One write as the central received it.
struct ScriptedWrite {
    QString remoteId;
    QString characteristicUuid;
    QByteArray value;
    bool withoutResponse = false;
    bool allowLongWrite = false;
};

// A scripted BLE peripheral: its advertisement, its link behaviour, its GATT table and its replies.
struct ScriptedBlePeripheral {
    QString id;
    // Advertisement.
    std::optional<QString> name;
    int rssi = -50;
    std::vector<QString> advertisedServices;
    std::map<int, QByteArray> manufacturerData;
    // Link.
    ScriptedOutcome connectOutcome = ScriptedOutcome::succeed;
    QString connectError = QStringLiteral("connection failed");
    int connectDelayMs = 0;
    // GATT, in discovery order; a discovery error makes discoverServices fail with that text.
    std::vector<ScriptedService> services;
    std::optional<QString> discoveryError;
    int mtu = 23;
    // The Windows central's MTU request fails with this text; every request is recorded.
    std::optional<QString> mtuRequestError;
    std::vector<int> mtuRequests;
    // Notifications sent right after they are switched on (history the printer still held), one
    // every historyGapMs, the first after historyGapMs.
    std::vector<QByteArray> historyOnNotify;
    int historyGapMs = 100;
    // Writes.
    int writeLatencyMs = 0;
    std::optional<int> failAtWrite;  // index among this peripheral's writes
    QString failText = QString::fromLatin1(BleCentralException::kNotConnected);
    std::optional<int> dropBeforeWrite;  // the link drops just before the write with this index
    // Replies to a write, sent as notifications replyDelayMs after the write ended, replyGapMs apart.
    std::function<std::vector<QByteArray>(const QByteArray& written)> responder;
    int replyDelayMs = 0;
    int replyGapMs = 0;

    // Run-time state (read by tests).
    bool connected = false;
    bool notifying = false;
    int connectCalls = 0;
    int disconnectCalls = 0;
};

class ScriptedBleCentral : public BleCentral {
  public:
    ScriptedBleCentral();
    ~ScriptedBleCentral() override;

    // --- adapter ---
    bool supported = true;
    BleAdapterState adapterState = BleAdapterState::on;
    // Changes the state now and tells the listeners.
    void setAdapterState(BleAdapterState state);

    // --- scanning ---
    ScriptedOutcome scanStart = ScriptedOutcome::succeed;
    QString scanStartError = QStringLiteral("scan refused");
    // After a successful start request: scanning turns true after this delay; none: never.
    std::optional<int> scanningAfterMs = 0;
    int startScanCalls = 0;
    int stopScanCalls = 0;
    // Adds (or updates) the peripheral's advertisement in the present scan and sends one event
    // with every result gathered so far.
    void advertise(const QString& id);
    // One event with several advertisements added at once.
    void advertise(const std::vector<QString>& ids);
    void failScan(const QString& text);

    // --- peripherals ---
    ScriptedBlePeripheral& addPeripheral(const QString& id, std::optional<QString> name = std::nullopt);
    ScriptedBlePeripheral& peripheral(const QString& id);
    // Sends a notification on the peripheral's first notify characteristic (dropped unless on).
    void notify(const QString& id, const QByteArray& value);
    // Sends notifications one every gapMs, the first after gapMs.
    void notifyBurst(const QString& id, std::vector<QByteArray> values, int gapMs);
    // The link goes away: state disconnected, writes fail with "device is not connected".
    void dropLink(const QString& id);

    const std::vector<ScriptedWrite>& writes() const { return writes_; }
    std::vector<int> writeSizes() const;
    QByteArray writtenBytes() const;
    int disconnectRequests() const { return disconnectRequests_; }

    // --- BleCentral ---
    QCoro::Task<bool> isSupported() override;
    QCoro::Task<BleAdapterState> adapterStateNow() override;
    BroadcastStream<BleAdapterState> adapterStateChanges() override { return adapterChanges_; }
    BroadcastStream<std::vector<BleScanResult>> scanResults() override { return results_; }
    QCoro::Task<void> startScan() override;
    QCoro::Task<void> stopScan() override;
    bool isScanningNow() const override { return scanning_; }
    BroadcastStream<bool> isScanningChanges() override { return scanningChanges_; }
    QCoro::Task<void> connect(QString remoteId) override;
    QCoro::Task<std::vector<BleService>> discoverServices(QString remoteId) override;
    BroadcastStream<BleLinkState> connectionStateChanges(const QString& remoteId) override;
    bool isConnected(const QString& remoteId) const override;
    QCoro::Task<int> mtuNow(QString remoteId) override;
    std::vector<QString> connectedDevices() const override;
    QCoro::Task<void> disconnect(QString remoteId) override;
    QCoro::Task<void> setNotifyValue(BleCharacteristic characteristic, bool enable) override;
    BroadcastStream<QByteArray> valueReceived(const BleCharacteristic& characteristic) override;
    QCoro::Task<void> write(BleCharacteristic characteristic, QByteArray value, bool withoutResponse,
                            bool allowLongWrite) override;

    // "ff02" -> "0000ff02-0000-1000-8000-00805f9b34fb"; full texts lower-cased.
    static QString fullUuid(const QString& text);

  private:
    struct Link {
        BroadcastStream<BleLinkState> state;
        std::map<QString, BroadcastStream<QByteArray>> values;  // by characteristic UUID
        std::vector<Completer<void>> pending;
        int writes = 0;
    };
    Link& link(const QString& id);
    void setScanning(bool scanning);
    void deliver(const QString& id, const QString& uuid, const QByteArray& value);
    std::optional<QString> firstNotifyUuid(const QString& id) const;

    std::map<QString, std::unique_ptr<ScriptedBlePeripheral>> peripherals_;
    std::map<QString, Link> links_;
    std::vector<QString> scanOrder_;
    bool scanning_ = false;
    bool writeInFlight_ = false;
    int disconnectRequests_ = 0;
    std::vector<ScriptedWrite> writes_;
    BroadcastStream<BleAdapterState> adapterChanges_;
    BroadcastStream<std::vector<BleScanResult>> results_;
    BroadcastStream<bool> scanningChanges_;
    ScriptedDelays delays_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace qp::test
