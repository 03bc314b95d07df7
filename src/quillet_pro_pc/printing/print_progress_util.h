// The one door through which a list of print tasks reaches the connected printer: asks the printer
// once whether it can print, runs the session's job set-up where the printer needs one, and only
// then starts the job's runner and opens the "Printing" dialog that shows it (its page is registered
// at start-up, registerAppPages, so this folder includes no page).
#pragma once

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QWidget>
#include <functional>
#include <vector>

#include "norvo_printer/src/commands/printer_commands.h"
#include "quillet_pro_pc/printing/print_task_model.h"

namespace qp {

class DialogContext;
class PrintJobRunner;

class PrintProgressUtil {
  public:
    static constexpr int kStateQueryLimitMs = 5000;
    static constexpr int kDialogWidth = 530;
    static constexpr int kDialogHeight = 260;

    static PrintProgressUtil& instance();

    // Nothing for an empty list; otherwise the checks, then (while `context` is still there) the
    // progress dialog. The caller is not told whether printing started.
    QCoro::Task<void> startPrint(QPointer<QWidget> context, std::vector<PrintTaskModel> tasks, bool saveImage);

    // The warning a printer state list gets when it cannot print, by priority; empty when it can.
    static QString refusalText(const std::optional<PrinterStateList>& states);

    // The content of the "Printing" dialog that shows the job of `runner` and closes the runner when
    // it goes (none until registered).
    using ProgressDialogContent = std::function<QWidget*(PrintJobRunner* runner, const DialogContext& dialog)>;
    static ProgressDialogContent& progressDialogContent();

  private:
    PrintProgressUtil() = default;
    QCoro::Task<bool> checkPrinterStateAndLoading(const std::vector<PrintTaskModel>& tasks);
    QCoro::Task<bool> beforePrint(const std::vector<PrintTaskModel>& tasks);
};

}  // namespace qp
