/*
 * Drives a USB label printer entirely from event-loop timers. A scan is a ScanLoop whose passes
 * list the devices, push the ones that match a template into its stream and re-arm a timer until
 * stopScan makes the loop stale. connect stores the opened connection and starts two more timers,
 * one polling for replies and one checking attachment. They cooperate through connected_ and
 * connection_: when the attachment check clears connected_, the next read tick ends the polling.
 * Code that a timer may call stops timers but leaves destroying them for later.
 */
#include "norvo_printer/connector/win_usb_connector.h"

#include <algorithm>

#include "fluxon_component/async/event_loop_post.h"
#include "fluxon_component/extensions/exception_text.h"
#include "norvo_picture/utils/np_logger.h"
#include "norvo_printer/printer_info_template/printer_templates_util.h"
#include "system_printer_win/win_usb_printer.h"

namespace qp {

// Allocated once and not deleted, so its destructor does not run at process exit.
WinUSBConnector& WinUSBConnector::instance() {
    static WinUSBConnector* connector = new WinUSBConnector();
    return *connector;
}

WinUSBConnector::WinUSBConnector() = default;

WinUSBConnector::~WinUSBConnector() = default;

// --- scanning ---

Stream<PrinterDeviceModelPtr> WinUSBConnector::startScan() {
    // The flag must be set before the first pass, because stillScanning tests it and a pass that
    // finds it false ends the loop at once.
    scanning_ = true;
    scanningState_.add(true);
    auto loop = std::make_unique<ScanLoop>();
    loop->generation = scanGeneration_;
    ScanLoop* raw = loop.get();
    loops_.push_back(std::move(loop));
    Stream<PrinterDeviceModelPtr> out = raw->out;
    // The first pass runs now; its printers wait in the stream until the caller listens.
    runScanPass(raw);
    return out;
}

// Runs one pass, then either ends the loop or arms the next pass. It is entered from startScan and
// afterwards from the loop's own timer.
void WinUSBConnector::runScanPass(ScanLoop* loop) {
    if (!stillScanning(*loop)) {
        endScanLoop(loop);
        return;
    }
    try {
        const std::vector<WinUSBPrinterDevice> devices = WinUSBPrinter::getPrinterList();
        NPLogger::info(QStringLiteral("WinUSB 循环扫描，原始设备数量: ") + QString::number(devices.size()));
        // The scan state is tested again before each device, so a stop in the middle of a pass
        // takes effect at the next device.
        for (size_t i = 0; i < devices.size() && stillScanning(*loop); ++i) {
            const WinUSBPrinterDevice& device = devices[i];
            const QString name = device.name.value_or(QString());
            const PrinterInfoTemplatePtr found =
                PrinterTemplatesUtil::getPrinterInfoTemplateByWinUsbInfo(winUsbDeviceIds(device));
            if (!found) {
                NPLogger::warning(QStringLiteral("模板匹配失败，跳过: ") + name);
                continue;
            }
            auto printer = std::make_shared<PrinterDeviceModel>(PrinterDeviceModel{
                .printerInfoTemplate = found,
                .availableConnectTypes = {ConnectType::winUsb},
                .winUsbDeviceModel = WinUsbDeviceModel::fromWinUSBPrinterDevice(device),
            });
            NPLogger::info(QStringLiteral("Emit[%1] name=%2 addr=%3 id=%4")
                               .arg(i)
                               .arg(name, printer->deviceAddress(), printer->deviceUniqueId()));
            if (!loop->out.isClosed()) loop->out.add(printer);
        }
    } catch (...) {
        // A failed listing reaches the listener as a stream error but does not end the scan; the
        // code below still arms the next pass.
        if (!loop->out.isClosed()) loop->out.addError(std::current_exception());
    }
    if (!stillScanning(*loop)) {
        endScanLoop(loop);
        return;
    }
    // The timer is created on the first pass and reused. The loop owns it, so the raw loop pointer
    // in the handler stays valid for as long as the timer can fire.
    if (!loop->wait) {
        loop->wait = TimerSource::current().createTimer();
        QObject::connect(loop->wait.get(), &KitTimer::timeout, [this, loop] { runScanPass(loop); });
    }
    // Armed only after the work is done, so the interval counts from the end of a pass: a pass
    // that takes 300 ms makes successive passes start about 2300 ms apart.
    loop->wait->start(kScanIntervalMs, true);
}

void WinUSBConnector::endScanLoop(ScanLoop* loop) {
    if (!loop->out.isClosed()) loop->out.close();
    if (loop->wait) loop->wait->stop();
    // Released on a later turn: the loop's own timer may be delivering its timeout now.
    auto alive = alive_;
    // The flag is captured by value and tested before loops_ is touched, because the connector may
    // be gone when the posted call runs.
    postToEventLoop([this, alive, loop] {
        if (*alive) std::erase_if(loops_, [loop](const std::unique_ptr<ScanLoop>& l) { return l.get() == loop; });
    });
}

// Only marks the running loops as stale; each closes its stream when it next wakes. A stop 500 ms
// after a pass therefore closes the stream about 1500 ms later.
QCoro::Task<void> WinUSBConnector::stopScan() {
    scanning_ = false;
    ++scanGeneration_;
    scanningState_.add(false);
    co_return;
}

// --- link ---

ConnectionState WinUSBConnector::stateNow() {
    return connection_ && connection_->isDeviceConnected() ? ConnectionState::connected : ConnectionState::disconnected;
}

QCoro::Task<ConnectionState> WinUSBConnector::connectionStateNow() { co_return stateNow(); }

// Returns false for a model without USB data and leaves the present link alone. A failed opening,
// in contrast, drops the earlier link without an announcement here; a state check timer still
// running reports it on its next tick.
QCoro::Task<bool> WinUSBConnector::connect(PrinterDeviceModelPtr model) {
    if (!model || !model->winUsbDeviceModel) co_return false;
    const WinUSBPrinterDevice device = model->winUsbDeviceModel->toWinUSBPrinterDevice();
    std::unique_ptr<WinUSBPrinterConnection> opened = WinUSBPrinterDeviceConnectionExt::openConnection(device);
    if (!opened || !opened->isOpen()) {
        // The earlier connection is dropped (and its handles closed) with the failed attempt.
        connection_.reset();
        connected_ = false;
        co_return false;
    }
    connection_ = std::move(opened);
    linkState_.add(ConnectionState::connected);
    startConnectionStateCheckTimer();
    connected_ = true;
    startReadDataLoop();
    co_return true;
}

QCoro::Task<void> WinUSBConnector::disconnect() {
    disconnectNow();
    co_return;
}

// Reading is stopped while connection_ still exists, since stopReadDataLoop needs it to end the
// continuous read. The disconnected state is announced even when there was no connection.
void WinUSBConnector::disconnectNow() {
    if (stateCheckTimer_) stateCheckTimer_->stop();
    stopReadDataLoop();
    if (connection_) connection_->close();
    linkState_.add(ConnectionState::disconnected);
    connection_.reset();
    connected_ = false;
}

// connect has already stored the new connection, so the stop below halts the old poll timer but
// acts on the new connection's read before starting it.
void WinUSBConnector::startReadDataLoop() {
    if (!connection_ || !connection_->isOpen()) return;
    stopReadDataLoop();
    connection_->startContinuousRead();
    readTimer_ = TimerSource::current().createTimer();
    QObject::connect(readTimer_.get(), &KitTimer::timeout, [this] { readTick(); });
    readTimer_->start(kReadPollMs, false);
}

void WinUSBConnector::stopReadDataLoop() {
    // The timer is only stopped: a tick may be the caller.
    if (readTimer_) readTimer_->stop();
    if (connection_) connection_->stopContinuousRead();
}

// Polls once and sorts failures by code: access denied or a closed device drops the link, an
// aborted operation ends the polling but keeps the connection, and a timeout or other error is
// tried again on the next tick.
void WinUSBConnector::readTick() {
    if (!connected_ || !connection_ || !connection_->isOpen()) {
        stopReadDataLoop();
        return;
    }
    try {
        const std::optional<QByteArray> data = connection_->pollContinuousRead();
        if (data && !data->isEmpty()) received_.add(*data);
    } catch (const WinUsbPrinterException& e) {
        switch (e.code()) {
            case win32::kErrorAccessDenied:
            case WinUsbPrinterException::kDeviceNotOpen:
                NPLogger::error(QStringLiteral("win usb 读取失败，断开连接: ") + e.toString());
                disconnectNow();
                break;
            case WinUsbPrinterException::kTimedOut:
                NPLogger::debug(QStringLiteral("win usb 读取超时，继续轮询"));
                break;
            case win32::kErrorOperationAborted:
                NPLogger::warning(QStringLiteral("win usb 读取操作被取消: ") + e.toString());
                stopReadDataLoop();
                break;
            default:
                NPLogger::warning(QStringLiteral("win usb 读取数据警告: ") + e.toString());
                break;
        }
    } catch (...) {
        NPLogger::error(QStringLiteral("win usb 读取数据未知错误: ") + exceptionText(std::current_exception()));
    }
}

void WinUSBConnector::startConnectionStateCheckTimer() {
    stateCheckTimer_ = TimerSource::current().createTimer();
    QObject::connect(stateCheckTimer_.get(), &KitTimer::timeout, [this] { stateCheckTick(); });
    stateCheckTimer_->start(kStateCheckMs, false);
}

// Announces a lost device once, because it stops its own timer. connection_ is kept until
// disconnect or the next connect.
void WinUSBConnector::stateCheckTick() {
    if (stateNow() == ConnectionState::disconnected) {
        linkState_.add(ConnectionState::disconnected);
        stateCheckTimer_->stop();
        connected_ = false;
    } else {
        connected_ = true;
    }
}

// --- writing ---

QCoro::Task<void> WinUSBConnector::runWrite(QByteArray bytes, Stream<double> out) {
    if (!connection_ || !connection_->isOpen()) {
        out.addError(std::runtime_error("Printer is not connected"));
        co_return;
    }
    try {
        // The share is scaled to percent, so 0.25 is reported as 25. The callback holds a
        // reference to this coroutine's own stream handle, so it must not be kept beyond the
        // write.
        connection_->write(bytes, [&out](double share) { out.add(share * 100.0); });
        out.close();
    } catch (...) {
        NPLogger::error(QStringLiteral("win usb 发送数据失败: ") + exceptionText(std::current_exception()));
        out.addError(std::current_exception());
    }
}

}  // namespace qp
