/*
 * Turns raw bytes into readable text, as hex pairs or a decimal list, without keeping state; empty
 * input gives "" and "[]".
 */
#include "norvo_printer/isa/uint8_list_ext.h"

namespace qp::Uint8ListExt {

QString toHexString(QByteArrayView bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    QString out;
    out.reserve(bytes.size() * 3);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (i) out += QLatin1Char(' ');
        // Without the unsigned cast, a byte from 0x80 up could be negative and index before
        // kDigits; 0xAF gives digits 10 and 15, "af".
        const auto b = static_cast<unsigned char>(bytes[i]);
        out += QLatin1Char(kDigits[b >> 4]);
        out += QLatin1Char(kDigits[b & 0xF]);
    }
    return out;
}

QString toNumberListString(QByteArrayView bytes) {
    QString out;
    out.reserve(bytes.size() * 4 + 2);
    out.append(QLatin1Char('['));
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (i) out.append(QLatin1String(", "));
        out.append(QString::number(static_cast<uint8_t>(bytes[i])));
    }
    out.append(QLatin1Char(']'));
    return out;
}

}  // namespace qp::Uint8ListExt
