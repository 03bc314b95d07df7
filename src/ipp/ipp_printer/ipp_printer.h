// The IPP client of one Wi-Fi access-point printer, and the streamed print job: Create-Job, then one
// Send-Document request whose chunked body carries a PWG raster document page by page.
//
//     IppPrinter printer{host, port};
//     auto job = co_await IppPrinterStreamExt::startPrintStreamJob(printer, density, dotted, heightDots,
//                                                                  paper, widthDots, heightMm, widthMm, speed);
//     if (job) {
//         job->sendGrayImage(pixels, 300, 300, rows, columns);   // queued at once
//         job->complete();                                         // ends the body
//         co_await job->sendDoneFuture();                           // the printer's answer
//     }
#pragma once

#include <qcoro/qcorotask.h>

#include <memory>
#include <utility>

#include "fluxon_component/async/completer.h"
#include "fluxon_component/async/stream.h"
#include "ipp/ipp/ipp_package.h"
#include "ipp/models/ipp_models.h"
#include "rasterpage/pwg.h"

namespace qp {

// What the client reads from each answer; pure functions over a decoded response. Attributes of the
// wrong kind fail with IppTypeError; integers are brought into int by saturation.
namespace IppPrinterAnswer {
// printer-state and every printer-state-reasons attribute; none when refused or without a known state.
std::optional<IppPrinterStateResponse> printerState(const IppPackage& answer);
// A text printer attribute; none when refused, absent or without a value.
std::optional<IppBaseResponse<QString>> printerText(const IppPackage& answer, const QString& name);
// The job-id of an accepted job; none when refused, absent or without a value.
std::optional<int> jobId(const IppPackage& answer);
// (job-state, job-media-sheets-completed), whatever the status.
std::pair<std::optional<IppJobState>, std::optional<int>> jobAttributes(const IppPackage& answer);
}  // namespace IppPrinterAnswer

class IppPrinter {
  public:
    IppPrinter(QString host, int port) : host_(std::move(host)), port_(port) {}

    const QString& host() const { return host_; }
    int port() const { return port_; }

    // Each call sends one request; transport and decoding failures throw, a refusal gives none/false.
    QCoro::Task<std::optional<IppPrinterStateResponse>> getPrinterState() const;
    QCoro::Task<std::optional<IppBaseResponse<QString>>> getPrinterFirmwareVersion() const;
    QCoro::Task<std::optional<IppBaseResponse<QString>>> getPrinterSN() const;
    QCoro::Task<std::optional<IppBaseResponse<int>>> createJob(int density, bool lineDotted, int paperType, int speed,
                                                               double height, double width) const;
    // `data` is the document before compression; it is sent gzip-compressed.
    QCoro::Task<std::optional<IppPrintJobResponse>> printJob(QByteArray data, int density, bool lineDotted,
                                                             int paperType, int speed, double height,
                                                             double width) const;
    QCoro::Task<bool> cancelJob(int jobId) const;
    // The status of the answer is not looked at: (job-state, job-media-sheets-completed).
    QCoro::Task<std::pair<std::optional<IppJobState>, std::optional<int>>> getJobAttribuutes(int jobId) const;

    bool operator==(const IppPrinter&) const = default;

  private:
    QString host_;
    int port_;
};

// One open streamed job. Shared between the session and the running Send-Document request.
class IppPrinterTaskStream {
  public:
    IppPrinterTaskStream(int jobId, std::pair<int, int> pageSizeInDots, Stream<QByteArray> bodyController);

    int jobId() const { return jobId_; }
    std::pair<int, int> pageSizeInDots() const { return pageSizeInDots_; }  // (width, height)
    const Pwg& document() const { return document_; }
    Stream<QByteArray> bodyController() const { return bodyController_; }

    // Adds one grey page (one byte per pixel, rows top to bottom) to the open body at once. Throws
    // "任务已完成，无法发送更多数据" once the job has finished, and StateError once the body is closed.
    void sendGrayImage(const QByteArray& pixels, int xResolution, int yResolution, int height, int width);
    // Ends the document body; the printer answers the Send-Document request after it.
    void complete();

    // Finished: the printer answered (successfully or not) or the request failed.
    bool isSendDone() const { return sendDone_.isCompleted(); }
    // Completes when the printer accepted the document; fails with SendDocumentInStreamFailed otherwise.
    QCoro::Task<void> sendDoneFuture() const { return sendDone_.future(); }
    Completer<void> sendDone() const { return sendDone_; }

  private:
    int jobId_;
    std::pair<int, int> pageSizeInDots_;
    Pwg document_;
    Stream<QByteArray> bodyController_;
    Completer<void> sendDone_;
};

namespace IppPrinterStreamExt {
// Create-Job, then an open Send-Document request; none (and nothing more sent) when the printer gives
// no job id.
QCoro::Task<std::shared_ptr<IppPrinterTaskStream>> startPrintStreamJob(IppPrinter printer, int density, bool lineDotted,
                                                                       int pageHeightDots, int paperType,
                                                                       int pageWidthDots, double height, double width,
                                                                       int speed);
}  // namespace IppPrinterStreamExt

}  // namespace qp
