/*
 * Answers Windows BLE calls by translating them to a scripted BLE central and back, and plays a
 * classic Bluetooth service whose connections are scripted by the test. On the BLE side, links,
 * GATT tables, notifications and writes live in `ble`, while scan state, availability and scan
 * results are kept here. On the classic side, a successful connect publishes a connection object
 * that test and caller share: bytes the test feeds in come out of its input stream, and bytes the
 * caller outputs are recorded. Failures asked for by the script are thrown as exceptions or sent
 * as stream errors.
 */
#include "support/scripted_dormant_bluetooth.h"

#include "fluxon_component/async/completer.h"

namespace qp::test {

// --- ScriptedWinBleCentral ---

ScriptedWinBleCentral::ScriptedWinBleCentral() = default;

ScriptedWinBleCentral::~ScriptedWinBleCentral() {
    for (auto& sub : linkForwards_) sub.cancel();
}

// The field changes before the event goes out, so a listener that asks availability() again reads
// the new state. Assigning availabilityNow directly changes the answer without telling listeners.
void ScriptedWinBleCentral::setAvailability(WinBleAvailability state) {
    availabilityNow = state;
    availabilityChanges_.add(state);
}

// Advertisements outside a scan are dropped, not queued for the next one. The check uses this
// class's own `scanning`, since startScan() here does not start a scan on `ble`.
void ScriptedWinBleCentral::advertise(const QString& id, int times) {
    if (!scanning) return;
    const ScriptedBlePeripheral& p = ble.peripheral(id);
    for (int i = 0; i < times; ++i) results_.add(WinBleScanResult{p.id, p.name});
}

void ScriptedWinBleCentral::failScan(const QString& text) { results_.addError(WinBleCentralException(text)); }

QCoro::Task<WinBleAvailability> ScriptedWinBleCentral::availability() {
    const WinBleAvailability state = availabilityNow;
    co_return state;
}

// The call is counted even when it fails, and a failed start leaves `scanning` as it was. The
// exception travels in the task, so the caller meets it when awaiting.
QCoro::Task<void> ScriptedWinBleCentral::startScan() {
    ++startScanCalls;
    if (scanStartError) throw WinBleCentralException(*scanStartError);
    scanning = true;
    co_return;
}

QCoro::Task<void> ScriptedWinBleCentral::stopScan() {
    ++stopScanCalls;
    scanning = false;
    co_return;
}

QCoro::Task<void> ScriptedWinBleCentral::connect(WinBleDevice device) {
    auto linking = ble.connect(device.deviceId);
    co_await std::move(linking);
}

QCoro::Task<std::vector<WinBleService>> ScriptedWinBleCentral::discoverServices(WinBleDevice device) {
    auto discovering = ble.discoverServices(device.deviceId);
    const std::vector<BleService> found = co_await std::move(discovering);
    std::vector<WinBleService> out;
    for (const BleService& s : found) {
        WinBleService service{s.uuid, {}};
        for (const BleCharacteristic& c : s.characteristics) {
            // The Windows side describes a characteristic by a list of properties instead of
            // flags; toBle() turns the list back into flags, so a property added here must be
            // added there as well.
            std::vector<WinBleCharacteristicProperty> props;
            if (c.properties.read) props.push_back(WinBleCharacteristicProperty::read);
            if (c.properties.writeWithoutResponse) props.push_back(WinBleCharacteristicProperty::writeWithoutResponse);
            if (c.properties.write) props.push_back(WinBleCharacteristicProperty::write);
            if (c.properties.notify) props.push_back(WinBleCharacteristicProperty::notify);
            if (c.properties.indicate) props.push_back(WinBleCharacteristicProperty::indicate);
            service.characteristics.push_back(WinBleCharacteristic{c.remoteId, s.uuid, c.uuid, props});
        }
        out.push_back(std::move(service));
    }
    co_return out;
}

// Each device gets one stream and one forwarding listener, made on the first call. Later calls
// return the stored stream; a second listener on `ble` would deliver every link change twice.
BroadcastStream<bool> ScriptedWinBleCentral::connectionChanges(const WinBleDevice& device) {
    auto it = links_.find(device.deviceId);
    if (it != links_.end()) return it->second;
    BroadcastStream<bool> changes;
    links_.emplace(device.deviceId, changes);
    // The map, the listener and the caller hold copies of `changes`, so this relies on copies
    // sharing one underlying stream. The subscription is kept for the destructor to cancel.
    linkForwards_.push_back(
        ble.connectionStateChanges(device.deviceId).listen([changes](const BleLinkState& s) mutable {
            // Any link state other than connected is reported as false.
            changes.add(s == BleLinkState::connected);
        }));
    return changes;
}

QCoro::Task<bool> ScriptedWinBleCentral::isConnected(QString deviceId) {
    const bool up = ble.isConnected(deviceId);
    co_return up;
}

// The requested size is recorded but does not affect the answer: asking for 247 from a peripheral
// with mtu 185 yields 185. Requests that fail are recorded too, because that happens before the
// error check.
QCoro::Task<int> ScriptedWinBleCentral::requestMtu(WinBleDevice device, int mtu) {
    ScriptedBlePeripheral& p = ble.peripheral(device.deviceId);
    p.mtuRequests.push_back(mtu);
    if (p.mtuRequestError) throw WinBleCentralException(*p.mtuRequestError);
    const int granted = p.mtu;
    co_return granted;
}

QCoro::Task<void> ScriptedWinBleCentral::disconnect(WinBleDevice device) {
    auto leaving = ble.disconnect(device.deviceId);
    co_await std::move(leaving);
}

// Either property is enough, so a characteristic that only indicates also counts.
bool ScriptedWinBleCentral::supportsNotifications(const WinBleCharacteristic& characteristic) {
    return characteristic.has(WinBleCharacteristicProperty::notify) ||
           characteristic.has(WinBleCharacteristicProperty::indicate);
}

BleCharacteristic ScriptedWinBleCentral::toBle(const WinBleCharacteristic& c) {
    BleCharacteristicProperties props;
    props.read = c.has(WinBleCharacteristicProperty::read);
    props.write = c.has(WinBleCharacteristicProperty::write);
    props.writeWithoutResponse = c.has(WinBleCharacteristicProperty::writeWithoutResponse);
    props.notify = c.has(WinBleCharacteristicProperty::notify);
    props.indicate = c.has(WinBleCharacteristicProperty::indicate);
    return BleCharacteristic{c.deviceId, c.serviceUuid, c.uuid, props};
}

QCoro::Task<void> ScriptedWinBleCentral::subscribe(WinBleCharacteristic characteristic) {
    ++subscribeCalls;
    auto switching = ble.setNotifyValue(toBle(characteristic), true);
    co_await std::move(switching);
}

QCoro::Task<void> ScriptedWinBleCentral::unsubscribe(WinBleCharacteristic characteristic) {
    ++unsubscribeCalls;
    auto switching = ble.setNotifyValue(toBle(characteristic), false);
    co_await std::move(switching);
}

BroadcastStream<QByteArray> ScriptedWinBleCentral::values(const WinBleCharacteristic& characteristic) {
    return ble.valueReceived(toBle(characteristic));
}

// The flag is inverted on the way down, as `ble` asks for "without response", and long writes are
// never allowed.
QCoro::Task<void> ScriptedWinBleCentral::write(WinBleCharacteristic characteristic, QByteArray value,
                                               bool withResponse) {
    try {
        auto writing = ble.write(toBle(characteristic), value, !withResponse, false);
        co_await std::move(writing);
    } catch (const BleCentralException& e) {
        // The Windows service names a link that is gone in its own words.
        const QString text = QString::fromUtf8(e.what());
        // Only the exact not-connected text is replaced; other failure texts pass through
        // unchanged. Callers that compare messages therefore see the Windows wording for a lost
        // link.
        throw WinBleCentralException(text == QLatin1String(BleCentralException::kNotConnected)
                                         ? QString::fromLatin1(WinBleCentralException::kDisconnected)
                                         : text);
    }
}

// --- ScriptedClassicConnection ---

void ScriptedClassicConnection::receive(const QByteArray& bytes) {
    if (!input_.isClosed()) input_.add(bytes);
}

// Schedules one chunk and, when it is delivered, calls itself with the rest. Three chunks with a
// gap of 100 arrive at 100, 200 and 300 ms; an empty list ends the chain.
void ScriptedClassicConnection::receiveBurst(std::vector<QByteArray> chunks, int gapMs) {
    if (chunks.empty()) return;
    QByteArray first = chunks.front();
    chunks.erase(chunks.begin());
    delays_.after(gapMs, [this, first, rest = std::move(chunks), gapMs]() mutable {
        receive(first);
        receiveBurst(std::move(rest), gapMs);
    });
}

void ScriptedClassicConnection::endInput() { input_.close(); }

void ScriptedClassicConnection::failInput(const QString& text) {
    if (!input_.isClosed()) input_.addError(ClassicBluetoothException(text));
}

// Only the connected flag changes. The input stream stays open, so a test that wants the reader to
// see the end must also call endInput().
void ScriptedClassicConnection::dropLink() { connected_ = false; }

// Throws directly to the caller, and bytes refused on a dropped link do not appear in `sent`.
void ScriptedClassicConnection::output(const QByteArray& bytes) {
    if (!connected_) throw ClassicBluetoothException(QString::fromLatin1(ClassicBluetoothException::kNotConnected));
    sent.push_back(bytes);
}

QCoro::Task<void> ScriptedClassicConnection::allSent() {
    auto alive = alive_;
    if (sendLatencyMs > 0) {
        Completer<void> later;
        delays_.after(sendLatencyMs, [later]() mutable { later.complete(); });
        auto waiting = later.future();
        co_await std::move(waiting);
        if (!*alive) co_return;
    }
    // Checked after the latency, so a link dropped while the bytes are still on their way makes
    // the wait fail, even if output() had accepted them.
    if (!connected_) throw ClassicBluetoothException(QString::fromLatin1(ClassicBluetoothException::kNotConnected));
}

// May be called repeatedly: every call is counted, but the input is closed only once.
QCoro::Task<void> ScriptedClassicConnection::finish() {
    ++finishCalls;
    connected_ = false;
    if (!input_.isClosed()) input_.close();
    co_return;
}

// --- ScriptedClassicBluetoothService ---

void ScriptedClassicBluetoothService::find(const QString& address, std::optional<QString> name, int rssi) {
    found_.add(ClassicBluetoothScanRecord{address, std::move(name), rssi});
}

void ScriptedClassicBluetoothService::failDiscovery(const QString& text) {
    found_.addError(ClassicBluetoothException(text));
}

// An ordinary function, not a coroutine, so the scripted error reaches the caller at the call
// itself. In that case no scanning event is sent, though the call is counted.
void ScriptedClassicBluetoothService::startScan() {
    ++startScanCalls;
    if (scanStartThrows) throw ClassicBluetoothException(*scanStartThrows);
    scanning_.add(true);
}

QCoro::Task<void> ScriptedClassicBluetoothService::stopScan() {
    ++stopScanCalls;
    scanning_.add(false);
    co_return;
}

// The address is recorded before the outcome is chosen, so failed and hanging attempts are listed
// as well.
QCoro::Task<std::shared_ptr<ClassicBluetoothConnection>> ScriptedClassicBluetoothService::connect(QString address) {
    connectAddresses.push_back(address);
    switch (connectOutcome) {
        case ScriptedOutcome::fail:
            throw ClassicBluetoothException(connectError);
        case ScriptedOutcome::hang: {
            Completer<void> never;
            auto waiting = never.future();
            // Stored so that the completer outlives this block; no method completes it, which
            // keeps the caller waiting.
            hanging_.push_back(std::move(never));
            co_await std::move(waiting);
            co_return std::shared_ptr<ClassicBluetoothConnection>();
        }
        case ScriptedOutcome::succeed:
            break;
    }
    // Reached only for the succeed outcome. The caller gets a null pointer without an exception,
    // and `connection` keeps its value from an earlier connect.
    if (giveNoConnection) co_return std::shared_ptr<ClassicBluetoothConnection>();
    // A fresh object for each connect, so `sent` and finishCalls start empty. The caller receives
    // the same object, which lets the test drive the link through `connection`.
    connection = std::make_shared<ScriptedClassicConnection>();
    co_return std::shared_ptr<ClassicBluetoothConnection>(connection);
}

}  // namespace qp::test
