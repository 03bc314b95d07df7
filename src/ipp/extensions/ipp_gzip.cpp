/*
 * Compresses a whole byte array in memory with a single zlib call and throws if zlib reports a
 * failure.
 */
#include "ipp/extensions/ipp_gzip.h"

#include <zlib.h>

#include <stdexcept>

namespace qp {

QByteArray ippGzip(const QByteArray& data) {
    z_stream zs{};
    // A window of 15 bits is the largest; adding 16 makes zlib write a gzip header and trailer
    // instead of its own.
    if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("gzip: deflateInit2 failed");
    }
    QByteArray out(int(deflateBound(&zs, uLong(data.size()))) + 32, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    zs.avail_in = uInt(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = uInt(out.size());
    // Anything but Z_STREAM_END means the output is not a finished member.
    const int rc = deflate(&zs, Z_FINISH);
    const auto written = qsizetype(zs.total_out);
    deflateEnd(&zs);
    if (rc != Z_STREAM_END) {
        throw std::runtime_error("gzip: deflate failed");
    }
    out.truncate(written);
    return out;
}

}  // namespace qp
