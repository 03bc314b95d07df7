#pragma once

#include <QByteArrayView>
#include <array>
#include <cstdint>

namespace qp {

// The checksum of KPL and VXLink frames: zlib's reflected CRC-32 of IEEE 802.3 (polynomial EDB88320,
// the standard table) whose register starts at a value fixed by the printer firmware.
namespace KPLCRCUtil {

// Register preset of the frame checksum. The printer firmware fixes it; KPL and VXLink frames use
// this one value everywhere. 0xFFFFFFFF makes the checksum the standard CRC-32 (zlib's crc32 with
// seed 0). A model whose firmware was built with another preset needs the maker's value here.
inline constexpr uint32_t kKplCrcInitialValue = 0xFFFFFFFFu;

// The 256-entry table (zlib's), copied once on first use.
const std::array<uint32_t, 256>& KPL_CRC_TABE();

// The frame checksum of the bytes (register preset kKplCrcInitialValue).
uint32_t getKplCrc(QByteArrayView bytes);

// The same routine with another register preset.
uint32_t getKplCrcWithInitialValue(QByteArrayView bytes, uint32_t initialValue);

}  // namespace KPLCRCUtil

}  // namespace qp
