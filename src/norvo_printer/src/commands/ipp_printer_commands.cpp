#include "norvo_printer/src/commands/ipp_printer_commands.h"

#include "fluxon_component/async/event_loop_post.h"
#include "norvo_printer/isa/kpl.h"
#include "norvo_printer/utils/np_logger.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>

namespace qp {

namespace {

QCoro::Task<void> nextTurn()
{
    Completer<void> turn;
    postToEventLoop([turn]() mutable { turn.complete(); });
    auto waiting = turn.future();
    co_await std::move(waiting);
}

QString errorText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace

int PrinterSettingSpeedExt::ippSpeed(double speed)
{
    return static_cast<int>(std::round((speed - 0.5) * 2));
}

IppPrinterCommands::IppPrinterCommands(BaseConnector *connector, PrinterDeviceModelPtr model, IppPrinter printer)
    : PrinterCommands(connector, std::move(model), false), m_ippPrinter(std::move(printer))
{
}

std::shared_ptr<IppPrinterCommands> IppPrinterCommands::create(BaseConnector *connector, PrinterDeviceModelPtr model)
{
    if (!model || !model->ippDeviceModel)
        throw std::invalid_argument("IppPrinterCommands needs a device with an IPP record");
    IppPrinter printer(model->ippDeviceModel->host, model->ippDeviceModel->port);
    return std::shared_ptr<IppPrinterCommands>(new IppPrinterCommands(connector, std::move(model), std::move(printer)));
}

int IppPrinterCommands::excessRows(const BasePrinterInfoTemplate &t, int H, int dpm)
{
    const auto real = t.realPixelWidthInMM();
    if (!t.hasRealDpi() || !real || *real <= 0)
        return 0;
    return H - static_cast<int>(std::floor((static_cast<double>(H) / dpm) / *real));
}

cv::Mat IppPrinterCommands::layoutImageToPaper(const cv::Mat &image, int x, int y, int H, int W, int xr, int yr,
                                               int excess)
{
    cv::Mat canvas(H, W, CV_8UC1, cv::Scalar(255));
    cv::Mat grey;
    if (image.channels() == 1)
        grey = image;
    else
        cv::cvtColor(image, grey, image.channels() == 4 ? cv::COLOR_BGRA2GRAY : cv::COLOR_BGR2GRAY);
    // Paste with the parts outside the page cut off.
    const cv::Rect target(x + xr, y + yr, grey.cols, grey.rows);
    const cv::Rect visible = target & cv::Rect(0, 0, W, H);
    if (visible.area() > 0)
        grey(cv::Rect(visible.x - target.x, visible.y - target.y, visible.width, visible.height)).copyTo(canvas(visible));
    if (excess <= 0 || H <= 0)
        return canvas;
    excess = std::min(excess, H);

    // The content's rows: top inclusive, bottom exclusive; the whole canvas when it is blank.
    int top = 0, bottom = H;
    cv::Mat dark = canvas < 255;
    if (cv::countNonZero(dark) > 0) {
        const cv::Rect box = cv::boundingRect(dark);
        top = box.y;
        bottom = box.y + box.height;
    }
    std::vector<bool> drop(size_t(H), false);
    if (top >= excess) {
        for (int r = 0; r < excess; ++r)
            drop[size_t(r)] = true;
    } else if (H - bottom >= excess - top) {
        for (int r = 0; r < H; ++r)
            drop[size_t(r)] = r < top || r >= top + (H - excess);
    } else {
        for (int r = 0; r < H; ++r)
            drop[size_t(r)] = r < top || r >= bottom;
        const int n = excess - (H - bottom) - top;
        const int kept = bottom - top;
        const int step = n > 0 ? kept / n : 0;
        for (int i = 0; i < n && step > 0; ++i)
            drop[size_t(top + step / 2 + i * step)] = true;
    }
    cv::Mat page;
    for (int r = 0; r < H; ++r) {
        if (!drop[size_t(r)])
            page.push_back(canvas.row(r));
    }
    return page;
}

Stream<ProgressInPrint> IppPrinterCommands::printSizeFitDotsBytes(ImageAfterDither image,
                                                                  ImageOnPaperSetting imageOnPaper,
                                                                  PrinterSetting setting, PrintRotateType rotate)
{
    Stream<ProgressInPrint> progress;
    progress.add(ProgressInPrint{ProgressType::compress, 0});
    const PrintRotateType deviceRotate = getDeviceRotateType(rotate);
    auto self = std::static_pointer_cast<IppPrinterCommands>(shared_from_this());
    runApJob(self, image.copy(), imageOnPaper.offset, setting, deviceRotate, progress);
    return progress;
}

QCoro::Task<void> IppPrinterCommands::runApJob(std::shared_ptr<IppPrinterCommands> self, ImageAfterDither image,
                                               QPointF offsetMm, PrinterSetting setting, PrintRotateType deviceRotate,
                                               Stream<ProgressInPrint> progress)
{
    auto fail = [&progress](std::exception_ptr e) {
        if (!progress.isClosed()) {
            progress.addError(e);
            progress.close();
        }
    };
    auto add = [&progress](ProgressType t, double p) {
        if (!progress.isClosed())
            progress.add(ProgressInPrint{t, p});
    };
    co_await nextTurn();
    try {
        cv::Mat mat = image.mat();
        const int w0 = mat.cols, h0 = mat.rows;
        if (deviceRotate != PrintRotateType::rotate180) {
            add(ProgressType::compress, 50);
            const int code = deviceRotate == PrintRotateType::rotate0    ? cv::ROTATE_180
                             : deviceRotate == PrintRotateType::rotate90 ? cv::ROTATE_90_COUNTERCLOCKWISE
                                                                         : cv::ROTATE_90_CLOCKWISE;
            cv::Mat turned;
            cv::rotate(mat, turned, code);
            mat = turned;
        }
        add(ProgressType::compress, 100);
        add(ProgressType::dither, 0);
        add(ProgressType::dither, 100);
        add(ProgressType::writeToPrinter, 0);

        const int dpm = self->dotsPerMM();
        const QSizeF pageMm = setting.rotatedPageSize(deviceRotate);
        const int W = static_cast<int>(std::ceil(pageMm.width() * dpm));
        const int H = static_cast<int>(std::ceil(pageMm.height() * dpm));
        const int ox = static_cast<int>(std::round(offsetMm.x() * dpm));
        const int oy = static_cast<int>(std::round(offsetMm.y() * dpm));
        int x = 0, y = 0;
        switch (deviceRotate) {
        case PrintRotateType::rotate0: x = W - ox - w0; y = H - oy - h0; break;
        case PrintRotateType::rotate90: x = W - oy - h0; y = ox; break;
        case PrintRotateType::rotate180: x = ox; y = oy; break;
        case PrintRotateType::rotate270: x = oy; y = H - ox - w0; break;
        }
        const int xr = static_cast<int>(std::round(setting.xReference * dpm));
        const int yr = static_cast<int>(std::round(setting.yReference * dpm));
        const cv::Mat page =
            layoutImageToPaper(mat, x, y, H, W, xr, yr, excessRows(self->printerTemplate(), H, dpm));

        const int resolution = dpm == 8 ? 200 : 300;
        if (!self->m_printTaskStream) {
            std::vector<uchar> png;
            if (!cv::imencode(".png", page, png))
                throw NorvoPrinterError("PNG encoding of the label page failed");
            const QByteArray pngBytes(reinterpret_cast<const char *>(png.data()), qsizetype(png.size()));
            const double heightMm = static_cast<double>(H) / dpm;
            const double widthMm = static_cast<double>(W) / dpm;
            auto sending = self->m_ippPrinter.printJob(
                pngBytes, setting.density, setting.autoDottedType == AutoDottedType::on,
                PaperTypeKPLExt::kplValue(setting.paperType), PrinterSettingSpeedExt::ippSpeed(setting.speed),
                heightMm, widthMm);
            const auto accepted = co_await std::move(sending);
            if (accepted) {
                add(ProgressType::writeToPrinter, 100);
                progress.close();
            } else {
                fail(std::make_exception_ptr(ApPrinterPrintJobFailed()));
            }
            co_return;
        }
        // The page's grey pixels go straight into the open document (the same pixels a PNG round
        // trip would give back).
        cv::Mat continuous = page.isContinuous() ? page : page.clone();
        const QByteArray pixels(reinterpret_cast<const char *>(continuous.data),
                                qsizetype(continuous.total()));
        self->m_printTaskStream->sendGrayImage(pixels, resolution, resolution, continuous.rows, continuous.cols);
        add(ProgressType::writeToPrinter, 100);
        progress.close();
    } catch (...) {
        NPLogger::error(QStringLiteral("打印失败: ") + errorText(std::current_exception()));
        fail(std::current_exception());
    }
}

QCoro::Task<std::pair<std::optional<IppJobState>, std::optional<int>>> IppPrinterCommands::getJobState(int jobId)
{
    auto asking = m_ippPrinter.getJobAttribuutes(jobId);
    co_return co_await std::move(asking);
}

QCoro::Task<bool> IppPrinterCommands::beforePrintInAp(PrinterSetting setting)
{
    auto keep = std::static_pointer_cast<IppPrinterCommands>(shared_from_this());
    const int dpm = dotsPerMM();
    const int widthDots = static_cast<int>(dpm * setting.paperWidth);
    const int heightDots = static_cast<int>(setting.paperHeight * dpm);
    auto opening = IppPrinterStreamExt::startPrintStreamJob(
        m_ippPrinter, setting.density, setting.autoDottedType == AutoDottedType::on, heightDots,
        PaperTypeKPLExt::kplValue(setting.paperType), widthDots, setting.paperHeight, setting.paperWidth,
        PrinterSettingSpeedExt::ippSpeed(setting.speed));
    auto stream = co_await std::move(opening);
    m_printTaskStream = stream;
    co_return stream != nullptr;
}

QCoro::Task<bool> IppPrinterCommands::afterPrintInAp()
{
    if (m_printTaskStream)
        m_printTaskStream->complete();
    co_return true;
}

QCoro::Task<std::optional<bool>> IppPrinterCommands::cancelPrintJobInAp(int jobId)
{
    if (!m_printTaskStream)
        co_return std::nullopt;
    auto keep = shared_from_this();
    auto cancelling = m_ippPrinter.cancelJob(jobId);
    const bool cancelled = co_await std::move(cancelling);
    co_return cancelled;
}

bool IppPrinterCommands::hasSendDocumentDoneInAp() const
{
    return m_printTaskStream && m_printTaskStream->isSendDone();
}

QCoro::Task<std::optional<PrinterStateList>> IppPrinterCommands::getPrinterStateFromIpp()
{
    auto asking = m_ippPrinter.getPrinterState();
    const auto response = co_await std::move(asking);
    if (!response || response->printerStateReasons.empty())
        co_return std::nullopt;
    PrinterStateList states;
    for (IppPrinterStateReason reason : response->printerStateReasons) {
        switch (reason) {
        case IppPrinterStateReason::mediaEmptyReport: states.push_back(PrinterState::outOfPaper); break;
        case IppPrinterStateReason::coverOpen: states.push_back(PrinterState::lidOpen); break;
        case IppPrinterStateReason::spoolAreaFull: states.push_back(PrinterState::printing); break;
        default: states.push_back(PrinterState::normal); break;
        }
    }
    co_return states;
}

QCoro::Task<std::optional<QString>> IppPrinterCommands::getFirmwareVersionFromIpp()
{
    auto asking = m_ippPrinter.getPrinterFirmwareVersion();
    const auto response = co_await std::move(asking);
    if (!response)
        co_return std::nullopt;
    co_return response->value;
}

QCoro::Task<std::optional<QString>> IppPrinterCommands::getSNFromIpp()
{
    auto asking = m_ippPrinter.getPrinterSN();
    const auto response = co_await std::move(asking);
    if (!response)
        co_return std::nullopt;
    co_return response->value.trimmed();
}

} // namespace qp
