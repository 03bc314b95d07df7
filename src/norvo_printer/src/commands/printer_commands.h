// The session with one connected printer: chooses the command language from the model template,
// serialises writes and request-reply exchanges, cuts received bytes into replies and reports,
// answers the printer queries and runs the print pipeline.
#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QDateTime>
#include <QStringList>
#include <QTimer>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "fluxon_component/async/async_errors.h"
#include "fluxon_component/async/async_mutex.h"
#include "fluxon_component/async/completer.h"
#include "fluxon_component/async/stream.h"
#include "norvo_picture/dithers/image_after_dither.h"
#include "norvo_picture/enums/print_rotate_type.h"
#include "norvo_printer/connector/base_connector.h"
#include "norvo_printer/enums/printer_state.h"
#include "norvo_printer/isa/base_isa.h"
#include "norvo_printer/isa/print_task_result.h"
#include "norvo_printer/isa/response_stream_cutter.h"
#include "norvo_printer/isa/vxlink_a4.h"
#include "norvo_printer/models/firmware_base_info.h"
#include "norvo_printer/models/image_on_paper_setting.h"
#include "norvo_printer/models/printer_device_model.h"
#include "norvo_printer/printer_info_template/printer_setting.h"
#include "norvo_printer/src/commands/progress_in_print.h"

namespace qp {

using PrinterStateList = std::vector<PrinterState>;

class PrinterCommands : public std::enable_shared_from_this<PrinterCommands> {
  public:
    // Limit of one write and of one reply wait when a caller names none.
    static constexpr std::chrono::milliseconds kDefaultLimit{5000};
    // Limit of the Wi-Fi network list exchange.
    static constexpr std::chrono::milliseconds kSsidListLimit{15000};
    // Limit of the VXLink finish-task exchange.
    static constexpr std::chrono::milliseconds kFinishTaskLimit{120000};
    // How long bytes that can only be the start of a longer reply wait for the rest.
    static constexpr std::chrono::milliseconds kSplitReplyFlush{300};
    // A firmware answer without a usable version is asked again at most this often before printing.
    static constexpr int kFirmwareVersionAttempts = 3;

    // A connected session: language state reset, listening to the printer, type poll started
    // (unless VXLink or autoGetPrinterType is false). Throws NorvoPrinterError "unsupported
    // printer" when the template names no known language.
    static std::shared_ptr<PrinterCommands> create(BaseConnector* connector, PrinterDeviceModelPtr model,
                                                   bool autoGetPrinterType = true);
    virtual ~PrinterCommands();
    PrinterCommands(const PrinterCommands&) = delete;
    PrinterCommands& operator=(const PrinterCommands&) = delete;

    // --- session core -------------------------------------------------------------------------
    // The command language of the current template: the first entry that is not unknown; looked
    // up anew on every use. Throws "unsupported printer" when there is none.
    std::shared_ptr<BaseISA> isa() const;
    // That entry, or unknown.
    DeviceISA deviceIsa() const;
    bool isVxlinkPrinter() const;
    bool isOrbanColorfulPrinter() const;
    const PrinterDeviceModelPtr& printerDeviceModel() const { return m_model; }
    BaseConnector* printerConnector() const { return m_connector; }
    bool autoGetPrinterType() const { return m_autoGetPrinterType; }
    const FirmwareBaseInfo& firmwareInfo() const { return m_firmwareInfo; }
    const std::map<int, QDateTime>& sendFinishedTimes() const { return m_sendFinishedTimes; }

    // One write under the write lock; fails with the connector's error.
    QCoro::Task<void> writeAndFlush(QByteArray bytes);
    // One request-reply exchange under the request lock: at most `limit` (5 s when none) for the
    // write and as much for the reply; fails with TimeoutError, the write error or the parser's error.
    template <typename T>
    QCoro::Task<T> writeDataWithResponse(QByteArray bytes, std::function<T(const QByteArray&)> parser,
                                         std::optional<std::chrono::milliseconds> limit = std::nullopt) {
        auto keep = shared_from_this();
        auto pending = exchange(std::move(bytes), limit.value_or(kDefaultLimit));
        const QByteArray reply = co_await pending;
        co_return parser(reply);
    }
    // A write without reply under the write lock only, with a 5 s limit (TimeoutError).
    QCoro::Task<void> writeDataWithoutResponse(QByteArray bytes);

    // Stops the polls, closes the poll and task-result streams and stops listening to the printer.
    void cancelBackgroundTask();

    // --- queries ---------------------------------------------------------------------------------
    QCoro::Task<std::optional<QString>> getType();
    QCoro::Task<std::optional<PrinterStateList>> getPrinterState();
    // Starts the 1 s state poll (first query one second after the call) and gives its results.
    // The poll stops when no listener is left, or with cancelBackgroundTask.
    BroadcastStream<PrinterStateList> getPrinterStateStream();
    // States pushed by the printer and the result of every getPrinterState call.
    BroadcastStream<PrinterStateList> getPrinterStateNotifyStream() const { return m_stateNotify; }
    BroadcastStream<PrintTaskResult> printTaskResultStream() const { return m_taskResults; }
    BroadcastStream<VxlinkA4PrintProgress> a4ProgressStream() const { return m_a4Progress; }
    BroadcastStream<QString> rfidStream() const { return m_rfid; }
    bool isSupportPrinterStatePush() const;
    QCoro::Task<std::optional<QString>> getFirmwareVersion();
    QCoro::Task<std::optional<QString>> getSN();
    // An AP printer reached over Bluetooth for its network set-up.
    bool canConfigNetwork() const;
    QCoro::Task<std::optional<QStringList>> getWifiSSIDList();
    bool isTypePollRunning() const { return m_typeTimer && m_typeTimer->isActive(); }
    bool isStatePollRunning() const { return m_stateTimer && m_stateTimer->isActive(); }

    double minSpeed() const { return isa()->minSpeed(); }
    double maxSpeed() const { return isa()->maxSpeed(); }
    int minDensity() const { return isa()->minDensity(); }
    int maxDensity() const { return isa()->maxDensity(); }

    // --- printing ----------------------------------------------------------------------------------
    // Prints one label; returns at once with its progress stream (first event (compress, 0)). The
    // stream ends with done after the job was written, or with an error followed by its end.
    // Every transport shares the placing and turning of the label (placeLabel) and has a writer of
    // its own (writeLabel).
    Stream<ProgressInPrint> printSizeFitDotsBytes(ImageAfterDither image, ImageOnPaperSetting imageOnPaper,
                                                  PrinterSetting setting, PrintRotateType rotate);
    PrintRotateType getDeviceRotateType(PrintRotateType rotate) const;
    PrinterHeadDirection headDirection() const;
    // The template's dots per millimetre; a template without it fails.
    int dotsPerMM() const;

    // Job hooks, once per job around the labels.
    virtual QCoro::Task<bool> beforePrint(PrinterSetting setting);
    virtual QCoro::Task<bool> afterPrint();
    // Per-label steps of the languages (all sizes in dots).
    QCoro::Task<bool> beforeEveryPrint(int pageWidth, QByteArray dotBytes, int imageWidth, int x, int y, int xr,
                                       int yr);
    QCoro::Task<bool> afterEveryPrint();

    // KPL job commands: the reply's verdict (none when the reply has no parser). On other
    // languages setPaperType/setDensity write the language's command without waiting and give
    // true; the others give none without sending.
    QCoro::Task<std::optional<bool>> setPaperType(PaperType paperType);
    QCoro::Task<std::optional<bool>> setDensity(int density);
    QCoro::Task<std::optional<bool>> startPrint();
    QCoro::Task<std::optional<bool>> firstTaskPaperWithdrawal();
    QCoro::Task<std::optional<bool>> endTaskFormfeed();
    QCoro::Task<std::optional<bool>> endPrint();
    QCoro::Task<std::optional<bool>> setCanvasWidthWithoutResponse(int mm);
    QCoro::Task<std::optional<bool>> setPrintWidthWithoutReponse(int mm);
    QCoro::Task<std::optional<bool>> startPaperLocateWithoutResponse();
    QCoro::Task<std::optional<bool>> setXReferenceWithoutResponse(int mm);

    // The VXLink task number the next label takes (shared by all sessions of the run).
    static int printTaskCounter();

    // Access-point printer job steps (the IPP language); an AP session overrides them. Any other
    // session: no job is opened (false), ending gives true, cancelling gives none, nothing was sent.
    virtual QCoro::Task<bool> beforePrintInAp(PrinterSetting setting);
    virtual QCoro::Task<bool> afterPrintInAp();
    virtual QCoro::Task<std::optional<bool>> cancelPrintJobInAp(int jobId);
    virtual bool hasSendDocumentDoneInAp() const { return false; }

  protected:
    // The progress of one label; events after its end (an error) are dropped.
    struct LabelProgress {
        Stream<ProgressInPrint> stream;

        void add(ProgressType type, double percent, std::optional<qint64> total = std::nullopt) {
            if (!stream.isClosed()) stream.add(ProgressInPrint{type, percent, total});
        }
        void fail(std::exception_ptr error) {
            if (stream.isClosed()) return;
            stream.addError(error);
            stream.close();
        }
        void close() { stream.close(); }
    };
    // One label's dots turned into the orientation of the head (the device rotation plus a half
    // turn), and where they sit on the device's page, all in dots.
    struct PlacedLabel {
        cv::Mat dots;
        int pageWidth = 0;
        int pageHeight = 0;
        // The top-left corner of the dots on the page.
        int x = 0;
        int y = 0;
        // The printer's reference shift.
        int xr = 0;
        int yr = 0;
    };
    // Turns the label (reporting compress 50 and 100) and places it, with its offset on the paper
    // in millimetres, on the page of `setting` turned by `deviceRotate`, at the template's dots per
    // millimetre. The session is kept alive by the caller.
    QCoro::Task<PlacedLabel> placeLabel(ImageAfterDither image, QPointF offsetMm, PrinterSetting setting,
                                        PrintRotateType deviceRotate, LabelProgress progress) const;
    // The transport's writer: spells the placed label and sends it, reporting from (dither, 0) on and
    // ending `progress`; what it throws ends the label with that error. The session is kept alive
    // by the caller.
    virtual QCoro::Task<void> writeLabel(PlacedLabel label, PrinterSetting setting, LabelProgress progress);

    PrinterCommands(BaseConnector* connector, PrinterDeviceModelPtr model, bool autoGetPrinterType);
    // The IPP query paths of an access-point session; other sessions get none.
    virtual bool isIppSession() const { return false; }
    virtual QCoro::Task<std::optional<PrinterStateList>> getPrinterStateFromIpp();
    virtual QCoro::Task<std::optional<QString>> getFirmwareVersionFromIpp();
    virtual QCoro::Task<std::optional<QString>> getSNFromIpp();
    // The connect step: language reset, read listener, type poll.
    void onConnect();
    // The template of the session (never null for a created session).
    const BasePrinterInfoTemplate& printerTemplate() const;

  private:
    friend struct PrinterCommandsTestAccess;

    QCoro::Task<QByteArray> exchange(QByteArray bytes, std::chrono::milliseconds limit,
                                     std::function<void()> afterWrite = {});
    static QCoro::Task<void> writeThrough(BaseConnector* connector, QByteArray bytes);

    // Input side.
    void initReadListener();
    void onChunk(const QByteArray& chunk);
    std::vector<ReceivedDataSegment> cut(const QByteArray& chunk);
    void flushHeldBytes();
    void parseReadData(const ReceivedDataSegment& piece);
    void notifyDataHandler(const ReceivedDataSegment& piece);

    // Query paths.
    void listenPrinterType();
    QCoro::Task<void> typeTick();
    QCoro::Task<void> stateTick();
    void handlePrinterType();
    QCoro::Task<std::optional<PrinterStateList>> getPrinterStateFromVxlink();
    QCoro::Task<std::optional<QString>> getFirmwareVersionFromVxlink();
    QCoro::Task<std::optional<QString>> getSNFromVxlink();

    // Printing.
    struct PrintJob;
    static QCoro::Task<void> runJob(std::shared_ptr<PrinterCommands> self, ImageAfterDither image, QPointF offsetMm,
                                    PrinterSetting setting, PrintRotateType deviceRotate, LabelProgress progress);
    static QCoro::Task<void> writeJob(std::shared_ptr<PrinterCommands> self, std::shared_ptr<PrintJob> job);
    QCoro::Task<bool> isLM02CanZip();
    bool isLM02Serial() const;
    QCoro::Task<bool> beforeEveryPrintInKPL(int pageWidth, int imageWidth, int x, int y, int xr, int yr);
    QCoro::Task<bool> beforeEveryPrintInVXLINK(QByteArray dotBytes);
    QCoro::Task<bool> afterEveryPrintInVXLINK();
    QCoro::Task<std::optional<bool>> kplCommandWithReply(QByteArray command, CMDResponseHelper helper);
    QCoro::Task<std::optional<bool>> kplWriteUnderRequestLock(QByteArray command);

    BaseConnector* m_connector;
    PrinterDeviceModelPtr m_model;
    bool m_autoGetPrinterType;
    AsyncMutex m_writeLock;
    AsyncMutex m_requestLock;
    std::optional<Completer<QByteArray>> m_pendingReply;
    std::unique_ptr<QTimer> m_stateTimer;
    std::unique_ptr<QTimer> m_typeTimer;
    std::chrono::milliseconds m_typeQueryPeriod{2000};
    bool m_stateQueryPending = false;
    bool m_typeQueryPending = false;
    std::optional<StreamSubscription> m_readSubscription;
    FirmwareBaseInfo m_firmwareInfo;
    std::map<int, QDateTime> m_sendFinishedTimes;
    BroadcastStream<PrinterStateList> m_stateNotify;
    BroadcastStream<PrinterStateList> m_statePoll;
    BroadcastStream<PrintTaskResult> m_taskResults;
    BroadcastStream<VxlinkA4PrintProgress> m_a4Progress;
    BroadcastStream<QString> m_rfid;
    // Reply cutting over the stream of chunks, for the language it was made for.
    std::optional<ResponseStreamCutter> m_cutter;
    DeviceISA m_cutterIsa = DeviceISA::unknown;
    std::unique_ptr<QTimer> m_flushTimer;
};

using PrinterCommandsPtr = std::shared_ptr<PrinterCommands>;

}  // namespace qp
