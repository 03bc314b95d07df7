/*
 * Turns the signals of QtBluetooth into awaitable operations and broadcast streams, with one Link
 * per remote id holding the controller, its service objects and the streams. The usual order is
 * startScan, which records the devices, then connect, then discoverServices, which creates the
 * service objects that setNotifyValue and write look up. An operation starts its Qt request after
 * hooking the signals that end it, and waits on a Completer. Discovery, notification set-up and
 * confirmed writes also register that Completer with the Link, so that a lost connection fails
 * them instead of leaving them waiting.
 */
#include "norvo_printer/connector/qt_ble_central.h"

#include <QBluetoothDeviceDiscoveryAgent>
#include <QBluetoothLocalDevice>
#include <QLowEnergyController>
#include <QLowEnergyService>
#include <algorithm>

#include "fluxon_component/async/completer.h"
#include "fluxon_component/async/event_loop_post.h"
#include "fluxon_component/timing/timer_timeout.h"

namespace qp {

namespace {

BleLinkState linkStateOf(QLowEnergyController::ControllerState s) {
    switch (s) {
        case QLowEnergyController::UnconnectedState:
        case QLowEnergyController::AdvertisingState:
            return BleLinkState::disconnected;
        case QLowEnergyController::ConnectingState:
            return BleLinkState::connecting;
        // Service discovery runs over a link that is already up, so its states count as connected.
        // Connecting and then discovering passes through all three, and a listener of the state
        // stream gets connected three times.
        case QLowEnergyController::ConnectedState:
        case QLowEnergyController::DiscoveringState:
        case QLowEnergyController::DiscoveredState:
            return BleLinkState::connected;
        case QLowEnergyController::ClosingState:
            return BleLinkState::disconnecting;
    }
    return BleLinkState::disconnected;
}

// Accepts null, so an empty QPointer simply counts as a link that is down.
bool linkUp(const QLowEnergyController* c) { return c && linkStateOf(c->state()) == BleLinkState::connected; }

// Both parts have to be in the form uuidText gives, as discoverServices fills them in; with other
// spelling the key would not match the one built for an incoming value.
QString characteristicKey(const QString& serviceUuid, const QString& uuid) {
    return serviceUuid + QLatin1Char('/') + uuid;
}

[[noreturn]] void notConnected() { throw BleCentralException(QString::fromLatin1(BleCentralException::kNotConnected)); }

}  // namespace

// A Link stays in links_ until the central is destroyed, even when its connection ends. The signal
// handlers rely on this, as they hold raw Link pointers, and so do listeners, whose streams carry
// on over a reconnection.
struct QtBleCentral::Link {
    QPointer<QLowEnergyController> controller;
    std::map<QString, QPointer<QLowEnergyService>> services;
    std::map<QString, BroadcastStream<QByteArray>> values;
    BroadcastStream<BleLinkState> state;
    // Requests waiting on this link; all fail when it goes down.
    std::vector<Completer<void>> pending;

    void failPending() {
        // The list is emptied before anyone is told, so a waiter that reacts by registering a new
        // request does not change the vector being walked.
        auto waiting = std::move(pending);
        pending.clear();
        for (auto& w : waiting)
            if (!w.isCompleted())
                w.completeError(BleCentralException(QString::fromLatin1(BleCentralException::kNotConnected)));
    }
    Completer<void> newPending() {
        // Finished requests are dropped here; otherwise the list would grow by one with every
        // confirmed write. The stored Completer and the returned copy share their state, which is
        // how failPending reaches the waiter.
        std::erase_if(pending, [](const Completer<void>& c) { return c.isCompleted(); });
        Completer<void> c;
        pending.push_back(c);
        return c;
    }
};

QtBleCentral& QtBleCentral::instance() {
    // Created with new and not deleted, so no destructor runs for this object during static
    // destruction at exit.
    static QtBleCentral* central = new QtBleCentral();
    return *central;
}

QtBleCentral::QtBleCentral() = default;

QtBleCentral::~QtBleCentral() {
    // The controllers have to go while the Links still exist, because their handlers use raw Link
    // pointers. As children of this QObject they would otherwise be deleted by the base
    // destructor, after links_ is gone.
    for (auto& [id, link] : links_)
        if (link->controller) delete link->controller.data();
}

QString QtBleCentral::uuidText(const QBluetoothUuid& uuid) { return uuid.toString(QUuid::WithoutBraces).toLower(); }

BleScanResult QtBleCentral::scanResultOf(const QBluetoothDeviceInfo& info) {
    BleScanResult r;
    // macOS hides the hardware address and gives a device UUID instead, so the id is an address on
    // some platforms and a UUID on others.
    r.remoteId = info.address().isNull() ? uuidText(info.deviceUuid()) : info.address().toString();
    if (!info.name().isEmpty()) r.advertisedName = info.name();
    r.rssi = info.rssi();
    for (const QBluetoothUuid& u : info.serviceUuids()) r.serviceUuids.push_back(uuidText(u));
    // Held in a variable because manufacturerData() returns a copy; both iterators must come from
    // the same one.
    const auto data = info.manufacturerData();
    for (auto it = data.cbegin(); it != data.cend(); ++it) r.manufacturerData.emplace(int(it.key()), it.value());
    return r;
}

bool QtBleCentral::hasAdapter() const { return !QBluetoothLocalDevice::allDevices().isEmpty(); }

QCoro::Task<bool> QtBleCentral::isSupported() { co_return hasAdapter(); }

QCoro::Task<BleAdapterState> QtBleCentral::adapterStateNow() {
    if (!hasAdapter()) co_return BleAdapterState::unavailable;
    QBluetoothLocalDevice local;
    // A listed adapter may still not be usable as the local device; that is reported as
    // unavailable too.
    if (!local.isValid()) co_return BleAdapterState::unavailable;
    co_return local.hostMode() == QBluetoothLocalDevice::HostPoweredOff ? BleAdapterState::off : BleAdapterState::on;
}

BroadcastStream<BleAdapterState> QtBleCentral::adapterStateChanges() {
    // The device is hooked up at the first call that finds an adapter, and only once, or each
    // change would be sent several times. The stream carries changes only; the present state comes
    // from adapterStateNow.
    if (!localDevice_ && hasAdapter()) {
        localDevice_ = new QBluetoothLocalDevice(this);
        QObject::connect(localDevice_, &QBluetoothLocalDevice::hostModeStateChanged, this,
                         [this](QBluetoothLocalDevice::HostMode mode) {
                             adapterChanges_.add(mode == QBluetoothLocalDevice::HostPoweredOff ? BleAdapterState::off
                                                                                               : BleAdapterState::on);
                         });
    }
    return adapterChanges_;
}

void QtBleCentral::setScanning(bool scanning) {
    // The end of a scan can be reported by stopScan and by the agent's own signals; only the first
    // report reaches the listeners.
    if (scanning_ == scanning) return;
    scanning_ = scanning;
    scanningChanges_.add(scanning);
}

void QtBleCentral::onDeviceSeen(const QBluetoothDeviceInfo& info) {
    // Devices that offer classic Bluetooth only are left out.
    if (!(info.coreConfigurations() & QBluetoothDeviceInfo::LowEnergyCoreConfiguration)) return;
    BleScanResult result = scanResultOf(info);
    // Unlike found_, this is kept from one scan to the next, so linkFor can still use the full
    // device information after a new scan has begun.
    seen_[result.remoteId] = info;
    // A known device is replaced in place, which keeps the order of first sight. Seeing A, then B,
    // then A again sends [A], [A, B] and [A, B] with the newer data for A.
    auto it = std::find_if(found_.begin(), found_.end(),
                           [&](const BleScanResult& r) { return r.remoteId == result.remoteId; });
    if (it != found_.end())
        *it = std::move(result);
    else
        found_.push_back(std::move(result));
    results_.add(found_);
}

QCoro::Task<void> QtBleCentral::startScan() {
    if (!agent_) {
        agent_ = new QBluetoothDeviceDiscoveryAgent(this);
        agent_->setLowEnergyDiscoveryTimeout(0);
        QObject::connect(agent_, &QBluetoothDeviceDiscoveryAgent::deviceDiscovered, this,
                         [this](const QBluetoothDeviceInfo& info) { onDeviceSeen(info); });
        QObject::connect(
            agent_, &QBluetoothDeviceDiscoveryAgent::deviceUpdated, this,
            [this](const QBluetoothDeviceInfo& info, QBluetoothDeviceInfo::Fields) { onDeviceSeen(info); });
        QObject::connect(agent_, &QBluetoothDeviceDiscoveryAgent::errorOccurred, this, [this] {
            // While a scan is being started scanning_ is still false, so an error at that point is
            // not sent to the listeners; startScan throws it to its caller instead.
            if (scanning_) results_.addError(BleCentralException(agent_->errorString()));
            setScanning(false);
        });
        QObject::connect(agent_, &QBluetoothDeviceDiscoveryAgent::finished, this, [this] { setScanning(false); });
        QObject::connect(agent_, &QBluetoothDeviceDiscoveryAgent::canceled, this, [this] { setScanning(false); });
    }
    // A second start during a scan changes nothing and keeps the results gathered so far.
    if (agent_->isActive()) co_return;
    found_.clear();
    agent_->start(QBluetoothDeviceDiscoveryAgent::LowEnergyMethod);
    // Without an adapter (or when BlueZ refuses) the agent reports the error at once.
    if (agent_->error() != QBluetoothDeviceDiscoveryAgent::NoError) throw BleCentralException(agent_->errorString());
    if (!agent_->isActive()) throw BleCentralException(QStringLiteral("Bluetooth scan did not start"));
    // Set only after both checks, so a failed start never shows up as a scan to the listeners.
    setScanning(true);
}

QCoro::Task<void> QtBleCentral::stopScan() {
    if (agent_ && agent_->isActive()) agent_->stop();
    // Done without waiting for the agent; a canceled signal that comes later finds the flag
    // already false and sends nothing.
    setScanning(false);
    co_return;
}

QtBleCentral::Link* QtBleCentral::findLink(const QString& remoteId) const {
    auto it = links_.find(remoteId);
    return it == links_.end() ? nullptr : it->second.get();
}

// Creates what is missing, unlike findLink, but does not connect. A caller can therefore subscribe
// to a device's state or values before connect is called.
QtBleCentral::Link& QtBleCentral::linkFor(const QString& remoteId) {
    auto& slot = links_[remoteId];
    if (!slot) slot = std::make_unique<Link>();
    Link& link = *slot;
    // True for a new Link and also when the former controller has been deleted. Service objects
    // are children of their controller, so the old entries are cleared with it, while the state
    // and value streams are kept.
    if (!link.controller) {
        QBluetoothDeviceInfo info;
        auto seen = seen_.find(remoteId);
        if (seen != seen_.end()) {
            info = seen->second;
        } else {
            // For a device not seen in any scan the id is all there is, and it has to be a
            // Bluetooth address. The low-energy flag is set by hand because no discovery has
            // supplied it.
            info = QBluetoothDeviceInfo(QBluetoothAddress(remoteId), QString(), 0);
            info.setCoreConfigurations(QBluetoothDeviceInfo::LowEnergyCoreConfiguration);
        }
        link.controller = QLowEnergyController::createCentral(info, this);
        link.services.clear();
        Link* raw = &link;
        QObject::connect(link.controller, &QLowEnergyController::stateChanged, this,
                         [raw](QLowEnergyController::ControllerState s) {
                             if (!raw->state.isClosed()) raw->state.add(linkStateOf(s));
                         });
        QObject::connect(link.controller, &QLowEnergyController::disconnected, this, [raw] { raw->failPending(); });
    }
    return link;
}

QCoro::Task<void> QtBleCentral::connect(QString remoteId) {
    Link& link = linkFor(remoteId);
    QPointer<QLowEnergyController> controller = link.controller;
    if (linkUp(controller)) co_return;
    Completer<void> done;
    // Receiver of the temporary handlers. Destroying it removes them, whether the operation ends
    // normally, throws, or its coroutine is destroyed, so none outlives the wait.
    auto context = std::make_unique<QObject>();
    QObject::connect(controller, &QLowEnergyController::connected, context.get(), [done]() mutable {
        if (!done.isCompleted()) done.complete();
    });
    QObject::connect(controller, &QLowEnergyController::errorOccurred, context.get(), [done, controller]() mutable {
        if (!done.isCompleted())
            done.completeError(
                BleCentralException(controller ? controller->errorString() : QStringLiteral("connect failed")));
    });
    controller->connectToDevice();
    std::exception_ptr failure;
    try {
        auto waiting = withTimerSourceTimeout(done.future(), std::chrono::milliseconds(kConnectLimitMs));
        co_await std::move(waiting);
    } catch (...) {
        // Kept until the clean-up is done, then thrown again, so the caller sees the original
        // error or timeout.
        failure = std::current_exception();
    }
    // The handlers are removed first, so signals caused by the disconnect below no longer reach
    // done.
    context.reset();
    if (failure) {
        // After a timeout Qt may still be trying; the attempt is called off so that it does not
        // come up after the caller was told it failed.
        if (controller && controller->state() != QLowEnergyController::UnconnectedState)
            controller->disconnectFromDevice();
        std::rethrow_exception(failure);
    }
}

// Works in two stages: first the controller lists the services, then each service is asked for its
// characteristics, one after another. Requires a link that is up, and throws kNotConnected
// otherwise.
QCoro::Task<std::vector<BleService>> QtBleCentral::discoverServices(QString remoteId) {
    Link* link = findLink(remoteId);
    if (!link || !linkUp(link->controller)) notConnected();
    QPointer<QLowEnergyController> controller = link->controller;
    // In DiscoveredState the controller already knows its services, so a repeated call goes
    // straight to the second stage.
    if (controller->state() != QLowEnergyController::DiscoveredState) {
        Completer<void> done = link->newPending();
        auto context = std::make_unique<QObject>();
        QObject::connect(controller, &QLowEnergyController::discoveryFinished, context.get(), [done]() mutable {
            if (!done.isCompleted()) done.complete();
        });
        QObject::connect(controller, &QLowEnergyController::errorOccurred, context.get(), [done, controller]() mutable {
            if (!done.isCompleted())
                done.completeError(BleCentralException(controller ? controller->errorString() : QString()));
        });
        controller->discoverServices();
        auto waiting = done.future();
        co_await std::move(waiting);
    }
    // The state may have changed while this coroutine was suspended, so the link is looked up and
    // checked again.
    link = findLink(remoteId);
    if (!link || !linkUp(controller)) notConnected();
    std::vector<BleService> out;
    for (const QBluetoothUuid& serviceUuid : controller->services()) {
        const QString serviceText = uuidText(serviceUuid);
        // An existing service object is reused together with its characteristicChanged handler;
        // hooking the same object up again would deliver every value twice. For a new service this
        // lookup adds an empty entry, which is filled below.
        QPointer<QLowEnergyService> service = link->services[serviceText];
        if (!service) {
            service = controller->createServiceObject(serviceUuid, controller);
            if (!service) continue;
            link->services[serviceText] = service;
            Link* raw = link;
            QObject::connect(service, &QLowEnergyService::characteristicChanged, this,
                             [raw, serviceText](const QLowEnergyCharacteristic& c, const QByteArray& value) {
                                 // Uses find, not operator[], so values of a characteristic nobody
                                 // has asked for through valueReceived are dropped and no stream
                                 // is created for them.
                                 auto it = raw->values.find(characteristicKey(serviceText, uuidText(c.uuid())));
                                 if (it != raw->values.end() && !it->second.isClosed()) it->second.add(value);
                             });
        }
        // RemoteService means that the details have not been read yet. A service that is past this
        // state is not discovered again.
        if (service->state() == QLowEnergyService::RemoteService) {
            Completer<void> done = link->newPending();
            auto context = std::make_unique<QObject>();
            QObject::connect(service, &QLowEnergyService::stateChanged, context.get(),
                             [done](QLowEnergyService::ServiceState s) mutable {
                                 // The change to the discovering state arrives here as well and
                                 // must not end the wait.
                                 if (s == QLowEnergyService::RemoteServiceDiscovered && !done.isCompleted())
                                     done.complete();
                             });
            QObject::connect(service, &QLowEnergyService::errorOccurred, context.get(),
                             [done](QLowEnergyService::ServiceError e) mutable {
                                 if (!done.isCompleted())
                                     done.completeError(BleCentralException(
                                         QStringLiteral("service discovery failed (%1)").arg(int(e))));
                             });
            service->discoverDetails();
            auto waiting = done.future();
            co_await std::move(waiting);
            link = findLink(remoteId);
            // The service object can have been deleted with its controller during the wait; the
            // QPointer is then null.
            if (!link || !service) notConnected();
        }
        BleService entry{serviceText, {}};
        for (const QLowEnergyCharacteristic& c : service->characteristics()) {
            const auto p = c.properties();
            // The device id and service UUID are stored with each characteristic because
            // serviceFor needs both to find the service object again.
            entry.characteristics.push_back(
                BleCharacteristic{remoteId, serviceText, uuidText(c.uuid()),
                                  BleCharacteristicProperties{
                                      .read = bool(p & QLowEnergyCharacteristic::Read),
                                      .write = bool(p & QLowEnergyCharacteristic::Write),
                                      .writeWithoutResponse = bool(p & QLowEnergyCharacteristic::WriteNoResponse),
                                      .notify = bool(p & QLowEnergyCharacteristic::Notify),
                                      .indicate = bool(p & QLowEnergyCharacteristic::Indicate),
                                  }});
        }
        out.push_back(std::move(entry));
    }
    co_return out;
}

BroadcastStream<BleLinkState> QtBleCentral::connectionStateChanges(const QString& remoteId) {
    return linkFor(remoteId).state;
}

bool QtBleCentral::isConnected(const QString& remoteId) const {
    const Link* link = findLink(remoteId);
    return link && linkUp(link->controller);
}

QCoro::Task<int> QtBleCentral::mtuNow(QString remoteId) {
    const Link* link = findLink(remoteId);
    // Qt gives -1 while the MTU is unknown, and a device without a controller counts as 0; both
    // lead to kDefaultMtu, while a value such as 185 is returned as it is.
    const int mtu = link && link->controller ? link->controller->mtu() : 0;
    // BlueZ over D-Bus does not tell a central its MTU.
    co_return mtu > 0 ? mtu : kDefaultMtu;
}

std::vector<QString> QtBleCentral::connectedDevices() const {
    std::vector<QString> out;
    for (const auto& [id, link] : links_)
        if (linkUp(link->controller)) out.push_back(id);
    return out;
}

QCoro::Task<void> QtBleCentral::disconnect(QString remoteId) {
    Link* link = findLink(remoteId);
    if (!link || !link->controller || link->controller->state() == QLowEnergyController::UnconnectedState) co_return;
    QPointer<QLowEnergyController> controller = link->controller;
    Completer<void> done;
    auto context = std::make_unique<QObject>();
    // Hooked up before the request, because the link may go down within the call itself.
    QObject::connect(controller, &QLowEnergyController::disconnected, context.get(), [done]() mutable {
        if (!done.isCompleted()) done.complete();
    });
    controller->disconnectFromDevice();
    // If the controller is already unconnected or gone, there is nothing left to wait for.
    if (controller && controller->state() != QLowEnergyController::UnconnectedState) {
        auto waiting = done.future();
        co_await std::move(waiting);
    }
}

// Gives null when the device is unknown, its link is down, or discoverServices has not created the
// service yet. The callers report all of these as kNotConnected.
QLowEnergyService* QtBleCentral::serviceFor(const BleCharacteristic& c) const {
    const Link* link = findLink(c.remoteId);
    if (!link || !linkUp(link->controller)) return nullptr;
    auto it = link->services.find(c.serviceUuid);
    return it == link->services.end() ? nullptr : it->second.data();
}

QCoro::Task<void> QtBleCentral::setNotifyValue(BleCharacteristic c, bool enable) {
    QPointer<QLowEnergyService> service = serviceFor(c);
    if (!service) notConnected();
    const QLowEnergyCharacteristic ch = service->characteristic(QBluetoothUuid(c.uuid));
    const QLowEnergyDescriptor cccd = ch.clientCharacteristicConfiguration();
    // An unknown characteristic ends here too, since an invalid characteristic yields an invalid
    // descriptor.
    if (!cccd.isValid())
        throw BleCentralException(QStringLiteral("characteristic %1 has no client configuration").arg(c.uuid));
    // Notifications are preferred when a characteristic offers both kinds; indications are used
    // when notify is not set. Switching off takes the same value for both.
    const QByteArray value = !enable               ? QLowEnergyCharacteristic::CCCDDisable
                             : c.properties.notify ? QLowEnergyCharacteristic::CCCDEnableNotification
                                                   : QLowEnergyCharacteristic::CCCDEnableIndication;
    // findLink cannot give null here: serviceFor has just found this link, and nothing has been
    // awaited since.
    Completer<void> done = findLink(c.remoteId)->newPending();
    auto context = std::make_unique<QObject>();
    QObject::connect(service, &QLowEnergyService::descriptorWritten, context.get(),
                     [done, cccd](const QLowEnergyDescriptor& d, const QByteArray&) mutable {
                         // The signal covers every descriptor of the service, so only the one
                         // written here may end the wait.
                         if (d == cccd && !done.isCompleted()) done.complete();
                     });
    QObject::connect(
        service, &QLowEnergyService::errorOccurred, context.get(), [done](QLowEnergyService::ServiceError e) mutable {
            if (!done.isCompleted())
                done.completeError(BleCentralException(QStringLiteral("notification set-up failed (%1)").arg(int(e))));
        });
    service->writeDescriptor(cccd, value);
    auto waiting = done.future();
    co_await std::move(waiting);
}

BroadcastStream<QByteArray> QtBleCentral::valueReceived(const BleCharacteristic& c) {
    // Creates the stream at the first request, even before discovery, and later requests share it.
    // It stays silent until setNotifyValue has switched the characteristic on.
    return linkFor(c.remoteId).values[characteristicKey(c.serviceUuid, c.uuid)];
}

QCoro::Task<void> QtBleCentral::write(BleCharacteristic c, QByteArray value, bool withoutResponse, bool) {
    QPointer<QLowEnergyService> service = serviceFor(c);
    if (!service) notConnected();
    const QLowEnergyCharacteristic ch = service->characteristic(QBluetoothUuid(c.uuid));
    if (!ch.isValid()) throw BleCentralException(QStringLiteral("unknown characteristic %1").arg(c.uuid));
    if (withoutResponse) {
        // Nothing confirms a write without response; it is handed to the stack.
        service->writeCharacteristic(ch, value, QLowEnergyService::WriteWithoutResponse);
        // Lets the event loop deliver a disconnection that is already waiting, so the check below
        // can report it. Returning normally means only that the link was still up, not that the
        // value arrived.
        co_await yieldToEventLoop();
        if (!isConnected(c.remoteId)) notConnected();
        co_return;
    }
    // Long values go out as prepared writes: the stack splits them.
    Completer<void> done = findLink(c.remoteId)->newPending();
    auto context = std::make_unique<QObject>();
    QObject::connect(service, &QLowEnergyService::characteristicWritten, context.get(),
                     [done, ch](const QLowEnergyCharacteristic& written, const QByteArray&) mutable {
                         // The confirmation is matched by characteristic alone, so writes to the
                         // same characteristic have to be awaited one after another to tell their
                         // results apart.
                         if (written == ch && !done.isCompleted()) done.complete();
                     });
    QObject::connect(service, &QLowEnergyService::errorOccurred, context.get(),
                     [done](QLowEnergyService::ServiceError e) mutable {
                         if (!done.isCompleted())
                             done.completeError(BleCentralException(QStringLiteral("write failed (%1)").arg(int(e))));
                     });
    service->writeCharacteristic(ch, value, QLowEnergyService::WriteWithResponse);
    auto waiting = done.future();
    co_await std::move(waiting);
}

}  // namespace qp
