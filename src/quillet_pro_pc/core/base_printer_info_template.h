// Printer model template: the fields the printer settings table reads. The printer model code owns
// the full record.
#pragma once

#include <optional>
#include <vector>

#include "quillet_pro_pc/core/paper_type.h"

namespace qp {

struct BasePrinterInfoTemplate {
    int dotsPerMM = 8;
    int defaultXOffset = 0;  // dots
    int defaultYOffset = 0;  // dots
    int defaultDensity = 0;
    double defaultSpeed = 0.0;
    std::vector<PaperType> supportedPaperType;
    std::optional<PaperType> storedDefaultPaperType;

    // The stored default paper type; without one, the first supported type, which is then kept.
    PaperType defaultPaperType() {
        if (!storedDefaultPaperType) {
            storedDefaultPaperType = supportedPaperType.empty() ? PaperType::gap : supportedPaperType.front();
        }
        return *storedDefaultPaperType;
    }

    bool operator==(const BasePrinterInfoTemplate&) const = default;
};

namespace BasePrinterInfoTemplateExt {

// Offsets in millimetres; a template without a valid resolution gives no offset.
inline double defaultXOffsetMm(const BasePrinterInfoTemplate& t) {
    return t.dotsPerMM > 0 ? static_cast<double>(t.defaultXOffset) / t.dotsPerMM : 0.0;
}
inline double defaultYOffsetMm(const BasePrinterInfoTemplate& t) {
    return t.dotsPerMM > 0 ? static_cast<double>(t.defaultYOffset) / t.dotsPerMM : 0.0;
}

}  // namespace BasePrinterInfoTemplateExt

}  // namespace qp
