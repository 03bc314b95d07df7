// A minimal HTTP/1.1 client for IPP: one POST per connection, with a body given whole or as a stream
// of chunks (chunked transfer coding), and the response body returned as bytes.
//
//     QByteArray answer = co_await ippHttpPost(url, "application/ipp", package.requestData());
//
// Time limits: connecting, sending a streamed body, and receiving the answer once the body is
// complete each have their own limit (IppHttpLimits); the receive limit never runs while a streamed
// body is still open.
#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QByteArrayView>
#include <QUrl>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>

#include "fluxon_component/async/stream.h"

namespace qp {

// A transport failure: refused or lost connection, a time limit, a malformed answer or an HTTP status
// outside 200 to 299.
class IppHttpException : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct IppHttpLimits {
    std::chrono::milliseconds connect{5000};
    std::chrono::milliseconds send{600000};    // for writing a streamed body
    std::chrono::milliseconds receive{30000};  // from the end of the body to the end of the answer
    qsizetype maxResponseBytes = 16 * 1024 * 1024;

    static IppHttpLimits& defaults();  // the limits every request uses (tests may shorten them)
};

// Reads one HTTP/1.1 response as its bytes arrive: interim answers (1xx) are skipped, then come the
// status line, the header and a body whose end is given by Content-Length, by the chunked transfer
// coding or by the end of the connection. The body never exceeds `maxBodyBytes` (a longer one fails
// "HTTP response too large" or "Malformed HTTP chunked response") and the header never exceeds
// 64 KiB; all length arithmetic is overflow-free and the bytes are scanned once.
class IppHttpResponseReader {
  public:
    enum class State { reading, complete, failed };

    explicit IppHttpResponseReader(qsizetype maxBodyBytes) : maxBodyBytes_(maxBodyBytes) {}

    // Adds received bytes and reads as far as they go.
    State feed(QByteArrayView bytes);
    // The connection has ended: a body that runs to the end is complete, anything else unfinished fails.
    State close();

    State state() const { return state_; }
    const QByteArray& body() const { return body_; }     // once complete
    const std::string& error() const { return error_; }  // once failed

  private:
    void parse(bool closed);
    bool parseHeader();
    void succeed();
    void fail(std::string text);

    qsizetype maxBodyBytes_;
    State state_ = State::reading;
    std::string error_;
    QByteArray in_;  // received bytes not consumed yet, from offset pos_
    qsizetype pos_ = 0;
    qsizetype headerScanFrom_ = 0;  // where the search for the header end resumes
    bool headerDone_ = false;
    int status_ = 0;
    QByteArray statusText_;
    std::optional<qint64> contentLength_;
    bool chunked_ = false;
    QByteArray body_;
};

QCoro::Task<QByteArray> ippHttpPost(QUrl url, QByteArray contentType, QByteArray body,
                                    IppHttpLimits limits = IppHttpLimits::defaults());

// Sends each chunk of `body` as it arrives; the body ends when the stream closes. An error event on
// the stream fails the request.
QCoro::Task<QByteArray> ippHttpPostStream(QUrl url, QByteArray contentType, Stream<QByteArray> body,
                                          IppHttpLimits limits = IppHttpLimits::defaults());

}  // namespace qp
