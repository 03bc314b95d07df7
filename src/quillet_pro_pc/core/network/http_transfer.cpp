/*
 * Runs one HTTP request as a coroutine and sums up its end in a TransferResult: an answer, or a
 * failure kind with a message. The transfer starts the reply, sets a watcher on it that limits
 * each phase and listens for cancellation, then suspends until the reply finishes or is destroyed.
 * A timeout or a cancellation records its reason in the watcher and aborts the reply, which wakes
 * the transfer; it reads those reasons before it looks at the reply's own status or error.
 */
#include "quillet_pro_pc/core/network/http_transfer.h"

#include <qcoro/qcorotask.h>

#include <QCoreApplication>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>
#include <coroutine>
#include <memory>
#include <utility>

namespace qp {

namespace {

// Watches one reply: runs the phase timer and remembers why the transfer was aborted.
class ReplyWatcher : public QObject {
  public:
    // Declared in the order a transfer passes through them; enter() compares the values to refuse
    // a step back.
    enum class Phase { connecting, sending, receiving };

    ReplyWatcher(QNetworkReply* reply, bool hasBody, TransferLimits limits, QPointer<CancelToken> cancelToken,
                 ProgressCallback progress)
        : reply_(reply), limits_(limits), progress_(std::move(progress)) {
        timer_.setSingleShot(true);
        connect(&timer_, &QTimer::timeout, this, &ReplyWatcher::onTimeout);
        // A reply deleted with its network manager ends the watch: no limit may fire on it later.
        connect(reply, &QObject::destroyed, this, [this] { timer_.stop(); });
        // The connection is up once the request starts going out; the answer is awaited once the
        // whole body is written.
        connect(reply, &QNetworkReply::uploadProgress, this, [this](qint64 sent, qint64 total) {
            // With 100 bytes to send, a report of 30 restarts the send limit and one of 100 starts
            // the wait for the answer. A report of 0 of 0 matches neither branch and leaves the
            // timer alone.
            if (total > 0 && sent >= total) {
                enter(Phase::receiving);
            } else if (sent > 0) {
                enter(Phase::sending);
            }
        });
        // Without a body there is nothing to wait for in the sending phase, so the receive limit
        // starts at once.
        connect(reply, &QNetworkReply::requestSent, this,
                [this, hasBody] { enter(hasBody ? Phase::sending : Phase::receiving); });
        connect(reply, &QNetworkReply::metaDataChanged, this, [this] { enter(Phase::receiving); });
        connect(reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
            enter(Phase::receiving);
            if (progress_) {
                progress_(received, total);
            }
        });
        connect(reply, &QNetworkReply::sslErrors, this, [this](const QList<QSslError>&) { sawSslErrors_ = true; });
        if (cancelToken) {
            connect(cancelToken, &CancelToken::cancelled, this, [this] {
                // Set before abort(), which emits `finished` and so resumes the transfer inside
                // this call, where the flag is read.
                cancelled_ = true;
                if (reply_) {
                    reply_->abort();
                }
            });
        }
        enter(Phase::connecting);
    }

    std::optional<TransportFailureKind> abortReason() const { return abortReason_; }
    bool cancelled() const { return cancelled_; }
    bool sawSslErrors() const { return sawSslErrors_; }
    void stop() { timer_.stop(); }

  private:
    void enter(Phase phase) {
        // Signals that arrive once the reply is finished must not start the timer again.
        if (!reply_ || reply_->isFinished()) {
            return;
        }
        // A late upload report cannot bring back the send limit once the answer is awaited. An
        // equal phase passes, which is how repeated progress restarts the timer, so each limit
        // bounds the silence between signals and not the whole transfer.
        if (phase < phase_) {
            return;
        }
        // Every sign of progress restarts the limit of the current phase.
        phase_ = phase;
        switch (phase) {
            case Phase::connecting:
                timer_.start(limits_.connectTimeout);
                break;
            case Phase::sending:
                timer_.start(limits_.sendTimeout);
                break;
            case Phase::receiving:
                timer_.start(limits_.receiveTimeout);
                break;
        }
    }

    void onTimeout() {
        // The reply goes with its network client (a client reset while it ran): nothing to abort.
        if (!reply_) {
            return;
        }
        switch (phase_) {
            case Phase::connecting:
                abortReason_ = TransportFailureKind::connectionTimeout;
                break;
            case Phase::sending:
                abortReason_ = TransportFailureKind::sendTimeout;
                break;
            case Phase::receiving:
                abortReason_ = TransportFailureKind::receiveTimeout;
                break;
        }
        // The reason has to be stored by now: abort() emits `finished`, and the resumed transfer
        // may run to its end and destroy this watcher before the call returns. Touch no member
        // after it.
        reply_->abort();
    }

    QPointer<QNetworkReply> reply_;
    TransferLimits limits_;
    ProgressCallback progress_;
    QTimer timer_;
    Phase phase_ = Phase::connecting;
    std::optional<TransportFailureKind> abortReason_;
    bool cancelled_ = false;
    bool sawSslErrors_ = false;
};

// Waits for the end of a reply: its `finished` signal, or its deletion with its network client (a client
// reset while the transfer ran), which never emits `finished`. The transfer then resumes from the event
// loop, after the client is gone, and reports the reply as lost.
class ReplyEnd {
  public:
    explicit ReplyEnd(QNetworkReply* reply) : reply_(reply) {}
    // A reply that has already finished will not emit `finished` again, so the transfer goes on
    // without suspending.
    bool await_ready() const noexcept { return reply_->isFinished(); }
    void await_suspend(std::coroutine_handle<> handle) {
        // Both signals can fire for one reply, since it is deleted some time after it finishes.
        // The flag lets only the first resume the coroutine, and it is shared because this awaiter
        // is gone by the second.
        auto resumed = std::make_shared<bool>(false);
        QObject::connect(reply_, &QNetworkReply::finished, reply_, [handle, resumed] {
            if (!std::exchange(*resumed, true)) {
                handle.resume();
            }
        });
        QObject::connect(reply_, &QObject::destroyed, [handle, resumed] {
            if (*resumed) {
                return;
            }
            *resumed = true;
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
        });
    }
    void await_resume() const noexcept {}

  private:
    QNetworkReply* reply_;
};

// Consulted only for a reply that has no HTTP status and was neither timed out nor cancelled by
// the watcher.
TransportFailureKind kindOfError(QNetworkReply::NetworkError error) {
    switch (error) {
        case QNetworkReply::SslHandshakeFailedError:
        case QNetworkReply::UnknownServerError:
            return error == QNetworkReply::SslHandshakeFailedError ? TransportFailureKind::badCertificate
                                                                   : TransportFailureKind::unknown;
        case QNetworkReply::OperationCanceledError:
            return TransportFailureKind::cancel;
        case QNetworkReply::TimeoutError:
            return TransportFailureKind::connectionTimeout;
        case QNetworkReply::ConnectionRefusedError:
        case QNetworkReply::RemoteHostClosedError:
        case QNetworkReply::HostNotFoundError:
        case QNetworkReply::TemporaryNetworkFailureError:
        case QNetworkReply::NetworkSessionFailedError:
        case QNetworkReply::ProxyConnectionRefusedError:
        case QNetworkReply::ProxyConnectionClosedError:
        case QNetworkReply::ProxyNotFoundError:
        case QNetworkReply::ProxyTimeoutError:
            return TransportFailureKind::connectionError;
        default:
            return TransportFailureKind::unknown;
    }
}

}  // namespace

namespace {
int& running() {
    static int count = 0;
    return count;
}
}  // namespace

int HttpTransfer::runningCount() { return running(); }

QCoro::Task<TransferResult> HttpTransfer::run(QNetworkAccessManager* manager, QNetworkRequest request,
                                              QByteArray method, QByteArray body, TransferLimits limits,
                                              QPointer<CancelToken> cancelToken, ProgressCallback onReceiveProgress) {
    TransferResult result;
    // The watcher reacts only to the signal, so a cancellation made earlier has to be caught here,
    // before a request goes out or is counted.
    if (cancelToken && cancelToken->isCancelled()) {
        result.failure = TransportFailureKind::cancel;
        result.errorMessage = QStringLiteral("cancelled before start");
        co_return result;
    }
    ++running();
    // Lowers the count on every way out, early returns and exceptions included.
    const std::unique_ptr<int, void (*)(int*)> counted(&running(), [](int* count) { --*count; });
    QNetworkReply* reply = nullptr;
    // Null and empty differ: an empty but non-null body is still passed along, though the watcher
    // treats it as no body.
    if (body.isNull()) {
        if (method == "GET") {
            reply = manager->get(request);
        } else if (method == "DELETE") {
            reply = manager->deleteResource(request);
        } else {
            reply = manager->sendCustomRequest(request, method);
        }
    } else {
        reply = manager->sendCustomRequest(request, method, body);
    }
    // Deferred deletion, because the code after the wait may be running inside the reply's own
    // `finished` signal.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owner(reply, [](QNetworkReply* r) { r->deleteLater(); });
    const QPointer<QNetworkReply> alive(reply);
    ReplyWatcher watcher(reply, !body.isEmpty(), limits, cancelToken, std::move(onReceiveProgress));
    co_await ReplyEnd(reply);
    watcher.stop();
    // `reply` dangles in this case, so the owner must let go of it without running its deleter.
    if (!alive) {
        // The network client was closed while the request ran; its reply went with it.
        static_cast<void>(owner.release());
        result.failure = TransportFailureKind::cancel;
        result.errorMessage = QStringLiteral("the network client was closed");
        co_return result;
    }

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Checked ahead of the status: a reply that stalls after its 200 header has a status too, and
    // its partial body would pass for an answer.
    if (watcher.abortReason()) {
        result.failure = watcher.abortReason();
        result.errorMessage = reply->errorString();
        co_return result;
    }
    if (watcher.cancelled()) {
        result.failure = TransportFailureKind::cancel;
        result.errorMessage = reply->errorString();
        co_return result;
    }
    // Any status counts as an answer, so a 404 or 500 returns with its body and no failure set.
    if (status.isValid()) {
        result.status = status.toInt();
        result.statusText =
            QString::fromUtf8(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray());
        result.body = reply->readAll();
        co_return result;
    }
    if (reply->error() == QNetworkReply::NoError) {
        // An answer without a status.
        result.body = reply->readAll();
        co_return result;
    }
    // A certificate problem seen along the way outranks whatever error code the reply ended with.
    result.failure = watcher.sawSslErrors() ? TransportFailureKind::badCertificate : kindOfError(reply->error());
    result.errorMessage = reply->errorString();
    co_return result;
}

}  // namespace qp
