/*
 * Lists BLE printers from the common scan and links to them through a module bridge. Common scan
 * results go through printers_ to the stream of the latest startScan call, while the two module
 * scans only fill the peripheral lists and wake a waiting connect. init has to run first, because
 * it subscribes to the link states and received bytes of both bridges. A successful connect stores
 * currentDevice_, which then decides the bridge for runWrite and disconnect.
 */
#include "norvo_printer/connector/feasy_or_ivt_connector.h"

#include <QDebug>
#include <algorithm>

#include "fluxon_component/async/event_loop_post.h"
#include "fluxon_component/extensions/exception_text.h"
#include "fluxon_component/timing/timer_timeout.h"
#include "norvo_picture/utils/np_logger.h"
#include "norvo_printer/connector/qt_ble_central.h"

namespace qp {

using feasy_ble::ConnectState;
using feasy_ble::FeasyBle;
using feasy_ble::Peripheral;

namespace {

// Takes the task by value, so the request lives in this coroutine's frame and the caller can drop
// the result. A failure ends in the log, since nobody awaits it.
QCoro::Task<void> unawaitedRequest(QCoro::Task<void> request, QString what) {
    try {
        co_await std::move(request);
    } catch (...) {
        NPLogger::error(what + exceptionText(std::current_exception()));
    }
}

QString stateText(ConnectionState s) { return sdkEnumText("ConnectionState", connectionStateName(s)); }

}  // namespace

FeasyOrIvtConnector& FeasyOrIvtConnector::instance() {
    static FeasyOrIvtConnector* connector = new FeasyOrIvtConnector(
        QtBleCentral::instance(), []() -> IvtBle& { return IvtBle::instance(); },
        []() -> FeasyBle& { return FeasyBle::instance(); });
    return *connector;
}

FeasyOrIvtConnector::FeasyOrIvtConnector(BleCentral& central, IvtBridge ivt, FeasyBridge feasy)
    : central_(central), ivt_(std::move(ivt)), feasy_(std::move(feasy)) {}

// The stream callbacks capture this, so they are cancelled before the members go. Suspended
// coroutines are covered by their copy of alive_ instead.
FeasyOrIvtConnector::~FeasyOrIvtConnector() {
    for (auto* sub : {&commonSubscription_, &feasySubscription_, &ivtSubscription_, &forwardSubscription_})
        sub->cancel();
    for (auto& sub : bridgeSubscriptions_) sub.cancel();
}

// False means the IVT bridge for each of the other module kinds, both in runWrite and in
// disconnect.
bool FeasyOrIvtConnector::usesFeasy(const BluetoothDeviceModel& device) {
    return device.bluetoothDevice3rdType() == BluetoothDevice3rdType::feasy;
}

// Meant to run once per connector: the subscriptions are appended and stay until destruction, so a
// second call would hand each received block on twice. Calling feasy_() and ivt_() here also makes
// both bridges if nothing has used them yet.
QCoro::Task<void> FeasyOrIvtConnector::init() {
    auto ignore = [](const bool&) {};
    bridgeSubscriptions_.push_back(central_.isScanningChanges().listen(ignore));
    bridgeSubscriptions_.push_back(feasy_().isScanning().listen(ignore));
    bridgeSubscriptions_.push_back(ivt_().isScanning().listen(ignore));

    // Both bridges feed the same state stream, and source only names the bridge in the log. The
    // end of a bridge's stream counts as a lost link.
    auto linkListener = [this](const QString& source) {
        return StreamHandlers<bool>{
            [this, source](const bool& connected) {
                publishLinkState(connected ? ConnectionState::connected : ConnectionState::disconnected, source);
            },
            [this](std::exception_ptr error) { connectionStateStream().addError(error); },
            [this] { connectionStateStream().add(ConnectionState::disconnected); },
        };
    };
    bridgeSubscriptions_.push_back(feasy_().isConnected().listen(linkListener(QStringLiteral("feasy"))));
    bridgeSubscriptions_.push_back(ivt_().isConnected().listen(linkListener(QStringLiteral("ivt"))));

    // An error or the end of the data stream means no more replies can come, so the link is given
    // up. The disconnect is not awaited and does nothing while no device has been connected.
    auto dataListener = [this](const QString& source) {
        return StreamHandlers<QByteArray>{
            [this](const QByteArray& bytes) { handleReceived(bytes); },
            [this, source](std::exception_ptr error) {
                NPLogger::error(source + QStringLiteral(" ble notify error: ") + exceptionText(error));
                disconnect();
            },
            [this, source] {
                NPLogger::trace(source + QStringLiteral(" ble notify done"));
                disconnect();
            },
        };
    };
    bridgeSubscriptions_.push_back(ivt_().getReceivedDataStream().listen(dataListener(QStringLiteral("ivt"))));
    bridgeSubscriptions_.push_back(feasy_().getReceivedDataStream().listen(dataListener(QStringLiteral("feasy"))));
    co_await yieldToEventLoop();
}

// Holds a connected report back until the old replies are drained, so listeners do not start work
// while replies are still being swallowed. A disconnected report, or a connected one with no drain
// pending, is published without waiting.
QCoro::Task<void> FeasyOrIvtConnector::publishLinkState(ConnectionState state, QString source) {
    auto alive = alive_;
    qInfo().noquote() << source + QStringLiteral(" sdk 连接状态监听: ") + stateText(state);
    if (state == ConnectionState::connected && drain_.pending()) {
        auto draining = drain_.wait();
        co_await std::move(draining);
        if (!*alive) co_return;
    }
    connectionStateStream().add(state);
}

Stream<PrinterDeviceModelPtr> FeasyOrIvtConnector::startScan() {
    // Each of the three scans starts only when its subscription is idle, so calling startScan
    // again does not restart a running one. The common listener is attached before the scan is
    // requested, so early results are not missed.
    if (!commonSubscription_.isActive()) {
        commonSubscription_ = central_.scanResults().listen(
            [this](const std::vector<BleScanResult>& results) { handleScanResults(results); },
            [this](std::exception_ptr error) {
                NPLogger::error(QStringLiteral("ble error : ") + exceptionText(error));
                printers_.addError(error);
            },
            [] { NPLogger::trace(QStringLiteral("ble scan done ")); });
        unawaitedRequest(central_.startScan(), QStringLiteral("ble scan error: "));
    }
    if (!feasySubscription_.isActive()) startFeasyScan();
    if (!ivtSubscription_.isActive()) startIvtScan();
    // One forwarder exists at a time: after a second startScan, printers go to the new stream and
    // the earlier one receives nothing more.
    forwardSubscription_.cancel();
    Stream<PrinterDeviceModelPtr> out;
    forwardSubscription_ = printers_.listen([out](const PrinterDeviceModelPtr& p) mutable { out.add(p); },
                                            [out](std::exception_ptr e) mutable { out.addError(e); });
    return out;
}

void FeasyOrIvtConnector::handleScanResults(const std::vector<BleScanResult>& results) {
    for (const BleScanResult& result : results) {
        // The module kind is read here from the advertisement, and connect later picks the bridge
        // by it. A null result means the device is not offered as a printer.
        if (auto printer = bluetoothPrinter(BluetoothDeviceModel::from3rdBLE(result), ConnectType::ble))
            printers_.add(printer);
    }
}

// Catches its own failures because its callers do not await it. After a failure the subscription
// stays idle, so the next startScan or connect tries again.
QCoro::Task<void> FeasyOrIvtConnector::startFeasyScan() {
    auto alive = alive_;
    std::optional<Stream<Peripheral>> stream;
    try {
        auto starting = feasy_().startScan();
        stream = co_await std::move(starting);
    } catch (...) {
        NPLogger::error(QStringLiteral("feasy ble error : ") + exceptionText(std::current_exception()));
        co_return;
    }
    // None: Bluetooth is off for the module SDK; the other scans go on.
    if (!*alive || !stream || feasySubscription_.isActive()) co_return;
    feasySubscription_ = stream->listen(
        [this](const Peripheral& p) { addOrUpdateFeasy(p); },
        [](std::exception_ptr error) { NPLogger::error(QStringLiteral("feasy ble error : ") + exceptionText(error)); },
        [] { NPLogger::trace(QStringLiteral("feasy ble scan done ")); });
}

QCoro::Task<void> FeasyOrIvtConnector::startIvtScan() {
    auto alive = alive_;
    std::optional<Stream<IvtCBPeripheral>> stream;
    try {
        auto starting = ivt_().startScan();
        stream = co_await std::move(starting);
    } catch (...) {
        NPLogger::error(QStringLiteral("ivt ble error : ") + exceptionText(std::current_exception()));
        co_return;
    }
    // Two starts can overlap, because the subscription becomes active only after the wait. The
    // first to get here keeps its stream and the later one leaves.
    if (!*alive || !stream || ivtSubscription_.isActive()) co_return;
    ivtSubscription_ = stream->listen(
        [this](const IvtCBPeripheral& p) { addOrUpdateIvt(p); },
        [](std::exception_ptr error) { NPLogger::error(QStringLiteral("ivt ble error : ") + exceptionText(error)); },
        [] { NPLogger::trace(QStringLiteral("ivt ble scan done ")); });
}

// The local listener is dropped at once, and the bridge is asked to stop without waiting for its
// answer. The idle subscription lets the next start request a new scan.
void FeasyOrIvtConnector::stopFeasyScan() {
    feasySubscription_.cancel();
    unawaitedRequest(feasy_().stopScan(), QStringLiteral("feasy ble error : "));
}

void FeasyOrIvtConnector::stopIvtScan() {
    ivtSubscription_.cancel();
    unawaitedRequest(ivt_().stopScan(), QStringLiteral("ivt ble error : "));
}

// Waits only for the common scan. Module stop failures are logged, but a failure of the central's
// stop reaches the awaiting caller.
QCoro::Task<void> FeasyOrIvtConnector::stopScan() {
    commonSubscription_.cancel();
    stopFeasyScan();
    stopIvtScan();
    auto stopping = central_.stopScan();
    co_await std::move(stopping);
}

// Keeps one entry per identifier, replaced by the newest report, and then wakes connectModule if
// it is waiting for this device.
void FeasyOrIvtConnector::addOrUpdateFeasy(const Peripheral& peripheral) {
    const QString key = peripheral.identifier();
    auto it = std::find_if(feasyPeripherals_.begin(), feasyPeripherals_.end(),
                           [&](const Peripheral& p) { return p.identifier() == key; });
    if (it != feasyPeripherals_.end())
        *it = peripheral;
    else
        feasyPeripherals_.push_back(peripheral);
    // An unset wanted address equals no key, so reports outside a connect only update the list.
    // Clearing both values afterwards keeps a repeated report from completing the same wait again.
    if (blePending(feasyWait_) && wantedFeasyAddress_ == key) {
        feasyWait_->complete(peripheral);
        feasyWait_.reset();
        wantedFeasyAddress_.reset();
    }
}

void FeasyOrIvtConnector::addOrUpdateIvt(const IvtCBPeripheral& peripheral) {
    const QString& key = peripheral.identifier;
    auto it = std::find_if(ivtPeripherals_.begin(), ivtPeripherals_.end(),
                           [&](const IvtCBPeripheral& p) { return p.identifier == key; });
    if (it != ivtPeripherals_.end())
        *it = peripheral;
    else
        ivtPeripherals_.push_back(peripheral);
    if (blePending(ivtWait_) && wantedIvtAddress_ == key) {
        ivtWait_->complete(peripheral);
        ivtWait_.reset();
        wantedIvtAddress_.reset();
    }
}

QCoro::Task<bool> FeasyOrIvtConnector::connect(PrinterDeviceModelPtr model) {
    const auto entry = bluetoothEntry(model, ConnectType::ble, BluetoothModel::ble);
    if (!entry) co_return false;
    const BluetoothDeviceModel device = *entry;
    auto alive = alive_;
    bool connected = false;
    // The ivt and ble_5804 kinds name no main service; a common module uses the same bridge but
    // has to be given kCommonMainService.
    switch (device.bluetoothDevice3rdType()) {
        case BluetoothDevice3rdType::feasy: {
            auto linking = connectFeasy(device);
            connected = co_await std::move(linking);
            break;
        }
        case BluetoothDevice3rdType::ivt:
        case BluetoothDevice3rdType::ble_5804: {
            auto linking = connectIvt(device, std::nullopt);
            connected = co_await std::move(linking);
            break;
        }
        case BluetoothDevice3rdType::common: {
            auto linking = connectIvt(device, QString::fromLatin1(kCommonMainService));
            connected = co_await std::move(linking);
            break;
        }
    }
    // Set only after both the link and the drain succeeded; a failed attempt leaves the earlier
    // value in place.
    if (connected && *alive) currentDevice_ = device;
    co_return connected;
}

// Shared by both modules: wanted, wait and scan refer to the members of one module, and the two
// method pointers start and stop its scan. A timeout, a refused link and an exception from the
// link all come back as false. Since the references point into the connector, they may be used
// after a wait only once alive has been checked.
template <typename P, typename Link>
QCoro::Task<bool> FeasyOrIvtConnector::connectModule(QString address, std::optional<QString>& wanted,
                                                     std::optional<Completer<std::optional<P>>>& wait,
                                                     const StreamSubscription& scan,
                                                     QCoro::Task<void> (FeasyOrIvtConnector::*startScan)(),
                                                     void (FeasyOrIvtConnector::*stopScan)(), Link link,
                                                     QString module) {
    auto alive = alive_;
    // Always wait for a fresh report of the module peripheral.
    feasyPeripherals_.clear();
    ivtPeripherals_.clear();
    // The address and the completer are in place before the scan starts, so a report that arrives
    // at once finds the wait.
    wanted = std::move(address);
    wait = Completer<std::optional<P>>();
    // Marks which connect owns the wait. If connect 1 is waiting when connect 2 starts,
    // waitSerial_ becomes 2; when connect 1 resumes it sees 2 instead of 1 and leaves the newer
    // wait and address alone.
    const int serial = ++waitSerial_;
    auto reported = wait->future();
    // A scan already running from startScan is reused. A new one is not awaited here, as the time
    // limit below also covers its start.
    if (!scan.isActive()) (this->*startScan)();
    std::optional<P> peripheral;
    try {
        auto waiting = withTimerSourceTimeout(std::move(reported), std::chrono::milliseconds(kPeripheralWaitMs));
        peripheral = co_await std::move(waiting);
    } catch (...) {
        // Not reported in time.
    }
    if (!*alive) co_return false;
    if (waitSerial_ == serial) {
        wait.reset();
        wanted.reset();
    }
    (this->*stopScan)();
    // Checked after the scan was stopped, so the module scan ends whether or not the device was
    // reported.
    if (!peripheral) co_return false;

    // Begun before linking, so replies that arrive while the link opens are already swallowed, and
    // publishLinkState finds a pending drain and holds its connected report.
    drain_.begin();
    bool linked = false;
    try {
        auto linking = link(*peripheral);
        linked = co_await std::move(linking);
    } catch (...) {
        NPLogger::error(module + QStringLiteral(" ble连接失败: ") + exceptionText(std::current_exception()) +
                        QStringLiteral(" "));
        co_return false;
    }
    if (!*alive) co_return false;
    if (!linked) {
        drain_.forget();
        co_return false;
    }
    auto draining = drainHistory();
    co_return co_await std::move(draining);
}

// Not a coroutine itself: it returns the task of connectModule, whose frame keeps its own copies
// of the address, the link function and the name. The link function holds the service by value
// because it runs only after the peripheral wait.
QCoro::Task<bool> FeasyOrIvtConnector::connectIvt(BluetoothDeviceModel device, std::optional<QString> mainServiceUuid) {
    return connectModule(
        device.address, wantedIvtAddress_, ivtWait_, ivtSubscription_, &FeasyOrIvtConnector::startIvtScan,
        &FeasyOrIvtConnector::stopIvtScan,
        [this, mainServiceUuid](const IvtCBPeripheral& p) { return ivt_().connect(p, mainServiceUuid); },
        QStringLiteral("ivt"));
}

QCoro::Task<bool> FeasyOrIvtConnector::connectFeasy(BluetoothDeviceModel device) {
    return connectModule(
        device.address, wantedFeasyAddress_, feasyWait_, feasySubscription_, &FeasyOrIvtConnector::startFeasyScan,
        &FeasyOrIvtConnector::stopFeasyScan,
        [this](const Peripheral& p) -> QCoro::Task<bool> {
            // This lambda is a coroutine and reaches this through its closure. The closure lives
            // in connectModule's frame as link and is awaited there, so it outlives the call.
            // Results other than success become false.
            auto linking = feasy_().connect(p);
            co_return co_await std::move(linking) == ConnectState::success;
        },
        QStringLiteral("feasy"));
}

void FeasyOrIvtConnector::handleReceived(const QByteArray& bytes) { deliverReceived(bytes); }

BroadcastStream<ConnectionState> FeasyOrIvtConnector::connectionStateStream() { return reopened(linkState_); }

// Sends one package at a time and waits for the bridge to accept it before cutting the next, so
// the order of the bytes is kept.
QCoro::Task<void> FeasyOrIvtConnector::runWrite(QByteArray bytes, Stream<double> out) {
    auto alive = alive_;
    out.add(0.0);
    if (!currentDevice_) {
        out.addError(std::runtime_error("bluetooth device is null"));
        out.close();
        co_return;
    }
    // A copy, so the whole job stays on one bridge even if a connect changes currentDevice_
    // between packages.
    const BluetoothDeviceModel device = *currentDevice_;
    // The level is tested first because the text holds a number for each byte, which is costly to
    // build for a large job.
    if (NPLogger::isEnabled(NPLogger::Level::warning))
        NPLogger::warning(QStringLiteral("NorvoPrinter: write data: ") + bluetoothByteListText(bytes));
    try {
        // The last package may be shorter: 1200 bytes go out as 512, 512 and 176, from offsets 0,
        // 512 and 1024. With no bytes the loop is skipped and progress goes straight from 0 to
        // 100.
        for (qsizetype offset = 0; offset < bytes.size(); offset += kPackageSize) {
            const QByteArray package = bytes.mid(offset, kPackageSize);
            bool accepted = false;
            if (usesFeasy(device)) {
                auto sending = feasy_().send(package);
                accepted = co_await std::move(sending);
            } else {
                auto sending = ivt_().send(package);
                accepted = co_await std::move(sending);
            }
            if (!*alive) {
                out.close();
                co_return;
            }
            // Caught just below: this text appears only in the log, and the reader of the stream
            // gets the general send error.
            if (!accepted) throw std::runtime_error("send data package error");
        }
    } catch (...) {
        NPLogger::debug(QStringLiteral("write error: ") + exceptionText(std::current_exception()) +
                        QStringLiteral(" "));
        if (*alive) {
            out.addError(std::runtime_error("send data error"));
            out.close();
        }
        co_return;
    }
    out.add(100.0);
    out.close();
}

// Only asks the bridge to drop the link. The disconnected state is not published here; it comes
// from the bridge's own link report through the listeners set up in init.
QCoro::Task<void> FeasyOrIvtConnector::disconnect() {
    if (!currentDevice_) co_return;
    if (usesFeasy(*currentDevice_)) {
        auto leaving = feasy_().disconnect();
        co_await std::move(leaving);
    } else {
        auto leaving = ivt_().disconnect();
        co_await std::move(leaving);
    }
}

}  // namespace qp
