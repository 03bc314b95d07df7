// One fuzz input for the HTTP response reader of the IPP client. Byte 0 chooses the reading: its top
// bit a body limit of 256 bytes (else the default limit), its low seven bits the size of the pieces
// the answer arrives in (0: one piece). The rest is the answer, after which the connection closes.
// The reader must end in a finished state with a body within the limit, and give the same outcome
// whether the answer arrives whole or in pieces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "ipp/extensions/ipp_http_client.h"

namespace qp::fuzz {

struct IppHttpOutcome {
    IppHttpResponseReader::State state;
    QByteArray body;
    std::string error;
    bool operator==(const IppHttpOutcome&) const = default;
};

inline IppHttpOutcome readIppHttpAnswer(QByteArrayView answer, qsizetype limit, qsizetype piece) {
    IppHttpResponseReader reader(limit);
    for (qsizetype at = 0; at < answer.size() && reader.state() == IppHttpResponseReader::State::reading; at += piece) {
        reader.feed(answer.sliced(at, std::min(piece, answer.size() - at)));
    }
    reader.close();
    return {reader.state(), reader.body(), reader.error()};
}

// Returns false when the reader broke one of the rules above.
inline bool readIppHttp(const uint8_t* data, size_t size) {
    if (size == 0) {
        return true;
    }
    const qsizetype limit = (data[0] & 0x80) != 0 ? 256 : IppHttpLimits().maxResponseBytes;
    const qsizetype piece = data[0] & 0x7F;
    const QByteArrayView answer(reinterpret_cast<const char*>(data) + 1, qsizetype(size) - 1);
    const IppHttpOutcome whole = readIppHttpAnswer(answer, limit, std::max<qsizetype>(answer.size(), 1));
    if (whole.state == IppHttpResponseReader::State::reading || whole.body.size() > limit) {
        return false;
    }
    return piece == 0 || readIppHttpAnswer(answer, limit, piece) == whole;
}

}  // namespace qp::fuzz
