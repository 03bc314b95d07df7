#include "support/scripted_bluetooth.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "fluxon_component/async/completer.h"
#include "fluxon_component/async/event_loop_post.h"

namespace qp::test {

// --- ScriptedDelays ---

ScriptedDelays::~ScriptedDelays() { *alive_ = false; }

void ScriptedDelays::after(int ms, std::function<void()> fn) {
    auto alive = alive_;
    if (ms <= 0) {
        postToEventLoop([alive, fn = std::move(fn)] {
            if (*alive) fn();
        });
        return;
    }
    auto timer = TimerSource::current().createTimer();
    KitTimer* raw = timer.get();
    QObject::connect(raw, &KitTimer::timeout, [this, alive, raw, fn = std::move(fn)] {
        if (!*alive) return;
        fn();
        // Released on the next turn: the timer is still emitting now.
        postToEventLoop([this, alive, raw] {
            if (*alive) std::erase_if(timers_, [raw](const std::unique_ptr<KitTimer>& t) { return t.get() == raw; });
        });
    });
    raw->start(ms, true);
    timers_.push_back(std::move(timer));
}

void ScriptedDelays::cancelAll() {
    for (auto& t : timers_) t->stop();
}

// --- ScriptedBleCentral ---

ScriptedBleCentral::ScriptedBleCentral() = default;

ScriptedBleCentral::~ScriptedBleCentral() { *alive_ = false; }

QString ScriptedBleCentral::fullUuid(const QString& text) {
    const QString lower = text.toLower();
    if (lower.size() == 4) return QStringLiteral("0000") + lower + QStringLiteral("-0000-1000-8000-00805f9b34fb");
    if (lower.size() == 8) return lower + QStringLiteral("-0000-1000-8000-00805f9b34fb");
    return lower;
}

ScriptedBlePeripheral& ScriptedBleCentral::addPeripheral(const QString& id, std::optional<QString> name) {
    auto p = std::make_unique<ScriptedBlePeripheral>();
    p->id = id;
    p->name = std::move(name);
    auto& slot = peripherals_[id];
    slot = std::move(p);
    return *slot;
}

ScriptedBlePeripheral& ScriptedBleCentral::peripheral(const QString& id) {
    auto it = peripherals_.find(id);
    if (it == peripherals_.end()) return addPeripheral(id);
    return *it->second;
}

ScriptedBleCentral::Link& ScriptedBleCentral::link(const QString& id) { return links_[id]; }

void ScriptedBleCentral::setAdapterState(BleAdapterState state) {
    adapterState = state;
    adapterChanges_.add(state);
}

void ScriptedBleCentral::setScanning(bool scanning) {
    if (scanning_ == scanning) return;
    scanning_ = scanning;
    scanningChanges_.add(scanning);
}

void ScriptedBleCentral::advertise(const QString& id) { advertise(std::vector<QString>{id}); }

void ScriptedBleCentral::advertise(const std::vector<QString>& ids) {
    for (const QString& id : ids) {
        peripheral(id);
        if (std::find(scanOrder_.begin(), scanOrder_.end(), id) == scanOrder_.end()) scanOrder_.push_back(id);
    }
    std::vector<BleScanResult> results;
    for (const QString& id : scanOrder_) {
        const ScriptedBlePeripheral& p = *peripherals_.at(id);
        results.push_back(BleScanResult{p.id, p.name, p.rssi, p.advertisedServices, p.manufacturerData});
    }
    results_.add(std::move(results));
}

void ScriptedBleCentral::failScan(const QString& text) { results_.addError(BleCentralException(text)); }

QCoro::Task<bool> ScriptedBleCentral::isSupported() { co_return supported; }

QCoro::Task<BleAdapterState> ScriptedBleCentral::adapterStateNow() {
    const BleAdapterState state = adapterState;
    co_return state;
}

QCoro::Task<void> ScriptedBleCentral::startScan() {
    ++startScanCalls;
    switch (scanStart) {
        case ScriptedOutcome::fail:
            throw BleCentralException(scanStartError);
        case ScriptedOutcome::hang: {
            // Only the central keeps the completer: it fails the wait when the central goes away.
            Completer<void> never;
            auto waiting = never.future();
            link(QString()).pending.push_back(std::move(never));
            co_await std::move(waiting);
            co_return;
        }
        case ScriptedOutcome::succeed:
            break;
    }
    // A new scan gathers its results anew.
    scanOrder_.clear();
    if (scanningAfterMs) {
        if (*scanningAfterMs == 0)
            setScanning(true);
        else
            delays_.after(*scanningAfterMs, [this] { setScanning(true); });
    }
    co_return;
}

QCoro::Task<void> ScriptedBleCentral::stopScan() {
    ++stopScanCalls;
    setScanning(false);
    co_return;
}

QCoro::Task<void> ScriptedBleCentral::connect(QString remoteId) {
    auto alive = alive_;
    auto it = peripherals_.find(remoteId);
    if (it == peripherals_.end()) throw BleCentralException(QStringLiteral("device not found: ") + remoteId);
    ScriptedBlePeripheral& p = *it->second;
    ++p.connectCalls;
    if (p.connectOutcome == ScriptedOutcome::hang) {
        Completer<void> never;
        auto waiting = never.future();
        link(remoteId).pending.push_back(std::move(never));
        co_await std::move(waiting);
        co_return;
    }
    if (p.connectDelayMs > 0) {
        Completer<void> later;
        delays_.after(p.connectDelayMs, [later]() mutable { later.complete(); });
        auto waiting = later.future();
        co_await std::move(waiting);
        if (!*alive) co_return;
    }
    if (p.connectOutcome == ScriptedOutcome::fail) throw BleCentralException(p.connectError);
    p.connected = true;
    link(remoteId).state.add(BleLinkState::connected);
}

QCoro::Task<std::vector<BleService>> ScriptedBleCentral::discoverServices(QString remoteId) {
    ScriptedBlePeripheral& p = peripheral(remoteId);
    if (!p.connected) throw BleCentralException(QString::fromLatin1(BleCentralException::kNotConnected));
    if (p.discoveryError) throw BleCentralException(*p.discoveryError);
    std::vector<BleService> out;
    for (const ScriptedService& s : p.services) {
        BleService service{fullUuid(s.uuid), {}};
        for (const ScriptedCharacteristic& c : s.characteristics)
            service.characteristics.push_back(
                BleCharacteristic{remoteId, service.uuid, fullUuid(c.uuid), c.properties});
        out.push_back(std::move(service));
    }
    co_return out;
}

BroadcastStream<BleLinkState> ScriptedBleCentral::connectionStateChanges(const QString& remoteId) {
    return link(remoteId).state;
}

bool ScriptedBleCentral::isConnected(const QString& remoteId) const {
    auto it = peripherals_.find(remoteId);
    return it != peripherals_.end() && it->second->connected;
}

QCoro::Task<int> ScriptedBleCentral::mtuNow(QString remoteId) {
    const int mtu = peripheral(remoteId).mtu;
    co_return mtu;
}

std::vector<QString> ScriptedBleCentral::connectedDevices() const {
    std::vector<QString> out;
    for (const auto& [id, p] : peripherals_)
        if (p->connected) out.push_back(id);
    return out;
}

QCoro::Task<void> ScriptedBleCentral::disconnect(QString remoteId) {
    ++disconnectRequests_;
    ScriptedBlePeripheral& p = peripheral(remoteId);
    ++p.disconnectCalls;
    if (p.connected) {
        p.connected = false;
        p.notifying = false;
        link(remoteId).state.add(BleLinkState::disconnected);
    }
    co_return;
}

void ScriptedBleCentral::dropLink(const QString& id) {
    ScriptedBlePeripheral& p = peripheral(id);
    p.connected = false;
    p.notifying = false;
    Link& l = link(id);
    l.state.add(BleLinkState::disconnected);
    auto waiting = std::move(l.pending);
    l.pending.clear();
    for (auto& w : waiting)
        if (!w.isCompleted())
            w.completeError(BleCentralException(QString::fromLatin1(BleCentralException::kNotConnected)));
}

std::optional<QString> ScriptedBleCentral::firstNotifyUuid(const QString& id) const {
    auto it = peripherals_.find(id);
    if (it == peripherals_.end()) return std::nullopt;
    for (const auto& s : it->second->services)
        for (const auto& c : s.characteristics)
            if (c.properties.notify || c.properties.indicate) return fullUuid(c.uuid);
    return std::nullopt;
}

void ScriptedBleCentral::deliver(const QString& id, const QString& uuid, const QByteArray& value) {
    ScriptedBlePeripheral& p = peripheral(id);
    if (!p.connected || !p.notifying) return;
    auto& streams = link(id).values;
    auto it = streams.find(uuid);
    if (it != streams.end() && !it->second.isClosed()) it->second.add(value);
}

void ScriptedBleCentral::notify(const QString& id, const QByteArray& value) {
    if (auto uuid = firstNotifyUuid(id)) deliver(id, *uuid, value);
}

void ScriptedBleCentral::notifyBurst(const QString& id, std::vector<QByteArray> values, int gapMs) {
    // Each value is scheduled from the previous one, so the gaps hold on any clock.
    if (values.empty()) return;
    QByteArray first = values.front();
    values.erase(values.begin());
    delays_.after(gapMs, [this, id, first, rest = std::move(values), gapMs]() mutable {
        notify(id, first);
        notifyBurst(id, std::move(rest), gapMs);
    });
}

QCoro::Task<void> ScriptedBleCentral::setNotifyValue(BleCharacteristic characteristic, bool enable) {
    ScriptedBlePeripheral& p = peripheral(characteristic.remoteId);
    if (!p.connected) throw BleCentralException(QString::fromLatin1(BleCentralException::kNotConnected));
    const bool wasOn = p.notifying;
    p.notifying = enable;
    if (enable && !wasOn && !p.historyOnNotify.empty()) notifyBurst(p.id, p.historyOnNotify, p.historyGapMs);
    co_return;
}

BroadcastStream<QByteArray> ScriptedBleCentral::valueReceived(const BleCharacteristic& characteristic) {
    return link(characteristic.remoteId).values[characteristic.uuid];
}

std::vector<int> ScriptedBleCentral::writeSizes() const {
    std::vector<int> out;
    for (const auto& w : writes_) out.push_back(static_cast<int>(w.value.size()));
    return out;
}

QByteArray ScriptedBleCentral::writtenBytes() const {
    QByteArray out;
    for (const auto& w : writes_) out += w.value;
    return out;
}

QCoro::Task<void> ScriptedBleCentral::write(BleCharacteristic characteristic, QByteArray value, bool withoutResponse,
                                            bool allowLongWrite) {
    auto alive = alive_;
    const QString id = characteristic.remoteId;
    if (writeInFlight_) ADD_FAILURE() << "a write started while another write was in flight";
    ScriptedBlePeripheral& p = peripheral(id);
    Link& l = link(id);
    const int index = l.writes++;
    if (p.dropBeforeWrite && *p.dropBeforeWrite == index) dropLink(id);
    if (!p.connected) throw BleCentralException(QString::fromLatin1(BleCentralException::kNotConnected));
    if (p.failAtWrite && *p.failAtWrite == index) throw BleCentralException(p.failText);
    writes_.push_back(ScriptedWrite{id, characteristic.uuid, value, withoutResponse, allowLongWrite});
    writeInFlight_ = true;
    std::exception_ptr failure;
    try {
        Completer<void> done;
        auto waiting = done.future();
        delays_.after(p.writeLatencyMs, [done]() mutable {
            if (!done.isCompleted()) done.complete();
        });
        l.pending.push_back(std::move(done));
        co_await std::move(waiting);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!*alive) co_return;
    writeInFlight_ = false;
    std::erase_if(link(id).pending, [](const Completer<void>& c) { return c.isCompleted(); });
    if (failure) std::rethrow_exception(failure);
    if (p.responder) {
        auto replies = p.responder(value);
        if (!replies.empty()) {
            delays_.after(p.replyDelayMs, [this, id, replies = std::move(replies), gap = p.replyGapMs]() mutable {
                notify(id, replies.front());
                replies.erase(replies.begin());
                notifyBurst(id, std::move(replies), gap);
            });
        }
    }
}

// --- ScriptedWinBleCentral ---

ScriptedWinBleCentral::ScriptedWinBleCentral() = default;

ScriptedWinBleCentral::~ScriptedWinBleCentral() {
    for (auto& sub : linkForwards_) sub.cancel();
}

void ScriptedWinBleCentral::setAvailability(WinBleAvailability state) {
    availabilityNow = state;
    availabilityChanges_.add(state);
}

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

BroadcastStream<bool> ScriptedWinBleCentral::connectionChanges(const WinBleDevice& device) {
    auto it = links_.find(device.deviceId);
    if (it != links_.end()) return it->second;
    BroadcastStream<bool> changes;
    links_.emplace(device.deviceId, changes);
    linkForwards_.push_back(
        ble.connectionStateChanges(device.deviceId).listen([changes](const BleLinkState& s) mutable {
            changes.add(s == BleLinkState::connected);
        }));
    return changes;
}

QCoro::Task<bool> ScriptedWinBleCentral::isConnected(QString deviceId) {
    const bool up = ble.isConnected(deviceId);
    co_return up;
}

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

QCoro::Task<void> ScriptedWinBleCentral::write(WinBleCharacteristic characteristic, QByteArray value,
                                               bool withResponse) {
    try {
        auto writing = ble.write(toBle(characteristic), value, !withResponse, false);
        co_await std::move(writing);
    } catch (const BleCentralException& e) {
        // The Windows service names a link that is gone in its own words.
        const QString text = QString::fromUtf8(e.what());
        throw WinBleCentralException(text == QLatin1String(BleCentralException::kNotConnected)
                                         ? QString::fromLatin1(WinBleCentralException::kDisconnected)
                                         : text);
    }
}

// --- ScriptedClassicConnection ---

void ScriptedClassicConnection::receive(const QByteArray& bytes) {
    if (!input_.isClosed()) input_.add(bytes);
}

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

void ScriptedClassicConnection::dropLink() { connected_ = false; }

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
    if (!connected_) throw ClassicBluetoothException(QString::fromLatin1(ClassicBluetoothException::kNotConnected));
}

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

QCoro::Task<std::shared_ptr<ClassicBluetoothConnection>> ScriptedClassicBluetoothService::connect(QString address) {
    connectAddresses.push_back(address);
    switch (connectOutcome) {
        case ScriptedOutcome::fail:
            throw ClassicBluetoothException(connectError);
        case ScriptedOutcome::hang: {
            Completer<void> never;
            auto waiting = never.future();
            hanging_.push_back(std::move(never));
            co_await std::move(waiting);
            co_return std::shared_ptr<ClassicBluetoothConnection>();
        }
        case ScriptedOutcome::succeed:
            break;
    }
    if (giveNoConnection) co_return std::shared_ptr<ClassicBluetoothConnection>();
    connection = std::make_shared<ScriptedClassicConnection>();
    co_return std::shared_ptr<ClassicBluetoothConnection>(connection);
}

}  // namespace qp::test
