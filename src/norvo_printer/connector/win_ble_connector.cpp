/*
 * Drives a BLE printer through a WinBleCentral. Scan results become printer models once init has
 * set up their listener; connect links a device, finds its write and notify characteristics and
 * drains old data; runWrite then sends bytes in chunks sized by the MTU. currentDevice_ and the
 * two characteristics describe the single link: connect fills them and disconnect, which also
 * cleans up after a failed connect, clears them. Coroutines that use members after a wait first
 * check a copy of alive_.
 */
#include "norvo_printer/connector/win_ble_connector.h"

#include <algorithm>

#include "fluxon_component/async/event_loop_post.h"
#include "fluxon_component/extensions/exception_text.h"
#include "norvo_picture/utils/np_logger.h"
#include "norvo_printer/models/printer_disconnect_exception.h"

namespace qp {

namespace {

// Works only inside a catch block, where current_exception refers to the error being handled.
QString currentErrorText() { return exceptionText(std::current_exception()); }

}  // namespace

WinBleConnector& WinBleConnector::instance() {
    static WinBleConnector* connector = new WinBleConnector(UnsupportedWinBleCentral::instance());
    return *connector;
}

// The central is held by reference and must outlive the connector.
WinBleConnector::WinBleConnector(WinBleCentral& central)
    : BaseConnector(QStringLiteral("WinBle 历史数据接收完成 (500ms 超时)")), central_(central) {}

WinBleConnector::~WinBleConnector() {
    // Callbacks registered with the central capture this, so they must be cancelled before the
    // members go away.
    for (auto* sub : {&scanSubscription_, &availabilitySubscription_, &forwardSubscription_, &linkStateSubscription_,
                      &notificationSubscription_})
        sub->cancel();
}

// States in which the adapter cannot be used, whether passing or lasting, all map to disable; only
// a missing permission and a switched-off adapter keep a state of their own.
ConnectorState WinBleConnector::mapAvailability(WinBleAvailability state) {
    switch (state) {
        case WinBleAvailability::unknown:
        case WinBleAvailability::resetting:
        case WinBleAvailability::unsupported:
            return ConnectorState::disable;
        case WinBleAvailability::unauthorized:
            return ConnectorState::unauthorized;
        case WinBleAvailability::poweredOff:
            return ConnectorState::off;
        case WinBleAvailability::poweredOn:
            return ConnectorState::on;
    }
    return ConnectorState::disable;
}

// Case and hyphens do not matter, so "0000FF02-0000-1000-8000-00805F9B34FB" equals
// "0000ff0200001000800000805f9b34fb". Short forms are not expanded: "ff02" matches neither.
bool WinBleConnector::uuidEquals(const QString& a, const QString& b) {
    return a.toLower().remove(QLatin1Char('-')) == b.toLower().remove(QLatin1Char('-'));
}

// --- adapter and scanning ---

QCoro::Task<void> WinBleConnector::init() {
    // Cancelling first lets init run again without leaving two listeners that handle each result
    // twice.
    scanSubscription_.cancel();
    scanSubscription_ =
        central_.scanResults().listen([this](const WinBleScanResult& result) { handleScanResult(result); },
                                      [this](std::exception_ptr error) {
                                          NPLogger::error(QStringLiteral("WinBle 扫描错误: ") + exceptionText(error));
                                          printers_.addError(error);
                                      });
    availabilitySubscription_.cancel();
    availabilitySubscription_ = central_.availabilityChanges().listen([this](const WinBleAvailability& state) {
        NPLogger::debug(QStringLiteral("WinBle 蓝牙状态变化: ") + winBleAvailabilityName(state));
        if (!adapterState_.isClosed()) adapterState_.add(mapAvailability(state));
    });
    co_return;
}

QCoro::Task<ConnectorState> WinBleConnector::connectorStateNow() {
    auto asking = central_.availability();
    const WinBleAvailability state = co_await std::move(asking);
    co_return mapAvailability(state);
}

Stream<PrinterDeviceModelPtr> WinBleConnector::startScan() {
    // The stream of an earlier scan stops receiving; the printer stream itself lives on.
    forwardSubscription_.cancel();
    Stream<PrinterDeviceModelPtr> out;
    // Forwarding is in place before the scan starts, so early results are not lost.
    forwardSubscription_ = printers_.listen([out](const PrinterDeviceModelPtr& p) mutable { out.add(p); },
                                            [out](std::exception_ptr e) mutable { out.addError(e); });
    // The task is not awaited. A failed start or a switched-off adapter shows only in the log, and
    // the returned stream stays open without printers.
    startScanInternal();
    return out;
}

QCoro::Task<void> WinBleConnector::startScanInternal() {
    // This copy lives in the coroutine, so it can be read even when the connector is gone. After
    // each wait it is checked before a member is used.
    auto alive = alive_;
    try {
        auto asking = central_.availability();
        const WinBleAvailability state = co_await std::move(asking);
        if (!*alive) co_return;
        if (state != WinBleAvailability::poweredOn) {
            NPLogger::error(QStringLiteral("WinBle 蓝牙未开启: ") + winBleAvailabilityName(state));
            co_return;
        }
        // Each scan reports known devices afresh. The set is emptied before the start, so results
        // arriving while the central starts are already filtered.
        seen_.clear();
        auto starting = central_.startScan();
        co_await std::move(starting);
        if (!*alive) co_return;
        isScanning().add(true);
        NPLogger::debug(QStringLiteral("WinBle 扫描已启动"));
    } catch (...) {
        NPLogger::error(QStringLiteral("WinBle 启动扫描失败: ") + currentErrorText());
    }
}

QCoro::Task<void> WinBleConnector::stopScan() {
    auto alive = alive_;
    // Listeners hear false before the central has stopped, and also when stopping fails.
    isScanning().add(false);
    try {
        auto stopping = central_.stopScan();
        co_await std::move(stopping);
        if (!*alive) co_return;
        NPLogger::debug(QStringLiteral("WinBle 扫描已停止"));
    } catch (...) {
        NPLogger::error(QStringLiteral("WinBle 停止扫描失败: ") + currentErrorText());
    }
}

BroadcastStream<bool> WinBleConnector::isScanning() {
    // A closed stream is replaced by a new one. Listeners of the old one do not move over, so
    // callers should ask for the stream again.
    if (scanning_.isClosed()) scanning_ = BroadcastStream<bool>();
    return scanning_;
}

void WinBleConnector::handleScanResult(const WinBleScanResult& result) {
    // Nameless advertisements are skipped before the identifier is recorded, so a device that
    // sends its name only in a later advertisement is still reported.
    if (!result.name || result.name->isEmpty()) return;
    const QString id = result.deviceId.toLower();
    // The second member is false when the identifier is already known. Lower case makes two
    // spellings of one identifier count as the same device.
    if (!seen_.insert(id).second) return;
    BluetoothDeviceModel device{id, result.name, std::nullopt, BluetoothModel::ble, BluetoothDevice3rdType::common};
    if (auto printer = bluetoothPrinter(std::move(device), ConnectType::ble)) printers_.add(printer);
}

// --- link ---

QCoro::Task<ConnectionState> WinBleConnector::connectionStateNow() {
    if (!currentDevice_) co_return ConnectionState::disconnected;
    auto asking = central_.isConnected(currentDevice_->deviceId);
    const bool up = co_await std::move(asking);
    co_return up ? ConnectionState::connected : ConnectionState::disconnected;
}

BroadcastStream<ConnectionState> WinBleConnector::connectionStateStream() {
    reopened(linkState_);
    // Runs in the background and adds the present state to the shared stream, so listeners from
    // earlier calls receive it too and may see a state repeated.
    reportStateNow();
    return linkState_;
}

QCoro::Task<void> WinBleConnector::reportStateNow() {
    auto alive = alive_;
    // The caller gets the stream first and listens before the present state is added.
    co_await yieldToEventLoop();
    if (!*alive) co_return;
    try {
        auto asking = connectionStateNow();
        const ConnectionState now = co_await std::move(asking);
        if (*alive && !linkState_.isClosed()) linkState_.add(now);
    } catch (...) {
        NPLogger::error(QStringLiteral("WinBle 连接状态监听错误: ") + currentErrorText());
    }
}

QCoro::Task<bool> WinBleConnector::connect(PrinterDeviceModelPtr model) {
    auto alive = alive_;
    const auto entry = bluetoothEntry(model, ConnectType::ble, BluetoothModel::ble);
    // A model without a matching BLE entry is refused before anything changes, so an existing link
    // stays up.
    if (!entry) co_return false;
    const WinBleDevice device{entry->address, entry->name.value_or(QString())};
    const PrinterInfoTemplatePtr info = model->printerInfoTemplate;

    // The old link is taken down completely first; disconnect clears the shared fields and would
    // otherwise wipe those of the new link.
    if (currentDevice_) {
        auto leaving = disconnect();
        co_await std::move(leaving);
        if (!*alive) co_return false;
    }

    std::exception_ptr failure;
    try {
        // Set before the link is up, so that disconnect can release the device even when linking
        // fails halfway.
        currentDevice_ = device;
        auto linking = central_.connect(device);
        co_await std::move(linking);
        if (!*alive) co_return false;
        NPLogger::debug(QStringLiteral("WinBle 设备已连接: ") + device.deviceId);
        // Sent before the characteristics are known. If discovery then fails, listeners see
        // connected followed by disconnected, so this state does not yet mean that writing is
        // possible.
        if (!linkState_.isClosed()) linkState_.add(ConnectionState::connected);
        linkStateSubscription_.cancel();
        // A lost link is only reported here. The device and its characteristics stay set until
        // disconnect runs, which is why runWrite asks the central about the link itself.
        linkStateSubscription_ = central_.connectionChanges(device).listen(
            [this](const bool& up) {
                if (!linkState_.isClosed())
                    linkState_.add(up ? ConnectionState::connected : ConnectionState::disconnected);
            },
            [this](std::exception_ptr error) {
                NPLogger::error(QStringLiteral("WinBle 连接状态监听错误: ") + exceptionText(error));
                if (!linkState_.isClosed()) linkState_.addError(error);
            });

        auto discovering = central_.discoverServices(device);
        const std::vector<WinBleService> services = co_await std::move(discovering);
        if (!*alive) co_return false;
        NPLogger::debug(QStringLiteral("WinBle 发现服务数量: ") + QString::number(services.size()));
        // Without a template both UUIDs are empty, nothing matches, and connect ends in the
        // cleanup below.
        const QString writeUuid = info ? info->bleWriteCharacteristic : QString();
        const QString notifyUuid = info ? info->bleNotifyCharacteristic : QString();
        std::optional<WinBleCharacteristic> write;
        std::optional<WinBleCharacteristic> notify;
        for (const WinBleService& service : services) {
            for (const WinBleCharacteristic& c : service.characteristics) {
                // The first match in discovery order wins, across all services. One characteristic
                // can fill both roles when both UUIDs are equal.
                if (!write && !writeUuid.isEmpty() && uuidEquals(c.uuid, writeUuid)) write = c;
                if (!notify && !notifyUuid.isEmpty() && uuidEquals(c.uuid, notifyUuid)) notify = c;
            }
        }
        writeCharacteristic_ = write;
        notifyCharacteristic_ = notify;
        if (!write || !notify) {
            NPLogger::error(QStringLiteral("WinBle 连接失败: 未找到特征值 write=") +
                            (write ? write->uuid : QStringLiteral("null")) + QStringLiteral(", notify=") +
                            (notify ? notify->uuid : QStringLiteral("null")));
        } else {
            NPLogger::debug(QStringLiteral("WinBle 特征值已找到: write=") + writeUuid + QStringLiteral(", notify=") +
                            notifyUuid);
            // Draining begins before notifications are switched on, because old data may arrive as
            // soon as the subscription stands.
            drain_.begin();
            auto listening = initNotifyListener();
            co_await std::move(listening);
            if (!*alive) co_return false;
            auto draining = drainHistory();
            co_return co_await std::move(draining);
        }
    } catch (...) {
        // A catch block cannot contain co_await, so the error is only logged here and control
        // falls through to the disconnect below.
        failure = std::current_exception();
        NPLogger::error(QStringLiteral("WinBle 连接失败: ") + exceptionText(failure));
    }
    // A missing characteristic or a failure after the link was asked for: no link stays behind.
    auto leaving = disconnect();
    co_await std::move(leaving);
    co_return false;
}

// Failures are logged and not passed on: connect continues with draining even when the device
// offers no notifications or refuses the subscription.
QCoro::Task<void> WinBleConnector::initNotifyListener() {
    auto alive = alive_;
    if (!notifyCharacteristic_) co_return;
    // A copy, because a disconnect during the wait resets the member.
    const WinBleCharacteristic characteristic = *notifyCharacteristic_;
    try {
        if (!central_.supportsNotifications(characteristic)) {
            NPLogger::error(QStringLiteral("WinBle 设备不支持 notifications"));
            co_return;
        }
        auto subscribing = central_.subscribe(characteristic);
        co_await std::move(subscribing);
        if (!*alive) co_return;
        notificationSubscription_.cancel();
        notificationSubscription_ =
            central_.values(characteristic)
                .listen([this](const QByteArray& value) { onNotification(value); },
                        [](std::exception_ptr error) {
                            NPLogger::error(QStringLiteral("WinBle 通知监听错误: ") + exceptionText(error));
                        });
    } catch (...) {
        NPLogger::error(QStringLiteral("WinBle 初始化通知监听失败: ") + currentErrorText());
    }
}

void WinBleConnector::onNotification(const QByteArray& value) {
    if (value.isEmpty()) return;
    deliverReceived(value, QStringLiteral("WinBle 收到历史数据: "));
}

QCoro::Task<void> WinBleConnector::disconnect() {
    auto alive = alive_;
    // Every step runs even when an earlier one fails (a link that is already gone refuses the
    // unsubscribe), so that the connector always ends without a device and reports it.
    if (notifyCharacteristic_ && central_.supportsNotifications(*notifyCharacteristic_)) {
        try {
            auto unsubscribing = central_.unsubscribe(*notifyCharacteristic_);
            co_await std::move(unsubscribing);
        } catch (...) {
            NPLogger::error(QStringLiteral("WinBle 断开连接错误: ") + currentErrorText());
        }
        if (!*alive) co_return;
    }
    // Both listeners go before the link is released, so the central's own report of the loss does
    // not add a second disconnected event beside the one at the end.
    notificationSubscription_.cancel();
    linkStateSubscription_.cancel();
    if (currentDevice_) {
        try {
            auto leaving = central_.disconnect(*currentDevice_);
            co_await std::move(leaving);
            NPLogger::debug(QStringLiteral("WinBle 设备已断开"));
        } catch (...) {
            NPLogger::error(QStringLiteral("WinBle 断开连接错误: ") + currentErrorText());
        }
        if (!*alive) co_return;
    }
    writeCharacteristic_.reset();
    notifyCharacteristic_.reset();
    // The fields are cleared only after the waits above, which still need the device and the
    // notify characteristic.
    currentDevice_.reset();
    drain_.cancel();
    // Sent even when there was no device, so each completed call ends with this event while the
    // stream is open.
    if (!linkState_.isClosed()) linkState_.add(ConnectionState::disconnected);
}

// --- writing ---

QCoro::Task<void> WinBleConnector::runWrite(QByteArray bytes, Stream<double> out) {
    if (!writeCharacteristic_ || !currentDevice_) {
        failWrite(out, std::make_exception_ptr(std::runtime_error("设备未连接")));
        co_return;
    }
    auto alive = alive_;
    // The write goes to the link of the moment of the call.
    const WinBleCharacteristic target = *writeCharacteristic_;
    const WinBleDevice device = *currentDevice_;
    co_await yieldToEventLoop();
    if (!*alive) {
        failWrite(out, std::make_exception_ptr(PrinterDisconnectException()));
        co_return;
    }
    const qsizetype length = bytes.size();
    qsizetype chunk = kDefaultChunk;
    try {
        auto asking = central_.requestMtu(device, WinBleCentral::kRequestedMtu);
        // A write carries a 3-byte header, so a granted MTU of 512 leaves 509 bytes per chunk and
        // 23 leaves 20; an MTU of 2 is raised to a chunk of 1, without which the loop below would
        // not advance.
        const int mtu = co_await std::move(asking);
        // At least one byte per chunk, also when a link reports no room beyond the header.
        chunk = std::max<qsizetype>(mtu - 3, 1);
    } catch (...) {
        NPLogger::warning(QStringLiteral("WinBle 获取 MTU 失败，使用默认值: ") + currentErrorText());
        chunk = kDefaultChunk;
    }
    if (!*alive) {
        failWrite(out, std::make_exception_ptr(PrinterDisconnectException()));
        co_return;
    }
    NPLogger::debug(QStringLiteral("WinBle 开始写入数据: 总长度=%1, 分片大小=%2").arg(length).arg(chunk));
    // A characteristic that offers write gets confirmed writes, even if it also allows writing
    // without a response; otherwise chunks go out unconfirmed.
    const bool withResponse = target.has(WinBleCharacteristicProperty::write);
    // For 1200 bytes and a chunk of 509 the pieces end at 509, 1018 and 1200, the last one holding
    // 182 bytes. Empty input skips the loop and goes straight to the final 100.
    for (qsizetype offset = 0; offset < length; offset += chunk) {
        const qsizetype end = std::min(offset + chunk, length);
        bool up = false;
        try {
            auto asking = central_.isConnected(device.deviceId);
            up = co_await std::move(asking);
        } catch (...) {
            // A failed query counts as a lost link, so the write ends with a disconnect error
            // instead of trying the chunk.
            up = false;
        }
        if (!*alive || !up) {
            failWrite(out, std::make_exception_ptr(PrinterDisconnectException()));
            co_return;
        }
        std::exception_ptr failure;
        try {
            auto writing = central_.write(target, bytes.mid(offset, end - offset), withResponse);
            co_await std::move(writing);
        } catch (...) {
            failure = std::current_exception();
        }
        // Checked before the failure is looked at: once the connector is gone the write ends as a
        // disconnect, even if this chunk went through.
        if (!*alive) {
            failWrite(out, std::make_exception_ptr(PrinterDisconnectException()));
            co_return;
        }
        if (failure) {
            const QString text = exceptionText(failure);
            NPLogger::error(QStringLiteral("WinBle 写入失败: ") + text);
            // A lost link is recognized by its text alone: kDisconnected, "device disconnected",
            // contains this word. Rewording it in a central would turn such losses into general
            // send errors.
            if (text.contains(QLatin1String("disconnected")))
                failWrite(out, std::make_exception_ptr(PrinterDisconnectException()));
            else
                failWrite(out, std::make_exception_ptr(
                                   std::runtime_error((QStringLiteral("发送失败: ") + text).toStdString())));
            co_return;
        }
        const double percent = static_cast<double>(end) / static_cast<double>(length) * 100.0;
        // If the reader has closed the stream only the progress is dropped; the remaining chunks
        // are still sent.
        if (!out.isClosed()) out.add(percent);
        NPLogger::trace([&] {
            return QStringLiteral("WinBle 写入进度: %1/%2 (%3%)").arg(end).arg(length).arg(percent, 0, 'f', 1);
        });
    }
    if (!out.isClosed()) {
        // The last chunk has already reported 100, so readers see it twice; for empty input this
        // is the only progress value.
        out.add(100.0);
        out.close();
    }
    NPLogger::debug(QStringLiteral("WinBle 数据写入完成"));
}

}  // namespace qp
