// The printer state holder over the real SDK facade with scriptable connectors (USB, BLE, network),
// a manual clock, the HTTP client on a loopback server (templates and connect records), fresh
// template, picture and settings folders, and recorded toasts.
#pragma once

#include <QTemporaryDir>
#include <deque>

#include "../../core/network/network_fixture.h"
#include "fluxon_component/timing/timer_source.h"
#include "norvo_printer/connector/np_connectors.h"
#include "norvo_printer/norvo_printer.h"
#include "norvo_printer/printer_info_template/printer_templates_util.h"
#include "quillet_pro_pc/core/file_paths.h"
#include "quillet_pro_pc/core/printer/printer_template_cache_util.h"
#include "quillet_pro_pc/printing/printer_bloc.h"
#include "quillet_pro_pc/utils/logger/app_logger.h"
#include "support/fake_printer.h"

namespace qp::test {

// A connector whose discovery stays open until stopped, reports scanning when asked, and can hold a
// connection attempt until the test releases it.
class ScriptedConnector : public FakePrinter {
  public:
    using FakePrinter::FakePrinter;

    bool reportsScanning = true;
    bool scanningNow = false;
    bool failInit = false;
    std::optional<Completer<bool>> connectGate;
    Stream<PrinterDeviceModelPtr> scan;

    QCoro::Task<void> init() override {
        ++initCalls;
        if (failInit) {
            throw std::runtime_error("adapter broken");
        }
        co_return;
    }
    Stream<PrinterDeviceModelPtr> startScan() override {
        ++scanCalls;
        scan = Stream<PrinterDeviceModelPtr>();
        for (const auto& d : scanResults) {
            scan.add(d);
        }
        if (reportsScanning) {
            scanningNow = true;
            setScanning(true);
        }
        return scan;
    }
    QCoro::Task<void> stopScan() override {
        ++stopScanCalls;
        if (!scan.isClosed()) {
            scan.close();
        }
        // Like a real radio, only a change is reported.
        if (scanningNow) {
            scanningNow = false;
            setScanning(false);
        }
        co_return;
    }
    // A printer found while discovery runs (after it stopped nothing is reported).
    void found(PrinterDeviceModelPtr d) {
        if (!scan.isClosed()) {
            scan.add(std::move(d));
        }
    }
    QCoro::Task<bool> connect(PrinterDeviceModelPtr model) override {
        if (connectGate) {
            Completer<bool> gate = *connectGate;
            const bool open = co_await gate.future();
            if (!open) {
                co_return false;
            }
        }
        auto linking = FakePrinter::connect(std::move(model));
        co_return co_await std::move(linking);
    }
};

// A task that runs while the test goes on.
template <typename T>
struct RunningTask {
    bool done = false;
    std::optional<T> value;
};

template <typename T>
std::shared_ptr<RunningTask<T>> launchTask(QCoro::Task<T>&& task) {
    auto out = std::make_shared<RunningTask<T>>();
    [](QCoro::Task<T> t, std::shared_ptr<RunningTask<T>> o) -> QCoro::Task<void> {
        try {
            o->value = co_await std::move(t);
        } catch (...) {
        }
        o->done = true;
    }(std::move(task), out);
    return out;
}

// A radio whose state the test sets.
class ScriptedAdapter : public ConnectorAdapterState {
  public:
    ConnectorState now = ConnectorState::on;
    void set(ConnectorState s) {
        now = s;
        changes.add(s);
    }
    QCoro::Task<ConnectorState> connectorStateNow() override { co_return now; }
    BroadcastStream<ConnectorState> connectorStateStream() override { return changes; }
    BroadcastStream<ConnectorState> changes;
};

// A printer of a built-in model found on USB at bus:address.
inline PrinterDeviceModelPtr usbPrinter(int bus, int address, LocalSupportPrinter model = LocalSupportPrinter::LM02,
                                        const std::function<void(BasePrinterInfoTemplate&)>& edit = {}) {
    BasePrinterInfoTemplate t = LocalSupportPrinterExt::templateOf(model);
    if (edit) {
        edit(t);
    }
    MacLibusbDeviceModel usb;
    usb.busNumber = bus;
    usb.deviceAddress = address;
    usb.deviceName = QStringLiteral("LP-%1").arg(address);
    return std::make_shared<PrinterDeviceModel>(
        PrinterDeviceModel{.printerInfoTemplate = std::make_shared<const BasePrinterInfoTemplate>(t),
                           .availableConnectTypes = {ConnectType::macLibusb},
                           .macLibusbDeviceModel = usb});
}

// A printer found over BLE at `address` with `name`.
inline PrinterDeviceModelPtr blePrinter(const QString& address, const QString& name,
                                        LocalSupportPrinter model = LocalSupportPrinter::LM02,
                                        const std::function<void(BasePrinterInfoTemplate&)>& edit = {}) {
    BasePrinterInfoTemplate t = LocalSupportPrinterExt::templateOf(model);
    if (edit) {
        edit(t);
    }
    BluetoothDeviceModel device{address, name, -50, BluetoothModel::ble, BluetoothDevice3rdType::common};
    return std::make_shared<PrinterDeviceModel>(
        PrinterDeviceModel{.printerInfoTemplate = std::make_shared<const BasePrinterInfoTemplate>(t),
                           .availableConnectTypes = {ConnectType::ble},
                           .bluetoothDeviceModels = std::vector<BluetoothDeviceModel>{device}});
}

class PrinterBlocFixture : public NetworkFixture {
  protected:
    void SetUp() override {
        NetworkFixture::SetUp();
        if (qEnvironmentVariableIsEmpty("QP_TEST_LOGS"))
            AppLogger::resetForTesting(std::nullopt, [](LogLevel, const QString&) {});
        CurrentLanguage::set(SupportedLanguage::english);
        ASSERT_TRUE(dir.isValid());
        await(FilePaths::init(dir.filePath(QStringLiteral("support"))));
        PrinterTemplateCacheUtil::resetInstance(FilePaths::printerTemplateFolderPath());
        PrinterIconCacheManager::resetInstance(dir.filePath(QStringLiteral("icons")),
                                               [this](QString url) -> QCoro::Task<std::optional<QByteArray>> {
                                                   iconRequests.push_back(url);
                                                   co_return iconBytes;
                                               });
        server.route("GET", "/api/printer/printerConfig/list", HttpTestResponse::json(R"({"code":200,"data":[]})"));
        server.route("POST", "/api/printer/record/linkedRecord", HttpTestResponse::json(R"({"code":200})"));
        auto& r = NpConnectors::instance();
        r.reset();
        r.bleConnector = &ble;
        r.bleAdapterState = &bleAdapter;
        r.bleSupportQuery = []() -> QCoro::Task<bool> { co_return true; };
        r.ippConnector = &ipp;
        r.ippAdapterState = &wifiAdapter;
        r.macLibusbConnector = &usb;
        NorvoPrinter::apSessionFactory() = [](BaseConnector* c, PrinterDeviceModelPtr m) {
            return PrinterCommands::create(c, std::move(m), false);
        };
        NorvoPrinter::printerCommands().reset();
        // Unasked commands (the model poll) get an empty line, which changes nothing.
        for (FakePrinter* p :
             {static_cast<FakePrinter*>(&usb), static_cast<FakePrinter*>(&ble), static_cast<FakePrinter*>(&ipp)}) {
            p->setResponder([](const QByteArray&) { return FakeReply{{QByteArray("\r\n")}}; });
        }
    }

    void TearDown() override {
        drain();
        bloc.reset();
        if (auto s = NorvoPrinter::printerCommands()) {
            s->cancelBackgroundTask();
        }
        NorvoPrinter::printerCommands().reset();
        NpConnectors::instance().reset();
        NorvoPrinter::apSessionFactory() = {};
        PrinterTemplatesUtil::init();
        // A short window in which the dropped session's last queued events run (nothing tells when the
        // last of them has).
        spinFor(std::chrono::milliseconds(20));
        AppLogger::resetForTesting();
        NetworkFixture::TearDown();
    }

    // Lets every handler and background step of the holder end (moving the clock for the ones that
    // wait for it), so that no task outlives the test.
    void drain() {
        if (!bloc) {
            return;
        }
        for (int i = 0; i < 60 && bloc->pendingTasks() > 0; ++i) {
            if (!spinUntil([this] { return bloc->pendingTasks() == 0; }, std::chrono::milliseconds(100))) {
                clock.advance(1000);
            }
        }
    }

    PrinterBlocServices services() {
        PrinterBlocServices s;
        s.getSystemPrinters = [this]() -> QCoro::Task<SystemPrinterList> {
            ++systemListings;
            if (!systemPrinters) {
                throw std::runtime_error("lpstat failed");
            }
            co_return *systemPrinters;
        };
        s.getPrinterPPDInfo = [this](SystemProfilerModel p) -> QCoro::Task<std::optional<PPDInfo>> {
            auto it = ppds.find(p.uri);
            co_return it == ppds.end() ? std::nullopt : std::optional<PPDInfo>(it->second);
        };
        s.showToast = [this](const QString& m) { toasts.push_back(m); };
        s.showErrorToast = [this](const QString& m) { errorToasts.push_back(m); };
        return s;
    }

    // Makes the holder and waits for its start-up (listeners registered).
    void start(bool waitForListeners = true) {
        bloc = std::make_unique<PrinterBloc>(nullptr, services());
        QObject::connect(bloc.get(), &PrinterBloc::stateChanged,
                         [this](const PrinterBlocState& s) { states.push_back(s); });
        if (waitForListeners) {
            ASSERT_TRUE(spinUntil([this] { return bloc->listenersRegistered(); }));
            settle();
        }
    }
    // Runs what is queued now (events, stream deliveries).
    static void settle() {
        for (int i = 0; i < 30; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        }
    }
    void advance(int ms) {
        clock.advance(ms);
        settle();
    }
    const PrinterBlocState& state() const { return bloc->state(); }
    // The connect records the server received, as JSON.
    std::vector<Json> connectRecords() const {
        std::vector<Json> out;
        for (const RecordedRequest& r : server.requests()) {
            if (r.path == QStringLiteral("/api/printer/record/linkedRecord")) {
                out.push_back(Json::parse(r.body.toStdString()));
            }
        }
        return out;
    }
    size_t templateRequests() const {
        return std::count_if(server.requests().begin(), server.requests().end(), [](const RecordedRequest& r) {
            return r.path == QStringLiteral("/api/printer/printerConfig/list");
        });
    }

    QTemporaryDir dir;
    ManualTimerSource clock;
    ScopedTimerSource useClock{clock};
    ScriptedConnector usb{ConnectType::macLibusb};
    ScriptedConnector ble{ConnectType::ble};
    ScriptedConnector ipp{ConnectType::wifiAp};
    ScriptedAdapter bleAdapter;
    ScriptedAdapter wifiAdapter;
    std::optional<SystemPrinterList> systemPrinters = SystemPrinterList{};
    std::map<QString, PPDInfo> ppds;
    int systemListings = 0;
    std::vector<QString> toasts;
    std::vector<QString> errorToasts;
    std::vector<QString> iconRequests;
    std::optional<QByteArray> iconBytes;
    std::vector<PrinterBlocState> states;
    std::unique_ptr<PrinterBloc> bloc;
};

}  // namespace qp::test
