#include "support/gzip.h"

#include <zlib.h>

#include <QtEndian>
#include <algorithm>

namespace qp::test {

QByteArray inflateGzip(const QByteArray& gzip) {
    z_stream stream{};
    // 16 + the largest window: a gzip header and trailer around the deflate stream.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) {
        return {};
    }
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gzip.constData()));
    stream.avail_in = uInt(gzip.size());
    // The trailer's last four bytes give the inflated size (modulo 2^32): one allocation for a
    // fixture inflating to a hundred megabytes, not a series of doublings held two at a time.
    qsizetype expected = 0;
    if (gzip.size() >= 4) {
        expected = qsizetype(qFromLittleEndian<quint32>(gzip.constData() + gzip.size() - 4));
    }
    QByteArray out;
    out.reserve(expected + 1);
    int status = Z_OK;
    while (status == Z_OK) {
        const qsizetype done = out.size();
        out.resize(std::max(out.capacity(), done + (qsizetype(1) << 20)));
        stream.next_out = reinterpret_cast<Bytef*>(out.data() + done);
        stream.avail_out = uInt(out.size() - done);
        status = inflate(&stream, Z_NO_FLUSH);
        out.resize(out.size() - qsizetype(stream.avail_out));
    }
    inflateEnd(&stream);
    if (status != Z_STREAM_END) {
        return {};
    }
    return out;
}

}  // namespace qp::test
