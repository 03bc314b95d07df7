/*
 * Turns a press on Print into work on one of two routes and records the print. onPrint picks the
 * route, and both build their tasks through generatePrintTasks, which reads the printer's settings
 * row once per job. The label route first asks about an over-wide label and then hands the tasks
 * to the start service; the system queue route renders each page to a PNG file, prints the files
 * and waits for the result. Printing, uploads, the settings row and the printer list go through
 * PrintActionServices::current(), one shared and replaceable set of functions. The over-width
 * dialog stores a choice that later presses read back.
 */
#include "quillet_pro_pc/pages/print_preview/print_preview_print_action.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QProcess>
#include <cmath>
#include <opencv2/imgproc.hpp>

#include "norvo_picture/dithers/cv_image_utils.h"
#include "norvo_picture/dithers/print_image_preparation.h"
#include "norvo_printer/norvo_printer.h"
#include "quillet_pro_pc/core/database/printer_setting_dao.h"
#include "quillet_pro_pc/core/database/user_database_service.h"
#include "quillet_pro_pc/core/navigation/app_navigator.h"
#include "quillet_pro_pc/core/storage/app_setting_storage_service.h"
#include "quillet_pro_pc/debug/app_debug_tools.h"
#include "quillet_pro_pc/l10n/translate_keys.h"
#include "quillet_pro_pc/printing/print_progress_util.h"
#include "quillet_pro_pc/utils/cache/cache_cleaner.h"
#include "quillet_pro_pc/utils/logger/app_logger.h"
#include "quillet_pro_pc/widgets/dialog/dialog_frame.h"
#include "quillet_pro_pc/widgets/toast/app_toast.h"

namespace qp {

namespace {

// Takes the record by value because nobody awaits this task: the caller returns while the upload
// may still be pending, so the coroutine needs its own copy. For the same reason a std::exception
// is caught and logged here, and a failed upload does not disturb the print.
QCoro::Task<void> sendRecord(PrintRecord r) {
    try {
        ServerLogService service;
        auto upload = service.uploadPrintLog(r.canvasTypeId, r.connectType, r.copies, r.customerName, r.pageNum,
                                             r.height, r.width, r.paperType, r.printerName);
        co_await std::move(upload);
    } catch (const std::exception& e) {
        AppLogger::warning(QStringLiteral("打印记录上传失败: ") + QString::fromUtf8(e.what()));
    }
}

// A row whose every click toggles its box.
class ToggleRow : public QWidget {
  public:
    explicit ToggleRow(QCheckBox* box) : box_(box) {}

  protected:
    // A click on the label text arrives here because a plain QLabel leaves mouse events unhandled
    // and Qt passes them to the parent. A click on the box itself is consumed by the box, so it
    // toggles once and not twice.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) {
            box_->toggle();
        }
    }

  private:
    QCheckBox* box_;
};

}  // namespace

PrintActionServices PrintActionServices::defaults() {
    PrintActionServices s;
    s.printFiles = [](SystemProfilerModel printer, QStringList files, double w, double h,
                      std::vector<OptionChoice> options) {
        return PrinterProcessCommands::printFiles(std::move(printer), std::move(files), w, h, std::move(options));
    };
    s.uploadPrintLog = [](PrintRecord record) { (void)sendRecord(std::move(record)); };
    s.settingRow = [](PrinterDeviceModelPtr printer) -> QCoro::Task<std::optional<PrinterSettingData>> {
        // The row is looked up by the id of the printer passed in, but its defaults come from the
        // printer connected right now if that one has a template, else from the passed printer's
        // own. With no template from either there is nothing to build a row from, so the result is
        // empty and the pages get fixed defaults.
        const PrinterDeviceModelPtr now = PrinterBlocState{}.connectedPrinterNow();
        const PrinterDeviceModelPtr withTemplate = now && now->printerInfoTemplate ? now : printer;
        if (!printer || !withTemplate || !withTemplate->printerInfoTemplate) {
            co_return std::nullopt;
        }
        PrinterSettingDao dao = DatabaseService::instance().printerSettingDao();
        auto reading =
            dao.getOrCreatePrinterSettingByPrinterId(printer->deviceUniqueId(), *withTemplate->printerInfoTemplate);
        co_return co_await std::move(reading);
    };
    s.startProgram = [](QString program, QStringList arguments) { return QProcess::startDetached(program, arguments); };
    s.openUrl = [](QUrl url) { return QDesktopServices::openUrl(url); };
    s.startPrint = [](QPointer<QWidget> context, std::vector<PrintTaskModel> tasks, bool saveImage) {
        (void)PrintProgressUtil::instance().startPrint(context, std::move(tasks), saveImage);
    };
    s.showPrinterList = [](QWidget* context) { (void)AppNavigator::showPrinterActionsDialog(context); };
    return s;
}

// Built from defaults() on first use and shared from then on. The reference is mutable, so
// assigning a member changes what later prints call. printFiles, uploadPrintLog, startPrint and
// showPrinterList are called without a check for an empty function and must stay set.
PrintActionServices& PrintActionServices::current() {
    static PrintActionServices services = defaults();
    return services;
}

// ---------------------------------------------------------------- over-width confirmation

QCoro::Task<std::optional<bool>> CanvasOverWidthDialog::show(QWidget* context) {
    auto* row = new QWidget();
    auto* box = new QCheckBox(row);
    box->setAccessibleName(translate(QStringLiteral("Remember this choice and dont prompt again next time")));
    auto* toggle = new ToggleRow(box);
    auto* line = new QHBoxLayout(toggle);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(box);
    auto* text = new QLabel(translate(QStringLiteral("Remember this choice and dont prompt again next time")));
    QFont small = text->font();
    small.setPixelSize(12);
    text->setFont(small);
    line->addWidget(text, 1);
    auto* outer = new QHBoxLayout(row);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(toggle);
    row->setObjectName(QStringLiteral("overWidthRemember"));

    MessageConfirmOptions options;
    options.dialogHeight = 200;
    options.confirmButtonTitle = translate(QStringLiteral("Continue printing"));
    options.widgetContentUnderMessage = row;
    // Cancel answers false without touching the stored setting, so a tick followed by Cancel is
    // forgotten.
    options.onCancel = [](const DialogContext& dialog, const PageContext&) { dialog.pop(false); };
    QPointer<QCheckBox> remember(box);
    auto asking = PDialog::showMessageWithConfirmDialog<bool>(
        context,
        translate(QStringLiteral(
            "The paper width exceeds the maximum value of the printer, please confirm whether to continue printing")),
        [remember](const DialogContext& dialog, const PageContext&) {
            // The stored flag means "keep asking", hence the negation: a ticked box stores false
            // and silences later presses, an unticked one stores true. The guarded pointer reads
            // null if the box is already deleted, which counts as not ticked.
            const bool ticked = remember && remember->isChecked();
            (void)AppSettingStorageService::setPrintWideReminderSetting(!ticked);
            dialog.pop(true);
        },
        translate(QStringLiteral("Tip")), options);
    co_return co_await std::move(asking);
}

namespace PrintPreviewPrintAction {

// A selected system printer wins even when a label printer is connected too, and that route skips
// the over-width question. The states are taken by value because the helpers below receive
// references to them across suspensions, so the copies must live in this coroutine's frame until
// the awaits finish.
QCoro::Task<void> onPrint(QPointer<QWidget> context, PrintPreviewState state, PrinterBlocState printerState,
                          std::function<void()> showSentNotice) {
    if (!printerState.connectedPrinter && !printerState.selectedMacSystemPrinter) {
        PrintActionServices::current().showPrinterList(context);
        co_return;
    }
    if (printerState.selectedMacSystemPrinter) {
        co_await startPrintByMacSystemPrinter(context, std::move(state), std::move(printerState),
                                              std::move(showSentNotice));
        co_return;
    }
    const bool goOn = co_await canContinuePrintAfterOverWidthCheck(context, state);
    if (goOn) {
        co_await startPrint(context, std::move(state), std::move(printerState));
    }
}

// Asks only when the label is too wide and the reminder is still on; otherwise it agrees at once.
// The state is held by reference, so a caller has to keep it alive until the task is done, as
// onPrint does by awaiting it.
QCoro::Task<bool> canContinuePrintAfterOverWidthCheck(QWidget* context, const PrintPreviewState& state) {
    if (!state.isOverPrintWidth() || !AppSettingStorageService::getPrintWideReminderSetting()) {
        co_return true;
    }
    auto asking = CanvasOverWidthDialog::show(context);
    const std::optional<bool> answer = co_await std::move(asking);
    // A dialog that closes without an answer counts as a refusal.
    co_return answer.value_or(false);
}

// The size is taken from the item and not from the row, so pages of different sizes each get their
// own. The row's offsets go into the reference fields, while xOffset and yOffset stay 0. The cast
// to int drops any fraction of the density.
PrinterSetting printerSettingFor(const IpBaseItem& item, const std::optional<PrinterSettingData>& row) {
    PrinterSetting s;
    s.speed = row ? row->speed : 4.0;
    s.density = row ? int(row->density) : 8;
    s.paperType = row ? row->paperType : PaperType::gap;
    s.paperWidth = item.geometry().width;
    s.paperHeight = item.geometry().height;
    s.xOffset = 0;
    s.yOffset = 0;
    s.xReference = row ? row->offsetX : 0;
    s.yReference = row ? row->offsetY : 0;
    s.feedLengthBeforePrintTattoo = 0;
    s.autoDottedType = row ? row->autoDottedType : AutoDottedType::off;
    return s;
}

QCoro::Task<std::vector<PrintTaskModel>> generatePrintTasks(const PrintPreviewState& state,
                                                            PrinterDeviceModelPtr connectedPrinter) {
    std::vector<PrintTaskModel> tasks;
    tasks.reserve(state.finalPrintItems.size());
    // One row for the whole job: every page is printed on the same printer.
    std::optional<PrinterSettingData> row;
    // The row is optional: with no connected printer, an empty settingRow function or a
    // std::exception while reading, it stays empty and printerSettingFor falls back to speed 4,
    // density 8 and gap paper. A storage failure is logged but does not stop the print.
    if (connectedPrinter && PrintActionServices::current().settingRow) {
        try {
            auto reading = PrintActionServices::current().settingRow(connectedPrinter);
            row = co_await std::move(reading);
        } catch (const std::exception& e) {
            AppLogger::warning(QStringLiteral("读取打印机设置失败: ") + QString::fromUtf8(e.what()));
        }
    }
    // Tasks keep the order of the final items, and each item is dereferenced here, so none may be
    // null.
    for (const IpBaseItemPtr& item : state.finalPrintItems) {
        tasks.push_back(PrintTaskModel{printerSettingFor(*item, row), state.direction, item});
    }
    co_return tasks;
}

QCoro::Task<void> startPrint(QPointer<QWidget> context, PrintPreviewState state, PrinterBlocState printerState) {
    std::vector<PrintTaskModel> tasks = co_await generatePrintTasks(state, printerState.connectedPrinter);
    if (tasks.empty()) {
        co_return;
    }
    // Copied before the vector is moved into startPrint, because the record below still needs the
    // first page's size, shape and paper type.
    const PrintTaskModel first = tasks.front();
    PrintActionServices::current().startPrint(context, std::move(tasks),
                                              AppDebugTools::value(AppDebugTools::kSaveImageOnPrint));

    PrintRecord record;
    record.canvasTypeId = shapeTypeCode(first.imagePrintPreviewModel->geometry().shapeType);
    const PrinterCommandsPtr session = NorvoPrinter::printerCommands();
    // Each step is checked because the session or its connector may be null. Only a winUsb
    // connector is reported as USB; another connector type, or no session at all, is reported as
    // BLE.
    record.connectType =
        session && session->printerConnector() && session->printerConnector()->connectorType() == ConnectType::winUsb
            ? ServerLogPrinterConnectType::USB
            : ServerLogPrinterConnectType::BLE;
    record.copies = state.printCount;
    const PrinterDeviceModelPtr printer = printerState.connectedPrinter;
    if (printer && printer->printerInfoTemplate) {
        record.customerName = printer->printerInfoTemplate->customerName;
    }
    record.pageNum = state.printCountPerSheet();
    record.width = first.imagePrintPreviewModel->geometry().width;
    record.height = first.imagePrintPreviewModel->geometry().height;
    record.paperType = first.printerSetting.paperType;
    record.printerName = printer ? printer->deviceName() : std::nullopt;
    PrintActionServices::current().uploadPrintLog(record);
}

std::vector<PrinterProcessCommands::OptionChoice> chosenOptions(const PPDInfo* info) {
    std::vector<PrinterProcessCommands::OptionChoice> out;
    if (!info) {
        return out;
    }
    for (const PPDPrinterOption& option : info->allOptions()) {
        for (const PPDPrinterOptionValue& choice : option.availableValues) {
            // Stopping at the first match gives at most one choice per option. An option whose
            // current value matches none of its choices adds nothing, so the result can be shorter
            // than the list of options.
            if (choice.key == option.currentValue) {
                out.emplace_back(option, choice);
                break;
            }
        }
    }
    return out;
}

QCoro::Task<QByteArray> systemPrinterPage(IpBaseItemPtr item, QSizeF pageMm, PDirectionType direction) {
    auto previewing = item->previewImageModelAsync();
    const NpFileImage preview = co_await std::move(previewing);
    const int dpi = item->dpi();
    const QPointF offsetMm = item->printParams().printOffsetOnPaperInMM;
    const PrintRotateType rotate = PDirectionTypeExt::toPrintRotateType(direction);
    auto composing = [](QByteArray png, int dpi, QSizeF pageMm, QPointF offsetMm, PrintRotateType rotate) {
        // Decoding unchanged keeps an alpha channel if the PNG has one, which the blend below
        // relies on. Gray and three-channel pictures gain a fully opaque alpha in the conversion,
        // so they cover the white page completely.
        cv::Mat picture = CvImageUtils::imdecodeChecked(png, -1 /* unchanged */);
        cv::Mat bgra;
        if (picture.channels() == 1) {
            cv::cvtColor(picture, bgra, cv::COLOR_GRAY2BGRA);
        } else if (picture.channels() == 3) {
            cv::cvtColor(picture, bgra, cv::COLOR_BGR2BGRA);
        } else {
            bgra = picture;
        }
        bgra = MatExt::ensure8UC4(bgra);
        // Millimetres are multiplied by dpi directly, so the value acts as dots per millimetre: at
        // 8, a page 50 mm wide and 30 mm high becomes 400 columns by 240 rows. Flooring drops a
        // partial dot at the edge.
        const int rows = int(std::floor(pageMm.height() * dpi));
        const int cols = int(std::floor(pageMm.width() * dpi));
        // The page is white paper; the picture (white transparent for mono pages) is laid on it.
        cv::Mat page(std::max(rows, 0), std::max(cols, 0), CV_8UC4, cv::Scalar(255, 255, 255, 255));
        // Offsets are cut to whole dots, so 1.3 mm at 8 gives 10.4 and then 10. A negative offset
        // is held at 0, which puts the picture against the edge instead of cropping its left or
        // top.
        const int ox = std::max(0, int(std::trunc(offsetMm.x() * dpi)));
        const int oy = std::max(0, int(std::trunc(offsetMm.y() * dpi)));
        // Limits the copy to what fits beside the offset: a 320-dot picture at offset 20 on a
        // 320-dot page copies 300 columns. The inner max keeps the upper bound from going below 0
        // when the offset lies past the page, since std::clamp needs ordered bounds; nothing is
        // copied then.
        const int w = std::clamp(bgra.cols, 0, std::max(0, page.cols - ox));
        const int h = std::clamp(bgra.rows, 0, std::max(0, page.rows - oy));
        for (int y = 0; y < h; ++y) {
            const cv::Vec4b* src = bgra.ptr<cv::Vec4b>(y);
            cv::Vec4b* dst = page.ptr<cv::Vec4b>(oy + y) + ox;
            for (int x = 0; x < w; ++x) {
                const int a = src[x][3];
                for (int c = 0; c < 3; ++c) {
                    // Blends by alpha, with 127 added so that the integer division rounds to
                    // nearest. A black dot with alpha 128 on white gives (0 + 255 * 127 + 127) /
                    // 255 = 127. The page's own alpha is not written and stays 255.
                    dst[x][c] = uchar((src[x][c] * a + dst[x][c] * (255 - a) + 127) / 255);
                }
            }
        }
        // Turning comes last because the offset and the page size are measured on the unturned
        // page.
        cv::Mat turned = CvImageUtils::rotateImageSync(page, rotate);
        return CvImageUtils::pngBytesSync(turned);
    };
    co_return composing(preview.fileBytes, dpi, pageMm, offsetMm, rotate);
}

QCoro::Task<void> startPrintByMacSystemPrinter(QPointer<QWidget> context, PrintPreviewState state,
                                               PrinterBlocState printerState, std::function<void()> showSentNotice) {
    std::vector<PrintTaskModel> tasks = co_await generatePrintTasks(state, printerState.connectedPrinter);
    if (tasks.empty() || !printerState.selectedMacSystemPrinter) {
        co_return;
    }
    const SystemProfilerModel printer = *printerState.selectedMacSystemPrinter;
    const auto options = chosenOptions(printerState.macSystemPrinterPPDInfo.get());
    // The first page's size serves as the paper for the whole job, so a larger later page is cut
    // to it.
    const CanvasGeometry firstGeometry = tasks.front().imagePrintPreviewModel->geometry();
    QStringList files;
    // Pages are rendered and saved one after another, which keeps the file list in page order.
    for (const PrintTaskModel& task : tasks) {
        auto making = systemPrinterPage(task.imagePrintPreviewModel, QSizeF(firstGeometry.width, firstGeometry.height),
                                        task.directionType);
        QByteArray png = co_await std::move(making);
        auto saving = FileUtil::saveToPrintPreviewCache(std::move(png), QStringLiteral(".png"));
        files << co_await std::move(saving);
    }
    // The files already hold turned pages, so a flipped direction has to swap the size given to
    // the queue: a 50 by 30 mm label is sent as 30 by 50. The record below keeps the unturned
    // size.
    const QSizeF pageSize = PDirectionTypeExt::isFlipped(state.direction)
                                ? QSizeF(firstGeometry.height, firstGeometry.width)
                                : QSizeF(firstGeometry.width, firstGeometry.height);
    auto printing =
        PrintActionServices::current().printFiles(printer, files, pageSize.width(), pageSize.height(), options);

    // The record goes out before the print result is awaited, so it is uploaded whether or not the
    // queue accepts the job. The paper type is left unset on this route.
    PrintRecord record;
    record.canvasTypeId = shapeTypeCode(firstGeometry.shapeType);
    record.connectType = ServerLogPrinterConnectType::System;
    record.copies = state.printCount;
    record.customerName = QStringLiteral("Mac system printer");
    record.pageNum = state.printCountPerSheet();
    record.width = firstGeometry.width;
    record.height = firstGeometry.height;
    record.printerName = printer.name;
    PrintActionServices::current().uploadPrintLog(record);

    const bool sent = co_await std::move(printing);
    // The page may have been closed while the job was being handed over. The guarded pointer is
    // then null, and neither the notice nor the warning is shown.
    if (!context) {
        co_return;
    }
    if (sent) {
        if (showSentNotice) {
            showSentNotice();
        }
    } else {
        AppToast::warning(translate(QStringLiteral("Print failed, please retry")));
    }
}

void openMacPrintCenter() {
    PrintActionServices& s = PrintActionServices::current();
    // The page of jobs is the fallback both when the program does not start and when no
    // startProgram function is set.
    if (s.startProgram &&
        s.startProgram(QStringLiteral("open"), {QStringLiteral("-a"), QStringLiteral("Print Center")})) {
        return;
    }
    if (s.openUrl) {
        (void)s.openUrl(kPrintJobsPage);
    }
}

}  // namespace PrintPreviewPrintAction

}  // namespace qp
