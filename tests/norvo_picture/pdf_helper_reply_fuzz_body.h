// One fuzz input for the application's reader of the PDF helper's output: the bytes arrive in
// chunks (of a size set by the first byte) and are cut into replies until the reader refuses them.
// It must never crash, and every reply it accepts must keep the protocol's bounds, make a bitmap of
// its stated size from its spans, and read back the same after writing it again.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "norvo_picture/dithers/pdf_helper_protocol.h"

namespace qp::fuzz {

inline bool readPdfHelperReplies(const uint8_t* data, size_t size) {
    using namespace PdfHelperProtocol;
    if (size == 0) {
        return true;
    }
    const size_t chunk = size_t(data[0] % 64) + 1;
    ReplyReader reader;
    qint64 imageBytes = 0;
    for (size_t at = 1; at < size; at += chunk) {
        reader.append(QByteArray(reinterpret_cast<const char*>(data + at), qsizetype(std::min(chunk, size - at))));
        try {
            while (std::optional<Reply> reply = reader.next()) {
                switch (reply->kind) {
                    case Kind::opened:
                        if (reply->pageCount < 0) {
                            return false;
                        }
                        break;
                    case Kind::openFailed:
                        if (reply->error.isEmpty() || reply->error.size() > kMaxErrorNameBytes) {
                            return false;
                        }
                        break;
                    case Kind::image: {
                        if (reply->width < 1 || reply->width > kMaxBitmapSide || reply->height < 1 ||
                            reply->height > kMaxBitmapSide) {
                            return false;
                        }
                        // Accepted spans make exactly the bitmap of the stated size, and the same
                        // bitmap makes spans that are never longer than the longest reply.
                        QByteArray bitmap(bitmapBytes(reply->width, reply->height), Qt::Uninitialized);
                        expandSpans(*reply, reinterpret_cast<uchar*>(bitmap.data()), qsizetype(reply->width) * 4);
                        const QByteArray again = bitmapSpans(reinterpret_cast<const uchar*>(bitmap.constData()),
                                                             reply->width, reply->height, qsizetype(reply->width) * 4);
                        if (again.size() + qsizetype(kImageHeadBytes) > qsizetype(kMaxReplyBytes)) {
                            return false;
                        }
                        imageBytes += reply->spans.size();
                        break;
                    }
                    case Kind::size:
                    case Kind::noImage:
                        break;
                    default:
                        return false;
                }
                if (reply->renderMs < 0 || imageBytes > qint64(size)) {
                    return false;
                }
                const QByteArray again = encodeReply(*reply);
                if (!(decodeReply(again.mid(4)) == *reply)) {
                    return false;
                }
            }
        } catch (const ProtocolError&) {
            return true;  // refused: the application ends the helper
        }
    }
    return true;
}

}  // namespace qp::fuzz
