#include "norvo_printer/isa/kpl_crc_util.h"

#include <zlib.h>

#include <algorithm>

namespace qp::KPLCRCUtil {

const std::array<uint32_t, 256>& KPL_CRC_TABE() {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        const z_crc_t* zlibTable = get_crc_table();
        std::copy(zlibTable, zlibTable + 256, t.begin());
        return t;
    }();
    return table;
}

uint32_t getKplCrcWithInitialValue(QByteArrayView bytes, uint32_t initialValue) {
    // zlib inverts its seed on entry and the register on exit: the seed for a register preset is
    // the preset inverted.
    const auto* p = reinterpret_cast<const Bytef*>(bytes.data());
    return static_cast<uint32_t>(crc32_z(initialValue ^ 0xFFFFFFFFu, p, static_cast<z_size_t>(bytes.size())));
}

uint32_t getKplCrc(QByteArrayView bytes) { return getKplCrcWithInitialValue(bytes, kKplCrcInitialValue); }

}  // namespace qp::KPLCRCUtil
