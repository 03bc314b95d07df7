/*
 * Lists printers found by classic Bluetooth discovery and keeps one serial link for printing. Scan
 * records pass the name filter into the stream that startScan returned; connect opens the link,
 * listens to its input and drains old replies before it reports connected; runWrite and disconnect
 * then work on connection_. The coroutines copy alive_ before they wait, so that afterwards they
 * can tell whether the connector still exists.
 */
#include "norvo_printer/connector/classic_bluetooth_connector.h"

#include <algorithm>

#include "fluxon_component/async/event_loop_post.h"
#include "fluxon_component/extensions/exception_text.h"
#include "norvo_picture/utils/np_logger.h"
#include "norvo_printer/connector/qt_classic_bluetooth_service.h"
#include "norvo_printer/models/printer_disconnect_exception.h"
#include "norvo_printer/utils/log_file_util.h"

namespace qp {

ClassicBluetoothConnector& ClassicBluetoothConnector::instance() {
    static ClassicBluetoothConnector* connector = new ClassicBluetoothConnector(QtClassicBluetoothService::instance());
    return *connector;
}

ClassicBluetoothConnector::ClassicBluetoothConnector(ClassicBluetoothService& service) : service_(service) {}

ClassicBluetoothConnector::~ClassicBluetoothConnector() {
    scanSubscription_.cancel();
    receivedSubscription_.cancel();
}

Stream<PrinterDeviceModelPtr> ClassicBluetoothConnector::startScan() {
    Stream<PrinterDeviceModelPtr> printers;
    scanSubscription_.cancel();
    // Listening starts before discovery does, so a device reported at once is not missed.
    scanSubscription_ = service_.foundDevices().listen(
        [printers](const ClassicBluetoothScanRecord& record) mutable {
            const BluetoothDeviceModel device = BluetoothDeviceModel::fromBL(record);
            NPLogger::trace(
                [&] { return QStringLiteral("classic bl Found ") + device.toString() + QStringLiteral(" device!"); });
            // The test is case-sensitive, and a device without a name counts as an empty name and
            // passes: "X1-LE" is dropped, "X1-le" goes on.
            if (device.name.value_or(QString()).endsWith(QLatin1String("LE"))) {
                // Served by the BLE connector.
                NPLogger::info(QStringLiteral("发现LE设备，不处理"));
                return;
            }
            if (printers.isClosed()) return;
            if (auto printer = bluetoothPrinter(device, ConnectType::classicBluetooth)) printers.add(printer);
        },
        [printers](std::exception_ptr error) mutable {
            NPLogger::error(QStringLiteral("classic bl error : ") + exceptionText(error));
            if (!printers.isClosed()) printers.addError(error);
        });
    try {
        service_.startScan();
    } catch (...) {
        const auto error = std::current_exception();
        NPLogger::error(QStringLiteral("开启扫描失败：") + exceptionText(error));
        // The failure goes into the returned stream, not to the caller as an exception. The
        // stopScan call is not awaited, but its task starts at once and has dropped the listener
        // before its first wait.
        printers.addError(error);
        stopScan();
    }
    return printers;
}

QCoro::Task<void> ClassicBluetoothConnector::stopScan() {
    auto alive = alive_;
    auto stopping = service_.stopScan();
    // Cancelled before the wait, so devices reported while discovery is winding down are ignored.
    scanSubscription_.cancel();
    try {
        co_await std::move(stopping);
    } catch (...) {
        NPLogger::error(QStringLiteral("classic bl stop scan error: ") + exceptionText(std::current_exception()));
    }
    co_await yieldToEventLoop();
}

QCoro::Task<bool> ClassicBluetoothConnector::connect(PrinterDeviceModelPtr model) {
    auto alive = alive_;
    const auto entry = bluetoothEntry(model, ConnectType::classicBluetooth, BluetoothModel::classic);
    if (!entry) co_return false;

    std::shared_ptr<ClassicBluetoothConnection> connection;
    try {
        auto opening = service_.connect(entry->address);
        connection = co_await std::move(opening);
    } catch (...) {
        NPLogger::error(QStringLiteral("标准蓝牙连接失败: ") + exceptionText(std::current_exception()) +
                        QStringLiteral(" "));
        co_return false;
    }
    if (!*alive) co_return false;
    if (connection) {
        connection_ = connection;
        // The old link's listener goes first; otherwise the end of that link would still report
        // disconnected while the new one is in use.
        receivedSubscription_.cancel();
        receivedSubscription_ = connection->input().listen(
            [this](const QByteArray& bytes) { onReceived(bytes); },
            [this, alive](std::exception_ptr error) {
                NPLogger::error(QStringLiteral("标准蓝牙监听返回失败: ") + exceptionText(error));
                if (*alive) disconnect();
            },
            [this] { connectionStateStream().add(ConnectionState::disconnected); });
    }
    drain_.begin();
    auto draining = drainHistory();
    // The drain is awaited first even when the service gave no link, so that case too returns
    // false only after the drain has ended.
    if (!co_await std::move(draining) || !connection) co_return false;
    if (connection->outputConnected()) connectionStateStream().add(ConnectionState::connected);
    co_return connection->isConnected();
}

void ClassicBluetoothConnector::onReceived(const QByteArray& bytes) { deliverReceived(bytes); }

BroadcastStream<ConnectionState> ClassicBluetoothConnector::connectionStateStream() { return reopened(linkState_); }

QCoro::Task<void> ClassicBluetoothConnector::runWrite(QByteArray bytes, Stream<double> out) {
    auto alive = alive_;
    // A QCoro task runs at once up to its first wait; without this one the output call would run
    // inside the caller.
    co_await yieldToEventLoop();
    if (!*alive) {
        out.close();
        co_return;
    }
    LogFileUtil::getInstance();
    std::exception_ptr failure;
    try {
        // This copy of the pointer keeps the link alive until allSent ends, even if connect puts
        // another one into connection_ meanwhile.
        const auto connection = connection_;
        if (connection) connection->output(bytes);  // the link splits it
        out.add(0.0);
        if (connection) {
            auto sending = connection->allSent();
            co_await std::move(sending);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!*alive) {
        out.close();
        co_return;
    }
    if (failure) {
        LogFileUtil::getInstance();
        const QString text = exceptionText(failure);
        NPLogger::error(QStringLiteral("标准蓝牙发送消息失败: ") + text);
        // A lost link is told apart only by the message text, so a service has to keep
        // kNotConnected in its error; other failures reach the reader as the general send error.
        if (text.contains(QLatin1String(ClassicBluetoothException::kNotConnected))) {
            connectionStateStream().add(ConnectionState::disconnected);
            out.addError(PrinterDisconnectException(PrinterDisconnectException::defaultMessage()));
        } else {
            out.addError(std::runtime_error("发送失败"));
        }
        out.close();
        co_return;
    }
    out.add(100.0);
    out.close();
}

QCoro::Task<void> ClassicBluetoothConnector::disconnect() {
    auto alive = alive_;
    if (connection_) {
        // The input listener is still active while the link finishes, so the end of the input may
        // report disconnected before this method does. Listeners have to accept the state twice.
        auto finishing = connection_->finish();
        try {
            co_await std::move(finishing);
        } catch (...) {
            NPLogger::error(QStringLiteral("标准蓝牙断开失败: ") + exceptionText(std::current_exception()));
        }
        if (!*alive) co_return;
    }
    connectionStateStream().add(ConnectionState::disconnected);
    received_.close();
    receivedSubscription_.cancel();
    co_await yieldToEventLoop();
}

}  // namespace qp
