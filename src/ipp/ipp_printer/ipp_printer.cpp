/*
 * Sends the IPP requests of one printer and turns each decoded answer into a small result. The
 * query and job methods of IppPrinter build a request, run it through send, await the package and
 * hand it to an IppPrinterAnswer function or test its status. A streamed job begins with
 * createJob; its id then goes into a Send-Document request whose body is a Stream shared by
 * IppPrinterTaskStream and the running request. sendGrayImage puts pages into that body, complete
 * closes it, and runSendDocument reports the printer's answer through the task's completer.
 */
#include "ipp/ipp_printer/ipp_printer.h"

#include <QDebug>

#include "fluxon_component/values/saturating_cast.h"
#include "ipp/ipp/ipp_request_package.h"

namespace qp {

namespace {

QString portText(int port) { return QString::number(port); }

// Takes the value only if it was decoded as qint64. A text such as "3" is not converted but
// throws, so a wrongly typed answer cannot pass for a number.
qint64 takeInt(const IppAttributeResponse& a) {
    if (const auto* v = std::get_if<qint64>(&a.decodedValue())) {
        return *v;
    }
    throw IppTypeError("IPP attribute " + a.name().toStdString() + " is not an integer: " + a.toString().toStdString());
}

QString takeText(const IppAttributeResponse& a) {
    if (const auto* v = std::get_if<QString>(&a.decodedValue())) {
        return *v;
    }
    throw IppTypeError("IPP attribute " + a.name().toStdString() + " is not a text: " + a.toString().toStdString());
}

// The request is taken by value so that it lives in the coroutine frame until the answer arrives.
// Callers pass a temporary that is gone before they await the task, so a reference parameter would
// dangle.
template <typename Request>
QCoro::Task<IppPackage> send(Request request) {
    auto pending = request.request();
    co_return co_await std::move(pending);
}

}  // namespace

// Collects the reasons first and reads printer-state last. Without a state that maps to the table
// the collected reasons are dropped too, and a reason that is not a text throws before the state
// is looked at.
std::optional<IppPrinterStateResponse> IppPrinterAnswer::printerState(const IppPackage& answer) {
    if (!answer.isSuccessful()) {
        return std::nullopt;
    }
    IppPrinterStateResponse result;
    // Additional values carry an empty name, so only the first value of a multi-valued attribute is seen.
    for (const auto& attribute : answer.printerAttributes) {
        if (attribute->name() == QLatin1String("printer-state-reasons")) {
            if (auto r = std::dynamic_pointer_cast<const IppAttributeResponse>(attribute)) {
                result.printerStateReasons.push_back(IppPrinterStateReasonExt::from(takeText(*r)));
            }
        }
    }
    const auto state = ippFindResponseAttribute(answer.printerAttributes, QStringLiteral("printer-state"));
    if (!state) {
        return std::nullopt;
    }
    // Saturation keeps an oversized number from wrapping into a valid code: 4294967299 cut to 32
    // bits would be 3, idle, whereas clamped to the int maximum it matches no entry and gives
    // none.
    const auto mapped = kIppPrinterStateTable.fromCode(saturatingCast<int>(takeInt(*state)));
    if (!mapped) {
        return std::nullopt;
    }
    result.printerState = *mapped;
    return result;
}

std::optional<IppBaseResponse<QString>> IppPrinterAnswer::printerText(const IppPackage& answer, const QString& name) {
    if (!answer.isSuccessful()) {
        return std::nullopt;
    }
    const auto a = ippFindResponseAttribute(answer.printerAttributes, name);
    // An attribute may be present without a value. That has to be caught here, since takeText
    // would throw on it instead of giving none.
    if (!a || std::holds_alternative<std::monostate>(a->decodedValue())) {
        return std::nullopt;
    }
    return IppBaseResponse<QString>{takeText(*a)};
}

std::optional<int> IppPrinterAnswer::jobId(const IppPackage& answer) {
    if (!answer.isSuccessful()) {
        return std::nullopt;
    }
    const auto id = ippFindResponseAttribute(answer.jobAttributes, QStringLiteral("job-id"));
    if (!id || std::holds_alternative<std::monostate>(id->decodedValue())) {
        return std::nullopt;
    }
    return saturatingCast<int>(takeInt(*id));
}

// Unlike the other readers this one skips the status check, so a refused answer gives whatever job
// attributes it holds. The two values are independent: either may be none while the other is set.
// An attribute that is present but not an integer throws.
std::pair<std::optional<IppJobState>, std::optional<int>> IppPrinterAnswer::jobAttributes(const IppPackage& answer) {
    std::optional<IppJobState> state;
    std::optional<int> sheets;
    if (const auto a = ippFindResponseAttribute(answer.jobAttributes, QStringLiteral("job-state"))) {
        state = IppJobStateExt::from(takeInt(*a));
    }
    if (const auto a = ippFindResponseAttribute(answer.jobAttributes, QStringLiteral("job-media-sheets-completed"))) {
        sheets = saturatingCast<int>(takeInt(*a));
    }
    return {state, sheets};
}

// Members are read only while the request is being built, before the first suspension. After the
// await just the local answer is used, and the same holds for the other request methods of this
// class.
QCoro::Task<std::optional<IppPrinterStateResponse>> IppPrinter::getPrinterState() const {
    auto pending = send(IppGetPrinterAttributes(host_, portText(port_)));
    const IppPackage answer = co_await std::move(pending);
    co_return IppPrinterAnswer::printerState(answer);
}

QCoro::Task<std::optional<IppBaseResponse<QString>>> IppPrinter::getPrinterFirmwareVersion() const {
    auto pending = send(IppGetPrinterFirmwareVersion(host_, portText(port_)));
    const IppPackage answer = co_await std::move(pending);
    co_return IppPrinterAnswer::printerText(answer, QStringLiteral("printer-firmware-string-version"));
}

QCoro::Task<std::optional<IppBaseResponse<QString>>> IppPrinter::getPrinterSN() const {
    auto pending = send(IppGetPrinterSN(host_, portText(port_)));
    const IppPackage answer = co_await std::move(pending);
    co_return IppPrinterAnswer::printerText(answer, QStringLiteral("printer-serial-number"));
}

// The parameter order differs from that of IppCreateJob, which takes speed before density and
// width before height. Neighbouring values share a type, so a swapped pair would still compile.
QCoro::Task<std::optional<IppBaseResponse<int>>> IppPrinter::createJob(int density, bool lineDotted, int paperType,
                                                                       int speed, double height, double width) const {
    auto pending = send(IppCreateJob(host_, portText(port_), speed, density, width, height, lineDotted, paperType));
    const IppPackage answer = co_await std::move(pending);
    const auto id = IppPrinterAnswer::jobId(answer);
    if (!id) {
        co_return std::nullopt;
    }
    co_return IppBaseResponse<int>{*id};
}

QCoro::Task<std::optional<IppPrintJobResponse>> IppPrinter::printJob(QByteArray data, int density, bool lineDotted,
                                                                     int paperType, int speed, double height,
                                                                     double width) const {
    auto pending = send(
        IppPrintJob(host_, portText(port_), std::move(data), speed, density, width, height, lineDotted, paperType));
    const IppPackage answer = co_await std::move(pending);
    // A successful status is not enough: an answer without a job-id counts as not accepted. The id
    // itself is not passed on to the caller.
    if (!IppPrinterAnswer::jobId(answer)) {
        co_return std::nullopt;
    }
    co_return IppPrintJobResponse{};
}

QCoro::Task<bool> IppPrinter::cancelJob(int jobId) const {
    auto pending = send(IppCancelJob(host_, portText(port_), jobId));
    const IppPackage answer = co_await std::move(pending);
    co_return answer.isSuccessful();
}

QCoro::Task<std::pair<std::optional<IppJobState>, std::optional<int>>> IppPrinter::getJobAttribuutes(int jobId) const {
    auto pending = send(IppGetJobAttributes(host_, portText(port_), jobId));
    const IppPackage answer = co_await std::move(pending);
    co_return IppPrinterAnswer::jobAttributes(answer);
}

IppPrinterTaskStream::IppPrinterTaskStream(int jobId, std::pair<int, int> pageSizeInDots,
                                           Stream<QByteArray> bodyController)
    : jobId_(jobId), pageSizeInDots_(pageSizeInDots), bodyController_(std::move(bodyController)) {}

// Encodes one page and queues it without waiting for the network. A finished job is tested before
// a closed body, so once both hold the caller gets the error about the finished job.
void IppPrinterTaskStream::sendGrayImage(const QByteArray& pixels, int xResolution, int yResolution, int height,
                                         int width) {
    if (sendDone_.isCompleted()) {
        throw std::runtime_error("任务已完成，无法发送更多数据");
    }
    if (bodyController_.isClosed()) {
        throw StateError("Cannot add event after closing");
    }
    // pageSizeInDots_ is (width, height), so its second member, the height, is passed first.
    document_.addSgray8Image(pixels, width, xResolution, yResolution, height, width, pageSizeInDots_.second,
                             pageSizeInDots_.first);
    // The PWG magic number opens the document once, ahead of the first page. The page count is
    // already 1 here because the page was added just above; later calls see 2 or more and queue
    // only their own page bytes.
    if (document_.pages().size() == 1) {
        bodyController_.add(Pwg::magicNumber());
    }
    bodyController_.add(document_.pages().back().encodedPageBytes());
}

// Closes the body only; the job is finished when the answer completes sendDone_. Between the two,
// sendGrayImage throws StateError.
void IppPrinterTaskStream::complete() { bodyController_.close(); }

namespace {

// Runs the Send-Document request to its end and records the outcome in `done`.
QCoro::Task<void> runSendDocument(IppSendDocumentStream request, Stream<QByteArray> body, Completer<void> done) {
    // No caller awaits this coroutine, so an exception leaving it would reach nobody. It is turned
    // into an error of the completer, where sendDoneFuture delivers it.
    try {
        auto pending = request.streamRequest(std::move(body));
        const IppPackage answer = co_await std::move(pending);
        if (done.isCompleted()) {
            co_return;
        }
        if (answer.isSuccessful()) {
            done.complete();
        } else {
            done.completeError(SendDocumentInStreamFailed(QStringLiteral("发送文档流失败: ") + answer.toString()));
        }
    } catch (const std::exception& e) {
        if (!done.isCompleted()) {
            done.completeError(
                SendDocumentInStreamFailed(QStringLiteral("发送文档流异常: ") + QString::fromUtf8(e.what())));
        }
    }
}

}  // namespace

QCoro::Task<std::shared_ptr<IppPrinterTaskStream>> IppPrinterStreamExt::startPrintStreamJob(
    IppPrinter printer, int density, bool lineDotted, int pageHeightDots, int paperType, int pageWidthDots,
    double height, double width, int speed) {
    auto creating = printer.createJob(density, lineDotted, paperType, speed, height, width);
    // The coroutine suspends here and reads printer again afterwards, which is why printer is a
    // by-value parameter.
    const auto created = co_await std::move(creating);
    if (!created) {
        co_return std::shared_ptr<IppPrinterTaskStream>();
    }
    // The same stream goes to the task, to the request and to the first add, so its copies must
    // refer to one shared queue.
    Stream<QByteArray> body;
    auto task =
        std::make_shared<IppPrinterTaskStream>(created->value, std::make_pair(pageWidthDots, pageHeightDots), body);
    IppSendDocumentStream request(printer.host(), QString::number(printer.port()), created->value);
    // The message goes first; the body holds chunks until the HTTP client reads them.
    body.add(request.package().requestData());
    // The returned task is dropped on purpose: a QCoro task starts at once and keeps running
    // without its handle. Request, body and completer are by-value parameters, so they stay alive
    // in its frame after this function returns.
    runSendDocument(request, body, task->sendDone());  // runs on while pages are added
    co_return task;
}

}  // namespace qp
