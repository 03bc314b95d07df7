/*
 * Gates each print job behind a printer check and then hands it to a dialog. startPrint drives the
 * order: state query and job set-up under a loading overlay, then the dialog, whose builder
 * creates the runner. A refusal ends in a warning toast instead. The dialog's widget comes from a
 * function kept in a container hook; while none is registered the checks still run, but nothing
 * opens. The check coroutines borrow the task list by reference, and startPrint's frame keeps it
 * alive until they finish.
 */
#include "quillet_pro_pc/printing/print_progress_util.h"

#include <algorithm>

#include "fluxon_component/async/container_hook.h"
#include "fluxon_component/timing/timer_timeout.h"
#include "norvo_printer/norvo_printer.h"
#include "norvo_printer/src/commands/ipp_printer_commands.h"
#include "quillet_pro_pc/l10n/translate_keys.h"
#include "quillet_pro_pc/printing/print_job_runner.h"
#include "quillet_pro_pc/utils/logger/app_logger.h"
#include "quillet_pro_pc/widgets/dialog/dialog_frame.h"
#include "quillet_pro_pc/widgets/toast/app_toast.h"
#include "ui_kit/overlay/kw_smart_dialog_utils.h"

namespace qp {

namespace {
const QString kRestartText =
    QStringLiteral("Printer status abnormal, please turn off the printer and turn it back on after 10 seconds");

struct ProgressDialogContentHook : ContainerHook<QWidget*(PrintJobRunner*, const DialogContext&)> {};

bool holds(const PrinterStateList& states, PrinterState s) {
    return std::find(states.begin(), states.end(), s) != states.end();
}
}  // namespace

PrintProgressUtil::ProgressDialogContent& PrintProgressUtil::progressDialogContent() {
    return containerHook<ProgressDialogContentHook>();
}

PrintProgressUtil& PrintProgressUtil::instance() {
    static PrintProgressUtil util;
    return util;
}

// A missing answer becomes an empty list, which matches no state and ends at the restart text, so
// silence counts as a refusal. Normal or printing outranks a fault: {lidOpen, printing} gives an
// empty text, while {outOfPaper, lidOpen} asks for the cover first.
QString PrintProgressUtil::refusalText(const std::optional<PrinterStateList>& answer) {
    const PrinterStateList states = answer.value_or(PrinterStateList{});
    if (holds(states, PrinterState::normal) || holds(states, PrinterState::printing)) {
        return {};
    }
    if (holds(states, PrinterState::lidOpen)) {
        return QStringLiteral("Printer status abnormal, please close the cover");
    }
    if (holds(states, PrinterState::outOfPaper)) {
        return QStringLiteral("Printer status abnormal, please load paper");
    }
    if (holds(states, PrinterState::outOfVoltage)) {
        return QStringLiteral("Printer status abnormal, please charge");
    }
    return kRestartText;
}

QCoro::Task<void> PrintProgressUtil::startPrint(QPointer<QWidget> context, std::vector<PrintTaskModel> tasks,
                                                bool saveImage) {
    if (tasks.empty()) {
        co_return;
    }
    const bool canPrint = co_await checkPrinterStateAndLoading(tasks);
    const ProgressDialogContent content = progressDialogContent();
    // The widget may have been destroyed during the wait; the QPointer then reads null and no
    // dialog is opened on it.
    if (!canPrint || !context || !content) {
        co_return;
    }
    CustomDialogOptions options;
    options.titleKey = trKey(QStringLiteral("Printing"));
    options.dialogWidth = kDialogWidth;
    options.dialogHeight = kDialogHeight;
    options.showCloseButton = false;
    options.barrierDismissible = false;
    PDialog::openCustomDialog(
        context,
        [content, tasks = std::move(tasks), saveImage](const DialogContext& dialog, const PageContext&) -> QWidget* {
            return content(new PrintJobRunner(tasks, saveImage), dialog);
        },
        options);
}

QCoro::Task<bool> PrintProgressUtil::checkPrinterStateAndLoading(const std::vector<PrintTaskModel>& tasks) {
    (void)KWSmartDialogUtils::showLoading();
    std::optional<PrinterStateList> states;
    PrinterCommandsPtr session = NorvoPrinter::printerCommands();
    if (session && session->isOrbanColorfulPrinter()) {
        // The colour printer never reports a state; it is not asked.
        states = PrinterStateList{PrinterState::normal};
    } else if (session) {
        try {
            auto asking =
                withTimerSourceTimeout(session->getPrinterState(), std::chrono::milliseconds(kStateQueryLimitMs));
            states = co_await std::move(asking);
        } catch (const std::exception& e) {
            AppLogger::warning(QStringLiteral("打印前查询打印机状态失败: ") + QString::fromUtf8(e.what()));
            // An empty answer makes refusalText choose the restart text, so a failed query blocks
            // the job just as a missing session does.
            states.reset();
        }
    }
    bool result = true;
    if (const QString refusal = refusalText(states); !refusal.isEmpty()) {
        AppToast::warning(translate(refusal));
        result = false;
    } else {
        // Set-up runs only after the state was accepted, so a printer with an open lid is not sent
        // job settings.
        const bool ready = co_await beforePrint(tasks);
        if (!ready) {
            AppToast::warning(translate(kRestartText));
            result = false;
        }
    }
    // Refusal, failed set-up and success all meet here, which keeps the loading overlay from
    // staying up after a warning.
    auto dismissing = KWSmartDialogUtils::dismissLoading();
    co_await std::move(dismissing);
    co_return result;
}

QCoro::Task<bool> PrintProgressUtil::beforePrint(const std::vector<PrintTaskModel>& tasks) {
    // front() needs a non-empty list, which startPrint has ensured. The first task's settings
    // prepare the whole job.
    const PrinterSetting setting = tasks.front().printerSetting;
    PrinterCommandsPtr session = NorvoPrinter::printerCommands();
    // IPP sessions need no set-up and count as ready.
    if (!session || std::dynamic_pointer_cast<IppPrinterCommands>(session)) {
        co_return true;
    }
    try {
        auto preparing = session->beforePrint(setting);
        co_return co_await std::move(preparing);
    } catch (const std::exception& e) {
        AppLogger::error(QStringLiteral("打印前准备失败"), &e);
        co_return false;
    }
}

}  // namespace qp
