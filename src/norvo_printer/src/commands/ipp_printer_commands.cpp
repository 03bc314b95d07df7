/*
 * Prints labels over IPP instead of a command language. Each placed label is laid out on a
 * full-page canvas and exported as PNG; writeLabel then either sends that file as a Print-Job of
 * its own or decodes it and pushes the grey pixels into an open streamed job. The choice rests on
 * m_printTaskStream alone: beforePrintInAp must have stored a stream before the first label, and
 * afterPrintInAp completes it after the last. State, firmware and serial number queries go through
 * the same IppPrinter and answer nullopt when no response comes.
 */
#include "norvo_printer/src/commands/ipp_printer_commands.h"

#include <cmath>

#include "norvo_picture/dithers/cv_image_utils.h"
#include "norvo_picture/dithers/print_canvas.h"
#include "norvo_picture/dithers/print_image_preparation.h"
#include "norvo_picture/utils/np_logger.h"
#include "norvo_printer/isa/kpl.h"

namespace qp {

// std::round takes halves away from zero, so a speed between two steps goes up: 0.75 gives 0.5 and
// becomes 1.
int PrinterSettingSpeedExt::ippSpeed(double speed) { return static_cast<int>(std::round((speed - 0.5) * 2)); }

IppPrinterCommands::IppPrinterCommands(BaseConnector* connector, PrinterDeviceModelPtr model, IppPrinter printer)
    : PrinterCommands(connector, std::move(model), false), m_ippPrinter(std::move(printer)) {}

std::shared_ptr<IppPrinterCommands> IppPrinterCommands::create(BaseConnector* connector, PrinterDeviceModelPtr model) {
    if (!model || !model->ippDeviceModel)
        throw std::invalid_argument("IppPrinterCommands needs a device with an IPP record");
    // Built before the model is moved into the constructor, because host and port are read from
    // it.
    IppPrinter printer(model->ippDeviceModel->host, model->ippDeviceModel->port);
    // The constructor is private, so std::make_shared cannot reach it. The object must be owned by
    // a shared_ptr, since the coroutines call shared_from_this().
    return std::shared_ptr<IppPrinterCommands>(new IppPrinterCommands(connector, std::move(model), std::move(printer)));
}

// With H = 400, a 50 mm page and a real pixel of 0.127 mm, 393 whole rows fit and 7 are excess.
// The result is zero or negative when the head fits at least H rows on the page.
int IppPrinterCommands::excessRows(const BasePrinterInfoTemplate& t, int H, double pageHeightMm) {
    const auto real = t.realPixelWidthInMM();
    if (!t.hasRealDpi() || !real || *real <= 0) return 0;
    return H - static_cast<int>(std::floor(pageHeightMm / *real));
}

QCoro::Task<NpFileImage> IppPrinterCommands::layoutImageToPaper(cv::Mat image, int x, int y, int H, QSizeF pageSizeMm,
                                                                int W, int xr, int yr) const {
    const int excess = excessRows(printerTemplate(), H, pageSizeMm.height());
    PrintCanvas canvas(W, H);
    auto pasting = canvas.addBinaryImageAsync(std::move(image), x + xr, y + yr);
    co_await std::move(pasting);
    if (excess <= 0) {
        auto exporting = canvas.resultPngBytes();
        co_return co_await std::move(exporting);
    }

    // The content's rows, bottom exclusive; the whole canvas when it is blank.
    int top = 0;
    int bottom = H;
    auto checking = CvImageUtils::isImageBlank(canvas.canvasMat());
    const bool blank = co_await std::move(checking);
    // A blank canvas keeps top 0 and bottom H, so neither white-row case below can apply and the
    // rows are dropped evenly over the whole page.
    if (!blank) {
        auto finding = CvImageUtils::getMainRectWithoutWhiteBorderAsync(canvas.canvasMat());
        const CvImageUtils::IntEdges content = co_await std::move(finding);
        top = content.top;
        bottom = content.bottom + 1;  // the last row holding content is kept
    }

    std::optional<std::vector<int>> dropped;
    cv::Rect kept;
    // Each of the three cases leaves H - excess rows. They are tried in this order so that content
    // rows are given up only when the white rows above and below cannot cover the excess.
    if (top >= excess) {
        // Enough white rows above the content.
        kept = cv::Rect(0, excess, W, H - excess);
    } else if (H - bottom >= excess - top) {
        // The white rows above the content and some below it.
        kept = cv::Rect(0, top, W, H - excess);
    } else {
        // Every white row and then rows spread evenly through the content.
        kept = cv::Rect(0, top, W, bottom - top);
        // At least 1 here, because the branch above failed, so the division is defined. With H =
        // 400, excess = 7 and content in rows 3 to 397, bottom is 398 and n = 7 - 2 - 3 = 2.
        const int n = excess - (H - bottom) - top;
        const int step = kept.height / n;
        dropped.emplace();
        // Starting half a step in keeps the cuts off the content's edges. In the example step is
        // 395 / 2 = 197, so canvas rows 101 and 298 go and 393 remain.
        for (int i = 0; i < n; ++i) dropped->push_back(top + step / 2 + i * step);
    }
    auto exporting = canvas.resultPngBytes(std::move(dropped), kept);
    co_return co_await std::move(exporting);
}

QCoro::Task<void> IppPrinterCommands::writeLabel(PlacedLabel label, PrinterSetting setting, LabelProgress progress) {
    auto keep = shared_from_this();
    // A network printer takes the page's pixels as they are: nothing to pack.
    progress.add(ProgressType::dither, 0);
    progress.add(ProgressType::dither, 100);
    progress.add(ProgressType::writeToPrinter, 0);

    const int dpm = dotsPerMM();
    const int W = label.pageWidth;
    const int H = label.pageHeight;
    // Taken back from the whole dots, not from the setting, so the millimetres sent agree with the
    // pixels: 50.1 mm at 8 dots per mm is a 401-dot page and is sent as 50.125 mm.
    const QSizeF pageSizeSentMm(static_cast<double>(W) / dpm, static_cast<double>(H) / dpm);
    auto layingOut = layoutImageToPaper(label.dots, label.x, label.y, H, pageSizeSentMm, W, label.xr, label.yr);
    const NpFileImage page = co_await std::move(layingOut);

    if (!m_printTaskStream) {
        auto sending = m_ippPrinter.printJob(
            page.fileBytes, setting.density, setting.autoDottedType == AutoDottedType::on,
            PaperTypeKPLExt::kplValue(setting.paperType), PrinterSettingSpeedExt::ippSpeed(setting.speed),
            pageSizeSentMm.height(), pageSizeSentMm.width());
        const auto accepted = co_await std::move(sending);
        if (accepted) {
            progress.add(ProgressType::writeToPrinter, 100);
            progress.close();
        } else {
            // The refusal is put on the label's stream and the coroutine returns normally, so
            // runJob does not handle it a second time.
            progress.fail(std::make_exception_ptr(ApPrinterPrintJobFailed()));
        }
        co_return;
    }
    // The page's grey pixels go into the open document.
    auto decoding = CvImageUtils::decodeImage(page.fileBytes);
    cv::Mat grey = co_await std::move(decoding);
    // The bytes are copied below as one run, which needs rows without padding between them;
    // clone() packs them.
    if (!grey.isContinuous()) grey = grey.clone();
    const QByteArray pixels(reinterpret_cast<const char*>(grey.data), qsizetype(grey.total()));
    // 8 dots per mm, about 203 per inch, is declared as 200; every other density is declared as
    // 300.
    const int resolution = dpm == 8 ? 200 : 300;
    m_printTaskStream->sendGrayImage(pixels, resolution, resolution, grey.rows, grey.cols);
    progress.add(ProgressType::writeToPrinter, 100);
    // The label ends once its page is handed to the stream. Whether the document has gone out is
    // asked through hasSendDocumentDoneInAp.
    progress.close();
}

QCoro::Task<std::pair<std::optional<IppJobState>, std::optional<int>>> IppPrinterCommands::getJobState(int jobId) {
    auto asking = m_ippPrinter.getJobAttribuutes(jobId);
    co_return co_await std::move(asking);
}

QCoro::Task<bool> IppPrinterCommands::beforePrintInAp(PrinterSetting setting) {
    auto keep = std::static_pointer_cast<IppPrinterCommands>(shared_from_this());
    const int dpm = dotsPerMM();
    const int widthDots = static_cast<int>(dpm * setting.paperWidth);
    const int heightDots = static_cast<int>(setting.paperHeight * dpm);
    auto opening = IppPrinterStreamExt::startPrintStreamJob(
        m_ippPrinter, setting.density, setting.autoDottedType == AutoDottedType::on, heightDots,
        PaperTypeKPLExt::kplValue(setting.paperType), widthDots, setting.paperHeight, setting.paperWidth,
        PrinterSettingSpeedExt::ippSpeed(setting.speed));
    auto stream = co_await std::move(opening);
    // Stored even when null: after a failed opening no stream of an earlier job is left for
    // writeLabel to write into.
    m_printTaskStream = stream;
    co_return stream != nullptr;
}

QCoro::Task<bool> IppPrinterCommands::afterPrintInAp() {
    // The pointer is kept after completion, so hasSendDocumentDoneInAp and cancelPrintJobInAp
    // still work on this job.
    if (m_printTaskStream) m_printTaskStream->complete();
    co_return true;
}

QCoro::Task<std::optional<bool>> IppPrinterCommands::cancelPrintJobInAp(int jobId) {
    // nullopt means there is no streamed job to cancel; false means the cancel request did not
    // succeed.
    if (!m_printTaskStream) co_return std::nullopt;
    auto keep = shared_from_this();
    auto cancelling = m_ippPrinter.cancelJob(jobId);
    const bool cancelled = co_await std::move(cancelling);
    co_return cancelled;
}

bool IppPrinterCommands::hasSendDocumentDoneInAp() const {
    return m_printTaskStream && m_printTaskStream->isSendDone();
}

QCoro::Task<std::optional<PrinterStateList>> IppPrinterCommands::getPrinterStateFromIpp() {
    auto asking = m_ippPrinter.getPrinterState();
    const auto response = co_await std::move(asking);
    // An answer without reasons counts as unknown, not as normal.
    if (!response || response->printerStateReasons.empty()) co_return std::nullopt;
    PrinterStateList states;
    // One state is added per reason, in the printer's order and with repeats. A reason without a
    // case of its own reads as normal.
    for (IppPrinterStateReason reason : response->printerStateReasons) {
        switch (reason) {
            case IppPrinterStateReason::mediaEmptyReport:
                states.push_back(PrinterState::outOfPaper);
                break;
            case IppPrinterStateReason::coverOpen:
                states.push_back(PrinterState::lidOpen);
                break;
            case IppPrinterStateReason::spoolAreaFull:
                states.push_back(PrinterState::printing);
                break;
            default:
                states.push_back(PrinterState::normal);
                break;
        }
    }
    co_return states;
}

QCoro::Task<std::optional<QString>> IppPrinterCommands::getFirmwareVersionFromIpp() {
    auto asking = m_ippPrinter.getPrinterFirmwareVersion();
    const auto response = co_await std::move(asking);
    if (!response) co_return std::nullopt;
    co_return response->value;
}

QCoro::Task<std::optional<QString>> IppPrinterCommands::getSNFromIpp() {
    auto asking = m_ippPrinter.getPrinterSN();
    const auto response = co_await std::move(asking);
    if (!response) co_return std::nullopt;
    // Only the serial number is trimmed; the firmware version is passed on as received.
    co_return response->value.trimmed();
}

}  // namespace qp
