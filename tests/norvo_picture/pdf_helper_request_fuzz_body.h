// One fuzz input for the PDF helper's reader of the application's requests: the bytes of its
// standard input cut into frames as the helper cuts them (a 4-byte length, at most
// kMaxRequestBytes) and read until one is refused. It must never crash; every request it accepts
// keeps the protocol's bounds and reads back the same after writing it again.
#pragma once

#include <cstddef>
#include <cstdint>

#include "norvo_picture/dithers/pdf_helper_protocol.h"

namespace qp::fuzz {

inline bool readPdfHelperRequests(const uint8_t* data, size_t size) {
    using namespace PdfHelperProtocol;
    size_t at = 0;
    while (size - at >= 4) {
        const quint32 n =
            quint32(data[at]) | quint32(data[at + 1]) << 8 | quint32(data[at + 2]) << 16 | quint32(data[at + 3]) << 24;
        at += 4;
        if (n == 0 || n > kMaxRequestBytes || n > size - at) {
            return true;  // the helper ends on a bad or cut frame
        }
        const QByteArray payload(reinterpret_cast<const char*>(data + at), qsizetype(n));
        at += n;
        Request request;
        try {
            request = decodeRequest(payload);
        } catch (const ProtocolError&) {
            return true;
        }
        switch (request.kind) {
            case Kind::open:
            case Kind::pageSize:
                break;
            case Kind::render:
                if (request.width < 1 || request.width > kMaxBitmapSide || request.height < 1 ||
                    request.height > kMaxBitmapSide) {
                    return false;
                }
                break;
            default:
                return false;
        }
        const Request back = decodeRequest(encodeRequest(request).mid(4));
        if (back.kind != request.kind || back.path != request.path || back.password != request.password ||
            back.index != request.index || back.width != request.width || back.height != request.height) {
            return false;
        }
    }
    return true;
}

}  // namespace qp::fuzz
