// The body of the BLE-module bridge codec fuzzer, shared by the libFuzzer target and the corpus
// replay: arbitrary bytes through both bridges' codecs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "feasy_ble/feasy_ble_messages.h"
#include "ivt_ble/ivt_ble_messages.h"

namespace qp::fuzz {

// False when a message that was read does not write back to a stable form; a refusal
// (FormatException) is a correct answer to bad bytes.
inline bool decodeBridgeMessage(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const StandardCodecExtension* codecs[] = {&IvtBleCodec::instance(), &feasy_ble::FeasyBleCodec::instance()};
    for (const StandardCodecExtension* codec : codecs) {
        QVariant value;
        try {
            value = StandardMessageCodec::decodeMessage(bytes, codec);
        } catch (const FormatException&) {
            continue;
        }
        const QByteArray written = StandardMessageCodec::encodeMessage(value, codec);
        const QByteArray again =
            StandardMessageCodec::encodeMessage(StandardMessageCodec::decodeMessage(written, codec), codec);
        if (written != again) return false;
    }
    return true;
}

}  // namespace qp::fuzz
