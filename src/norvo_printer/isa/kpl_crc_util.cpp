#include "norvo_printer/isa/kpl_crc_util.h"

namespace qp::KPLCRCUtil {

const std::array<uint32_t, 256> &KPL_CRC_TABE()
{
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1u) ? (0xEDB88320u ^ (c >> 1)) : (c >> 1);
            t[n] = c;
        }
        return t;
    }();
    return table;
}

uint32_t getKplCrcWithInitialValue(QByteArrayView bytes, uint32_t initialValue)
{
    const auto &table = KPL_CRC_TABE();
    uint32_t c = initialValue;
    const auto *p = reinterpret_cast<const uint8_t *>(bytes.data());
    for (qsizetype i = 0; i < bytes.size(); ++i)
        c = table[(c ^ p[i]) & 0xFFu] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

uint32_t getKplCrc(QByteArrayView bytes)
{
    return getKplCrcWithInitialValue(bytes, kKplCrcInitialValue);
}

} // namespace qp::KPLCRCUtil
