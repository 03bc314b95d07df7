/*
 * Drives a list of page tasks through the current printer session as a chain of events: every
 * event is posted to the event loop, and the successful end of one page posts the start of the
 * next. The first event opens the network job if there is one, then starts rendering ahead, the
 * job poll (network only) and page 0 side by side. These share the task list, the current index
 * and the closed and failed flags, so a step resuming from a wait must first check that the runner
 * still exists. Completion, failure and disconnection lead to one delayed close request, and
 * close() ends the waits still open.
 */
#include "quillet_pro_pc/printing/print_job_runner.h"

#include <QRandomGenerator>
#include <algorithm>
#include <cmath>

#include "fluxon_component/async/container_hook.h"
#include "fluxon_component/async/event_loop_post.h"
#include "fluxon_component/extensions/exception_text.h"
#include "fluxon_component/timing/timer_timeout.h"
#include "norvo_printer/models/printer_disconnect_exception.h"
#include "norvo_printer/norvo_printer.h"
#include "norvo_printer/src/commands/ipp_printer_commands.h"
#include "quillet_pro_pc/core/app_blocs.h"
#include "quillet_pro_pc/core/navigation/app_navigator.h"
#include "quillet_pro_pc/printing/printer_bloc.h"
#include "quillet_pro_pc/utils/cache/file_save_to_cache_ext.h"
#include "quillet_pro_pc/utils/logger/app_logger.h"

namespace qp {

namespace {

QCoro::Task<void> pauseFor(int ms) { return delayOnTimerSource(ms); }

std::int64_t nowMs() { return TimerSource::current().nowMs(); }

// Rethrowing is how the type behind an exception_ptr is found. The pointer must not be null, since
// rethrowing a null one is undefined.
bool isDisconnect(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const PrinterDisconnectException&) {
        return true;
    } catch (...) {
        return false;
    }
}

// The colour printer never reports a state, and Wi-Fi AP printers are followed through their job.
bool skipsStateWait(const PrinterCommandsPtr& session) {
    // Without a session the wait is not skipped: the caller's loop then finds the session missing
    // and reports the disconnect.
    if (!session) {
        return false;
    }
    const auto& model = session->printerDeviceModel();
    if (model && model->printerInfoTemplate) {
        const auto& types = model->printerInfoTemplate->connectTypes;
        if (std::find(types.begin(), types.end(), ConnectType::wifiAp) != types.end()) {
            return true;
        }
    }
    return session->isOrbanColorfulPrinter();
}

}  // namespace

PrintJobRunner::PrintJobRunner(std::vector<PrintTaskModel> tasks, bool saveImage, QObject* parent)
    : QObject(parent), tasks_(std::move(tasks)), saveImage_(saveImage) {
    // Only posted, not handled here, so the creator can still connect to stateChanged before the
    // first state goes out.
    add(PrintJobEventInitial{});
}

PrintJobRunner::~PrintJobRunner() {
    closed_ = true;
    if (progressSubscription_) {
        progressSubscription_->cancel();
    }
}

namespace {
struct PrintPauseRandomHook : ContainerHook<double()> {
    static Function makeDefault() {
        return [] { return QRandomGenerator::global()->generateDouble(); };
    }
};
}  // namespace

std::function<double()>& PrintJobRunner::randomSource() { return containerHook<PrintPauseRandomHook>(); }

// Attempts count from 1. Attempt 1 gives 400 ms varied to 300–500, attempt 2 gives 600–1000, and
// from attempt 3 on even the lowest value (1600 × 0.75 = 1200) is cut to 1000.
int PrintJobRunner::jobOpenPauseMs(int attempt, double random) {
    const double base = kJobOpenBaseDelayMs * std::pow(2.0, attempt);
    const double varied = base * (0.75 + 0.5 * random);
    return int(std::min<double>(kJobOpenMaxDelayMs, std::round(varied)));
}

bool PrintJobRunner::isCanPrintState(const PrinterStateList& states) {
    if (!NorvoPrinter::printerCommands()) {
        return false;
    }
    return std::all_of(states.begin(), states.end(),
                       [](PrinterState s) { return s == PrinterState::printing || s == PrinterState::normal; });
}

PrinterCommandsPtr PrintJobRunner::session() const { return NorvoPrinter::printerCommands(); }

// Null both without a session and with a session that is not a network one. It is looked up afresh
// at each use because the session can change or vanish during a wait.
std::shared_ptr<IppPrinterCommands> PrintJobRunner::ippSession() const {
    return std::dynamic_pointer_cast<IppPrinterCommands>(session());
}

// Runs a task detached, logging what it throws. The wrapper lambda captures nothing and takes
// parameters instead: those are kept in the coroutine's frame, while captures would die with the
// temporary lambda at the first suspension.
void PrintJobRunner::launch(QCoro::Task<void> task) {
    ++*running_;
    [](QCoro::Task<void> t, std::shared_ptr<int> running, QPointer<PrintJobRunner> self) -> QCoro::Task<void> {
        try {
            co_await std::move(t);
        } catch (const std::exception& e) {
            AppLogger::error(QStringLiteral("打印任务处理失败"), &e);
        } catch (...) {
            AppLogger::error(QStringLiteral("打印任务处理失败"), QStringLiteral("unknown error"));
        }
        // The counter is shared, so it can be lowered even when the runner is already gone. The
        // last task to end is the one that triggers a deletion asked for by closeAndDelete().
        --*running;
        if (self && *running == 0 && self->deleteWhenIdle_) {
            self->deleteLater();
        }
    }(std::move(task), running_, QPointer<PrintJobRunner>(this));
}

void PrintJobRunner::add(PrintJobEvent event) {
    QPointer<PrintJobRunner> self(this);
    // A posted event counts as running until its turn, so the runner is not deleted with events
    // still queued. The count drops just before launch() raises it again, and only launch() checks
    // for idleness.
    ++*running_;
    postToEventLoop([self, event = std::move(event), running = running_]() mutable {
        --*running;
        if (self) {
            self->launch(self->handle(std::move(event)));
        }
    });
}

void PrintJobRunner::cancel() { add(PrintJobEventCancelTask{}); }

void PrintJobRunner::emitState(PrintProgressState state) {
    if (closed_) {
        return;
    }
    state_ = std::move(state);
    emit stateChanged(state_);
}

PrintProgressState PrintJobRunner::toState(std::optional<PrintProgressStateType> type,
                                           std::optional<PrinterStateList> printerStates) const {
    // On a network printer, sending a page says nothing about printing it, so the index shown is
    // the number of printed sheets and the percentage stays at 100.
    const bool ipp = bool(ippSession());
    PrintProgressState s;
    s.kind = PrintProgressState::Kind::update;
    s.stateType = type.value_or(PrintProgressStateType::normal);
    s.allTaskCount = allTaskCount();
    s.currentIndex = ipp ? sheetsCompleted_ : currentIndex_;
    s.percent = ipp ? 100.0 : percent_;
    s.printerStates = std::move(printerStates);
    // One above the last emitted version, so an update never compares equal to the state before
    // it, even when its figures are the same.
    s.version = state_.version + 1;
    return s;
}

// Everything but the kind keeps its default, so the version falls back to 1 and the next update
// carries 2.
PrintProgressState PrintJobRunner::signalState(PrintProgressState::Kind kind) const {
    PrintProgressState s;
    s.kind = kind;
    return s;
}

QCoro::Task<void> PrintJobRunner::handle(PrintJobEvent event) {
    if (std::holds_alternative<PrintJobEventInitial>(event)) {
        co_await onInitial();
    } else if (auto* start = std::get_if<PrintJobEventStartTaskAtIndex>(&event)) {
        co_await onStartTask(start->index, start->needWaitPrinter);
    } else if (std::holds_alternative<PrintJobEventUpdatePrintProgress>(event)) {
        emitState(toState());
        // A network job is done here, once the poll has counted enough sheets: with 5 tasks, at
        // the update that finds 5 printed. Other printers are done when the last page is sent.
        if (ippSession() && sheetsCompleted_ >= allTaskCount()) {
            notifyPrintDoneIfNotError();
        }
    } else if (auto* states = std::get_if<PrintJobEventUpdatePrinterStatesInAp>(&event)) {
        emitState(toState(std::nullopt, states->printerStates));
    } else if (std::holds_alternative<PrintJobEventTaskAborted>(event)) {
        notifyErrorInPrint();
    } else if (std::holds_alternative<PrintJobEventCancelTask>(event)) {
        co_await cancelJob();
    } else if (std::holds_alternative<PrintJobEventNeedClosePanel>(event)) {
        emitState(signalState(PrintProgressState::Kind::needClose));
    }
}

QCoro::Task<void> PrintJobRunner::onInitial() {
    QPointer<PrintJobRunner> self(this);
    // The printer bloc is told to stop its own state listening before the job starts to query the
    // printer.
    if (QWidget* context = AppNavigator::globalNavigatorKey.currentContext()) {
        if (AppBlocs* blocs = AppBlocs::of(context); blocs && blocs->hasPrinterBloc()) {
            blocs->printerBloc().add(PrinterEventStopListenPrinterState{});
        }
    }
    const bool canStart = co_await waitForCanStartPrint();
    if (!self || closed_) {
        co_return;
    }
    if (canStart) {
        startPrint();
    } else {
        notifyErrorInPrint();
    }
}

// Opens the network job, retrying with pauses; true at once for other printers or an empty list.
// On false the caller reports the failure, unless the runner was closed.
QCoro::Task<bool> PrintJobRunner::waitForCanStartPrint() {
    QPointer<PrintJobRunner> self(this);
    if (!ippSession() || tasks_.empty()) {
        co_return true;
    }
    emitState(toState(PrintProgressStateType::waitingStart));
    const std::int64_t start = nowMs();
    // The first task's setting opens the job for the whole list.
    const PrinterSetting setting = tasks_.front().printerSetting;
    for (int attempt = 1;; ++attempt) {
        std::exception_ptr error;
        try {
            auto ipp = ippSession();
            // A missing session is a failed attempt like any other here, so the job can still open
            // if the session comes back between attempts.
            if (!ipp) {
                throw PrinterDisconnectException();
            }
            auto opening = ipp->beforePrint(setting);
            const bool opened = co_await std::move(opening);
            if (!self || closed_) {
                co_return false;
            }
            if (opened) {
                break;
            }
            // The time limit is tested only when the printer answers with a refusal; attempts that
            // throw are bounded by their number alone.
            if (nowMs() - start > kJobOpenCutOffMs) {
                co_return false;
            }
            throw NorvoPrinterError("Before print failed");
        } catch (...) {
            // co_await is not allowed inside a catch handler, so the error is carried out and the
            // pause happens below.
            error = std::current_exception();
        }
        if (!self || closed_) {
            co_return false;
        }
        // The tenth failure ends the job, after nine pauses. The posted abort and the caller's own
        // report on false both lead to notifyErrorInPrint(), where the second has no effect.
        if (attempt >= kJobOpenAttempts) {
            AppLogger::error(QStringLiteral("打印任务开始失败"), error);
            add(PrintJobEventTaskAborted{});
            co_return false;
        }
        co_await pauseFor(jobOpenPauseMs(attempt, randomSource()()));
        if (!self || closed_) {
            co_return false;
        }
    }
    auto ipp = ippSession();
    if (ipp && ipp->printTaskStream()) {
        jobId_ = ipp->printTaskStream()->jobId();
        // A document upload that ends with an error aborts the job.
        launch([](std::shared_ptr<IppPrinterTaskStream> stream, QPointer<PrintJobRunner> self) -> QCoro::Task<void> {
            try {
                co_await stream->sendDoneFuture();
            } catch (...) {
                if (self && !self->closed_) {
                    self->add(PrintJobEventTaskAborted{});
                }
            }
        }(ipp->printTaskStream(), self));
    }
    co_return true;
}

// Starts the side-by-side work. If the job poll cannot start, failed_ is already set when the
// first page's event is handled, and onStartTask() stops before sending.
void PrintJobRunner::startPrint() {
    launch(renderAhead());
    if (ippSession()) {
        startJobPoll();
    }
    add(PrintJobEventStartTaskAtIndex{0, true});
}

// Renders one page at a time within a window that moves with the job, and sleeps when the window
// is finished. It ends when the window has reached the last task or the runner is closed.
QCoro::Task<void> PrintJobRunner::renderAhead() {
    QPointer<PrintJobRunner> self(this);
    while (self && !closed_) {
        IpBaseItemPtr next;
        // nextToSend_ is ahead of currentIndex_ between the end of one page and the start of the
        // next. With 10 tasks and page 2 being sent, the window is pages 2 to 5.
        const int first = std::max(currentIndex_, nextToSend_);
        const int last = std::min<int>(allTaskCount(), first + 1 + kRenderAhead);
        for (int i = first; i < last; ++i) {
            const IpBaseItemPtr& item = tasks_[size_t(i)].imagePrintPreviewModel;
            // A page that failed here is not tried again in this loop, which would otherwise pick
            // it forever. startTask() renders it once more and reports the error if it fails
            // again.
            if (item && !item->isDitherDone() && !failedRenders_.count(item.get())) {
                next = item;
                break;
            }
        }
        if (!next) {
            if (first + 1 >= allTaskCount()) {
                AppLogger::info(QStringLiteral("打印图片全部渲染完成"));
                co_return;
            }
            // Everything within reach is rendered: wait until the job moves on.
            indexMoved_.emplace();
            // The copy lives in this coroutine's frame and shares its result with the member,
            // which onStartTask() completes when the index moves and close() completes at the end.
            Completer<void> moved = *indexMoved_;
            co_await moved.future();
            continue;
        }
        try {
            co_await next->ditherResultAsync();
        } catch (const std::exception& e) {
            if (self) {
                failedRenders_.insert(next.get());
            }
            AppLogger::warning(QStringLiteral("提前渲染打印图片失败: ") + QString::fromUtf8(e.what()));
        }
    }
}

void PrintJobRunner::startJobPoll() {
    auto ipp = ippSession();
    if (!ipp || !ipp->printTaskStream()) {
        AppLogger::error(QStringLiteral("Job ID is null, cannot start listening for print progress"),
                         QStringLiteral("no job"));
        notifyErrorInPrint();
        return;
    }
    jobId_ = ipp->printTaskStream()->jobId();
    jobPoll_ = TimerSource::current().createTimer();
    connect(jobPoll_.get(), &KitTimer::timeout, this, [this] {
        // A tick is skipped while the previous query is still waiting, so slow answers do not pile
        // up.
        if (!polling_ && !closed_) {
            launch(pollJob());
        }
    });
    jobPoll_->start(kJobPollMs, false);
}

QCoro::Task<void> PrintJobRunner::pollJob() {
    QPointer<PrintJobRunner> self(this);
    polling_ = true;
    std::optional<IppJobState> jobState;
    std::optional<int> sheets;
    // A timeout or error leaves both values empty. The tick then changes nothing as long as the
    // session exists, and the next one asks again.
    if (auto ipp = ippSession(); ipp && jobId_) {
        try {
            auto asking =
                withTimerSourceTimeout(ipp->getJobState(*jobId_), std::chrono::milliseconds(kStateQueryLimitMs));
            std::tie(jobState, sheets) = co_await std::move(asking);
        } catch (...) {
        }
    }
    if (!self) {
        co_return;
    }
    polling_ = false;
    if (closed_) {
        co_return;
    }
    if (jobState && sheets) {
        sheetsCompleted_ = *sheets;
        // A stopped job may still recover, so the printer is asked for its states: if they allow
        // printing this is plain progress, otherwise they are shown to the user. No answer, or an
        // empty one, changes nothing.
        if (*jobState == IppJobState::processingStopped) {
            std::optional<PrinterStateList> states;
            if (auto s = session()) {
                try {
                    states = co_await s->getPrinterState();
                } catch (...) {
                }
            }
            if (!self || closed_) {
                co_return;
            }
            if (states && !states->empty()) {
                if (isCanPrintState(*states)) {
                    add(PrintJobEventUpdatePrintProgress{});
                } else {
                    add(PrintJobEventUpdatePrinterStatesInAp{*states});
                }
            }
        } else if (*jobState == IppJobState::canceled || *jobState == IppJobState::aborted) {
            add(PrintJobEventTaskAborted{});
        } else {
            add(PrintJobEventUpdatePrintProgress{});
        }
    } else if (!session()) {
        // The session is gone for good as far as this job goes, so the poll stops instead of
        // posting another abort every second.
        if (jobPoll_) {
            jobPoll_->stop();
        }
        add(PrintJobEventTaskAborted{});
    }
}

// Asks for the state until every reported one is printing or normal. A false result needs no
// further report from the caller: the failure has been shown already, or the runner is closed or
// gone.
QCoro::Task<bool> PrintJobRunner::waitingForPrinterCanPrint() {
    QPointer<PrintJobRunner> self(this);
    if (skipsStateWait(session())) {
        co_return true;
    }
    const std::int64_t start = nowMs();
    int errors = 0;
    while (true) {
        const bool ipp = bool(ippSession());
        try {
            auto s = session();
            if (!s) {
                throw PrinterDisconnectException();
            }
            std::optional<PrinterStateList> states;
            try {
                auto asking =
                    withTimerSourceTimeout(s->getPrinterState(), std::chrono::milliseconds(kStateQueryLimitMs));
                states = co_await std::move(asking);
            } catch (const TimeoutError&) {
                // A timeout is not an error and does not count towards the limit; it is treated as
                // a printer that gave no answer.
                states.reset();
            }
            if (!self) {
                co_return false;
            }
            // The session can drop during the query, in which case the states just received no
            // longer matter.
            if (!session()) {
                throw PrinterDisconnectException();
            }
            if (closed_) {
                co_return false;
            }
            if (states && !states->empty()) {
                if (std::all_of(states->begin(), states->end(), [](PrinterState st) {
                        return st == PrinterState::printing || st == PrinterState::normal;
                    })) {
                    co_return true;
                }
                emitState(toState(std::nullopt, *states));
                // A printer that answers but cannot print yet is waited for without a time limit,
                // and its answer clears the error count.
                errors = 0;
            } else if (nowMs() - start >= kNoAnswerShownAfterMs) {
                emitState(toState(std::nullopt, PrinterStateList{}));
            }
        } catch (...) {
            const std::exception_ptr error = std::current_exception();
            if (!self) {
                co_return false;
            }
            AppLogger::warning(QStringLiteral("查询打印机状态失败 (%1): %2").arg(errors + 1).arg(exceptionText(error)));
            if (isDisconnect(error) || !session()) {
                onDisconnected();
                co_return false;
            }
            // Eight errors are tolerated and the ninth fails the job. Rounds without an answer
            // leave the count as it is.
            if (++errors > kMaxQueryErrors) {
                notifyErrorInPrint();
                co_return false;
            }
        }
        co_await pauseFor(ipp ? kIppStatePauseMs : kStatePauseMs);
        if (!self || closed_) {
            co_return false;
        }
    }
}

// Gives the progress stream of one page, or none when there is no session. The task is a reference
// into tasks_, which keeps its size after construction, so it stays valid across the wait while
// the runner exists.
QCoro::Task<std::optional<Stream<ProgressInPrint>>> PrintJobRunner::startTask(const PrintTaskModel& task) {
    QPointer<PrintJobRunner> self(this);
    IpBaseItemPtr item = task.imagePrintPreviewModel;
    if (!item) {
        throw std::runtime_error("The page of this task was already let go");
    }
    ImageAfterDither page = co_await item->ditherResultAsync();
    if (!self) {
        co_return std::nullopt;
    }
    if (saveImage_) {
        // Saving runs beside the printing and only logs its errors, so it neither delays nor fails
        // the page.
        launch([](ImageAfterDither image) -> QCoro::Task<void> {
            try {
                NpFileImage preview = co_await image.previewImage();
                co_await NpfileimageExt::saveToPrintPreviewCache(preview);
            } catch (const std::exception& e) {
                AppLogger::error(QStringLiteral("保存打印图片失败"), &e);
            }
        }(page));
    }
    auto s = session();
    if (!s) {
        co_return std::nullopt;
    }
    const ImagePrintItemParams& params = item->printParams();
    ImageOnPaperSetting onPaper(params.printOffsetOnPaperInMM, params.printSizeOnPaperInMM, defaultPageDither());
    co_return s->printSizeFitDotsBytes(std::move(page), onPaper, task.printerSetting,
                                       PDirectionTypeExt::toPrintRotateType(task.directionType));
}

// Sends one page from start to end: wait for the printer, move the index, start the stream, wait
// for its end, then resend, fail or go on to the next page.
QCoro::Task<void> PrintJobRunner::onStartTask(int index, bool needWaitPrinter) {
    QPointer<PrintJobRunner> self(this);
    if (index < 0 || index >= allTaskCount()) {
        co_return;
    }
    if (needWaitPrinter) {
        const bool ready = co_await waitingForPrinterCanPrint();
        if (!self || !ready) {
            co_return;
        }
    }
    // The job can fail through another path, such as the poll, while this page was waiting for the
    // printer.
    if (closed_ || failed_) {
        co_return;
    }
    currentIndex_ = index;
    percent_ = 0;
    // Wakes renderAhead(), whose window now reaches further.
    if (indexMoved_ && !indexMoved_->isCompleted()) {
        indexMoved_->complete();
    }
    emitState(toState());

    std::optional<Stream<ProgressInPrint>> progress;
    try {
        auto starting = startTask(tasks_[size_t(index)]);
        progress = co_await std::move(starting);
    } catch (const std::exception& e) {
        if (!self) {
            co_return;
        }
        AppLogger::error(QStringLiteral("打印图片生成失败"), &e);
        notifyErrorInPrint();
        co_return;
    }
    if (!self || closed_) {
        co_return;
    }
    if (!progress) {
        onDisconnected();
        co_return;
    }

    // Turns the stream's callbacks into one end that can be awaited. The guards below matter
    // because close() may have completed it already.
    Completer<StreamEnd> ended;
    progressSubscription_ = progress->listen(
        this,
        [this](const ProgressInPrint& p) {
            // Each stage fills a third of the page's percentage: compress at 60 shows 20, dither
            // at 60 shows about 53.3, and writing at 60 shows about 86.7.
            switch (p.type) {
                case ProgressType::compress:
                    percent_ = p.percent / 3;
                    break;
                case ProgressType::dither:
                    percent_ = 33.333333333333336 + p.percent / 3;
                    break;
                case ProgressType::writeToPrinter:
                    percent_ = 66.66666666666667 + p.percent / 3;
                    break;
            }
            emitState(toState());
        },
        [ended](std::exception_ptr error) mutable {
            if (!ended.isCompleted()) {
                ended.complete(StreamEnd{error});
            }
        },
        [ended]() mutable {
            if (!ended.isCompleted()) {
                ended.complete(StreamEnd{});
            }
        });
    // Only the streams still open are kept (a job of many pages adds one per page).
    std::erase_if(closeWaiters_, [](const Completer<StreamEnd>& waiter) { return waiter.isCompleted(); });
    // close() cancels the subscription and completes this entry itself, so the wait below ends
    // without relying on the stream.
    closeWaiters_.push_back(ended);
    const std::exception_ptr error = (co_await ended.future()).error;
    if (!self || closed_) {
        co_return;
    }
    bool resend = false;
    if (error) {
        try {
            std::rethrow_exception(error);
        } catch (const PrinterDisconnectException&) {
            onDisconnected();
            co_return;
        } catch (const ApPrinterPrintJobFailed&) {
            resend = true;
        } catch (...) {
            AppLogger::error(QStringLiteral("打印任务发送失败"), error);
            notifyErrorInPrint();
        }
    }
    // The refused page goes again under the same index and without a new state wait. It has not
    // been released yet, so its item is still there.
    if (resend) {
        add(PrintJobEventStartTaskAtIndex{index, false});
        co_return;
    }
    // After any other error failed_ is set, which breaks the chain here: nothing is released and
    // no next page is posted.
    if (!failed_) {
        releaseAfter(index);
        onSendTaskIndexUpdated(index);
    }
}

void PrintJobRunner::releaseAfter(int index) {
    nextToSend_ = std::max(nextToSend_, index + 1);
    // This copy keeps the item alive while the tasks' own pointers are reset below.
    const IpBaseItemPtr item = tasks_[size_t(index)].imagePrintPreviewModel;
    if (!item) {
        return;
    }
    // Copies of a page share one item. For tasks A, A, B, sending the first keeps A because the
    // second still needs it; sending the second releases A and clears both.
    for (size_t j = size_t(index) + 1; j < tasks_.size(); ++j) {
        if (tasks_[j].imagePrintPreviewModel == item) {
            return;
        }
    }
    // No later task prints this page: its results are let go (a preview renders it again), and the
    // job lets go of the page itself, so that a job of many rows holds only the pages still to come.
    item->releaseRenderings();
    for (size_t j = 0; j <= size_t(index); ++j) {
        if (tasks_[j].imagePrintPreviewModel == item) {
            tasks_[j].imagePrintPreviewModel.reset();
        }
    }
}

void PrintJobRunner::onSendTaskIndexUpdated(int index) {
    if (index + 1 < allTaskCount()) {
        add(PrintJobEventStartTaskAtIndex{index + 1, true});
        return;
    }
    launch(onPrintDone());
    // For a network job the last page sent is not the end: the poll reports completion once the
    // sheets are printed.
    if (!ippSession()) {
        notifyPrintDoneIfNotError();
    }
}

QCoro::Task<void> PrintJobRunner::onPrintDone() {
    if (progressSubscription_) {
        progressSubscription_->cancel();
    }
    // Only network sessions get their end step here; the others get it in onPanelClosed().
    if (auto ipp = ippSession()) {
        co_await ipp->afterPrint();
    }
}

void PrintJobRunner::notifyPrintDoneIfNotError() {
    if (failed_ || state_.stateType == PrintProgressStateType::done) {
        return;
    }
    emitState(toState(PrintProgressStateType::done));
    notifyPanelClosed();
}

void PrintJobRunner::notifyErrorInPrint() {
    if (failed_) {
        return;
    }
    // Set before the states go out. From here on, completion, a second failure or a disconnect is
    // ignored, so the first outcome stands.
    failed_ = true;
    emitState(toState(PrintProgressStateType::failed));
    notifyPanelClosed();
}

void PrintJobRunner::onDisconnected() {
    if (failed_) {
        return;
    }
    failed_ = true;
    // The signal tells the dialog about the lost connection, and the failed state after it is the
    // one that is drawn.
    emitState(signalState(PrintProgressState::Kind::disconnected));
    emitState(toState(PrintProgressStateType::failed));
    notifyPanelClosed();
}

void PrintJobRunner::notifyPanelClosed() {
    // The first outcome starts the timer and later calls do not restart it, so the close request
    // comes 2 seconds after that outcome.
    if (closeScheduled_) {
        return;
    }
    closeScheduled_ = true;
    closeTimer_ = TimerSource::current().createTimer();
    connect(closeTimer_.get(), &KitTimer::timeout, this, [this] {
        if (!closed_) {
            add(PrintJobEventNeedClosePanel{});
        }
    });
    closeTimer_->start(kCloseAfterMs, true);
}

QCoro::Task<void> PrintJobRunner::cancelJob() {
    auto ipp = ippSession();
    // Without a network session or a job number there is nothing to cancel on the printer, and the
    // call does nothing.
    if (!ipp || !jobId_) {
        co_return;
    }
    try {
        co_await ipp->cancelPrintJobInAp(*jobId_);
    } catch (const std::exception& e) {
        AppLogger::error(QStringLiteral("取消打印任务失败"), &e);
    }
}

QCoro::Task<void> PrintJobRunner::onPanelClosed() {
    auto s = session();
    auto ipp = std::dynamic_pointer_cast<IppPrinterCommands>(s);
    try {
        if (!ipp) {
            if (s) {
                co_await s->afterPrint();
            }
        } else if (!ipp->hasSendDocumentDoneInAp()) {
            co_await onPrintDone();
            co_await cancelJob();
        }
    } catch (const std::exception& e) {
        AppLogger::error(QStringLiteral("打印结束步骤失败"), &e);
    }
}

QCoro::Task<void> PrintJobRunner::close() {
    if (closed_) {
        co_return;
    }
    if (jobPoll_) {
        jobPoll_->stop();
    }
    if (closeTimer_) {
        closeTimer_->stop();
    }
    // The cancel of a network job goes out before the runner stops taking events.
    auto closing = onPanelClosed();
    // A QCoro task runs at once up to its first wait, so the end step has already begun at this
    // point. Its remaining steps do not look at closed_ and are awaited at the end.
    closed_ = true;
    if (progressSubscription_) {
        progressSubscription_->cancel();
    }
    for (auto& waiter : closeWaiters_) {
        if (!waiter.isCompleted()) {
            // Wakes onStartTask(), which finds closed_ set and returns. Left waiting, it would
            // keep the running count above zero and the runner would not be deleted.
            waiter.complete(StreamEnd{});
        }
    }
    closeWaiters_.clear();
    if (indexMoved_ && !indexMoved_->isCompleted()) {
        // Lets a sleeping renderAhead() leave its loop for the same reason.
        indexMoved_->complete();
    }
    co_await std::move(closing);
}

void PrintJobRunner::closeAndDelete() {
    // Must be set before the launch: close() can finish without waiting, for instance when already
    // closed, and launch() reads the flag right then.
    deleteWhenIdle_ = true;
    launch(close());
}

}  // namespace qp
