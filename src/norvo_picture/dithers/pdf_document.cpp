/*
 * Runs each PDF document in a child process and turns its page queries and renders into coroutines
 * that suspend while the child works. Opening starts the process and makes a channel shared by the
 * document and its calls in progress. Each call queues an encoded request, waits its turn on the
 * channel's lock, then reads standard output until one whole reply is decoded. Replies are matched
 * to requests by order alone, so a timeout, a malformed reply or one of an unexpected kind ends
 * the channel for good: the process is killed and later calls throw the first failure.
 */
#include "norvo_picture/dithers/pdf_document.h"

#include <qcoro/qcorosignal.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QList>
#include <algorithm>
#include <utility>

#include "fluxon_component/async/async_mutex.h"
#include "norvo_picture/dithers/pdf_helper_process.h"
#include "norvo_picture/dithers/pdf_helper_protocol.h"
#include "norvo_picture/utils/worker.h"

namespace qp {

using PdfHelperProtocol::Kind;
using PdfHelperProtocol::Reply;
using PdfHelperProtocol::Request;

// One mutable instance for the process. Program and limits are read when a document is opened, the
// reply deadline at each request, so a change to the deadline also reaches documents already open.
PdfHelperOptions& pdfHelperOptions() {
    static PdfHelperOptions options;
    return options;
}

PdfHelperProcess::PdfHelperProcess() {
    // The helper's messages (and a sanitizer's report) reach the application's own error output.
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // All four signals feed the single one that exchange() waits on; it carries no detail, so the
    // waiter looks at the process state and output again after each wake.
    connect(&process_, &QProcess::started, this, &PdfHelperProcess::changed);
    connect(&process_, &QProcess::readyReadStandardOutput, this, &PdfHelperProcess::changed);
    connect(&process_, &QProcess::finished, this, &PdfHelperProcess::changed);
    connect(&process_, &QProcess::errorOccurred, this, &PdfHelperProcess::changed);
}

PdfHelperProcess::~PdfHelperProcess() {
    // Disconnected first, so that the kill below cannot emit changed() from an object being
    // destroyed. The wait blocks this thread for at most 5 seconds.
    disconnect(&process_, nullptr, this, nullptr);
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

struct PdfDocument::Channel {
    PdfHelperProcess helper;
    PdfHelperProtocol::ReplyReader reader;
    // Taken in the order the requests were made: the helper answers them in that order.
    AsyncMutex lock;
    QList<QByteArray> unsent;  // requests made while the process was still starting
    QString failure;           // why the helper is of no further use; empty while it is

    // Writes the requests not written yet once the process runs.
    void send() {
        QProcess& process = helper.process();
        if (process.state() != QProcess::Running) {
            return;
        }
        for (const QByteArray& request : std::as_const(unsent)) {
            process.write(request);
        }
        unsent.clear();
    }

    [[noreturn]] void fail(const QString& why) {
        // The first reason is kept: a later failure, such as the exit caused by this kill, throws
        // the original text.
        if (failure.isEmpty()) {
            failure = why;
        }
        helper.process().kill();
        throw PdfHelperFailure(failure.toStdString());
    }

    QString endText() {
        QProcess& p = helper.process();
        // Tested before the exit status, which says nothing about a process that never ran.
        if (p.error() == QProcess::FailedToStart) {
            return QStringLiteral("the PDF helper could not start (") + p.program() + QStringLiteral("): ") +
                   p.errorString();
        }
        if (p.exitStatus() == QProcess::CrashExit) {
            return QStringLiteral("the PDF helper was ended (over its CPU time or memory limit, or it crashed)");
        }
        return QStringLiteral("the PDF helper ended with exit code ") + QString::number(p.exitCode());
    }
};

namespace {

// One request and its reply. The request goes out at once (once the process runs), so that the
// helper finds the next request waiting when it has answered the one before; the reply is taken
// after the replies of the requests made before it.
QCoro::Task<Reply> exchange(std::shared_ptr<PdfDocument::Channel> channel, Request request) {
    // Queueing and asking for the lock happen with no suspension between them, so the order of
    // requests and the order of waiters agree.
    if (channel->failure.isEmpty()) {
        channel->unsent.append(PdfHelperProtocol::encodeRequest(request));
        channel->send();
    }
    auto locking = channel->lock.scopedLock();
    AsyncMutex::Guard guard = co_await std::move(locking);
    // The channel may have failed while this call waited its turn; its reply will then never come.
    if (!channel->failure.isEmpty()) {
        throw PdfHelperFailure(channel->failure.toStdString());
    }
    QProcess& process = channel->helper.process();
    // Counted from when the lock is held, so time spent behind earlier requests is not charged to
    // this one. For the first request it includes the start of the process.
    const QDeadlineTimer deadline(pdfHelperOptions().replyDeadline);
    while (true) {
        channel->send();
        std::optional<Reply> reply;
        try {
            // Output is read before the process state is tested, so a complete reply still counts
            // if the helper exited just after writing it.
            channel->reader.append(process.readAllStandardOutput());
            reply = channel->reader.next();
        } catch (const PdfHelperProtocol::ProtocolError& e) {
            channel->fail(QStringLiteral("the PDF helper broke the protocol: ") + QString::fromUtf8(e.what()));
        }
        if (reply) {
            co_return std::move(*reply);
        }
        if (process.state() == QProcess::NotRunning) {
            channel->fail(channel->endText());
        }
        if (deadline.hasExpired()) {
            channel->fail(QStringLiteral("the PDF helper gave no answer within ") +
                          QString::number(pdfHelperOptions().replyDeadline.count()) + QStringLiteral(" ms"));
        }
        // Each wait gets only what is left: with a deadline of 120000 ms, a wake after 50000 ms
        // leaves 70000, so partial output never extends it. The floor of 1 ms keeps the timeout
        // positive, and the next pass reports the expiry.
        auto waiting = qCoro(&channel->helper, &PdfHelperProcess::changed,
                             std::chrono::milliseconds(std::max<qint64>(deadline.remainingTime(), 1)));
        co_await std::move(waiting);
    }
}

// Returns only when the reply is of a listed kind; otherwise fail() throws, so callers may use the
// reply's fields right after it.
void expectKind(PdfDocument::Channel& channel, const Reply& reply, std::initializer_list<Kind> kinds) {
    for (Kind k : kinds) {
        if (reply.kind == k) {
            return;
        }
    }
    channel.fail(QStringLiteral("the PDF helper answered out of turn"));
}

}  // namespace

QCoro::Task<PdfDocument::Opened> PdfDocument::openFile(QString path, std::optional<QString> password) {
    auto channel = std::make_shared<Channel>();
    const PdfHelperOptions& options = pdfHelperOptions();
    const QString program = options.program.isEmpty() ? QCoreApplication::applicationFilePath() : options.program;
    // Does not wait for the start: the open request stays in `unsent` until the process runs, and
    // a failed start is found by exchange() from the process state.
    channel->helper.process().start(program, PdfHelper::arguments(options.limits), QIODevice::ReadWrite);
    Request request;
    request.kind = Kind::open;
    request.path = std::move(path);
    request.password = std::move(password);
    auto asking = exchange(channel, std::move(request));
    const Reply reply = co_await std::move(asking);
    expectKind(*channel, reply, {Kind::opened, Kind::openFailed});
    // No document takes the channel here, so this helper ends with it; another try, say with a
    // password, starts a new process.
    if (reply.kind == Kind::openFailed) {
        co_return Opened{nullptr, reply.error};
    }
    std::shared_ptr<PdfDocument> document(new PdfDocument());
    document->channel_ = std::move(channel);
    document->pageCount_ = reply.pageCount;
    co_return Opened{std::move(document), QString()};
}

PdfDocument::~PdfDocument() = default;

// Turns false when a call meets the failure, not when the process exits: a helper that ends while
// idle is noticed by the next request.
bool PdfDocument::isUsable() const { return channel_->failure.isEmpty(); }

QCoro::Task<QSizeF> PdfDocument::pagePointSize(int index) {
    // This copy keeps the helper alive if the document is released while the call is suspended; no
    // member is touched after that point.
    std::shared_ptr<Channel> channel = channel_;
    Request request;
    request.kind = Kind::pageSize;
    request.index = index;
    auto asking = exchange(channel, request);
    const Reply reply = co_await std::move(asking);
    expectKind(*channel, reply, {Kind::size});
    co_return reply.size;
}

QCoro::Task<PdfPageRender::Outcome> PdfDocument::render(int index, QSize bitmap) {
    std::shared_ptr<Channel> channel = channel_;
    PdfPageRender::Outcome outcome;
    // Refused without asking the helper: the bitmap stays null, the time 0, and the document
    // remains usable.
    if (bitmap.isEmpty() || bitmap.width() > PdfHelperProtocol::kMaxBitmapSide ||
        bitmap.height() > PdfHelperProtocol::kMaxBitmapSide) {
        co_return outcome;
    }
    Request request;
    request.kind = Kind::render;
    request.index = index;
    request.width = bitmap.width();
    request.height = bitmap.height();
    auto asking = exchange(channel, request);
    Reply reply = co_await std::move(asking);
    expectKind(*channel, reply, {Kind::image, Kind::noImage});
    outcome.renderMs = reply.renderMs;
    if (reply.kind == Kind::image) {
        // Checked before any pixels are allocated, so the bitmap's size is always the one the
        // caller asked for.
        if (QSize(reply.width, reply.height) != bitmap) {
            channel->fail(QStringLiteral("the PDF helper rendered another size than asked"));
        }
        // The spans were checked when the reply was read; a worker makes the bitmap of them.
        auto expanding = runOnWorker([image = std::move(reply)] {
            // The lambda owns the reply, so the spans live as long as the work does. If the
            // allocation fails, the null image is returned as it is, like a page without a bitmap.
            QImage pixels(image.width, image.height, QImage::Format_ARGB32);
            if (!pixels.isNull()) {
                PdfHelperProtocol::expandSpans(image, pixels.bits(), pixels.bytesPerLine());
            }
            return pixels;
        });
        outcome.bitmap = co_await std::move(expanding);
    }
    co_return outcome;
}

}  // namespace qp
