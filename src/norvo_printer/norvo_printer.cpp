/*
 * Runs the printer service: start-up, scanning, connecting and the state streams. At most one
 * current session is held in a shared slot; connecting ends the old session, opens a link through
 * a connector and fills the slot, and disconnecting empties it. Connection streams also watch for
 * lost links and drop the session that depended on them. The separate Bluetooth route for Wi-Fi
 * models returns its session to the caller and leaves the slot alone.
 */
#include "norvo_printer/norvo_printer.h"

#include <algorithm>

#include "fluxon_component/async/container_hook.h"
#include "norvo_picture/utils/np_logger.h"
#include "norvo_printer/printer_info_template/printer_templates_util.h"
#include "norvo_printer/utils/log_file_util.h"
#include "norvo_printer_support/libusb_logger/libusb_logger.h"

namespace qp {

namespace {

bool hasType(const std::vector<ConnectType>& types, ConnectType t) {
    return std::find(types.begin(), types.end(), t) != types.end();
}

bool hasBluetoothType(const std::vector<ConnectType>& types) {
    return hasType(types, ConnectType::ble) || hasType(types, ConnectType::classicBluetooth);
}

}  // namespace

// Built on first use and returned by reference, so a caller's edits stay in effect for later
// callers.
std::vector<LocalSupportPrinter>& NorvoPrinter::localSupportPrinters() {
    static std::vector<LocalSupportPrinter> list = allLocalSupportPrinters();
    return list;
}

// The slot for the current session; null means not connected. Callers receive a reference and can
// replace it.
PrinterCommandsPtr& NorvoPrinter::printerCommands() {
    static PrinterCommandsPtr current;
    return current;
}

namespace {
// By default the USB log level is set to errors only; the two hooks below declare no default of
// their own.
struct UsbLogLevelSetupHook : ContainerHook<void()> {
    static Function makeDefault() {
        return [] { NorvoPrinterSupport::setLogLevel(LibusbLogLevel::error); };
    }
};
struct PdfLibraryInitHook : ContainerHook<void()> {};
struct ApSessionFactoryHook : ContainerHook<PrinterCommandsPtr(BaseConnector*, PrinterDeviceModelPtr)> {};
}  // namespace

std::function<void()>& NorvoPrinter::usbLogLevelSetup() { return containerHook<UsbLogLevelSetupHook>(); }

std::function<void()>& NorvoPrinter::pdfLibraryInit() { return containerHook<PdfLibraryInitHook>(); }

NorvoPrinter::ApSessionFactory& NorvoPrinter::apSessionFactory() { return containerHook<ApSessionFactoryHook>(); }

QCoro::Task<void> NorvoPrinter::init() {
    PrinterTemplatesUtil::init();
    NPLogger::setLevel(logLevel);
    // Hooks are tested before the call because invoking an empty std::function throws.
    if (usbLogLevelSetup()) usbLogLevelSetup()();
    LogFileUtil::getInstance();
    if (pdfLibraryInit()) pdfLibraryInit()();
    auto connectors = npConnectors().init();
    co_await connectors;
}

Stream<PrinterDeviceModelPtr> NorvoPrinter::startScan() { return npConnectors().startScan(); }

QCoro::Task<void> NorvoPrinter::stopScan() {
    auto step = npConnectors().stopScan();
    co_await step;
}

BaseConnector* NorvoPrinter::getConnectorForConnection(const PrinterDeviceModel& model) {
    if (model.availableConnectTypes.empty()) return nullptr;
    // Only the first listed type is tried, with no fallback to the others. A device listing {ble}
    // gets the Bluetooth connector whose type is ble, and null results if none matches.
    const ConnectType first = model.availableConnectTypes.front();
    const auto candidates = hasBluetoothType(model.availableConnectTypes) ? npConnectors().availableBTConnectors()
                                                                          : npConnectors().allAvailableConnectors();
    for (BaseConnector* c : candidates)
        if (c->connectorType() == first) return c;
    return nullptr;
}

QCoro::Task<bool> NorvoPrinter::connect(PrinterDeviceModelPtr model) {
    // The old session ends before the new model is even checked, so a call with a null model still
    // disconnects and returns false. If ending it throws, the exception leaves here and no new
    // link is tried.
    if (printerCommands()) {
        auto ending = disconnect();
        co_await ending;
    }
    if (!model || model->availableConnectTypes.empty()) co_return false;
    if (model->availableConnectTypes.front() == ConnectType::wifiAp) {
        BaseConnector* ipp = npConnectors().ippConnector;
        // Checked before linking, so no link is opened that no factory could turn into a session.
        if (!ipp || !apSessionFactory()) co_return false;
        auto linking = ipp->connect(model);
        const bool ok = co_await linking;
        if (ok) printerCommands() = apSessionFactory()(ipp, model);
        co_return ok;
    }
    BaseConnector* connector = getConnectorForConnection(*model);
    if (!connector) co_return false;
    auto linking = connector->connect(model);
    const bool ok = co_await linking;
    if (!ok) co_return false;
    std::exception_ptr failure;
    try {
        printerCommands() = PrinterCommands::create(connector, model, true);
    } catch (...) {
        // A catch block may not contain co_await, so the exception is kept and the closing happens
        // after the block.
        failure = std::current_exception();
    }
    if (failure) {
        // No session could ever end this link, so it is closed here.
        try {
            auto closing = connector->disconnect();
            co_await closing;
        } catch (const std::exception& e) {
            // A failure to close is only logged, so the caller gets the original error from
            // creating the session.
            NPLogger::error(QStringLiteral("断开不支持的打印机失败: ") + QString::fromUtf8(e.what()));
        }
        std::rethrow_exception(failure);
    }
    co_return true;
}

QCoro::Task<void> NorvoPrinter::disconnect() {
    // This copy keeps the session alive across the await, even if the slot is cleared or refilled
    // meanwhile.
    PrinterCommandsPtr session = printerCommands();
    if (!session) co_return;
    // Background work stops first, so it does not go on using a link that is being closed.
    session->cancelBackgroundTask();
    std::exception_ptr failure;
    try {
        auto closing = session->printerConnector()->disconnect();
        co_await closing;
    } catch (...) {
        failure = std::current_exception();
    }
    // Cleared only if the slot still holds the session closed here; one stored during the await
    // survives. This runs after a failed close too, before the error is passed on.
    if (printerCommands() == session) printerCommands().reset();
    if (failure) std::rethrow_exception(failure);
}

QCoro::Task<PrinterCommandsPtr> NorvoPrinter::connectAPPrinterWithBT(PrinterDeviceModelPtr model) {
    if (!model || !hasBluetoothType(model->availableConnectTypes)) co_return PrinterCommandsPtr();
    BaseConnector* ble = npConnectors().bleConnector;
    if (!ble) co_return PrinterCommandsPtr();
    std::exception_ptr failure;
    try {
        auto linking = ble->connect(model);
        const bool ok = co_await linking;
        if (ok) {
            // Created with false where the main connection passes true, and handed to the caller
            // without touching the current session.
            auto session = PrinterCommands::create(ble, model, false);
            co_return session;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Exceptions end in the log, so callers see a null session for every kind of failure.
    if (failure) NPLogger::error(QStringLiteral("连接配网打印机失败: ") + exceptionText(failure) + QLatin1Char(' '));
    co_return PrinterCommandsPtr();
}

QCoro::Task<void> NorvoPrinter::disconnectAPPrinterWithBT() {
    if (BaseConnector* ble = npConnectors().bleConnector) {
        auto closing = ble->disconnect();
        co_await closing;
    }
}

QCoro::Task<ConnectorState> NorvoPrinter::btConnectorState() {
    auto query = npConnectors().btConnectorState();
    const ConnectorState state = co_await query;
    co_return state;
}

Stream<ConnectorState> NorvoPrinter::btConnectorStateStream() { return npConnectors().btConnectorStateStream(); }

Stream<ConnectorState> NorvoPrinter::wifiConnectorStateStream() {
    Stream<ConnectorState> out;
    if (ConnectorAdapterState* ipp = npConnectors().ippAdapterState) {
        ipp->connectorStateStream().listen([out](const ConnectorState& s) mutable { out.add(s); });
    } else {
        // Without a network adapter, listeners get a single disabled state and then the end of the
        // stream.
        out.add(ConnectorState::disable);
        out.close();
    }
    return out;
}

Stream<bool> NorvoPrinter::isWifiScanning() {
    Stream<bool> out;
    if (BaseConnector* ipp = npConnectors().ippConnector) {
        // The listener holds a copy of the stream, so forwarding relies on copies sharing one
        // underlying stream.
        ipp->isScanning().listen([out](const bool& s) mutable { out.add(s); });
    } else {
        out.add(false);
        out.close();
    }
    return out;
}

Stream<bool> NorvoPrinter::isBTScanning() { return npConnectors().isBTScanning(); }

bool NorvoPrinter::sessionIsApPrinter(const PrinterCommandsPtr& session) {
    // Judged by what the template supports, not by the link in use. The session's device must have
    // a template, since it is dereferenced unchecked.
    return session && hasType(session->printerDeviceModel()->printerInfoTemplate->connectTypes, ConnectType::wifiAp);
}

// Stops background work and empties the slot without closing the connector, as the link is already
// reported gone.
void NorvoPrinter::dropSession() {
    if (PrinterCommandsPtr session = printerCommands()) {
        session->cancelBackgroundTask();
        printerCommands().reset();
    }
}

Stream<ConnectionState> NorvoPrinter::btConnectionStateStream() {
    Stream<ConnectionState> out;
    npConnectors().btConnectionStateStream().listen(
        [out](const ConnectionState& state) mutable {
            // A Wi-Fi model's session survives a Bluetooth disconnect, such as the end of its
            // setup link. The drop comes before the event is forwarded, so listeners already see
            // the slot empty.
            if (state == ConnectionState::disconnected && !sessionIsApPrinter(printerCommands())) dropSession();
            out.add(state);
        },
        [out](std::exception_ptr e) mutable { out.addError(e); }, [out]() mutable { out.close(); });
    return out;
}

Stream<ConnectionState> NorvoPrinter::wifiConnectionStateStream() {
    Stream<ConnectionState> out;
    BaseConnector* ipp = npConnectors().ippConnector;
    if (!ipp) {
        // With no network connector the stream ends at once without any state.
        out.close();
        return out;
    }
    ipp->connectionStateStream().listen(
        [out](const ConnectionState& state) mutable {
            // The opposite test to the Bluetooth stream: only a Wi-Fi model's session is dropped
            // here, so each link loss affects its own kind.
            if (state == ConnectionState::disconnected && sessionIsApPrinter(printerCommands())) dropSession();
            out.add(state);
        },
        [out](std::exception_ptr e) mutable { out.addError(e); }, [out]() mutable { out.close(); });
    return out;
}

}  // namespace qp
