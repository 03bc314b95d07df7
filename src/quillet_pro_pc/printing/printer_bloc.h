// The application-wide printer state holder: discovery and connection of label printers through
// the printer SDK, the selected system print queue with its options, the Bluetooth link that
// prepares a Wi-Fi printer, and the printer model templates from the server. Views read its state
// and send events; none talks to the SDK for discovery or connection.
#pragma once

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "fluxon_component/async/completer.h"
#include "fluxon_component/async/stream.h"
#include "fluxon_component/timing/timer_source.h"
#include "hostspool/ppd_info.h"
#include "hostspool/system_profiler_model.h"
#include "norvo_printer/connector/base_connector.h"
#include "norvo_printer/printer_info_template/base_printer_info_template.h"
#include "norvo_printer/printer_info_template/local_support_printer.h"
#include "norvo_printer/src/commands/printer_commands.h"

namespace qp {

// Stage of the Bluetooth link to a Wi-Fi printer being set up.
enum class ApPrinterConfigState { btConnecting, btConnected };

// The two kinds of printer the chooser offers.
enum class UserPrinterType { system, bluetooth };

using PrinterDeviceList = std::vector<PrinterDeviceModelPtr>;
using SystemPrinterList = std::vector<SystemProfilerModel>;

// One state of the holder. The three lists are the holder's live lists, shared by every state:
// read what you need while building and keep no list of a state for later.
struct PrinterBlocState {
    enum class Kind { initial, normal, toast };
    Kind kind = Kind::initial;

    bool isBTOn = false;
    bool isWifiOn = false;
    int version = 0;
    bool isBTPrinterConnected = false;
    bool isWifiPrinterConnected = false;
    std::optional<bool> isBTScanning;
    std::optional<bool> isWifiScanning;
    std::optional<bool> isWaitingForScanStart;
    std::shared_ptr<PrinterDeviceList> scanResults = std::make_shared<PrinterDeviceList>();
    std::shared_ptr<SystemPrinterList> macSystemPrinters = std::make_shared<SystemPrinterList>();
    PrinterDeviceModelPtr connectingPrinter;
    PrinterDeviceModelPtr disconnectingPrinter;
    PrinterDeviceModelPtr connectedPrinter;
    std::optional<SystemProfilerModel> selectedMacSystemPrinter;
    // A new object whenever the options change, so that views can tell.
    std::shared_ptr<const PPDInfo> macSystemPrinterPPDInfo;
    std::optional<ApPrinterConfigState> apPrinterConfigState;
    std::shared_ptr<QStringList> scanSsidResults = std::make_shared<QStringList>();
    bool isScanningSsid = false;
    // Toast states only: the translated message.
    QString message;

    bool operator==(const PrinterBlocState& other) const;
    // "PrinterStateNormal{isBTOn: …, …}" (logs only).
    QString toString() const;

    // These read the SDK at call time.
    PrinterDeviceModelPtr connectedPrinterNow() const;
    // The selected queue's name; else the connected printer's name (or its model's); else none.
    std::optional<QString> currentSelectOrConnectedPrinterName() const;
    double maxSpeed() const;
    double minSpeed() const;
    int maxDensity() const;
    int minDensity() const;
};

struct PrinterEventInit {};
struct PrinterEventStateChange {};
struct PrinterEventStartScan {};
struct PrinterEventStopScan {};
struct PrinterEventStartSystemScan {};
struct PrinterEventConnectPrinter {
    PrinterDeviceModelPtr printer;
};
struct PrinterEventDisconnectPrinter {};
struct PrinterEventSelectMacSystemPrinter {
    std::optional<SystemProfilerModel> printer;
};
struct PrinterEventUpdateMacSystemPrinterPPDInfo {
    PPDInfo ppdInfo;
};
struct PrinterEventConnectApPrinterWithBT {
    PrinterDeviceModelPtr printer;
};
struct PrinterEventGetNearbySSID {};
struct PrinterEventCancelApPrinterConfig {};
struct PrinterEventApPrinterDisconnectedFromBTWithError {};
struct PrinterEventStopListenPrinterState {};

using PrinterEvent =
    std::variant<PrinterEventInit, PrinterEventStateChange, PrinterEventStartScan, PrinterEventStopScan,
                 PrinterEventStartSystemScan, PrinterEventConnectPrinter, PrinterEventDisconnectPrinter,
                 PrinterEventSelectMacSystemPrinter, PrinterEventUpdateMacSystemPrinterPPDInfo,
                 PrinterEventConnectApPrinterWithBT, PrinterEventGetNearbySSID, PrinterEventCancelApPrinterConfig,
                 PrinterEventApPrinterDisconnectedFromBTWithError, PrinterEventStopListenPrinterState>;

// What the holder reaches outside the printer SDK; the defaults are the application's own.
struct PrinterBlocServices {
    std::function<QCoro::Task<SystemPrinterList>()> getSystemPrinters;
    std::function<QCoro::Task<std::optional<PPDInfo>>(SystemProfilerModel)> getPrinterPPDInfo;
    // A plain toast and an error toast; the texts are already translated.
    std::function<void(const QString&)> showToast;
    std::function<void(const QString&)> showErrorToast;

    static PrinterBlocServices defaults();
};

class PrinterBloc : public QObject {
    Q_OBJECT
  public:
    static constexpr int kScanStartWaitMs = 2000;
    static constexpr int kScanStartAttempts = 3;
    static constexpr int kScanStopLimitMs = 2000;
    static constexpr int kSingleScanMs = 15000;
    static constexpr int kConnectPauseMs = 1000;
    static constexpr int kConnectLimitMs = 15000;
    static constexpr int kTemplateRetryMs = 600000;

    // The 25 built-in models, in the order model lookups try them.
    static const std::vector<LocalSupportPrinter>& supportedPrinters();

    explicit PrinterBloc(QObject* parent = nullptr, PrinterBlocServices services = PrinterBlocServices::defaults());
    ~PrinterBloc() override;

    const PrinterBlocState& state() const { return state_; }
    // Handled on a later turn of the event loop; handlers that wait let later events run meanwhile.
    void add(PrinterEvent event);
    // Cancels the state listeners and the discovery subscription; nothing else is stopped.
    void close();

    // The holder's state built now (version + 1), and the same as a toast state.
    PrinterBlocState toState() const;
    PrinterBlocState toToastState(const QString& message) const;

    // Whether the scan and connect locks are held; whether the template retry timer runs.
    bool isScanLocked() const { return scanLocked_; }
    bool isConnectLocked() const { return connectLocked_; }
    bool isTemplateRetryRunning() const;
    bool listenersRegistered() const { return !listeners_.empty(); }
    // Handlers and background steps (records, stops, template requests) still under way.
    int pendingTasks() const { return *running_; }
    // The template request: the list registered, or empty (also for a caller that joined a
    // request already under way).
    QCoro::Task<std::vector<BasePrinterInfoTemplate>> requestServerTemplates();

  signals:
    void stateChanged(const qp::PrinterBlocState& state);

  private:
    void emitState(PrinterBlocState state);
    QCoro::Task<void> handle(PrinterEvent event);
    QCoro::Task<void> onInit();
    QCoro::Task<void> setUpTemplates();
    void registerListeners();

    QCoro::Task<void> onStartScan();
    QCoro::Task<void> startScanBody();
    void onScanResult(const PrinterDeviceModelPtr& device);
    void onScanStarted();
    void onScanStopped();
    void cancelDiscovery();
    QCoro::Task<void> onStopScan();
    QCoro::Task<void> onStartSystemScan();
    QCoro::Task<void> onConnect(PrinterDeviceModelPtr device);
    QCoro::Task<std::optional<bool>> connectStep(PrinterDeviceModelPtr device);
    QCoro::Task<void> afterConnected(PrinterDeviceModelPtr device);
    QCoro::Task<void> onDisconnect();
    // Tells the user that the connected printer was lost without being asked to disconnect.
    void showPrinterLost();

    QCoro::Task<void> onSelectMacSystemPrinter(std::optional<SystemProfilerModel> printer);
    QCoro::Task<void> onUpdatePPDInfo(PPDInfo info);

    QCoro::Task<void> onConnectApPrinter(PrinterDeviceModelPtr device);
    QCoro::Task<void> onGetNearbySSID();
    QCoro::Task<void> onCancelApPrinterConfig();
    void onApLinkLost();

    void startTemplateRetry();

    PrinterBlocServices services_;
    PrinterBlocState state_;

    bool isWifiOn_ = false;
    bool isBTPrinterConnected_ = false;
    bool isWifiPrinterConnected_ = false;
    std::optional<bool> isBTScanning_ = false;
    std::optional<bool> isWifiScanning_;
    std::optional<bool> isWaitingForScanStart_ = true;
    bool isWinUsbScanning_ = false;
    std::shared_ptr<PrinterDeviceList> scanResults_ = std::make_shared<PrinterDeviceList>();
    std::shared_ptr<SystemPrinterList> macSystemPrinters_ = std::make_shared<SystemPrinterList>();
    PrinterDeviceModelPtr connectingPrinter_;
    PrinterDeviceModelPtr disconnectingPrinter_;
    // Set while a disconnect this holder started (the user's, or Wi-Fi going off, which says so
    // itself) ends a network printer's connection: that end is not reported as a lost printer.
    bool networkDisconnectAsked_ = false;
    std::optional<SystemProfilerModel> selectedMacSystemPrinter_;
    std::shared_ptr<const PPDInfo> macSystemPrinterPPDInfo_;
    std::optional<ApPrinterConfigState> apPrinterConfigState_;
    std::shared_ptr<QStringList> scanSsidResults_ = std::make_shared<QStringList>();
    bool isScanningSsid_ = false;

    PrinterCommandsPtr apSession_;
    bool apSetupCancelled_ = false;

    bool scanLocked_ = false;
    bool connectLocked_ = false;
    std::optional<Completer<bool>> scanStartWaiter_;
    StreamSubscription discovery_;
    std::unique_ptr<KitTimer> singleScanTimer_;

    std::optional<Completer<void>> templateRequest_;
    std::unique_ptr<KitTimer> templateRetryTimer_;

    std::vector<StreamSubscription> listeners_;
    std::shared_ptr<int> running_ = std::make_shared<int>(0);
};

}  // namespace qp
