// One fuzz input for the method-channel codec: the bytes read as a message, a method call and a reply
// envelope. A read may fail with FormatException; it must never crash, and a value that reads must
// write to bytes that read back to the same written form.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fluxon_component/channel/standard_codec.h"

namespace qp::fuzz {

// Returns false when a value read from the bytes did not survive a write and a read.
inline bool readChannelMessage(const uint8_t* data, size_t size) {
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        const QByteArray written = StandardMessageCodec::encodeMessage(StandardMessageCodec::decodeMessage(bytes));
        if (StandardMessageCodec::encodeMessage(StandardMessageCodec::decodeMessage(written)) != written) {
            return false;
        }
    } catch (const FormatException&) {
    }
    try {
        const MethodCall call = StandardMethodCodec::decodeMethodCall(bytes);
        const MethodCall again = StandardMethodCodec::decodeMethodCall(StandardMethodCodec::encodeMethodCall(call));
        if (again.method != call.method) {
            return false;
        }
    } catch (const FormatException&) {
    }
    try {
        StandardMethodCodec::decodeEnvelope(bytes);
    } catch (const FormatException&) {
    }
    return true;
}

}  // namespace qp::fuzz
