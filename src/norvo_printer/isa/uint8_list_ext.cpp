#include "norvo_printer/isa/uint8_list_ext.h"

namespace qp::Uint8ListExt {

QString toHexString(QByteArrayView bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    QString out;
    out.reserve(bytes.size() * 3);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (i) out += QLatin1Char(' ');
        const auto b = static_cast<unsigned char>(bytes[i]);
        out += QLatin1Char(kDigits[b >> 4]);
        out += QLatin1Char(kDigits[b & 0xF]);
    }
    return out;
}

}  // namespace qp::Uint8ListExt
