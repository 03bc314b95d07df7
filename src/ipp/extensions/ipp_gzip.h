#pragma once

#include <QByteArray>

namespace qp {
// One gzip member (RFC 1952) of `data`, zlib's default level and strategy.
QByteArray ippGzip(const QByteArray& data);
}  // namespace qp
