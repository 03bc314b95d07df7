/*
 * Keeps the application's view of its printers and turns requests into work on the connectors, the
 * system queues, Wi-Fi set-up and the template server. Requests enter through add(), which queues
 * them for handle(); each handler runs as a detached coroutine, so several can interleave wherever
 * one waits. Handlers and stream listeners change the private fields, toState() copies these into
 * a snapshot, and emitState() stores and signals it. onInit must succeed before listeners exist.
 * Lock flags keep scans and connects from overlapping, and a QPointer tells a resumed coroutine
 * whether the holder still exists.
 */
#include "quillet_pro_pc/printing/printer_bloc.h"

#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <chrono>
#include <utility>

#include "fluxon_component/extensions/exception_text.h"
#include "fluxon_component/timing/timer_timeout.h"
#include "hostspool/printer_process_commands.h"
#include "norvo_printer/connector/dormant_connectors.h"
#include "norvo_printer/norvo_printer.h"
#include "norvo_printer/printer_info_template/printer_templates_util.h"
#include "quillet_pro_pc/core/extensions/context_ext.h"
#include "quillet_pro_pc/core/printer/printer_template_cache_util.h"
#include "quillet_pro_pc/l10n/translate_keys.h"
#include "quillet_pro_pc/printing/mac_system_printer_setting_util.h"
#include "quillet_pro_pc/services/apis/record_services.h"
#include "quillet_pro_pc/utils/logger/app_logger.h"
#include "quillet_pro_pc/widgets/toast/app_toast.h"
#include "ui_kit/overlay/kw_smart_dialog_utils.h"

namespace qp {

namespace {

using std::chrono::milliseconds;

// An unset value prints as "null", which keeps the third state of the scanning flag visible: unset
// means a start was requested and no report has come yet.
QString flag(const std::optional<bool>& v) {
    return v ? (*v ? QStringLiteral("true") : QStringLiteral("false")) : QStringLiteral("null");
}
QString flag(bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); }
QString deviceText(const PrinterDeviceModelPtr& d) { return d ? d->toString() : QStringLiteral("null"); }

QCoro::Task<void> pause(int ms) { return delayOnTimerSource(ms); }

// Runs a task to its end without anyone waiting for it; its failure is logged. `running` counts
// the tasks under way.
void detach(QCoro::Task<void>&& task, QString what, std::shared_ptr<int> running = {}) {
    // Everything reaches this coroutine as a parameter, not a capture. Parameters are moved into
    // the coroutine's frame, while captures would die with the lambda object when detach returns,
    // long before a waiting task resumes.
    auto runner = [](QCoro::Task<void> t, QString label, std::shared_ptr<int> count) -> QCoro::Task<void> {
        if (count) {
            ++*count;
        }
        // Both handlers swallow the failure after logging it, so the decrement below is reached
        // whether the task succeeds or throws.
        try {
            co_await std::move(t);
        } catch (const std::exception& e) {
            AppLogger::error(label, &e);
        } catch (...) {
            AppLogger::error(label, QStringLiteral("unknown error"));
        }
        if (count) {
            --*count;
        }
    };
    // The returned task is dropped on purpose of running unattended: a QCoro task starts at once
    // and its frame lives on without the handle. The shared counter likewise outlives the holder
    // that passed it.
    runner(std::move(task), std::move(what), std::move(running));
}

// The uri of a queue without user name and password.
QString uriWithoutUserInfo(const QString& uri) {
    const QUrl url(uri);
    // A uri that is invalid or carries no credentials is returned exactly as given, without a
    // round trip through QUrl that could respell it.
    if (url.isValid() && !url.userInfo().isEmpty()) {
        return url.adjusted(QUrl::RemoveUserInfo).toString();
    }
    return uri;
}

// All arguments are taken by value because the upload is run detached; the frame must own them,
// and the service, until the request ends.
QCoro::Task<void> uploadConnectRecord(std::optional<QString> address, std::optional<QString> customerName,
                                      std::optional<QString> printerName,
                                      std::optional<ServerLogPrinterConnectType> type, std::optional<QString> firmware,
                                      std::optional<QString> sn) {
    ServerLogService service;
    auto upload = service.uploadPrinterConnectLog(std::move(address), std::move(customerName), std::move(printerName),
                                                  type, std::move(firmware), std::move(sn));
    co_await std::move(upload);
}

}  // namespace

// ---------------------------------------------------------------- state

bool PrinterBlocState::operator==(const PrinterBlocState& o) const {
    // The version takes part in the comparison, so two states emitted one after the other through
    // toState() differ even when each other field is equal.
    return kind == o.kind && isBTOn == o.isBTOn && isWifiOn == o.isWifiOn && version == o.version &&
           isBTPrinterConnected == o.isBTPrinterConnected && isWifiPrinterConnected == o.isWifiPrinterConnected &&
           isBTScanning == o.isBTScanning && isWifiScanning == o.isWifiScanning &&
           isWaitingForScanStart == o.isWaitingForScanStart && scanResults == o.scanResults &&
           macSystemPrinters == o.macSystemPrinters && connectingPrinter == o.connectingPrinter &&
           disconnectingPrinter == o.disconnectingPrinter && connectedPrinter == o.connectedPrinter &&
           selectedMacSystemPrinter == o.selectedMacSystemPrinter &&
           macSystemPrinterPPDInfo == o.macSystemPrinterPPDInfo && apPrinterConfigState == o.apPrinterConfigState &&
           scanSsidResults == o.scanSsidResults && isScanningSsid == o.isScanningSsid && message == o.message;
}

// Device and queue lists appear as counts, with 0 for a missing list. Neither kind nor message is
// printed, so a toast state reads like a normal one with the same fields.
QString PrinterBlocState::toString() const {
    QString text = QStringLiteral("PrinterStateNormal{isBTOn: ") + flag(isBTOn);
    text += QStringLiteral(", isWifiOn: ") + flag(isWifiOn);
    text += QStringLiteral(", version: ") + QString::number(version);
    text += QStringLiteral(", isBTPrinterConnected: ") + flag(isBTPrinterConnected);
    text += QStringLiteral(", isWifiPrinterConnected: ") + flag(isWifiPrinterConnected);
    text += QStringLiteral(", isBTScanning: ") + flag(isBTScanning);
    text += QStringLiteral(", isWifiScanning: ") + flag(isWifiScanning);
    text += QStringLiteral(", isWaitingForScanStart: ") + flag(isWaitingForScanStart);
    text += QStringLiteral(", scanResults: ") + QString::number(scanResults ? scanResults->size() : 0);
    text +=
        QStringLiteral(", macSystemPrinters: ") + QString::number(macSystemPrinters ? macSystemPrinters->size() : 0);
    text += QStringLiteral(", connectingPrinter: ") + deviceText(connectingPrinter);
    text += QStringLiteral(", disconnectingPrinter: ") + deviceText(disconnectingPrinter);
    text += QStringLiteral(", connectedPrinter: ") + deviceText(connectedPrinter);
    text += QStringLiteral(", selectedMacSystemPrinter: ") +
            (selectedMacSystemPrinter ? selectedMacSystemPrinter->name : QStringLiteral("null"));
    text += QStringLiteral(", macSystemPrinterPPDInfo: ") +
            (macSystemPrinterPPDInfo ? macSystemPrinterPPDInfo->ppdPath : QStringLiteral("null"));
    text += QStringLiteral(", apPrinterConfigState: ") + (!apPrinterConfigState ? QStringLiteral("null")
                                                          : *apPrinterConfigState == ApPrinterConfigState::btConnected
                                                              ? QStringLiteral("btConnected")
                                                              : QStringLiteral("btConnecting"));
    text += QStringLiteral(", scanSsidResults: ") + (scanSsidResults ? scanSsidResults->join(',') : QString());
    text += QStringLiteral(", isScanningSsid: ") + flag(isScanningSsid) + QLatin1Char('}');
    return text;
}

// Asks the live session, not this snapshot's connectedPrinter field. An old state therefore
// answers with the printer connected at the time of the call, or null when there is no session.
PrinterDeviceModelPtr PrinterBlocState::connectedPrinterNow() const {
    const PrinterCommandsPtr& session = NorvoPrinter::printerCommands();
    return session ? session->printerDeviceModel() : nullptr;
}

// A selected system queue takes precedence over a directly connected printer, matching the order
// in which the two are tested; with neither, the result is empty.
std::optional<QString> PrinterBlocState::currentSelectOrConnectedPrinterName() const {
    if (selectedMacSystemPrinter) {
        return selectedMacSystemPrinter->name;
    }
    if (const PrinterDeviceModelPtr device = connectedPrinterNow()) {
        return PrinterDeviceModelNameExt::nameOrTemplateName(*device);
    }
    return std::nullopt;
}

// Like the three limits below, this reads the live session and gives 0 without one. A caller then
// sees a range of 0 to 0 and must not divide by its width.
double PrinterBlocState::maxSpeed() const {
    const PrinterCommandsPtr& session = NorvoPrinter::printerCommands();
    return session ? session->maxSpeed() : 0.0;
}
double PrinterBlocState::minSpeed() const {
    const PrinterCommandsPtr& session = NorvoPrinter::printerCommands();
    return session ? session->minSpeed() : 0.0;
}
int PrinterBlocState::maxDensity() const {
    const PrinterCommandsPtr& session = NorvoPrinter::printerCommands();
    return session ? session->maxDensity() : 0;
}
int PrinterBlocState::minDensity() const {
    const PrinterCommandsPtr& session = NorvoPrinter::printerCommands();
    return session ? session->minDensity() : 0;
}

// ---------------------------------------------------------------- holder

PrinterBlocServices PrinterBlocServices::defaults() {
    // The handlers test the two toast functions before calling them, but call getSystemPrinters
    // without a test. A replacement set may leave out the toasts, not the queue listing.
    PrinterBlocServices s;
    s.getSystemPrinters = [] { return PrinterProcessCommands::getSystemPrinters(); };
    s.getPrinterPPDInfo = [](SystemProfilerModel p) { return PrinterProcessCommands::getPrinterPPDInfo(std::move(p)); };
    s.showToast = [](const QString& message) { KWSmartDialogUtils::showToast(message); };
    s.showErrorToast = [](const QString& message) { AppToast::error(message); };
    return s;
}

// The list is built on the first call and lives until the program ends, so the returned reference
// stays valid. onInit hands it to the printer library before starting it.
const std::vector<LocalSupportPrinter>& PrinterBloc::supportedPrinters() {
    using P = LocalSupportPrinter;
    static const std::vector<LocalSupportPrinter> list{
        P::LM02, P::LM02_VN,    P::LM04,        P::LM03, P::LM07, P::LM07_VN,    P::LM05,       P::LM05_VN, P::LM06,
        P::LM13, P::LM11,       P::LM12,        P::LM10, P::LM09, P::LM01,       P::LM23,       P::LM14,    P::LM21,
        P::LM22, P::LM23_Pelsa, P::LM21_Torvik, P::LM32, P::LM25, P::LM25_Pelsa, P::LM34_Pelsa,
    };
    return list;
}

PrinterBloc::PrinterBloc(QObject* parent, PrinterBlocServices services)
    : QObject(parent), services_(std::move(services)) {
    // Fills the first state with the lists, so a reader that looks before the first emit finds
    // them in place.
    state_.scanResults = scanResults_;
    state_.macSystemPrinters = macSystemPrinters_;
    state_.scanSsidResults = scanSsidResults_;
    // Creates the Windows USB connector (dormant on Linux), whose scanning flag is one of the listeners.
    winUsbScanningFlag();
    // After the first frame.
    QPointer<PrinterBloc> self(this);
    // add() queues the event through a second zero timer, so onInit runs well after the
    // constructor has returned and the owner has had a chance to connect to stateChanged.
    QTimer::singleShot(0, this, [self] {
        if (self) {
            self->add(PrinterEventInit{});
        }
    });
}

PrinterBloc::~PrinterBloc() { close(); }

// May be called ahead of destruction: the destructor calls it again and then finds no listeners
// and an empty discovery subscription.
void PrinterBloc::close() {
    for (StreamSubscription& s : listeners_) {
        s.cancel();
    }
    listeners_.clear();
    cancelDiscovery();
}

// The event is handled from the event loop, not inside this call, so listeners and handlers can
// add events without re-entering each other. Handling is not serialised: a second event may start
// while the first one's handler is waiting.
void PrinterBloc::add(PrinterEvent event) {
    QPointer<PrinterBloc> self(this);
    QTimer::singleShot(0, this, [self, event = std::move(event)]() mutable {
        if (self) {
            detach(self->handle(std::move(event)), QStringLiteral("打印机事件处理失败"), self->running_);
        }
    });
}

// Copies the working fields into a fresh snapshot without publishing it. The connected printer is
// the exception: it is read from the live session, so no field has to be kept in step with the
// library.
PrinterBlocState PrinterBloc::toState() const {
    PrinterBlocState s;
    s.kind = PrinterBlocState::Kind::normal;
    s.isBTOn = true;
    s.isWifiOn = isWifiOn_;
    // Counts from the last emitted state, not from the last snapshot. If version 7 was emitted,
    // two snapshots taken before the next emit both carry 8.
    s.version = state_.version + 1;
    s.isBTPrinterConnected = isBTPrinterConnected_;
    s.isWifiPrinterConnected = isWifiPrinterConnected_;
    s.isBTScanning = isBTScanning_;
    s.isWifiScanning = isWifiScanning_;
    s.isWaitingForScanStart = isWaitingForScanStart_;
    s.scanResults = scanResults_;
    s.macSystemPrinters = macSystemPrinters_;
    s.connectingPrinter = connectingPrinter_;
    s.disconnectingPrinter = disconnectingPrinter_;
    s.connectedPrinter = s.connectedPrinterNow();
    s.selectedMacSystemPrinter = selectedMacSystemPrinter_;
    s.macSystemPrinterPPDInfo = macSystemPrinterPPDInfo_;
    s.apPrinterConfigState = apPrinterConfigState_;
    s.scanSsidResults = scanSsidResults_;
    s.isScanningSsid = isScanningSsid_;
    return s;
}

// Carries a full snapshot besides the message, so a view that redraws from a toast state loses
// nothing. The toast kind stays in state_ until another state is emitted.
PrinterBlocState PrinterBloc::toToastState(const QString& message) const {
    PrinterBlocState s = toState();
    s.kind = PrinterBlocState::Kind::toast;
    s.message = message;
    return s;
}

void PrinterBloc::emitState(PrinterBlocState state) {
    // Stored before the signal, so a slot that asks the holder for its state gets the new one, not
    // its predecessor.
    state_ = std::move(state);
    emit stateChanged(state_);
}

// The event is taken by value and lives in this frame. The get_if pointers below point into it and
// must stay valid while the chosen handler is awaited.
QCoro::Task<void> PrinterBloc::handle(PrinterEvent event) {
    if (std::holds_alternative<PrinterEventInit>(event)) {
        co_await onInit();
    } else if (std::holds_alternative<PrinterEventStateChange>(event)) {
        emitState(toState());
    } else if (std::holds_alternative<PrinterEventStartScan>(event)) {
        co_await onStartScan();
    } else if (std::holds_alternative<PrinterEventStopScan>(event)) {
        co_await onStopScan();
    } else if (std::holds_alternative<PrinterEventStartSystemScan>(event)) {
        co_await onStartSystemScan();
    } else if (auto* connect = std::get_if<PrinterEventConnectPrinter>(&event)) {
        co_await onConnect(connect->printer);
    } else if (std::holds_alternative<PrinterEventDisconnectPrinter>(event)) {
        co_await onDisconnect();
    } else if (auto* select = std::get_if<PrinterEventSelectMacSystemPrinter>(&event)) {
        co_await onSelectMacSystemPrinter(select->printer);
    } else if (auto* update = std::get_if<PrinterEventUpdateMacSystemPrinterPPDInfo>(&event)) {
        co_await onUpdatePPDInfo(update->ppdInfo);
    } else if (auto* ap = std::get_if<PrinterEventConnectApPrinterWithBT>(&event)) {
        co_await onConnectApPrinter(ap->printer);
    } else if (std::holds_alternative<PrinterEventGetNearbySSID>(event)) {
        co_await onGetNearbySSID();
    } else if (std::holds_alternative<PrinterEventCancelApPrinterConfig>(event)) {
        co_await onCancelApPrinterConfig();
    } else if (std::holds_alternative<PrinterEventApPrinterDisconnectedFromBTWithError>(event)) {
        emitState(toToastState(translate(QStringLiteral("Connect Failed"))));
    }
    // PrinterEventStopListenPrinterState: the holder runs no status listening; nothing to stop.
}

// ---------------------------------------------------------------- start-up

QCoro::Task<void> PrinterBloc::onInit() {
    QPointer<PrinterBloc> self(this);
    // Set before init(), so the library already has the list of supported models when it starts.
    NorvoPrinter::localSupportPrinters() = supportedPrinters();
    auto starting = NorvoPrinter::init();
    co_await std::move(starting);  // a failure ends here: no templates, no listeners
    if (!self) {
        co_return;
    }
    // Runs detached, so the listeners below are registered without waiting for the cache or the
    // server.
    detach(setUpTemplates(), QStringLiteral("打印机模板更新失败"), running_);
    registerListeners();
}

// Each callback stores the reported value first and queues a state change, so the snapshot taken
// later already contains it. The subscriptions are kept in listeners_, where close() cancels them.
void PrinterBloc::registerListeners() {
    listeners_.push_back(NorvoPrinter::btConnectorStateStream().listen(this, [this](const ConnectorState& s) {
        AppLogger::info(QStringLiteral("蓝牙适配器状态: ") + QString::number(int(s)));
        add(PrinterEventStateChange{});
    }));
    listeners_.push_back(NorvoPrinter::wifiConnectorStateStream().listen(this, [this](const ConnectorState& s) {
        AppLogger::info(QStringLiteral("网络适配器状态: ") + QString::number(int(s)));
        isWifiOn_ = s == ConnectorState::on;
        if (!isWifiOn_) {
            const PrinterCommandsPtr& session = NorvoPrinter::printerCommands();
            // A network session is recognised by its connector. The connector is tested for null
            // first, since two missing connectors would otherwise compare equal.
            const bool networkSession = session && session->printerConnector() &&
                                        session->printerConnector() == NorvoPrinter::npConnectors().ippConnector;
            if (networkSession && isWaitingForScanStart_ == false) {
                AppLogger::warning(QStringLiteral("Wi-Fi is off; the network printer's connection ends"));
                // The loss is announced here. The queued disconnect then sets
                // networkDisconnectAsked_, so the connection listener treats the end that follows
                // as requested and shows no second message.
                showPrinterLost();
                add(PrinterEventDisconnectPrinter{});
            }
            add(PrinterEventStopScan{});
        }
        add(PrinterEventStateChange{});
    }));
    listeners_.push_back(NorvoPrinter::btConnectionStateStream().listen(this, [this](const ConnectionState& s) {
        AppLogger::info(QStringLiteral("蓝牙类连接状态: ") + QString::number(int(s)));
        isBTPrinterConnected_ = s == ConnectionState::connected;
        add(PrinterEventStateChange{});
        if (isBTPrinterConnected_) {
            // During Wi-Fi set-up the Bluetooth link belongs to the set-up. Its arrival clears the
            // cancel mark, so a later loss is examined again by onApLinkLost. Outside set-up, a
            // new link means a printer was connected, and the scan is stopped.
            if (apPrinterConfigState_) {
                apSetupCancelled_ = false;
            } else {
                add(PrinterEventStopScan{});
            }
        } else if (apPrinterConfigState_) {
            onApLinkLost();
        }
    }));
    listeners_.push_back(NorvoPrinter::wifiConnectionStateStream().listen(this, [this](const ConnectionState& s) {
        AppLogger::info(QStringLiteral("网络连接状态: ") + QString::number(int(s)));
        // Read before the field is overwritten, since only the change from connected to not
        // connected is a loss. A repeated "disconnected" report finds false here and stays silent.
        const bool wasConnected = isWifiPrinterConnected_;
        isWifiPrinterConnected_ = s == ConnectionState::connected;
        // Reading the mark also clears it, so one requested disconnect excuses one report. After
        // that, the next unexpected loss is shown again.
        const bool asked = std::exchange(networkDisconnectAsked_, false);
        // The printer stopped answering (a disconnect the user asked for is not reported): say so,
        // not only in the state tag.
        if (wasConnected && !isWifiPrinterConnected_ && !asked) {
            AppLogger::warning(QStringLiteral("The network printer stopped answering; its connection ended"));
            showPrinterLost();
        }
        if (isWifiPrinterConnected_) {
            add(PrinterEventStopScan{});
        }
        add(PrinterEventStateChange{});
    }));
    listeners_.push_back(NorvoPrinter::isBTScanning().listen(this, [this](const bool& scanning) {
        AppLogger::info(QStringLiteral("蓝牙类扫描: ") + flag(scanning));
        isBTScanning_ = scanning;
        // This report, not the start or stop call itself, drives the scan's bookkeeping: it
        // releases the coroutine waiting in startScanBody and starts or stops the time limit.
        if (scanning) {
            onScanStarted();
        } else {
            onScanStopped();
        }
        add(PrinterEventStateChange{});
    }));
    listeners_.push_back(NorvoPrinter::isWifiScanning().listen(this, [this](const bool& scanning) {
        AppLogger::info(QStringLiteral("网络扫描: ") + flag(scanning));
        isWifiScanning_ = scanning;
        add(PrinterEventStateChange{});
    }));
    listeners_.push_back(winUsbScanningFlag().listen(this, [this](const bool& scanning) {
        AppLogger::info(QStringLiteral("Windows USB 扫描: ") + flag(scanning));
        isWinUsbScanning_ = scanning;
        add(PrinterEventStateChange{});
    }));
}

// ---------------------------------------------------------------- discovery

QCoro::Task<void> PrinterBloc::onStartScan() {
    QPointer<PrinterBloc> self(this);
    // The adapter is asked in a detached task, so the scan does not wait for the answer. An
    // adapter that is off leads to a message but does not prevent the scan. The pointer is passed
    // as a parameter to live in the coroutine's frame.
    auto notice = [](QPointer<PrinterBloc> bloc) -> QCoro::Task<void> {
        auto asking = NorvoPrinter::btConnectorState();
        const ConnectorState state = co_await std::move(asking);
        if (bloc && state != ConnectorState::on && bloc->services_.showToast) {
            bloc->services_.showToast(translate(QStringLiteral(
                "The Bluetooth of the current device is not available, please check the Bluetooth related settings")));
        }
    };
    detach(notice(self), QStringLiteral("读取蓝牙状态失败"), running_);
    // An unset flag also compares unequal to false, so a start that still waits for its report
    // blocks a new scan just like a running one.
    if (scanLocked_ || isBTScanning_ != false) {
        AppLogger::info(QStringLiteral("扫描进行中，忽略新的扫描请求"));
        co_return;
    }
    if (NorvoPrinter::printerCommands()) {
        AppLogger::info(QStringLiteral("已连接打印机，不扫描"));
        co_return;
    }
    co_await startScanBody();
}

// Starts discovery and waits for the scanning flag's listener to confirm it, trying again up to
// kScanStartAttempts times. A result arriving is not taken as confirmation; the waiter completed
// by onScanStarted or onScanStopped is.
QCoro::Task<void> PrinterBloc::startScanBody() {
    QPointer<PrinterBloc> self(this);
    scanLocked_ = true;
    // Kept for the case where no attempt gets a report; onStartScan has let only false through to
    // here.
    const std::optional<bool> before = isBTScanning_;
    bool started = false;
    for (int attempt = 0; attempt < kScanStartAttempts && !started; ++attempt) {
        if (attempt > 0) {
            try {
                // The previous attempt may be half started, so it is stopped before the next one.
                // The stop has its own time limit, and its failure is logged without giving up the
                // attempt.
                auto stopping = withTimerSourceTimeout(NorvoPrinter::stopScan(), milliseconds(kScanStopLimitMs));
                co_await std::move(stopping);
            } catch (const std::exception& e) {
                AppLogger::warning(QStringLiteral("停止扫描失败: ") + QString::fromUtf8(e.what()));
            }
            if (!self) {
                co_return;
            }
        }
        AppLogger::info(QStringLiteral("开始扫描，第 ") + QString::number(attempt) + QStringLiteral(" 次，时间 ") +
                        QString::number(TimerSource::current().nowMs()));
        // Unset marks the start as pending. A report from the listener replaces it, which is how
        // the end of this method can tell whether one came.
        isBTScanning_.reset();
        Completer<bool> waiter;
        // Published before startScan is called, because the scanning report may arrive at once and
        // would otherwise find the old, already finished waiter.
        scanStartWaiter_ = waiter;
        // Each attempt begins with an empty list; entries left from an earlier scan would also
        // make onScanResult drop the same printers as duplicates.
        scanResults_->clear();
        add(PrinterEventStateChange{});
        cancelDiscovery();
        discovery_ = NorvoPrinter::startScan().listen(
            this, [this](const PrinterDeviceModelPtr& d) { onScanResult(d); },
            [this](std::exception_ptr e) {
                AppLogger::error(QStringLiteral("扫描出错"), e);
                cancelDiscovery();
            },
            [this] {
                AppLogger::info(QStringLiteral("扫描结束"));
                cancelDiscovery();
            });
        try {
            auto waiting = withTimerSourceTimeout(waiter.future(), milliseconds(kScanStartWaitMs));
            // The completed value is not examined. A scan that started and a scan reported as
            // stopped both end the wait and count as started; a timeout lands in the handler below
            // and leads to the next attempt.
            co_await std::move(waiting);
            started = true;
        } catch (const std::exception& e) {
            AppLogger::warning(QStringLiteral("等待扫描开始超时: ") + QString::fromUtf8(e.what()));
        }
        if (!self) {
            co_return;
        }
    }
    if (!started) {
        AppLogger::error(QStringLiteral("扫描启动失败"), QStringLiteral("no scan start within the attempts"));
    }
    // Still unset means no report arrived, so the earlier value is put back. Left unset, the flag
    // would make onStartScan refuse each later request.
    if (!isBTScanning_) {
        isBTScanning_ = before;
        add(PrinterEventStateChange{});
    }
    // Released last. The early returns above skip this, but they are taken when the holder, and
    // the lock with it, is gone.
    scanLocked_ = false;
}

void PrinterBloc::onScanResult(const PrinterDeviceModelPtr& device) {
    if (!device) {
        return;
    }
    AppLogger::info(QStringLiteral("发现打印机: ") + device->deviceName().value_or(QString()) + QStringLiteral(" / ") +
                    device->deviceUniqueId());
    const QString id = device->deviceUniqueId();
    // The same printer can be reported repeatedly during one scan. It is dropped if it equals a
    // listed device or shares its unique id, so the first report stays and later ones with, say,
    // another name do not replace it.
    const bool duplicate = std::any_of(scanResults_->begin(), scanResults_->end(), [&](const PrinterDeviceModelPtr& d) {
        return *d == *device || d->deviceUniqueId() == id;
    });
    if (duplicate) {
        return;
    }
    scanResults_->push_back(device);
    add(PrinterEventStateChange{});
}

void PrinterBloc::onScanStarted() {
    // The flag may report more than once per scan, and a waiter can be completed a single time,
    // hence the test.
    if (scanStartWaiter_ && !scanStartWaiter_->isCompleted()) {
        scanStartWaiter_->complete(true);
    }
    // A limit already running is left alone, so a repeated start report does not prolong the scan.
    if (!singleScanTimer_ || !singleScanTimer_->isActive()) {
        singleScanTimer_ = TimerSource::current().createTimer();
        connect(singleScanTimer_.get(), &KitTimer::timeout, this, [this] {
            AppLogger::info(QStringLiteral("单次扫描时间到，停止扫描"));
            add(PrinterEventStopScan{});
        });
        singleScanTimer_->start(kSingleScanMs, true);
    }
    isWaitingForScanStart_ = false;
}

// Releases a waiting startScanBody too, so a scan that ends right away does not hold it until its
// time limit. The single-scan limit is stopped so that it cannot cut short a scan started later.
void PrinterBloc::onScanStopped() {
    if (scanStartWaiter_ && !scanStartWaiter_->isCompleted()) {
        scanStartWaiter_->complete(false);
    }
    cancelDiscovery();
    if (singleScanTimer_ && singleScanTimer_->isActive()) {
        singleScanTimer_->stop();
    }
}

void PrinterBloc::cancelDiscovery() {
    // The field is emptied before the subscription is cancelled. Discovery's own error and end
    // callbacks call this method, so a nested call must find nothing left to cancel.
    StreamSubscription old = std::move(discovery_);
    discovery_ = StreamSubscription();
    old.cancel();
}

// Changes no field itself. The connector's scanning report reaches the listener, which calls
// onScanStopped and queues the new state.
QCoro::Task<void> PrinterBloc::onStopScan() {
    AppLogger::info(QStringLiteral("停止扫描"));
    auto stopping = NorvoPrinter::stopScan();
    co_await std::move(stopping);
}

QCoro::Task<void> PrinterBloc::onStartSystemScan() {
    QPointer<PrinterBloc> self(this);
    SystemPrinterList found;
    bool failed = false;
    try {
        auto listing = services_.getSystemPrinters();
        found = co_await std::move(listing);
    } catch (const std::exception& e) {
        AppLogger::error(QStringLiteral("读取系统打印机失败"), &e);
        // A failed listing empties the published queues below instead of leaving old ones that may
        // no longer exist.
        failed = true;
    }
    if (!self) {
        co_return;
    }
    *macSystemPrinters_ = failed ? SystemPrinterList{} : std::move(found);
    add(PrinterEventStateChange{});
}

// ---------------------------------------------------------------- connection

QCoro::Task<void> PrinterBloc::onConnect(PrinterDeviceModelPtr device) {
    QPointer<PrinterBloc> self(this);
    // A direct connection and a selected system queue exclude each other, so the selection is
    // cleared. The event is queued and takes effect once this coroutine first gives way.
    add(PrinterEventSelectMacSystemPrinter{std::nullopt});
    // The old session is ended before the new connection starts. If another connect holds the
    // lock, onDisconnect returns at once and connectStep below refuses as well, so the running
    // attempt is left undisturbed.
    if (NorvoPrinter::printerCommands()) {
        co_await onDisconnect();
        if (!self) {
            co_return;
        }
    }
    auto connecting = connectStep(device);
    const std::optional<bool> result = co_await std::move(connecting);
    // An empty result means the step was refused, not that it failed. True and false need nothing
    // here, since connectStep reports failure itself.
    if (self && !result) {
        emitState(toToastState(translate(QStringLiteral("Connecting And Wait"))));
    }
}

// Gives an empty result when another connect is under way or the device is null, otherwise whether
// the connection succeeded. A timeout and an exception both come out as false.
QCoro::Task<std::optional<bool>> PrinterBloc::connectStep(PrinterDeviceModelPtr device) {
    if (connectLocked_ || !device) {
        co_return std::nullopt;
    }
    QPointer<PrinterBloc> self(this);
    // Set before the first wait, so a second connect event handled meanwhile is refused.
    // onDisconnect honours the same lock, which keeps it from ending a session that is just being
    // made.
    connectLocked_ = true;
    connectingPrinter_ = device;
    add(PrinterEventStateChange{});
    // The pause before connecting is skipped just for templates that say isApPrinter(); a device
    // without a template gets the pause too.
    if (!device->printerInfoTemplate || !device->printerInfoTemplate->isApPrinter()) {
        co_await pause(kConnectPauseMs);
        if (!self) {
            co_return false;
        }
    }
    bool ok = false;
    try {
        auto connecting = withTimerSourceTimeout(NorvoPrinter::connect(device), milliseconds(kConnectLimitMs));
        ok = co_await std::move(connecting);
    } catch (const std::exception& e) {
        AppLogger::error(QStringLiteral("连接打印机失败: ") + device->deviceUniqueId(), &e);
        ok = false;
    }
    if (!self) {
        co_return ok;
    }
    if (ok) {
        // Detached, so the lock is released and the new state published without waiting for the
        // serial number, the firmware version or the upload.
        detach(afterConnected(device), QStringLiteral("连接后的处理失败"), running_);
    } else {
        AppLogger::warning(QStringLiteral("连接打印机失败: ") + device->deviceUniqueId());
        if (services_.showErrorToast) {
            services_.showErrorToast(translate(QStringLiteral("Connect Failed")));
        }
    }
    connectingPrinter_.reset();
    add(PrinterEventStateChange{});
    connectLocked_ = false;
    co_return ok;
}

QCoro::Task<void> PrinterBloc::afterConnected(PrinterDeviceModelPtr device) {
    AppLogger::info(QStringLiteral("打印机已连接: ") + device->deviceUniqueId());
    detach(NorvoPrinter::stopScan(), QStringLiteral("停止扫描失败"), running_);
    // A copy of the pointer, held so that the session object survives the waits below even if the
    // library drops it after a disconnect.
    const PrinterCommandsPtr session = NorvoPrinter::printerCommands();
    std::optional<QString> sn;
    std::optional<QString> firmware;
    if (session) {
        // Serial number and firmware are read in separate blocks: if one query fails, the other
        // value is still collected, and the record is uploaded with the failed one left empty.
        try {
            auto asking = session->getSN();
            sn = co_await std::move(asking);
        } catch (const std::exception& e) {
            AppLogger::warning(QStringLiteral("读取序列号失败: ") + QString::fromUtf8(e.what()));
        }
        try {
            auto asking = session->getFirmwareVersion();
            firmware = co_await std::move(asking);
        } catch (const std::exception& e) {
            AppLogger::warning(QStringLiteral("读取固件版本失败: ") + QString::fromUtf8(e.what()));
        }
    }
    const bool winUsb =
        session && session->printerConnector() && session->printerConnector()->connectorType() == ConnectType::winUsb;
    const std::optional<QString> customer =
        device->printerInfoTemplate ? std::optional<QString>(device->printerInfoTemplate->customerName) : std::nullopt;
    detach(
        uploadConnectRecord(device->deviceUniqueId(), customer, device->deviceName(),
                            winUsb ? ServerLogPrinterConnectType::USB : ServerLogPrinterConnectType::BLE, firmware, sn),
        QStringLiteral("上传连接记录失败"), running_);
}

void PrinterBloc::showPrinterLost() {
    if (services_.showErrorToast) {
        services_.showErrorToast(translate(QStringLiteral("Disconnect")));
    }
}

QCoro::Task<void> PrinterBloc::onDisconnect() {
    // While a connect is running, the request is dropped, not postponed.
    if (connectLocked_) {
        co_return;
    }
    QPointer<PrinterBloc> self(this);
    const PrinterCommandsPtr& session = NorvoPrinter::printerCommands();
    disconnectingPrinter_ = session ? session->printerDeviceModel() : nullptr;
    // Must be set before disconnect() is called, because the connection listener may report the
    // end during that call and would then announce a lost printer.
    if (session && session->printerConnector() == NorvoPrinter::npConnectors().ippConnector) {
        networkDisconnectAsked_ = true;
    }
    // Emitted directly, not queued, so views can show the disconnecting printer before the wait
    // begins.
    emitState(toState());
    try {
        auto ending = NorvoPrinter::disconnect();
        co_await std::move(ending);
    } catch (const std::exception& e) {
        AppLogger::error(QStringLiteral("断开打印机失败"), &e);
    }
    if (self) {
        // Cleared after a failed disconnect too. Nothing is emitted here; the change becomes
        // visible with the next snapshot, such as the one the connection listeners queue.
        disconnectingPrinter_.reset();
    }
}

// ---------------------------------------------------------------- system print queues

QCoro::Task<void> PrinterBloc::onSelectMacSystemPrinter(std::optional<SystemProfilerModel> printer) {
    QPointer<PrinterBloc> self(this);
    selectedMacSystemPrinter_ = printer;
    // A real selection ends the direct connection. Clearing the selection does not, since
    // onConnect clears it while making a connection of its own.
    if (printer) {
        add(PrinterEventDisconnectPrinter{});
    }
    // Published before the options are read, so the choice shows at once; a second state follows
    // when they arrive.
    emitState(toState());
    if (!printer) {
        macSystemPrinterPPDInfo_.reset();
        co_return;
    }
    auto merging = MacSystemPrinterSettingUtil::queryAndMergeLocalInfo(*printer, services_.getPrinterPPDInfo);
    std::optional<PPDInfo> info = co_await std::move(merging);
    if (!self) {
        co_return;
    }
    // A later selection owns the options.
    if (selectedMacSystemPrinter_ != printer) {
        co_return;
    }
    // When no options could be found the pointer is null: the queue stays selected, just without
    // options.
    macSystemPrinterPPDInfo_ = info ? std::make_shared<const PPDInfo>(std::move(*info)) : nullptr;
    // The uri leaves the application in this record, so user name and password are removed from it
    // first.
    detach(uploadConnectRecord(uriWithoutUserInfo(printer->uri), QStringLiteral("Mac system printer"), printer->name,
                               std::nullopt, std::nullopt, std::nullopt),
           QStringLiteral("上传连接记录失败"), running_);
    emitState(toState());
}

QCoro::Task<void> PrinterBloc::onUpdatePPDInfo(PPDInfo info) {
    // Options belong to a selected queue; without one there is nothing to save them under and the
    // update is ignored.
    if (!selectedMacSystemPrinter_) {
        co_return;
    }
    QPointer<PrinterBloc> self(this);
    // A copy, because the selection may change during the save. The options are then still stored
    // for the queue they were made for.
    const SystemProfilerModel selected = *selectedMacSystemPrinter_;
    auto saving = MacSystemPrinterSettingUtil::modifyAndSaveLocalInfo(selected, std::move(info));
    PPDInfo saved = co_await std::move(saving);
    // A save that finishes after the selection moved on must not put its options on display beside
    // another queue.
    if (!self || selectedMacSystemPrinter_ != selected) {
        co_return;
    }
    macSystemPrinterPPDInfo_ = std::make_shared<const PPDInfo>(std::move(saved));
    emitState(toState());
}

// ---------------------------------------------------------------- Wi-Fi printer set-up

QCoro::Task<void> PrinterBloc::onConnectApPrinter(PrinterDeviceModelPtr device) {
    QPointer<PrinterBloc> self(this);
    // Set before linking starts, because the Bluetooth listener uses it to tell a set-up link from
    // an ordinary connection.
    apPrinterConfigState_ = ApPrinterConfigState::btConnecting;
    connectingPrinter_ = device;
    emitState(toState());
    PrinterCommandsPtr session;
    try {
        auto linking = NorvoPrinter::connectAPPrinterWithBT(device);
        session = co_await std::move(linking);
    } catch (const std::exception& e) {
        AppLogger::error(QStringLiteral("蓝牙连接配网打印机失败: ") + (device ? device->deviceUniqueId() : QString()),
                         &e);
        // An exception is folded into the null session, so both kinds of failure share the path
        // below.
        session.reset();
    }
    if (!self) {
        co_return;
    }
    apSession_ = session;
    connectingPrinter_.reset();
    if (!session) {
        // Two states are emitted on failure: the toast first, while set-up still counts as
        // running, then a plain one with the set-up cleared, so the toast is not the state that
        // remains.
        emitState(toToastState(translate(QStringLiteral("Connect Failed"))));
        apPrinterConfigState_.reset();
        emitState(toState());
        co_return;
    }
    apPrinterConfigState_ = ApPrinterConfigState::btConnected;
    emitState(toState());
    // The network list is requested as soon as the link stands, so the user does not have to ask
    // for it.
    add(PrinterEventGetNearbySSID{});
}

QCoro::Task<void> PrinterBloc::onGetNearbySSID() {
    QPointer<PrinterBloc> self(this);
    isScanningSsid_ = true;
    emitState(toState());
    std::optional<QStringList> names;
    // A local copy of the pointer keeps the session alive if a cancel resets apSession_ while the
    // printer is answering.
    if (PrinterCommandsPtr session = apSession_) {
        try {
            auto asking = session->getWifiSSIDList();
            names = co_await std::move(asking);
        } catch (const std::exception& e) {
            AppLogger::warning(QStringLiteral("读取 Wi-Fi 列表失败: ") + QString::fromUtf8(e.what()));
            names.reset();
        }
    }
    if (!self) {
        co_return;
    }
    // Without an answer the earlier names stay. An answer that is an empty list does replace them.
    if (names) {
        // The first occurrence of each name is kept, in order: {"A", "B", "A"} becomes {"A", "B"}.
        names->removeDuplicates();
        *scanSsidResults_ = *names;
    }
    isScanningSsid_ = false;
    emitState(toState());
}

// A lost link counts as a failure only while set-up is still connecting; in the connected stage it
// changes nothing here. After a cancel the loss is expected and ignored.
void PrinterBloc::onApLinkLost() {
    if (apSetupCancelled_) {
        return;
    }
    if (apPrinterConfigState_ == ApPrinterConfigState::btConnecting) {
        add(PrinterEventCancelApPrinterConfig{});
        add(PrinterEventApPrinterDisconnectedFromBTWithError{});
    }
}

QCoro::Task<void> PrinterBloc::onCancelApPrinterConfig() {
    QPointer<PrinterBloc> self(this);
    // Set before the link is closed, because closing it makes the Bluetooth listener report a
    // loss, which onApLinkLost would otherwise take for a failed connect.
    apSetupCancelled_ = true;
    try {
        auto closing = NorvoPrinter::disconnectAPPrinterWithBT();
        co_await std::move(closing);
    } catch (const std::exception& e) {
        AppLogger::warning(QStringLiteral("断开配网打印机失败: ") + QString::fromUtf8(e.what()));
    }
    if (!self) {
        co_return;
    }
    // The session's background work is cancelled before the pointer is dropped, as afterwards
    // there is no handle here to stop it with.
    if (apSession_) {
        apSession_->cancelBackgroundTask();
    }
    // Reached even when closing the link failed, so a cancel takes the user out of set-up either
    // way.
    apPrinterConfigState_.reset();
    apSession_.reset();
    scanSsidResults_->clear();
    isScanningSsid_ = false;
    connectingPrinter_.reset();
    emitState(toState());
}

// ---------------------------------------------------------------- server templates

QCoro::Task<void> PrinterBloc::setUpTemplates() {
    QPointer<PrinterBloc> self(this);
    auto reading = PrinterTemplateCacheUtil::instance().getAllTemplateCache();
    const std::vector<BasePrinterInfoTemplate> cached = co_await std::move(reading);
    if (!self) {
        co_return;
    }
    // Cached templates are registered before the server is asked, so they can be used while the
    // request runs or when it fails.
    if (!cached.empty()) {
        PrinterTemplatesUtil::addPrinterInfoTemplates(cached);
    }
    auto requesting = requestServerTemplates();
    co_await std::move(requesting);
}

bool PrinterBloc::isTemplateRetryRunning() const { return templateRetryTimer_ && templateRetryTimer_->isActive(); }

// A running timer is left as it is, so repeated failures do not push the next attempt further
// away.
void PrinterBloc::startTemplateRetry() {
    if (isTemplateRetryRunning()) {
        return;
    }
    templateRetryTimer_ = TimerSource::current().createTimer();
    connect(templateRetryTimer_.get(), &KitTimer::timeout, this, [this] {
        // Wraps the request, whose result is not needed here, into a void task that detach
        // accepts.
        auto tick = [](QPointer<PrinterBloc> bloc) -> QCoro::Task<void> {
            if (bloc) {
                auto requesting = bloc->requestServerTemplates();
                co_await std::move(requesting);
            }
        };
        detach(tick(this), QStringLiteral("打印机模板更新失败"), running_);
    });
    templateRetryTimer_->start(kTemplateRetryMs, false);
}

QCoro::Task<std::vector<BasePrinterInfoTemplate>> PrinterBloc::requestServerTemplates() {
    // A second caller waits for the request under way instead of sending another. It gets an empty
    // list whatever the server answered, so the list must not be read as "no templates".
    if (templateRequest_ && !templateRequest_->isCompleted()) {
        auto joining = templateRequest_->future();
        co_await std::move(joining);
        co_return std::vector<BasePrinterInfoTemplate>{};
    }
    QPointer<PrinterBloc> self(this);
    // The local copy shares its completion with the field. It can still release joined callers
    // after the holder, and the field with it, has been destroyed.
    Completer<void> inFlight;
    templateRequest_ = inFlight;
    std::vector<BasePrinterInfoTemplate> result;
    bool failed = false;
    try {
        PrinterConfigService service;
        auto asking = service.getPrinterTemplatesList();
        ApiResponse<std::vector<BasePrinterInfoTemplate>> answer = co_await std::move(asking);
        if (!self) {
            inFlight.complete();
            co_return result;
        }
        // Templates are registered and the retry ended just for a successful, non-empty answer. An
        // unsuccessful or empty one neither starts a retry nor stops one that is running.
        if (answer.success && answer.data && !answer.data->empty()) {
            if (templateRetryTimer_) {
                templateRetryTimer_->stop();
                templateRetryTimer_.reset();
            }
            // Registered before being written to the cache, so a failed write still leaves the new
            // templates in use. It does count as a failure below: the result is cleared and the
            // retry timer starts again.
            PrinterTemplatesUtil::addPrinterInfoTemplates(*answer.data);
            auto caching = PrinterTemplateCacheUtil::instance().saveTemplatesCache(*answer.data);
            co_await std::move(caching);
            result = std::move(*answer.data);
        } else if (answer.data) {
            result = std::move(*answer.data);
        }
    } catch (const std::exception& e) {
        AppLogger::error(QStringLiteral("获取打印机模板失败"), &e);
        failed = true;
    }
    if (failed) {
        result.clear();
        if (self) {
            startTemplateRetry();
        }
    }
    // Completed after success and after a caught failure alike; a caller waiting on the shared
    // request would otherwise hang.
    inFlight.complete();
    co_return result;
}

}  // namespace qp
