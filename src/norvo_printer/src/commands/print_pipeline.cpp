// The print pipeline of the session and the per-language steps around each label and each job.
#include <cmath>
#include <opencv2/core.hpp>

#include "fluxon_component/async/event_loop_post.h"
#include "norvo_picture/utils/np_logger.h"
#include "norvo_picture/utils/worker.h"
#include "norvo_printer/isa/kpl.h"
#include "norvo_printer/isa/kpl_canvas_util.h"
#include "norvo_printer/isa/uint8_list_ext.h"
#include "norvo_printer/isa/vxlink.h"
#include "norvo_printer/printer_info_template/local_support_printer.h"
#include "norvo_printer/src/commands/printer_commands.h"

namespace qp {

namespace {

// The number the next VXLINK task will take, shared by all sessions in the process. The task
// started last is therefore this value minus 1.
int s_printTaskCounter = 1;

// Rounds up so that a partly covered dot still belongs to the page: 50.1 mm at 8 dots per mm is
// 400.8 and becomes 401.
int ceilDots(double mm, int dpm) { return static_cast<int>(std::ceil(mm * dpm)); }

// Nearest dot, halves away from zero.
int roundDots(double mm, int dpm) { return static_cast<int>(std::round(mm * dpm)); }

// Relies on the four rotations being numbered 0 to 3 in turning order; the modulo wraps rotate270
// round to rotate0.
PrintRotateType quarterTurn(PrintRotateType r) { return static_cast<PrintRotateType>((static_cast<int>(r) + 1) % 4); }

PrintRotateType halfTurn(PrintRotateType r) { return static_cast<PrintRotateType>((static_cast<int>(r) + 2) % 4); }

}  // namespace

// What the write of one label needs.
struct PrinterCommands::PrintJob {
    PrinterSetting setting;
    // Copies of a LabelProgress feed the same stream, so what the write adds here reaches the
    // listener of printSizeFitDotsBytes.
    LabelProgress progress;
    QByteArray dotBytes;
    // This and the sizes and offsets below are in dots and hold the values after clipping by
    // KplCanvasUtil, not those of the placed label.
    int pageWidth = 0;
    int pageHeight = 0;
    int imageWidth = 0;
    int imageHeight = 0;
    int x = 0;
    int y = 0;
    int xr = 0;
    int yr = 0;
    // When set, the request also carries the template's byte substitution.
    bool compress = false;
};

int PrinterCommands::printTaskCounter() { return s_printTaskCounter; }

PrinterHeadDirection PrinterCommands::headDirection() const { return printerTemplate().headDirection; }

int PrinterCommands::dotsPerMM() const {
    const int dpm = printerTemplate().dotsPerMM;
    // Throwing stops the label early. A density of 0 would turn every size into 0 dots and make
    // beforeEveryPrintInKPL divide by zero.
    if (dpm <= 0) throw NorvoPrinterError("dotsPerMM of the printer template is not set");
    return dpm;
}

// Adds the turns the hardware needs to the one asked for. Both are additions modulo 4, so their
// order does not matter: rotate90 on a reverse head of type "0.5" goes to rotate270 and then to
// rotate0.
PrintRotateType PrinterCommands::getDeviceRotateType(PrintRotateType rotate) const {
    PrintRotateType r = rotate;
    if (headDirection() == PrinterHeadDirection::reverse) r = halfTurn(r);
    if (printerTemplate().type == QStringLiteral("0.5")) r = quarterTurn(r);
    return r;
}

bool PrinterCommands::isLM02Serial() const {
    return PrinterDeviceModelPaperExt::isPrinterType(*m_model, LocalSupportPrinter::LM02) ||
           PrinterDeviceModelPaperExt::isPrinterType(*m_model, LocalSupportPrinter::LM02_VN);
}

// Asks for the firmware version until m_firmwareInfo has one, at most kFirmwareVersionAttempts
// times; a version already known costs no request. An unknown version means no compression, so the
// label is still printed.
QCoro::Task<bool> PrinterCommands::isLM02CanZip() {
    auto keep = shared_from_this();
    int asked = 0;
    while (!m_firmwareInfo.hasVersion()) {
        if (asked == kFirmwareVersionAttempts) {
            NPLogger::warning(QStringLiteral("LM02 固件版本未知，不压缩"));
            co_return false;
        }
        ++asked;
        // The returned value is not used: the loop condition looks at m_firmwareInfo to see
        // whether the query brought a version.
        co_await getFirmwareVersion();
    }
    // The comparison is strict, so 1.3.0 itself still gets uncompressed data.
    const bool canZip = m_firmwareInfo.isVersionGreaterThan(QStringLiteral("1.3.0"));
    NPLogger::trace(QStringLiteral("LM02 版本号 >= 1.3.1 : ") +
                    (canZip ? QStringLiteral("true") : QStringLiteral("false")));
    co_return canZip;
}

Stream<ProgressInPrint> PrinterCommands::printSizeFitDotsBytes(ImageAfterDither image, ImageOnPaperSetting imageOnPaper,
                                                               PrinterSetting setting, PrintRotateType rotate) {
    LabelProgress progress;
    progress.add(ProgressType::compress, 0);
    // The task is not awaited. The stream is returned while the job runs on, which is why the job
    // gets its own image copy and a shared_ptr to the session.
    runJob(shared_from_this(), image.copy(), imageOnPaper.offset, setting, getDeviceRotateType(rotate), progress);
    return progress.stream;
}

QCoro::Task<void> PrinterCommands::runJob(std::shared_ptr<PrinterCommands> self, ImageAfterDither image,
                                          QPointF offsetMm, PrinterSetting setting, PrintRotateType deviceRotate,
                                          LabelProgress progress) {
    // Lets printSizeFitDotsBytes return first, so the caller holds the stream before placing
    // starts or an error is reported on it.
    co_await yieldToEventLoop();
    try {
        auto placing = self->placeLabel(std::move(image), offsetMm, setting, deviceRotate, progress);
        PlacedLabel placed = co_await std::move(placing);
        // Virtual call: an IPP session lays the label out as a page here, while the base version
        // packs the dots for a command language.
        auto writing = self->writeLabel(std::move(placed), setting, progress);
        co_await std::move(writing);
    } catch (...) {
        NPLogger::error(QStringLiteral("打印失败: ") + exceptionText(std::current_exception()));
        // No one awaits this task, so the stream is the only way for the error to reach the
        // caller. Without it the listener would wait for an end that does not come.
        progress.fail(std::current_exception());
    }
}

QCoro::Task<PrinterCommands::PlacedLabel> PrinterCommands::placeLabel(ImageAfterDither image, QPointF offsetMm,
                                                                      PrinterSetting setting,
                                                                      PrintRotateType deviceRotate,
                                                                      LabelProgress progress) const {
    cv::Mat mat = image.mat();
    // The size before turning. The placement below is computed from these values, since mat is
    // replaced by the turned image.
    const int w0 = mat.cols;
    const int h0 = mat.rows;
    // rotate180 plus the fixed half turn is a full turn, so the image is used as it is and the 50
    // percent step is left out.
    if (deviceRotate != PrintRotateType::rotate180) {
        progress.add(ProgressType::compress, 50);
        // The device rotation plus a half turn: rotate0 turns the image a half turn, rotate90 a
        // quarter turn counter-clockwise, rotate270 a quarter turn clockwise.
        const int code = deviceRotate == PrintRotateType::rotate0    ? cv::ROTATE_180
                         : deviceRotate == PrintRotateType::rotate90 ? cv::ROTATE_90_COUNTERCLOCKWISE
                                                                     : cv::ROTATE_90_CLOCKWISE;
        // Turning runs on a worker to keep the event loop free. The captured Mat shares the pixels
        // and keeps them alive until the worker is done.
        auto turning = runOnWorker([mat, code] {
            cv::Mat turned;
            cv::rotate(mat, turned, code);
            return turned;
        });
        mat = co_await turning;
    }
    progress.add(ProgressType::compress, 100);

    const int dpm = dotsPerMM();
    const QSizeF pageSizeMm = setting.rotatedPageSize(deviceRotate);
    PlacedLabel placed;
    // Page sizes are rounded up while offsets go to the nearest dot, so the page is never smaller
    // than the paper asked for.
    placed.pageWidth = ceilDots(pageSizeMm.width(), dpm);
    placed.pageHeight = ceilDots(pageSizeMm.height(), dpm);
    const int W = placed.pageWidth;
    const int H = placed.pageHeight;
    const int ox = roundDots(offsetMm.x(), dpm);
    const int oy = roundDots(offsetMm.y(), dpm);
    switch (deviceRotate) {
        case PrintRotateType::rotate0:
            // After a half turn the left and top offsets count from the right and bottom edges.
            // With W = 400, H = 240, offsets 16 and 8 and a 100 x 50 image, the corner lands at
            // (284, 182).
            placed.x = W - ox - w0;
            placed.y = H - oy - h0;
            break;
        case PrintRotateType::rotate90:
            placed.x = W - oy - h0;
            placed.y = ox;
            break;
        case PrintRotateType::rotate180:
            placed.x = ox;
            placed.y = oy;
            break;
        case PrintRotateType::rotate270:
            placed.x = oy;
            placed.y = H - ox - w0;
            break;
    }
    // The reference shift stays apart from x and y, because the writers pass both on separately
    // and the sum may be negative.
    placed.xr = roundDots(setting.xReference, dpm);
    placed.yr = roundDots(setting.yReference, dpm);
    placed.dots = std::move(mat);
    co_return placed;
}

QCoro::Task<void> PrinterCommands::writeLabel(PlacedLabel label, PrinterSetting setting, LabelProgress progress) {
    // Keeps the session alive across the awaits and is handed on to writeJob, which outlives this
    // coroutine.
    auto self = shared_from_this();
    progress.add(ProgressType::dither, 0);
    const ImageAfterDither turned(label.dots);
    auto packing = turned.potsBytes();
    QByteArray dotBytes = co_await packing;
    progress.add(ProgressType::dither, 100);
    progress.add(ProgressType::writeToPrinter, 0);

    // Shared, because writeJob and the callbacks of its write still use the job after this
    // coroutine has ended.
    auto job = std::make_shared<PrintJob>();
    job->setting = setting;
    job->progress = progress;
    if (isLM02Serial()) {
        // These models decide on compression by firmware version; the others follow the canzip
        // flag of their template.
        job->compress = co_await isLM02CanZip();
    } else {
        job->compress = printerTemplate().canzip;
    }
    // Clipping changes the bytes together with the sizes and offsets, so from here on only the
    // clipped values belong together. It has to come before beforeEveryPrint, which tells the
    // printer the widths and, for VXLINK, the byte count.
    const KplCanvasInfo clipped = KplCanvasUtil::getValidCanvasInfo(
        QPoint(label.x, label.y), dotBytes, QSize(label.pageWidth, label.pageHeight), printerTemplate(),
        QPoint(label.xr, label.yr), QSize(label.dots.cols, label.dots.rows));
    job->dotBytes = clipped.bytes;
    job->imageWidth = clipped.imageSize.width();
    job->imageHeight = clipped.imageSize.height();
    job->pageWidth = clipped.canvasSize.width();
    job->pageHeight = clipped.canvasSize.height();
    job->xr = clipped.reference.x();
    job->yr = clipped.reference.y();
    job->x = clipped.offset.x();
    job->y = clipped.offset.y();

    auto step = beforeEveryPrint(job->pageWidth, job->dotBytes, job->imageWidth, job->x, job->y, job->xr, job->yr);
    const bool ready = co_await step;
    // A refused step ends this label with an error on its stream, and none of its image data is
    // written.
    if (!ready) {
        NPLogger::error(QStringLiteral("打印的前置任务失败"));
        progress.fail(std::make_exception_ptr(NorvoPrinterError("task before print failed")));
        co_return;
    }
    // The body does not wait for the write: the next label is placed while this one is written.
    writeJob(self, job);
}

QCoro::Task<void> PrinterCommands::writeJob(std::shared_ptr<PrinterCommands> self, std::shared_ptr<PrintJob> job) {
    // Held from building the command to the end of the write, so the image data of two labels
    // cannot mix. The guard is shared because both end callbacks need it, and they unlock it
    // themselves instead of waiting for the last copy to go.
    auto guard = std::make_shared<AsyncMutex::Guard>(co_await self->m_writeLock.scopedLock());
    QByteArray bytes;
    try {
        PrintImageRequest request;
        request.canvasWidth = job->pageWidth;
        request.canvasHeight = job->pageHeight;
        request.rasterBytes = job->dotBytes;
        request.imageWidth = job->imageWidth;
        request.imageHeight = job->imageHeight;
        request.antiWrinkle = AntiWrinkleType::off;
        request.compress = job->compress;
        request.dotsPerMM = self->dotsPerMM();
        request.x = job->x;
        request.y = job->y;
        request.setting = job->setting;
        request.xReference = job->xr;
        request.yReference = job->yr;
        // The substitution is applied to raster data before compression, so uncompressed data must
        // not carry one.
        if (job->compress) request.valueReplaceUtil = self->printerTemplate().valueReplaceUtil;
        auto language = self->isa();
        auto building = language->getPrintImage_CMD(request);
        bytes = co_await building;
    } catch (...) {
        NPLogger::error(QStringLiteral("打印失败: ") + exceptionText(std::current_exception()));
        // Nothing has been written yet at this point: the label fails and the lock goes with the
        // guard.
        job->progress.fail(std::current_exception());
        co_return;
    }
    const qint64 length = bytes.size();
    const qint64 startedMs = QDateTime::currentMSecsSinceEpoch();
    // The text form of a job is cut to its first part: a whole page is large.
    NPLogger::trace([&] {
        constexpr qsizetype kShown = 256;
        QString text = QString::fromLatin1(bytes.left(kShown));
        if (bytes.size() > kShown)
            text += QStringLiteral("…(") + QString::number(bytes.size()) + QStringLiteral(" bytes)");
        return text;
    });
    NPLogger::trace([&] {
        return QStringLiteral("打印任务： null 开始发送数据  长度：") + QString::number(length) +
               QStringLiteral(" 时间：") + nowText();
    });
    // Turns the callbacks into something to await. Either end of the write completes it, and both
    // check first so that it is completed only once.
    Completer<void> finished;
    Stream<double> progress = self->m_connector->writeToDevice(bytes);
    progress.listen([job, length](const double& p) { job->progress.add(ProgressType::writeToPrinter, p, length); },
                    [job, guard, finished](std::exception_ptr error) mutable {
                        // An error arriving after the write has ended is dropped, since the
                        // label's stream and the lock are already settled.
                        if (finished.isCompleted()) return;
                        NPLogger::error(QStringLiteral("打印失败: ") + exceptionText(error));
                        // The label ends with its error so nobody waits for it any longer.
                        job->progress.fail(error);
                        guard->unlock();
                        finished.complete();
                    },
                    [self, job, guard, finished, length, startedMs]() mutable {
                        const QDateTime now = QDateTime::currentDateTime();
                        self->m_sendFinishedTimes[0] = now;
                        NPLogger::trace([&] {
                            return QStringLiteral("打印任务： null 结束发送数据  时间：") + nowText() +
                                   QStringLiteral(" 长度：") + QString::number(length) + QStringLiteral(" 用时：") +
                                   QString::number(now.toMSecsSinceEpoch() - startedMs) + QStringLiteral(" ms");
                        });
                        // The label's stream is closed before the after-print step runs, so an
                        // error in that step can no longer fail the label.
                        job->progress.close();
                        guard->unlock();
                        if (!finished.isCompleted()) finished.complete();
                        // Queued in this turn, before the caller can start the next label.
                        [](std::shared_ptr<PrinterCommands> session) -> QCoro::Task<void> {
                            // The session comes in as a parameter, not a capture: the lambda
                            // object is gone at the end of the statement, while the coroutine may
                            // still be suspended and keeps its own copies of parameters. Errors
                            // are only logged, because no one awaits this task.
                            try {
                                co_await session->afterEveryPrint();
                            } catch (const std::exception& e) {
                                NPLogger::error(QStringLiteral("打印后置任务失败: ") + QString::fromUtf8(e.what()));
                            }
                        }(self);
                    });
    // Keeps this coroutine, and with it the bytes being sent, in place until the write has ended
    // or failed.
    co_await finished.future();
}

// --- per-label steps ------------------------------------------------------------------------

QCoro::Task<bool> PrinterCommands::beforeEveryPrint(int pageWidth, QByteArray dotBytes, int imageWidth, int x, int y,
                                                    int xr, int yr) {
    auto keep = shared_from_this();
    const DeviceISA language = deviceIsa();
    if (language == DeviceISA::KPL) {
        const bool ok = co_await beforeEveryPrintInKPL(pageWidth, imageWidth, x, y, xr, yr);
        co_return ok;
    }
    if (language == DeviceISA::VXLINK || language == DeviceISA::VXLINK_A4) {
        auto step = beforeEveryPrintInVXLINK(std::move(dotBytes));
        const bool ok = co_await step;
        co_return ok;
    }
    // The other languages need no preparation, and true lets the write go ahead.
    co_return true;
}

QCoro::Task<bool> PrinterCommands::afterEveryPrint() {
    auto keep = shared_from_this();
    const DeviceISA language = deviceIsa();
    if (language == DeviceISA::KPL) {
        // The outcome is not looked at, so for KPL this step reports true once the command has
        // been written.
        co_await startPaperLocateWithoutResponse();
        co_return true;
    }
    if (language == DeviceISA::VXLINK || language == DeviceISA::VXLINK_A4) {
        const bool ok = co_await afterEveryPrintInVXLINK();
        co_return ok;
    }
    co_return true;
}

QCoro::Task<bool> PrinterCommands::beforeEveryPrintInKPL(int pageWidth, int imageWidth, int x, int y, int xr, int yr) {
    auto keep = shared_from_this();
    const int dpm = dotsPerMM();
    // The steps depend on their order: canvas width, blank feed at zero print width, real print
    // width, then horizontal shift. Their results are not checked.
    auto canvas = setCanvasWidthWithoutResponse(KPL::getWidthParam(pageWidth, dpm));
    co_await canvas;
    // KPL gets the vertical offset as paper feed, one blank line record per dot row: y = 10 and yr
    // = 6 send 16 records in a single write. Zero or a negative sum feeds nothing.
    const int feed = y + yr;
    if (feed > 0) {
        auto zeroWidth = setPrintWidthWithoutReponse(0);
        co_await zeroWidth;
        QByteArray lines;
        lines.reserve(2 * feed);
        for (int i = 0; i < feed; ++i) lines.append(KPL::blankLineRecord());
        auto feeding = writeDataWithoutResponse(lines);
        co_await feeding;
    }
    // Must follow the feed, which leaves the print width at 0; the image would otherwise be
    // printed with no width.
    auto width = setPrintWidthWithoutReponse(KPL::getWidthParam(imageWidth, dpm));
    co_await width;
    const int sum = x + xr;
    // Rounds down to whole millimetres. Integer division alone goes towards zero, so negative sums
    // are handled separately: at 8 dots per mm, 15 gives 1, -1 gives -1 and -9 gives -2.
    const int xMm = sum >= 0 ? sum / dpm : -((-sum + dpm - 1) / dpm);
    co_await setXReferenceWithoutResponse(xMm);
    co_return true;
}

QCoro::Task<bool> PrinterCommands::beforeEveryPrintInVXLINK(QByteArray dotBytes) {
    auto keep = shared_from_this();
    auto language = std::dynamic_pointer_cast<Vxlink>(isa());
    const CMDResponseHelper quality = language->setPrintQualityResponseHelper();
    auto qualityStep = writeDataWithResponse<bool>(
        VXLinkFuncDefines::setPrintQuality().requestBytes(),
        [quality](const QByteArray& reply) { return quality.parseContentAs<bool>(reply).value_or(false); });
    const bool qualityOk = co_await qualityStep;
    // The number is used up even if the printer refuses the task, so no number is given out twice.
    const int task = s_printTaskCounter++;
    const CMDResponseHelper start = language->startPrintTaskResponseHelper();
    auto startStep = writeDataWithResponse<bool>(
        VXLinkFuncDefines::startPrintTask(dotBytes.size(), task).requestBytes(),
        [start](const QByteArray& reply) { return start.parseContentAs<bool>(reply).value_or(false); });
    const bool startOk = co_await startStep;
    // Checked only here, so the start command is sent even after a refused quality setting; either
    // refusal stops the label.
    co_return qualityOk&& startOk;
}

QCoro::Task<bool> PrinterCommands::afterEveryPrintInVXLINK() {
    auto keep = shared_from_this();
    auto language = std::dynamic_pointer_cast<Vxlink>(isa());
    const CMDResponseHelper finish = language->finishPrintTaskResponseHelper();
    auto finishStep = writeDataWithResponse<std::optional<VxlinkFinishPrintResponse>>(
        VXLinkFuncDefines::finishPrintTask(s_printTaskCounter - 1).requestBytes(),
        [finish](const QByteArray& reply) { return finish.parseRawAs<VxlinkFinishPrintResponse>(reply); },
        kFinishTaskLimit);
    const auto response = co_await finishStep;
    // A missing or unreadable reply is treated like a failed result. The exception ends in the
    // handler in writeJob, which logs it.
    if (!response || response->printResult != 0) throw NorvoPrinterError("打印任务数据发送完成命令执行失败");
    co_return true;
}

// --- job hooks -------------------------------------------------------------------------------

QCoro::Task<bool> PrinterCommands::beforePrint(PrinterSetting setting) {
    auto keep = shared_from_this();
    // For an IPP device preparing means opening the streamed job that the labels are then written
    // into.
    if (deviceIsa() == DeviceISA::IPP) {
        auto opening = beforePrintInAp(setting);
        co_return co_await opening;
    }
    if (deviceIsa() != DeviceISA::KPL) co_return true;
    const std::optional<bool> paper = co_await setPaperType(setting.paperType);
    // Only an explicit false stops the job. nullopt, meaning no readable verdict, compares unequal
    // to false, so printing goes on.
    if (paper == false) co_return false;
    const std::optional<bool> density = co_await setDensity(setting.density);
    if (density == false) co_return false;
    // Paper type and density are set before the start command, and the withdrawal follows it; the
    // first refusal skips the rest.
    const std::optional<bool> start = co_await startPrint();
    if (start == false) co_return false;
    const std::optional<bool> withdraw = co_await firstTaskPaperWithdrawal();
    if (withdraw == false) co_return false;
    co_return true;
}

QCoro::Task<bool> PrinterCommands::afterPrint() {
    auto keep = shared_from_this();
    if (deviceIsa() == DeviceISA::IPP) {
        auto ending = afterPrintInAp();
        co_return co_await ending;
    }
    if (deviceIsa() != DeviceISA::KPL) co_return true;
    // The closing feed is sent while the print is still open, so it has to come before endPrint. A
    // refusal leaves endPrint unsent.
    const std::optional<bool> formfeed = co_await endTaskFormfeed();
    if (formfeed == false) co_return false;
    const std::optional<bool> end = co_await endPrint();
    if (end == false) co_return false;
    co_return true;
}

// The base session has no IPP job to open and so refuses; IppPrinterCommands overrides this hook
// and the two below.
QCoro::Task<bool> PrinterCommands::beforePrintInAp(PrinterSetting) { co_return false; }

QCoro::Task<bool> PrinterCommands::afterPrintInAp() { co_return true; }

QCoro::Task<std::optional<bool>> PrinterCommands::cancelPrintJobInAp(int) { co_return std::nullopt; }

// --- KPL job commands ------------------------------------------------------------------------

QCoro::Task<std::optional<bool>> PrinterCommands::kplCommandWithReply(QByteArray command, CMDResponseHelper helper) {
    auto keep = shared_from_this();
    auto exchangeStep = writeDataWithResponse<std::optional<bool>>(
        std::move(command), [helper](const QByteArray& reply) -> std::optional<bool> {
            // A helper without a parser has no way to judge the reply, which must not look like a
            // refusal to beforePrint or afterPrint.
            if (!helper.hasParser()) return std::nullopt;
            return helper.parseContentAs<bool>(reply);
        });
    auto verdict = co_await exchangeStep;
    co_return verdict;
}

QCoro::Task<std::optional<bool>> PrinterCommands::kplWriteUnderRequestLock(QByteArray command) {
    auto keep = shared_from_this();
    // The guard lives until the coroutine ends, so the lock covers the whole write and commands
    // sent this way go out one at a time.
    auto guard = co_await m_requestLock.scopedLock();
    auto write = writeDataWithoutResponse(std::move(command));
    co_await write;
    co_return true;
}

// For KPL the result is the printer's own verdict. For the other languages no reply is read, and
// true says only that the command was written.
QCoro::Task<std::optional<bool>> PrinterCommands::setPaperType(PaperType paperType) {
    auto keep = shared_from_this();
    auto language = isa();
    if (auto kpl = std::dynamic_pointer_cast<KPL>(language)) {
        auto step = kplCommandWithReply(kpl->getSetPaperType_CMD(paperType), kpl->setPaperTypeResponseHelper());
        auto v = co_await step;
        co_return v;
    }
    auto write = writeDataWithoutResponse(language->getSetPaperType_CMD(paperType));
    co_await write;
    co_return true;
}

// Follows the same rule as setPaperType: a verdict for KPL, plain true after the write for the
// rest.
QCoro::Task<std::optional<bool>> PrinterCommands::setDensity(int density) {
    auto keep = shared_from_this();
    auto language = isa();
    if (auto kpl = std::dynamic_pointer_cast<KPL>(language)) {
        auto step = kplCommandWithReply(kpl->getSetDensity_CMD(density), kpl->setDensityResponseHelper());
        auto v = co_await step;
        co_return v;
    }
    auto write = writeDataWithoutResponse(language->getSetDensity_CMD(density));
    co_await write;
    co_return true;
}

// Defines a member that sends one parameterless KPL command and returns its verdict. In a session
// with another language it sends nothing and returns nullopt, which the job hooks do not take as a
// failure.
#define QP_KPL_REPLY_COMMAND(name, cmd, helper)                     \
    QCoro::Task<std::optional<bool>> PrinterCommands::name() {      \
        auto keep = shared_from_this();                             \
        auto kpl = std::dynamic_pointer_cast<KPL>(isa());           \
        if (!kpl) co_return std::nullopt;                           \
        auto step = kplCommandWithReply(kpl->cmd(), kpl->helper()); \
        auto v = co_await step;                                     \
        co_return v;                                                \
    }

// The first two commands open a job in beforePrint and the last two close it in afterPrint, in the
// order listed here.
QP_KPL_REPLY_COMMAND(startPrint, getStartPrint_CMD, startPrintResponseHelper)
QP_KPL_REPLY_COMMAND(firstTaskPaperWithdrawal, getFirstTaskPaperWithdrawal_CMD, firstTaskPaperWithdrawalResponseHelper)
QP_KPL_REPLY_COMMAND(endTaskFormfeed, getEndTaskFormfeed_CMD, endTaskFormfeedResponseHelper)
QP_KPL_REPLY_COMMAND(endPrint, getEndPrint_CMD, endPrintResponseHelper)

#undef QP_KPL_REPLY_COMMAND

QCoro::Task<std::optional<bool>> PrinterCommands::setCanvasWidthWithoutResponse(int mm) {
    auto keep = shared_from_this();
    auto kpl = std::dynamic_pointer_cast<KPL>(isa());
    // Without KPL nothing is sent; nullopt tells that apart from true, which stands for a written
    // command. The methods below do the same.
    if (!kpl) co_return std::nullopt;
    auto step = kplWriteUnderRequestLock(kpl->getSetCanvasWidthWithoutResponse_CMD(mm));
    auto v = co_await step;
    co_return v;
}

QCoro::Task<std::optional<bool>> PrinterCommands::setPrintWidthWithoutReponse(int mm) {
    auto keep = shared_from_this();
    auto kpl = std::dynamic_pointer_cast<KPL>(isa());
    if (!kpl) co_return std::nullopt;
    // A width of 0 is a valid argument: beforeEveryPrintInKPL uses it while feeding blank lines.
    auto step = kplWriteUnderRequestLock(kpl->getSetPrintWidthWithoutResponse_CMD(mm));
    auto v = co_await step;
    co_return v;
}

QCoro::Task<std::optional<bool>> PrinterCommands::startPaperLocateWithoutResponse() {
    auto keep = shared_from_this();
    auto kpl = std::dynamic_pointer_cast<KPL>(isa());
    if (!kpl) co_return std::nullopt;
    auto step = kplWriteUnderRequestLock(kpl->getStartPaperLocateWithoutResponse_CMD());
    auto v = co_await step;
    co_return v;
}

// The value may be negative, since it comes from the image offset plus the reference shift,
// rounded down to whole millimetres.
QCoro::Task<std::optional<bool>> PrinterCommands::setXReferenceWithoutResponse(int mm) {
    auto keep = shared_from_this();
    auto kpl = std::dynamic_pointer_cast<KPL>(isa());
    if (!kpl) co_return std::nullopt;
    auto write = writeDataWithoutResponse(kpl->getSetXReferenceWithoutResponse_CMD(mm));
    co_await write;
    co_return true;
}

}  // namespace qp
