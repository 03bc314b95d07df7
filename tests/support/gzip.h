// Fixtures stored gzip-compressed: large inputs that compress well.
#pragma once

#include <QByteArray>

namespace qp::test {

// The bytes a gzip file holds; an empty array for bytes that are not a whole gzip stream.
QByteArray inflateGzip(const QByteArray& gzip);

}  // namespace qp::test
