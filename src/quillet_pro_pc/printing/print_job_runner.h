// The runner of one print job: sends its tasks one after the other to the printer of the current
// session, waiting before each until the printer can take it, rendering pages a few ahead of the
// one being sent, turning the session's progress into one percentage, resending a page the printer
// refused, deciding when the job is done or failed, and letting go of every page once it is sent.
// For network (IPP) printers it opens the job first (with retries) and follows the printed sheets
// on the printer. It starts on creation; the "Printing" dialog observes its states, hands it the
// user's Cancel and closes it.
//
// All waits and pauses run on the current timer source, so tests drive them with a manual clock.
#pragma once

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <variant>
#include <vector>

#include "fluxon_component/async/completer.h"
#include "fluxon_component/async/stream.h"
#include "fluxon_component/timing/timer_source.h"
#include "norvo_printer/src/commands/printer_commands.h"
#include "quillet_pro_pc/printing/print_task_model.h"

namespace qp {

class IppPrinterCommands;

enum class PrintProgressStateType { normal = 0, done = 1, failed = 2, waitingStart = 3 };

struct PrintProgressState {
    // update: a state to draw; needClose and disconnected are signals to the dialog, never drawn.
    enum class Kind { initial, update, needClose, disconnected };
    Kind kind = Kind::initial;
    PrintProgressStateType stateType = PrintProgressStateType::normal;
    int allTaskCount = 0;
    int currentIndex = 0;
    double percent = 0;
    // None hides the state line; empty: the printer gave no answer.
    std::optional<PrinterStateList> printerStates;
    int version = 1;

    friend bool operator==(const PrintProgressState& a, const PrintProgressState& b) {
        return a.allTaskCount == b.allTaskCount && a.currentIndex == b.currentIndex && a.percent == b.percent &&
               a.printerStates == b.printerStates && a.version == b.version && a.stateType == b.stateType;
    }
};

// The runner's steps, each handled on a turn of the event loop of its own.
struct PrintJobEventInitial {};
struct PrintJobEventStartTaskAtIndex {
    int index = 0;
    bool needWaitPrinter = true;
    bool operator==(const PrintJobEventStartTaskAtIndex&) const = default;
};
struct PrintJobEventUpdatePrintProgress {};
struct PrintJobEventUpdatePrinterStatesInAp {
    PrinterStateList printerStates;
    bool operator==(const PrintJobEventUpdatePrinterStatesInAp&) const = default;
};
struct PrintJobEventTaskAborted {};
struct PrintJobEventCancelTask {};
struct PrintJobEventNeedClosePanel {};

using PrintJobEvent = std::variant<PrintJobEventInitial, PrintJobEventStartTaskAtIndex,
                                   PrintJobEventUpdatePrintProgress, PrintJobEventUpdatePrinterStatesInAp,
                                   PrintJobEventTaskAborted, PrintJobEventCancelTask, PrintJobEventNeedClosePanel>;

class PrintJobRunner : public QObject {
    Q_OBJECT
  public:
    static constexpr int kStateQueryLimitMs = 1000;
    static constexpr int kStatePauseMs = 20;
    static constexpr int kIppStatePauseMs = 1000;
    static constexpr int kNoAnswerShownAfterMs = 6000;
    static constexpr int kMaxQueryErrors = 8;
    static constexpr int kJobPollMs = 1000;
    static constexpr int kCloseAfterMs = 2000;
    static constexpr int kJobOpenAttempts = 10;
    static constexpr int kJobOpenCutOffMs = 15000;
    static constexpr int kJobOpenBaseDelayMs = 200;
    static constexpr int kJobOpenMaxDelayMs = 1000;
    // Pages rendered ahead of the one being sent.
    static constexpr int kRenderAhead = 3;

    PrintJobRunner(std::vector<PrintTaskModel> tasks, bool saveImage, QObject* parent = nullptr);
    ~PrintJobRunner() override;

    const PrintProgressState& state() const { return state_; }
    // Cancels the network job on the printer (on a later turn of the event loop); the job's own
    // follow-up then ends it.
    void cancel();
    int allTaskCount() const { return int(tasks_.size()); }
    // The job's tasks; once a page is sent and no later task prints it, its tasks hold no item.
    const std::vector<PrintTaskModel>& tasks() const { return tasks_; }

    // Stops the job poll, runs the session's end-of-job step and closes the runner.
    QCoro::Task<void> close();
    // close(), then deletes the runner once nothing of it runs any more.
    void closeAndDelete();
    bool isClosed() const { return closed_; }
    // Handlers and background steps still under way.
    int pendingTasks() const { return *running_; }

    // Every state is printing or normal (an empty list passes); false without a session.
    static bool isCanPrintState(const PrinterStateList& states);
    // The pause after the n-th failed attempt to open a network job: 200 ms × 2^n varied by ±25 %
    // (`random` in [0, 1)), at most 1 s.
    static int jobOpenPauseMs(int attempt, double random);
    // Random numbers in [0, 1) for the pauses (a test can fix them; kept in the DependencyContainer).
    static std::function<double()>& randomSource();

  signals:
    void stateChanged(const qp::PrintProgressState& state);

  private:
    // Handled on a later turn of the event loop, beside the events still being handled.
    void add(PrintJobEvent event);
    QCoro::Task<void> handle(PrintJobEvent event);
    QCoro::Task<void> onInitial();
    QCoro::Task<void> onStartTask(int index, bool needWaitPrinter);
    QCoro::Task<bool> waitForCanStartPrint();
    QCoro::Task<bool> waitingForPrinterCanPrint();
    QCoro::Task<std::optional<Stream<ProgressInPrint>>> startTask(const PrintTaskModel& task);
    void startPrint();
    QCoro::Task<void> renderAhead();
    void startJobPoll();
    QCoro::Task<void> pollJob();
    void onSendTaskIndexUpdated(int index);
    QCoro::Task<void> onPrintDone();
    QCoro::Task<void> onPanelClosed();
    void releaseAfter(int index);
    void notifyPrintDoneIfNotError();
    void notifyErrorInPrint();
    void onDisconnected();
    void notifyPanelClosed();
    QCoro::Task<void> cancelJob();

    PrinterCommandsPtr session() const;
    std::shared_ptr<IppPrinterCommands> ippSession() const;
    void emitState(PrintProgressState state);
    PrintProgressState toState(std::optional<PrintProgressStateType> type = std::nullopt,
                               std::optional<PrinterStateList> printerStates = std::nullopt) const;
    PrintProgressState signalState(PrintProgressState::Kind kind) const;
    void launch(QCoro::Task<void> task);

    std::vector<PrintTaskModel> tasks_;
    bool saveImage_;
    PrintProgressState state_;
    bool failed_ = false;
    bool closed_ = false;
    bool closeScheduled_ = false;
    int currentIndex_ = 0;
    // The first task not sent yet.
    int nextToSend_ = 0;
    int sheetsCompleted_ = 0;
    double percent_ = 0;
    std::optional<StreamSubscription> progressSubscription_;
    std::unique_ptr<KitTimer> jobPoll_;
    bool polling_ = false;
    std::unique_ptr<KitTimer> closeTimer_;
    std::optional<int> jobId_;
    std::set<const IpBaseItem*> failedRenders_;
    std::optional<Completer<void>> indexMoved_;
    // The ends of the progress streams being waited for (released at close).
    struct StreamEnd {
        std::exception_ptr error;
    };
    std::vector<Completer<StreamEnd>> closeWaiters_;
    std::shared_ptr<int> running_ = std::make_shared<int>(0);
    bool deleteWhenIdle_ = false;
};

}  // namespace qp
