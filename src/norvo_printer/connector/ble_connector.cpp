/*
 * Runs the BLE transport as coroutines on the event loop over a BleCentral. Scan results become
 * printer records in `printers_`, which startScan forwards to its caller. A connect opens the
 * link, picks the write and notify characteristics, drains old replies and then follows the link
 * state; runWrite depends on the characteristic and device that connect stored. disconnect clears
 * the characteristics and closes `received_`, which also stops a write that is under way. Code
 * that resumes after a wait checks a local copy of `alive_` before it touches members again.
 */
#include "norvo_printer/connector/ble_connector.h"

#include <QDebug>
#include <algorithm>

#include "fluxon_component/async/event_loop_post.h"
#include "fluxon_component/extensions/exception_text.h"
#include "fluxon_component/timing/timer_timeout.h"
#include "norvo_picture/utils/np_logger.h"
#include "norvo_printer/connector/qt_ble_central.h"
#include "norvo_printer/models/printer_disconnect_exception.h"

namespace qp {

namespace {

QString adapterStateName(BleAdapterState s) {
    switch (s) {
        case BleAdapterState::unknown:
            return QStringLiteral("BluetoothAdapterState.unknown");
        case BleAdapterState::unavailable:
            return QStringLiteral("BluetoothAdapterState.unavailable");
        case BleAdapterState::unauthorized:
            return QStringLiteral("BluetoothAdapterState.unauthorized");
        case BleAdapterState::turningOn:
            return QStringLiteral("BluetoothAdapterState.turningOn");
        case BleAdapterState::on:
            return QStringLiteral("BluetoothAdapterState.on");
        case BleAdapterState::turningOff:
            return QStringLiteral("BluetoothAdapterState.turningOff");
        case BleAdapterState::off:
            return QStringLiteral("BluetoothAdapterState.off");
    }
    return {};
}

// Runs a central request without waiting for it; a failure is only logged.
QCoro::Task<void> unawaited(QCoro::Task<void> request, QString what) {
    try {
        co_await std::move(request);
    } catch (...) {
        NPLogger::error(what + exceptionText(std::current_exception()));
    }
}

// Limits the start request itself to 5 s and swallows its failure after logging. Whether to try
// again is not decided here but by the watch in startScanAttempt, so a failed request is retried
// when that watch runs out.
QCoro::Task<void> startScanWithTimeout(BleCentral& central) {
    try {
        auto starting =
            withTimerSourceTimeout(central.startScan(), std::chrono::milliseconds(BLEConnector::kScanStartLimitMs));
        co_await std::move(starting);
        NPLogger::debug(QStringLiteral("ble start scan call success"));
    } catch (...) {
        NPLogger::error(QStringLiteral("ble scan error: ") + exceptionText(std::current_exception()) +
                        QStringLiteral(" "));
    }
}

}  // namespace

BLEConnector& BLEConnector::instance() {
    // Allocated once and never deleted, so the destructor does not run at process exit and
    // pointers to the connector stay valid.
    static BLEConnector* connector = new BLEConnector(QtBleCentral::instance());
    return *connector;
}

BLEConnector::BLEConnector(BleCentral& central) : central_(central) {}

BLEConnector::~BLEConnector() {
    // The listeners capture a raw `this`, so they have to be cancelled before the members go.
    for (auto* sub : {&scanSubscription_, &forwardSubscription_, &linkStateSubscription_, &notificationSubscription_,
                      &scanningSubscription_, &adapterSubscription_})
        sub->cancel();
}

// An unknown state has no counterpart: the change stream leaves it out, while connectorStateNow,
// which must answer, turns it into disable.
std::optional<ConnectorState> BLEConnector::mapAdapterState(BleAdapterState state) {
    switch (state) {
        case BleAdapterState::unknown:
            return std::nullopt;
        case BleAdapterState::unavailable:
            return ConnectorState::disable;
        case BleAdapterState::unauthorized:
            return ConnectorState::unauthorized;
        case BleAdapterState::turningOn:
            return ConnectorState::turningOn;
        case BleAdapterState::on:
            return ConnectorState::on;
        case BleAdapterState::turningOff:
            return ConnectorState::turningOff;
        case BleAdapterState::off:
            return ConnectorState::off;
    }
    return std::nullopt;
}

QCoro::Task<void> BLEConnector::init() {
    // A repeated init replaces the subscription; two of them would report each printer twice.
    scanSubscription_.cancel();
    scanSubscription_ =
        central_.scanResults().listen([this](const std::vector<BleScanResult>& results) { handleScanResults(results); },
                                      [this](std::exception_ptr error) {
                                          NPLogger::error(QStringLiteral("ble error : ") + exceptionText(error));
                                          printers_.addError(error);
                                      },
                                      [] { NPLogger::trace(QStringLiteral("ble scan done ")); });
    co_await yieldToEventLoop();
}

void BLEConnector::handleScanResults(const std::vector<BleScanResult>& results) {
    qInfo().noquote() << QStringLiteral("ble Found %1 devices!").arg(results.size());
    // An event repeats the results gathered so far, so a printer found early is added again with
    // later events. Listeners have to expect repeats.
    for (const BleScanResult& result : results) {
        if (auto printer = bluetoothPrinter(BluetoothDeviceModel::fromBLE(result), ConnectType::ble))
            printers_.add(printer);
    }
}

Stream<PrinterDeviceModelPtr> BLEConnector::startScan() {
    startScanAttempt(0);
    // The stream of an earlier scan stops receiving; the printer stream itself lives on.
    forwardSubscription_.cancel();
    Stream<PrinterDeviceModelPtr> out;
    // The lambdas hold copies of the stream handle, so printers added later reach the stream
    // returned below.
    forwardSubscription_ = printers_.listen([out](const PrinterDeviceModelPtr& p) mutable { out.add(p); },
                                            [out](std::exception_ptr e) mutable { out.addError(e); });
    return out;
}

void BLEConnector::startScanAttempt(int attempt) {
    // The watch of this attempt replaces an earlier one. It listens before the start request, so
    // that a central that starts scanning at once is not missed.
    auto watch = std::make_shared<ScanWatch>();
    // The member owns the watch. Storing a new one drops the previous watch together with its
    // timer and subscription.
    scanWatch_ = watch;
    // The callbacks hold the watch weakly because it owns the timer and subscription that hold
    // them; a strong pointer would form a cycle and keep an old watch alive.
    std::weak_ptr<ScanWatch> weak = watch;
    // Whichever comes first, the scanning flag or the timer, settles the attempt; the other then
    // finds `settled` true and does nothing.
    auto settle = [](ScanWatch& w) {
        w.settled = true;
        w.subscription.cancel();
        if (w.timer) w.timer->stop();
    };
    watch->subscription = central_.isScanningChanges().listen([weak, settle](const bool& scanning) {
        auto w = weak.lock();
        if (!w || !scanning || w->settled) return;
        settle(*w);
        NPLogger::debug(QStringLiteral("ble scan started successfully"));
    });
    watch->timer = TimerSource::current().createTimer();
    auto alive = alive_;
    QObject::connect(watch->timer.get(), &KitTimer::timeout, [this, weak, settle, attempt, alive] {
        auto w = weak.lock();
        if (!w || w->settled || !*alive) return;
        settle(*w);
        // Attempts count from 0: timeouts of attempts 0, 1 and 2 log 1/3, 2/3 and 3/3 and start
        // the next one. The timeout of attempt 3 ends the series, after four start requests.
        if (attempt < kScanRetries) {
            NPLogger::warning(QStringLiteral("ble scan timeout after 1s, retrying... (attempt %1/%2)")
                                  .arg(attempt + 1)
                                  .arg(kScanRetries));
            // On the next turn: the next attempt replaces the watch whose timer is firing now.
            postToEventLoop([this, alive, attempt] {
                if (*alive) startScanAttempt(attempt + 1);
            });
        } else {
            NPLogger::error(QStringLiteral("ble scan failed after 3 retries"));
        }
    });
    watch->timer->start(kScanWatchdogMs, true);
    // Not awaited: the request goes on by itself while the watchdog measures its second.
    startScanWithTimeout(central_);
    // A central that was scanning already may send no change event, so the flag is also read
    // directly. Otherwise the timer would start a needless retry.
    if (!watch->settled && central_.isScanningNow()) {
        settle(*watch);
        NPLogger::debug(QStringLiteral("ble scan started successfully"));
    }
}

QCoro::Task<void> BLEConnector::stopScan() {
    auto stopping = central_.stopScan();
    co_await std::move(stopping);
}

BroadcastStream<bool> BLEConnector::isScanning() {
    // One forwarding subscription serves all callers; a second would deliver each change twice.
    if (!scanningSubscription_.isActive()) {
        scanningSubscription_ = central_.isScanningChanges().listen([this](const bool& v) {
            if (!scanning_.isClosed()) scanning_.add(v);
        });
    }
    // Listeners that subscribe now get the present value first.
    auto alive = alive_;
    // Posted to a later turn so that the caller can listen first. The stream is a broadcast, so
    // earlier listeners receive the present value again as well.
    postToEventLoop([this, alive] {
        if (*alive) scanning_.add(central_.isScanningNow());
    });
    return scanning_;
}

// Gives false when the model has no BLE entry, the link fails, a characteristic is missing or the
// connector goes meanwhile. A failed service discovery is rethrown instead, so callers need to
// handle both.
QCoro::Task<bool> BLEConnector::connect(PrinterDeviceModelPtr model) {
    auto alive = alive_;
    co_await yieldToEventLoop();
    if (!*alive) co_return false;
    const auto entry = bluetoothEntry(model, ConnectType::ble, BluetoothModel::ble);
    if (!entry) co_return false;
    const QString id = entry->address;
    const QString name = entry->name.value_or(QString());
    // Set before the link is open and not reset by disconnect, so it does not prove a connection;
    // runWrite asks the central as well.
    currentDevice_ = id;

    std::exception_ptr failure;
    try {
        auto linking = central_.connect(id);
        co_await std::move(linking);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!*alive) co_return false;
    if (failure) {
        NPLogger::error(QStringLiteral("ble连接失败: ") + exceptionText(failure) + QStringLiteral(" "));
        linkState_.add(ConnectionState::disconnected);
        NPLogger::error(QStringLiteral("当前连接的设备: ") + name + QStringLiteral(" ") + id);
        // Not awaited: the clean-up follows on a later turn and emits disconnected once more.
        disconnect();
        co_return false;
    }

    std::vector<BleService> services;
    try {
        auto discovering = central_.discoverServices(id);
        services = co_await std::move(discovering);
    } catch (...) {
        // Kept for later because C++ does not allow co_await inside a catch handler, and the
        // clean-up below has to wait.
        failure = std::current_exception();
    }
    if (!*alive) co_return false;
    if (failure) {
        // No link stays open behind a failed connect: drop it, then report the failure.
        NPLogger::error(QStringLiteral("ble连接失败: ") + exceptionText(failure));
        auto leaving = disconnect();
        co_await std::move(leaving);
        std::rethrow_exception(failure);
    }

    const PrinterInfoTemplatePtr& info = model->printerInfoTemplate;
    // Without a template both texts stay empty, match nothing and lead to the not-found branch
    // below.
    const QString writeUuid = info ? info->bleWriteCharacteristic : QString();
    const QString notifyUuid = info ? info->bleNotifyCharacteristic : QString();
    std::optional<BleCharacteristic> write;
    std::optional<BleCharacteristic> notify;
    for (const BleService& service : services) {
        for (const BleCharacteristic& c : service.characteristics) {
            // The first match in discovery order wins, across the services. A template text "ff02"
            // finds 0000ff02-0000-1000-8000-00805f9b34fb through its short form. One
            // characteristic may fill both roles.
            if (!write && c.uuidMatches(writeUuid)) write = c;
            if (!notify && c.uuidMatches(notifyUuid)) notify = c;
        }
    }
    writeCharacteristic_ = write;
    notifyCharacteristic_ = notify;
    if (!write || !notify) {
        NPLogger::error(QStringLiteral("ble连接失败: 特征值未找到"));
        linkState_.add(ConnectionState::disconnected);
        disconnect();
        co_return false;
    }

    // The drain begins before notifications are switched on, so that the first stale reply is
    // already swallowed.
    drain_.begin();
    // Not awaited: a failure to switch on is logged and the connect goes on.
    unawaited(central_.setNotifyValue(*notify, true), QStringLiteral("ble notify error: "));
    notificationSubscription_.cancel();
    notificationSubscription_ =
        central_.valueReceived(*notify).listen([this](const QByteArray& value) { onNotification(value); });
    auto draining = drainHistory();
    if (!co_await std::move(draining)) co_return false;

    linkStateSubscription_.cancel();
    linkStateSubscription_ = central_.connectionStateChanges(id).listen(
        [this](const BleLinkState& s) {
            // Connecting and disconnecting are passed on as connected too; just disconnected
            // counts as a closed link.
            linkState_.add(s == BleLinkState::disconnected ? ConnectionState::disconnected
                                                           : ConnectionState::connected);
        },
        [this](std::exception_ptr e) { linkState_.addError(e); },
        [this] { linkState_.add(ConnectionState::disconnected); });
    // The state stream starts with the present state.
    linkState_.add(central_.isConnected(id) ? ConnectionState::connected : ConnectionState::disconnected);
    co_return true;
}

void BLEConnector::onNotification(const QByteArray& value) { deliverReceived(value); }

QCoro::Task<void> BLEConnector::runWrite(QByteArray bytes, Stream<double> out) {
    auto alive = alive_;
    // Lets writeToDevice return the stream, and its caller listen, before the first event is
    // added.
    co_await yieldToEventLoop();
    // When the connector has gone, the stream closes without an error and without reaching 100.
    if (!*alive) {
        out.close();
        co_return;
    }
    if (!writeCharacteristic_) {
        out.addError(std::runtime_error("发送失败"));
        out.close();
        co_return;
    }
    const qsizetype length = bytes.size();
    if (length == 0) {
        // Nothing to write: the write is complete.
        out.add(100.0);
        out.close();
        co_return;
    }
    // With write-with-response the central may split a long value, so 512 bytes are handed over
    // whatever the MTU.
    qsizetype chunk = kLongWriteChunk;
    if (!writeCharacteristic_->properties.write && currentDevice_) {
        // Stays in force when the query fails, which gives chunks of 20 bytes.
        int mtu = 23;
        try {
            auto asking = central_.mtuNow(*currentDevice_);
            mtu = co_await std::move(asking);
        } catch (...) {
            NPLogger::warning(QStringLiteral("ble mtu unknown: ") + exceptionText(std::current_exception()));
        }
        if (!*alive) {
            out.close();
            co_return;
        }
        // A write without response has to fit one packet, whose ATT header takes 3 bytes: MTU 23
        // gives 20, 247 gives 244, and 517 gives 514, cut to 512. The lower bound of 1 keeps the
        // loop moving forward.
        chunk = std::clamp<qsizetype>(mtu - 3, 1, kLongWriteChunk);
    }
    for (qsizetype offset = 0; offset < length; offset += chunk) {
        const qsizetype end = std::min(offset + chunk, length);
        // Checked again for each chunk, since a disconnect during the previous wait may have
        // cleared the characteristic or dropped the link.
        if (!writeCharacteristic_ || !currentDevice_ || !central_.isConnected(*currentDevice_)) {
            out.addError(PrinterDisconnectException(PrinterDisconnectException::defaultMessage()));
            out.close();
            co_return;
        }
        // A copy, because disconnect may reset the member while this write is waiting.
        const BleCharacteristic target = *writeCharacteristic_;
        const bool withResponse = target.properties.write;
        std::exception_ptr failure;
        try {
            auto writing = central_.write(target, bytes.mid(offset, end - offset), !withResponse, withResponse);
            co_await std::move(writing);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!*alive) {
            out.close();
            co_return;
        }
        if (failure) {
            const QString text = exceptionText(failure);
            NPLogger::error(QStringLiteral("ble写入失败: ") + text + QStringLiteral(" "));
            // The kind of failure is told by its text alone, so a central must keep kNotConnected
            // in the message for callers to get the disconnect exception.
            if (text.contains(QLatin1String(BleCentralException::kNotConnected)))
                out.addError(PrinterDisconnectException(PrinterDisconnectException::defaultMessage()));
            else
                out.addError(std::runtime_error((QStringLiteral("发送失败 : ") + text).toStdString()));
            out.close();
            co_return;
        }
        // Reports where the finished chunk began, so progress lags one chunk: 1200 bytes in chunks
        // of 512 give 0, 42.7 and 85.3, then the closing 100.
        out.add(static_cast<double>(offset) / static_cast<double>(length) * 100.0);
        if (end == length) {
            out.add(100.0);
            out.close();
        }
    }
}

QCoro::Task<void> BLEConnector::disconnect() {
    auto alive = alive_;
    co_await yieldToEventLoop();
    if (!*alive) co_return;
    // The links are dropped without waiting, so disconnected is emitted below before the central
    // has confirmed it.
    for (const QString& id : central_.connectedDevices())
        unawaited(central_.disconnect(id), QStringLiteral("ble disconnect error: "));
    linkState_.add(ConnectionState::disconnected);
    // A write in progress sees the empty characteristic before its next chunk and ends with the
    // disconnect exception.
    writeCharacteristic_.reset();
    notifyCharacteristic_.reset();
    // Ends the present readers; readFromDeviceStream puts a fresh stream in place when it is next
    // asked.
    received_.close();
    linkStateSubscription_.cancel();
    notificationSubscription_.cancel();
}

QCoro::Task<ConnectorState> BLEConnector::connectorStateNow() {
    auto asking = central_.isSupported();
    const bool supported = co_await std::move(asking);
    if (!supported) co_return ConnectorState::disable;
    auto reading = central_.adapterStateNow();
    const BleAdapterState state = co_await std::move(reading);
    co_return mapAdapterState(state).value_or(ConnectorState::disable);
}

BroadcastStream<ConnectorState> BLEConnector::connectorStateStream() {
    // Not awaited. Each call adds the present state again, which earlier listeners of the
    // broadcast also receive.
    feedAdapterState();
    return adapterState_;
}

QCoro::Task<void> BLEConnector::feedAdapterState() {
    auto alive = alive_;
    // The caller gets the stream first and listens before anything is added.
    co_await yieldToEventLoop();
    if (!*alive) co_return;
    auto asking = central_.isSupported();
    const bool supported = co_await std::move(asking);
    if (!*alive) co_return;
    if (!supported) {
        adapterState_.add(ConnectorState::disable);
        co_return;
    }
    // One subscription to the adapter's changes for the life of the connector.
    if (!adapterSubscription_.isActive()) {
        adapterSubscription_ = central_.adapterStateChanges().listen([this](const BleAdapterState& s) {
            NPLogger::debug(QStringLiteral("ble蓝牙状态变化: ") + adapterStateName(s));
            if (auto mapped = mapAdapterState(s)) adapterState_.add(*mapped);
        });
    }
    auto reading = connectorStateNow();
    const ConnectorState now = co_await std::move(reading);
    if (*alive) adapterState_.add(now);
}

}  // namespace qp
