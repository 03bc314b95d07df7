// What "Print" in the print preview does: ask for a printer when none is chosen; for a label
// printer confirm an over-wide label, make one print task per final page with the printer's
// settings row and hand them to the print start checks; for a system print queue write each page
// as a PNG file and print each as a job of its own through the queue. Either way a print record
// goes to the server.
#pragma once

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QSizeF>
#include <QStringList>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "hostspool/printer_process_commands.h"
#include "quillet_pro_pc/pages/print_preview/print_preview_bloc.h"
#include "quillet_pro_pc/printing/print_task_model.h"
#include "quillet_pro_pc/printing/printer_bloc.h"
#include "quillet_pro_pc/services/apis/record_services.h"

class QCheckBox;

namespace qp {

// The print record sent to the server for one print.
struct PrintRecord {
    int canvasTypeId = 0;
    ServerLogPrinterConnectType connectType = ServerLogPrinterConnectType::BLE;
    int copies = 1;
    std::optional<QString> customerName;
    int pageNum = 0;
    double height = 0;
    double width = 0;
    std::optional<PaperType> paperType;
    std::optional<QString> printerName;
    bool operator==(const PrintRecord&) const = default;
};

// The outside world of the print action; the defaults are the application's own.
struct PrintActionServices {
    using OptionChoice = PrinterProcessCommands::OptionChoice;
    std::function<QCoro::Task<bool>(SystemProfilerModel, QStringList, double, double, std::vector<OptionChoice>)>
        printFiles;
    std::function<void(PrintRecord)> uploadPrintLog;
    // The settings row of a connected printer (created from its template's defaults when absent).
    std::function<QCoro::Task<std::optional<PrinterSettingData>>(PrinterDeviceModelPtr)> settingRow;
    // Starts a program with arguments; false when it cannot be started.
    std::function<bool(QString, QStringList)> startProgram;
    std::function<bool(QUrl)> openUrl;
    // The start checks and the job (the print start of the progress dialog).
    std::function<void(QPointer<QWidget>, std::vector<PrintTaskModel>, bool)> startPrint;
    std::function<void(QWidget*)> showPrinterList;

    static PrintActionServices& current();
    static PrintActionServices defaults();
};

// "Tip": the label is wider than the printer. True to print; the ticked box stores
// "GlobalPrintWideReminder" off.
class CanvasOverWidthDialog {
  public:
    static QCoro::Task<std::optional<bool>> show(QWidget* context);
};

namespace PrintPreviewPrintAction {

// The address of the local print system's page of jobs.
inline const QUrl kPrintJobsPage{QStringLiteral("http://localhost:631/jobs/")};

// The whole "Print" action for the states at the moment of the press.
// `showSentNotice` shows "Has Sent To Printer" when a system queue took the job.
QCoro::Task<void> onPrint(QPointer<QWidget> context, PrintPreviewState state, PrinterBlocState printerState,
                          std::function<void()> showSentNotice = {});

QCoro::Task<bool> canContinuePrintAfterOverWidthCheck(QWidget* context, const PrintPreviewState& state);

// One setting per page from the printer's row (defaults without a row).
PrinterSetting printerSettingFor(const IpBaseItem& item, const std::optional<PrinterSettingData>& row);
QCoro::Task<std::vector<PrintTaskModel>> generatePrintTasks(const PrintPreviewState& state,
                                                            PrinterDeviceModelPtr connectedPrinter);

QCoro::Task<void> startPrint(QPointer<QWidget> context, PrintPreviewState state, PrinterBlocState printerState);
QCoro::Task<void> startPrintByMacSystemPrinter(QPointer<QWidget> context, PrintPreviewState state,
                                               PrinterBlocState printerState, std::function<void()> showSentNotice);

// For each option of each group, then each option outside the groups, the first choice whose key
// is the option's current value.
std::vector<PrinterProcessCommands::OptionChoice> chosenOptions(const PPDInfo* info);
// A system-queue page: the item's picture composited onto a white page of `pageMm` at the item's
// resolution, at its offset, cut to the page, then turned by the direction; PNG bytes.
QCoro::Task<QByteArray> systemPrinterPage(IpBaseItemPtr item, QSizeF pageMm, PDirectionType direction);
// Opens the system's print queue application, else the print system's page of jobs.
void openMacPrintCenter();

}  // namespace PrintPreviewPrintAction

}  // namespace qp
