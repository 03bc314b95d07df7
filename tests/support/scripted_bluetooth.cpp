/*
 * Plays a Bluetooth LE central from a script, so code under test can scan, connect, discover,
 * subscribe and write without a radio. Tests set outcomes, delays and replies on the peripherals;
 * the coroutines read them and publish results on broadcast streams. A device must be known before
 * it is connected, and connected before services are discovered, notifications switched or values
 * written. Each device's link entry keeps its streams and the completers of operations still
 * waiting, which is how a dropped link fails them. Timed steps go through ScriptedDelays, and a
 * shared alive flag turns late callbacks into no-ops.
 */
#include "support/scripted_bluetooth.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "fluxon_component/async/completer.h"
#include "fluxon_component/async/event_loop_post.h"

namespace qp::test {

// --- ScriptedDelays ---

ScriptedDelays::~ScriptedDelays() { *alive_ = false; }

// `fn` never runs inside this call: a delay of zero or less is posted to the event loop, so
// callers see the same order of events with or without a delay. The flag is captured by copy
// because it must still be readable once this object is gone.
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
    // The timer is owned by `timers_` and identified by its raw pointer, which the later clean-up
    // uses to find it.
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

// Reaches only steps waiting on a timer. One posted with a delay of zero is already in the event
// loop's queue and still runs.
void ScriptedDelays::cancelAll() {
    for (auto& t : timers_) t->stop();
}

// --- ScriptedBleCentral ---

ScriptedBleCentral::ScriptedBleCentral() = default;

// Cleared before the members are destroyed, so a write or a delayed connect that resumes
// afterwards can tell that it must not touch them.
ScriptedBleCentral::~ScriptedBleCentral() { *alive_ = false; }

// Expands the 16-bit and 32-bit short forms with the Bluetooth base UUID: "180F" becomes
// "0000180f-0000-1000-8000-00805f9b34fb". Other text is only lower-cased, not checked.
QString ScriptedBleCentral::fullUuid(const QString& text) {
    const QString lower = text.toLower();
    if (lower.size() == 4) return QStringLiteral("0000") + lower + QStringLiteral("-0000-1000-8000-00805f9b34fb");
    if (lower.size() == 8) return lower + QStringLiteral("-0000-1000-8000-00805f9b34fb");
    return lower;
}

// Adding an id again replaces the peripheral and invalidates references to the earlier one. Its
// link entry stays, so streams and the write count carry on.
ScriptedBlePeripheral& ScriptedBleCentral::addPeripheral(const QString& id, std::optional<QString> name) {
    auto p = std::make_unique<ScriptedBlePeripheral>();
    p->id = id;
    p->name = std::move(name);
    auto& slot = peripherals_[id];
    slot = std::move(p);
    return *slot;
}

// Creates an unknown peripheral with default settings, so a test may refer to an id without adding
// it first. connect() looks the id up itself and rejects unknown ones.
ScriptedBlePeripheral& ScriptedBleCentral::peripheral(const QString& id) {
    auto it = peripherals_.find(id);
    if (it == peripherals_.end()) return addPeripheral(id);
    return *it->second;
}

ScriptedBleCentral::Link& ScriptedBleCentral::link(const QString& id) { return links_[id]; }

// Setting the `adapterState` field directly changes what adapterStateNow() reports without sending
// an event; this does both.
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

// Each event carries the whole list gathered since the scan started, in the order first seen.
// Advertising A and then B gives [A] and [A, B]; advertising A again gives [A, B] once more, with
// A's current data.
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
    // With no value, the scan starts but scanning is never reported. Zero reports it before
    // startScan() finishes, a positive delay some time after.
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

// The checks run in a fixed order: an unknown device is rejected before the call is counted, a
// hang ignores the delay, and a scripted failure is thrown only after the delay has passed.
QCoro::Task<void> ScriptedBleCentral::connect(QString remoteId) {
    auto alive = alive_;
    auto it = peripherals_.find(remoteId);
    if (it == peripherals_.end()) throw BleCentralException(QStringLiteral("device not found: ") + remoteId);
    ScriptedBlePeripheral& p = *it->second;
    ++p.connectCalls;
    if (p.connectOutcome == ScriptedOutcome::hang) {
        Completer<void> never;
        auto waiting = never.future();
        // Parked with the link so that dropLink() can end the wait with an error.
        link(remoteId).pending.push_back(std::move(never));
        co_await std::move(waiting);
        co_return;
    }
    if (p.connectDelayMs > 0) {
        Completer<void> later;
        delays_.after(p.connectDelayMs, [later]() mutable { later.complete(); });
        auto waiting = later.future();
        co_await std::move(waiting);
        // `p` and the links belong to the central, so nothing of them may be read after the wait
        // until this check has passed.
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
        // UUIDs are handed out in full form whatever the script used. valueReceived() keys its
        // streams by them, and firstNotifyUuid() expands its result the same way so that the two
        // match.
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

// Every request is counted, even for a device that is not connected, but the event is sent only on
// a real change. Operations still waiting on the link are left alone; failing them is dropLink()'s
// part.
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

// Acts as a link lost from the far side. Unlike disconnect(), it sends the event even if the
// device was not connected.
void ScriptedBleCentral::dropLink(const QString& id) {
    ScriptedBlePeripheral& p = peripheral(id);
    p.connected = false;
    p.notifying = false;
    Link& l = link(id);
    l.state.add(BleLinkState::disconnected);
    // The list is moved out first because failing a wait can resume a write, and write() erases
    // from this same list.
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

// The value is silently lost unless the device is connected, notifications are on and
// valueReceived() was called for this characteristic before. The notify switch is kept per device,
// not per characteristic.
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

// The first value waits for the gap too: three values with a gap of 20 ms arrive at 20, 40 and 60
// ms. Switching notifications off does not stop the chain; values that fall due meanwhile are
// dropped by deliver().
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
    // The history is replayed only when notifications go from off to on, so enabling them twice
    // sends it once. The burst works on a copy, which leaves the script ready for the next time.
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
    // An overlapping write fails the running test but is still carried out.
    if (writeInFlight_) ADD_FAILURE() << "a write started while another write was in flight";
    ScriptedBlePeripheral& p = peripheral(id);
    Link& l = link(id);
    // Counts attempts from 0, rejected ones included, so a `failAtWrite` of 2 hits the third
    // write. Reconnecting does not restart the count.
    const int index = l.writes++;
    // The drop marks the device as disconnected, so the next check throws and the write is not
    // recorded.
    if (p.dropBeforeWrite && *p.dropBeforeWrite == index) dropLink(id);
    if (!p.connected) throw BleCentralException(QString::fromLatin1(BleCentralException::kNotConnected));
    if (p.failAtWrite && *p.failAtWrite == index) throw BleCentralException(p.failText);
    // Recorded before the latency, so a write cut off by a lost link still shows up in
    // writeSizes() and writtenBytes().
    writes_.push_back(ScriptedWrite{id, characteristic.uuid, value, withoutResponse, allowLongWrite});
    writeInFlight_ = true;
    std::exception_ptr failure;
    try {
        Completer<void> done;
        auto waiting = done.future();
        // The timer and the link's pending list share this completer. dropLink() may have failed
        // it already, and it must not be completed twice.
        delays_.after(p.writeLatencyMs, [done]() mutable {
            if (!done.isCompleted()) done.complete();
        });
        l.pending.push_back(std::move(done));
        co_await std::move(waiting);
    } catch (...) {
        // Held back so that the in-flight flag and the pending list are tidied after a failed
        // write as well, and only while the central still exists.
        failure = std::current_exception();
    }
    if (!*alive) co_return;
    writeInFlight_ = false;
    std::erase_if(link(id).pending, [](const Completer<void>& c) { return c.isCompleted(); });
    if (failure) std::rethrow_exception(failure);
    if (p.responder) {
        // Replies never arrive before the write has finished, as even a zero delay goes through
        // the event loop. Three replies with a delay of 10 ms and a gap of 5 ms come at 10, 15 and
        // 20 ms.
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

}  // namespace qp::test
