// Default values of the label sizes in the display units: the limits and the step of a size field, and
// the default dithering of picture printing.
#pragma once

#include <memory>

#include "quillet_pro_pc/core/unit/supported_unit.h"

namespace qp {

class DitherAlg;

class DefaultValueUtils {
  public:
    static double canvasMaxWidth(SupportedUnit unit);
    static double canvasMinWidth(SupportedUnit unit);
    // 1 for millimetres, 0.01 for inches (the current display unit).
    static double sizeAdjustStep();
    // The default dithering of picture printing: a new adaptive-integral dither (at_t 15,
    // at_s_radio 0.125).
    static std::shared_ptr<DitherAlg> kDitherAlg();
};

}  // namespace qp
