/*
 * Treats the registered transports as one: initialising and scanning run over the list of usable
 * connectors, and the Bluetooth state streams are drawn from its Bluetooth-like part. The list is
 * built from the registry's slots at each call, so a slot filled later counts from the next call
 * on. init has to run before the BLE connector can appear, because that connector is left out
 * while bleSupported is false.
 */
#include "norvo_printer/connector/np_connectors.h"

#include <memory>

#include "norvo_printer/connector/mac_libusb_connector.h"

namespace qp {

namespace {

// A broadcast stream as a buffered single-listener stream.
template <typename T>
Stream<T> forward(BroadcastStream<T> source) {
    // The callbacks keep copies of out that feed the same stream as the returned one, so values
    // still arrive after this function has ended.
    Stream<T> out;
    source.listen([out](const T& v) mutable { out.add(v); }, [out](std::exception_ptr e) mutable { out.addError(e); },
                  [out]() mutable { out.close(); });
    return out;
}

template <typename T>
Stream<T> single(T value) {
    Stream<T> out;
    out.add(value);
    out.close();
    return out;
}

// Each source begins with `initial`; every value of any source emits the combination of the
// latest values.
template <typename T, typename Combine>
Stream<T> combineLatest(std::vector<BroadcastStream<T>> sources, T initial, Combine combine) {
    Stream<T> out;
    // Shared by all the listeners and kept alive by them. With two bool sources and an "any true"
    // combination, the slots start as [false, false] and emit false; a true from the second makes
    // them [false, true] and emits true.
    auto latest = std::make_shared<std::vector<T>>(sources.size(), initial);
    out.add(combine(*latest));
    for (size_t i = 0; i < sources.size(); ++i) {
        sources[i].listen([out, latest, i, combine](const T& v) mutable {
            (*latest)[i] = v;
            if (!out.isClosed()) out.add(combine(*latest));
        });
    }
    return out;
}

}  // namespace

NpConnectors& NpConnectors::instance() {
    // The USB connector is always there: libusb works on every desktop platform we build for.
    static NpConnectors registry = [] {
        NpConnectors r;
        r.macLibusbConnector = &MacLibusbConnector::instance();
        return r;
    }();
    return registry;
}

// Clears the USB connector too, and instance() does not put it back, since its initialiser runs
// only once; whoever needs it afterwards has to set it again.
void NpConnectors::reset() {
    bleSupported = false;
    bleConnector = nullptr;
    ippConnector = nullptr;
    socketConnector = nullptr;
    macLibusbConnector = nullptr;
    bleAdapterState = nullptr;
    ippAdapterState = nullptr;
    bleSupportQuery = nullptr;
}

std::vector<BaseConnector*> NpConnectors::allAvailableConnectors() const {
    std::vector<BaseConnector*> out;
    if (bleSupported && bleConnector) out.push_back(bleConnector);
    for (BaseConnector* c : {ippConnector, socketConnector, macLibusbConnector})
        if (c) out.push_back(c);
    return out;
}

std::vector<BaseConnector*> NpConnectors::availableBTConnectors() const {
    std::vector<BaseConnector*> out;
    for (BaseConnector* c : allAvailableConnectors())
        if (c->isBluetoothConnector() || c->isBTLikeConnector()) out.push_back(c);
    return out;
}

QCoro::Task<void> NpConnectors::init() {
    bool supported = false;
    if (bleSupportQuery) {
        auto query = bleSupportQuery();
        supported = co_await query;
    }
    // Has to be set before the list below is built, or the BLE connector would miss its init.
    // Until the query has answered, the former value stays in force.
    bleSupported = supported;
    // The list is fixed when the loop starts, so slots changed during an await do not affect this
    // pass. An exception from one init leaves the later connectors uninitialised.
    for (BaseConnector* c : allAvailableConnectors()) {
        auto step = c->init();
        co_await step;
    }
}

Stream<PrinterDeviceModelPtr> NpConnectors::startScan() {
    Stream<PrinterDeviceModelPtr> out;
    const auto connectors = allAvailableConnectors();
    // Counts the scans still running: with three connectors it goes 3, 2, 1, 0, and the last one
    // to end closes out. An error is passed on without counting as an end.
    auto open = std::make_shared<size_t>(connectors.size());
    // With no connector no end callback would ever run, so the stream is closed here.
    if (connectors.empty()) out.close();
    for (BaseConnector* c : connectors) {
        c->startScan().listen([out](const PrinterDeviceModelPtr& d) mutable { out.add(d); },
                              [out](std::exception_ptr e) mutable { out.addError(e); },
                              [out, open]() mutable {
                                  if (--*open == 0) out.close();
                              });
    }
    return out;
}

QCoro::Task<void> NpConnectors::stopScan() {
    for (BaseConnector* c : allAvailableConnectors()) {
        auto step = c->stopScan();
        co_await step;
    }
}

Stream<bool> NpConnectors::isBTScanning() {
    const auto connectors = availableBTConnectors();
    if (connectors.empty()) return single(false);
    // A lone connector's stream is passed on as it comes; the leading false is put in by
    // combineLatest, for two or more.
    if (connectors.size() == 1) return forward(connectors.front()->isScanning());
    std::vector<BroadcastStream<bool>> sources;
    for (BaseConnector* c : connectors) sources.push_back(c->isScanning());
    return combineLatest<bool>(std::move(sources), false, [](const std::vector<bool>& values) {
        for (bool v : values)
            if (v) return true;
        return false;
    });
}

Stream<ConnectionState> NpConnectors::btConnectionStateStream() {
    const auto connectors = availableBTConnectors();
    if (connectors.empty()) return single(ConnectionState::disconnected);
    if (connectors.size() == 1) return forward(connectors.front()->connectionStateStream());
    std::vector<BroadcastStream<ConnectionState>> sources;
    for (BaseConnector* c : connectors) sources.push_back(c->connectionStateStream());
    // Connected wins over everything else, and any other value counts as disconnected:
    // [connecting, disconnected] gives disconnected.
    return combineLatest<ConnectionState>(std::move(sources), ConnectionState::disconnected,
                                          [](const std::vector<ConnectionState>& values) {
                                              for (ConnectionState v : values)
                                                  if (v == ConnectionState::connected)
                                                      return ConnectionState::connected;
                                              return ConnectionState::disconnected;
                                          });
}

QCoro::Task<ConnectorState> NpConnectors::btConnectorState() {
    // Before init has confirmed BLE support this answers disable without asking the adapter.
    if (!bleSupported || !bleAdapterState) co_return ConnectorState::disable;
    auto query = bleAdapterState->connectorStateNow();
    const ConnectorState state = co_await query;
    co_return state;
}

Stream<ConnectorState> NpConnectors::btConnectorStateStream() {
    if (!bleSupported || !bleAdapterState) return single(ConnectorState::disable);
    return forward(bleAdapterState->connectorStateStream());
}

}  // namespace qp
