/*
 * Sends one HTTP POST over a socket of its own and turns the socket's signals into a single
 * awaited result. An exchange connects, writes the head and then the body, and hands arriving
 * bytes to the response reader, which parses as far as they go and reports whether it is still
 * reading, complete or failed. One timer guards each phase in turn. Answer, timeout, socket error
 * and body error end in succeed() or fail(), where the finished_ flag lets only the first outcome
 * count.
 */
#include "ipp/extensions/ipp_http_client.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <optional>

#include "fluxon_component/async/completer.h"

namespace qp {

// The default arguments copy this shared object at each call, so a change affects later requests
// but not those already running.
IppHttpLimits& IppHttpLimits::defaults() {
    static IppHttpLimits limits;
    return limits;
}

namespace {

// Bounds a header whose end has not arrived, and is also the allowance feed() adds to the body
// maximum for unread bytes.
constexpr qsizetype kMaxHeaderBytes = 64 * 1024;

}  // namespace

// Once the reader is complete or failed, further bytes are ignored and the settled state is
// returned again.
IppHttpResponseReader::State IppHttpResponseReader::feed(QByteArrayView bytes) {
    if (state_ != State::reading) {
        return state_;
    }
    in_.append(bytes);
    // Whatever the body's framing, no more than the body and one header can be outstanding.
    if (in_.size() - pos_ > maxBodyBytes_ + kMaxHeaderBytes) {
        fail("HTTP response too large");
        return state_;
    }
    parse(false);
    return state_;
}

// The last parse lets a body without a stated length complete. A reader still unfinished after it
// fails, so the state is never reading on return.
IppHttpResponseReader::State IppHttpResponseReader::close() {
    if (state_ == State::reading) {
        parse(true);
    }
    if (state_ == State::reading) {
        fail("HTTP connection closed before the response was complete");
    }
    return state_;
}

// Reads the status line and the header fields of one answer at pos_. False while the header is
// incomplete or after a failure.
bool IppHttpResponseReader::parseHeader() {
    const qsizetype end = in_.indexOf("\r\n\r\n", std::max(pos_, headerScanFrom_));
    if (end < 0) {
        if (in_.size() - pos_ > kMaxHeaderBytes) {
            fail("HTTP response header too large");
        } else {
            // With 100 bytes received that end in the first three bytes of the mark, the next
            // search starts at 97 and finds the mark once its last byte arrives.
            headerScanFrom_ = std::max(pos_, in_.size() - 3);  // the end mark may straddle two reads
        }
        return false;
    }
    const QByteArray header = in_.mid(pos_, end - pos_);
    pos_ = end + 4;
    headerScanFrom_ = pos_;
    const QList<QByteArray> lines = header.split('\n');
    // value() gives an empty array for a missing part, so a line such as "HTTP/1.1" alone leaves
    // ok false instead of reading out of range.
    const QList<QByteArray> statusParts = lines.value(0).trimmed().split(' ');
    bool ok = false;
    status_ = statusParts.value(1).toInt(&ok);
    if (!lines.value(0).startsWith("HTTP/1.") || !ok) {
        fail("Malformed HTTP response status line");
        return false;
    }
    statusText_ = lines.value(0).trimmed();
    // headerDone_ stays false and pos_ is already past this header, so the loop in parse() goes on
    // to read the next one.
    if (status_ >= 100 && status_ < 200) {
        return true;  // an interim answer (100 Continue): the real one follows
    }
    contentLength_.reset();
    chunked_ = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) {
            continue;
        }
        const QByteArray key = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (key == "content-length") {
            bool lenOk = false;
            const qint64 len = value.toLongLong(&lenOk);
            // An announced length above the maximum is refused here, before any of the body is
            // awaited.
            if (!lenOk || len < 0 || len > maxBodyBytes_) {
                fail("Bad HTTP Content-Length");
                return false;
            }
            contentLength_ = len;
        } else if (key == "transfer-encoding" && value.toLower().contains("chunked")) {
            chunked_ = true;
        }
    }
    headerDone_ = true;
    // An error status fails at once, without waiting for the body of the answer; only the status
    // line reaches the caller.
    if (status_ < 200 || status_ > 299) {
        fail("HTTP error status: " + statusText_.toStdString());
        return false;
    }
    return true;
}

// Reads as much of the response as has arrived; completes when it is whole.
void IppHttpResponseReader::parse(bool closed) {
    while (state_ == State::reading) {
        if (!headerDone_) {
            if (!parseHeader()) {
                break;
            }
            // Going round again matters, because the bytes after this header may already be here
            // and no further read might come to trigger parsing.
            continue;
        }
        // Chunked coding is tested before Content-Length, so it decides the framing when an answer
        // carries both.
        if (chunked_) {
            // Chunked response body: size line, data, CRLF; size 0 ends it.
            const qsizetype lineEnd = in_.indexOf("\r\n", pos_);
            if (lineEnd < 0) {
                break;
            }
            bool ok = false;
            // The size is hexadecimal and may be followed by extensions after a semicolon:
            // "1a;x=y" gives 26.
            const qint64 size = in_.mid(pos_, lineEnd - pos_).split(';').value(0).trimmed().toLongLong(&ok, 16);
            // body_ never exceeds the maximum, so the room left cannot be negative.
            if (!ok || size < 0 || size > maxBodyBytes_ - body_.size()) {
                fail("Malformed HTTP chunked response");
                break;
            }
            // Trailer fields after the zero-size chunk are left unread, as the exchange drops the
            // connection once the body is complete.
            if (size == 0) {
                succeed();
                break;
            }
            const qsizetype dataStart = lineEnd + 2;
            // A chunk is taken only when its data and closing CRLF are both here. For
            // "5\r\nhello\r\n" at offset 0, the data starts at 3, seven bytes are needed from
            // there, and pos_ then moves to 10.
            if (in_.size() - dataStart < size + 2) {
                break;
            }
            body_.append(in_.constData() + dataStart, size);
            pos_ = dataStart + size + 2;
            continue;
        }
        if (contentLength_) {
            // A length of 0 completes at once, and bytes beyond the stated length are ignored.
            if (in_.size() - pos_ >= *contentLength_) {
                body_ = in_.mid(pos_, *contentLength_);
                succeed();
            }
            break;
        }
        // No length: the body runs to the end of the connection, within the same maximum.
        if (in_.size() - pos_ > maxBodyBytes_) {
            fail("HTTP response too large");
        } else if (closed) {
            body_ = in_.mid(pos_);
            succeed();
        }
        break;
    }
    if (closed && state_ == State::reading && headerDone_ && chunked_) {
        // This runs before the check in close(), which then finds the state settled and keeps this
        // more exact message.
        fail("HTTP connection closed inside a chunked response");
    }
    // Drop what has been read, once per call, so that many small chunks cost no more than one big one.
    if (pos_ > 0 && state_ == State::reading) {
        in_.remove(0, pos_);
        // The resume offset counts from the start of in_, so it shifts with the removed bytes:
        // dropping 50 turns 97 into 47.
        headerScanFrom_ = std::max<qsizetype>(0, headerScanFrom_ - pos_);
        pos_ = 0;
    }
}

void IppHttpResponseReader::succeed() {
    state_ = State::complete;
    in_.clear();
    pos_ = 0;
}

// The partial body is dropped as well, so a failed reader never offers a truncated answer.
void IppHttpResponseReader::fail(std::string text) {
    state_ = State::failed;
    error_ = std::move(text);
    body_.clear();
    in_.clear();
    pos_ = 0;
}

namespace {

// One exchange on its own socket. Deletes itself after it has finished.
class HttpExchange : public QObject {
  public:
    HttpExchange(QUrl url, QByteArray contentType, IppHttpLimits limits)
        : url_(std::move(url)), contentType_(std::move(contentType)), limits_(limits) {
        timer_.setSingleShot(true);
        connect(&timer_, &QTimer::timeout, this, [this] { fail(timeoutText_); });
        connect(&socket_, &QTcpSocket::connected, this, &HttpExchange::onConnected);
        connect(&socket_, &QTcpSocket::readyRead, this, &HttpExchange::onReadyRead);
        connect(&socket_, &QTcpSocket::bytesWritten, this, &HttpExchange::onBytesWritten);
        connect(&socket_, &QTcpSocket::disconnected, this, &HttpExchange::onDisconnected);
        connect(&socket_, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
            if (error == QAbstractSocket::RemoteHostClosedError) {
                return;  // handled by onDisconnected, which knows whether the answer is complete
            }
            fail("HTTP connection error: " + socket_.errorString().toStdString());
        });
    }

    Completer<QByteArray> result;

    void startWhole(QByteArray body) {
        wholeBody_ = std::move(body);
        begin();
    }

    void startStreamed(Stream<QByteArray> body) {
        streamBody_ = std::move(body);
        begin();
    }

  private:
    void begin() {
        // port() gives -1 when the URL names no port, so callers must write it out even where the
        // scheme has a usual one.
        if (url_.host().isEmpty() || url_.port() <= 0) {
            fail("HTTP request has no host or port: " + url_.toString().toStdString());
            return;
        }
        arm(limits_.connect, "HTTP connect timed out");
        socket_.connectToHost(url_.host(), quint16(url_.port()));
    }

    // Starting a running timer restarts it, so each phase gets its full limit and the limit of the
    // phase before can no longer fire.
    void arm(std::chrono::milliseconds limit, std::string text) {
        timeoutText_ = std::move(text);
        timer_.start(limit);
    }

    void onConnected() {
        socket_.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        QByteArray head = "POST " + url_.path(QUrl::FullyEncoded).toLatin1() + " HTTP/1.1\r\n";
        head += "Host: " + url_.host(QUrl::FullyEncoded).toLatin1() + ":" + QByteArray::number(url_.port()) + "\r\n";
        head += "Content-Type: " + contentType_ + "\r\n";
        head += "Connection: close\r\n";
        if (streamBody_) {
            head += "Transfer-Encoding: chunked\r\n\r\n";
            socket_.write(head);
            // This limit spans the whole stream; it is not restarted for each chunk.
            arm(limits_.send, "HTTP request body not sent within the send limit");
            subscription_ = streamBody_->listen(
                this,
                [this](const QByteArray& chunk) {
                    if (chunk.isEmpty() || finished_) {
                        return;  // an empty chunk would end the chunked body
                    }
                    // The size line is hexadecimal, so a chunk of 26 bytes is preceded by "1a".
                    socket_.write(QByteArray::number(chunk.size(), 16) + "\r\n");
                    socket_.write(chunk);
                    socket_.write("\r\n");
                },
                [this](std::exception_ptr error) {
                    try {
                        std::rethrow_exception(error);
                    } catch (const std::exception& e) {
                        fail(std::string("HTTP request body failed: ") + e.what());
                    } catch (...) {
                        fail("HTTP request body failed");
                    }
                },
                [this] {
                    if (finished_) {
                        return;
                    }
                    socket_.write("0\r\n\r\n");
                    bodyComplete_ = true;
                    // If nothing is left to write, no further bytesWritten signal would come, so
                    // the switch to the receive limit is also tried directly.
                    onBytesWritten(0);
                });
        } else {
            head += "Content-Length: " + QByteArray::number(wholeBody_.size()) + "\r\n\r\n";
            socket_.write(head);
            socket_.write(wholeBody_);
            wholeBody_.clear();
            bodyComplete_ = true;
            arm(limits_.send, "HTTP request not sent within the send limit");
            onBytesWritten(0);
        }
    }

    void onBytesWritten(qint64) {
        // A slow stream can empty the socket's buffer between two chunks, so an empty buffer
        // counts only once the body is complete. receiving_ keeps later signals from restarting
        // the receive limit.
        if (bodyComplete_ && !receiving_ && socket_.bytesToWrite() == 0) {
            receiving_ = true;
            arm(limits_.receive, "HTTP response not received within the receive limit");
        }
    }

    void onReadyRead() {
        if (finished_) {
            return;
        }
        // An answer that arrives while the body is still being sent is read too and, once whole or
        // failed, ends the exchange early.
        if (reader_.feed(socket_.readAll()) != IppHttpResponseReader::State::reading) {
            finish();
        }
    }

    void onDisconnected() {
        if (finished_) {
            return;  // the abort after the end of the exchange
        }
        // The last bytes must be fed before close(), which judges whether the answer is complete
        // from what the reader holds.
        reader_.feed(socket_.readAll());
        reader_.close();
        finish();
    }

    void finish() {
        if (reader_.state() == IppHttpResponseReader::State::complete) {
            succeed();
        } else {
            fail(reader_.error());
        }
    }

    void succeed() {
        if (finished_) {
            return;
        }
        // Set before the result is delivered and the socket aborted, because either may lead back
        // into this object's handlers.
        finished_ = true;
        result.complete(reader_.body());
        shutDown();
    }

    void fail(std::string text) {
        if (finished_) {
            return;
        }
        finished_ = true;
        result.completeError(IppHttpException(text));
        shutDown();
    }

    void shutDown() {
        timer_.stop();
        subscription_.cancel();
        socket_.abort();
        // Deletion waits for the event loop, as this can run inside a signal of the socket or
        // timer that the object owns.
        deleteLater();
    }

    QUrl url_;
    QByteArray contentType_;
    IppHttpLimits limits_;
    QTcpSocket socket_{this};
    QTimer timer_{this};
    std::string timeoutText_;
    QByteArray wholeBody_;
    std::optional<Stream<QByteArray>> streamBody_;
    StreamSubscription subscription_;
    bool bodyComplete_ = false;
    bool receiving_ = false;
    bool finished_ = false;
    // limits_ must stay declared above this member, since members are initialised in declaration
    // order.
    IppHttpResponseReader reader_{limits_.maxResponseBytes};
};

}  // namespace

QCoro::Task<QByteArray> ippHttpPost(QUrl url, QByteArray contentType, QByteArray body, IppHttpLimits limits) {
    auto* exchange = new HttpExchange(std::move(url), std::move(contentType), limits);
    // Copied out before the start, because the exchange may fail while starting and schedules its
    // own deletion when it ends. Nothing below touches the exchange after it has started.
    Completer<QByteArray> result = exchange->result;
    exchange->startWhole(std::move(body));
    auto pending = result.future();
    co_return co_await std::move(pending);
}

QCoro::Task<QByteArray> ippHttpPostStream(QUrl url, QByteArray contentType, Stream<QByteArray> body,
                                          IppHttpLimits limits) {
    auto* exchange = new HttpExchange(std::move(url), std::move(contentType), limits);
    // As in ippHttpPost, the completer is taken before the start so that the result outlives the
    // exchange.
    Completer<QByteArray> result = exchange->result;
    exchange->startStreamed(std::move(body));
    auto pending = result.future();
    co_return co_await std::move(pending);
}

}  // namespace qp
