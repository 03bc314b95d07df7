#pragma once

#include <cstdint>

#include "norvo_printer/isa/base_isa.h"

namespace qp {

// The colour printer's protocol: its one operation is the print job, a fixed header, the image
// length, a CRC-16 of the image and the image bytes unchanged.
class ColorfulPrintISA : public BaseISA {
  public:
    // Uses the raster bytes only; the other request fields are ignored.
    QByteArray buildPrintImage(const PrintImageRequest& request) const override;
    std::vector<CMDResponseHelper> needEnsuredTypeResponseHelpers() const override { return {}; }
};

namespace ColorfulPrintCrc {
// CRC-16/MODBUS: initial FFFF, reflected polynomial A001, no final XOR.
uint16_t getCrcResult(QByteArrayView bytes);
}  // namespace ColorfulPrintCrc

}  // namespace qp
