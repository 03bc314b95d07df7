/*
 * Appends each URL it is given to a list, in order.
 */
#include "url_recorder.h"

namespace qp::test {

void UrlRecorder::open(const QUrl& url) { urls.append(url); }

}  // namespace qp::test
