// A minimal HTTP/1.1 client for IPP: one POST per connection, with a body given whole or as a stream
// of chunks (chunked transfer coding), and the response body returned as bytes.
//
//     QByteArray answer = co_await ippHttpPost(url, "application/ipp", package.requestData());
//
// Time limits: connecting, sending a streamed body, and receiving the answer once the body is
// complete each have their own limit (IppHttpLimits); the receive limit never runs while a streamed
// body is still open.
#pragma once

#include "fluxon_component/async/stream.h"

#include <QByteArray>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <stdexcept>

namespace qp {

// A transport failure: refused or lost connection, a time limit, a malformed answer or an HTTP status
// outside 200 to 299.
class IppHttpException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct IppHttpLimits {
    std::chrono::milliseconds connect{5000};
    std::chrono::milliseconds send{600000};     // for writing a streamed body
    std::chrono::milliseconds receive{30000};   // from the end of the body to the end of the answer
    qsizetype maxResponseBytes = 16 * 1024 * 1024;

    static IppHttpLimits& defaults();  // the limits every request uses (tests may shorten them)
};

QCoro::Task<QByteArray> ippHttpPost(QUrl url, QByteArray contentType, QByteArray body,
                                    IppHttpLimits limits = IppHttpLimits::defaults());

// Sends each chunk of `body` as it arrives; the body ends when the stream closes. An error event on
// the stream fails the request.
QCoro::Task<QByteArray> ippHttpPostStream(QUrl url, QByteArray contentType, Stream<QByteArray> body,
                                          IppHttpLimits limits = IppHttpLimits::defaults());

}  // namespace qp
