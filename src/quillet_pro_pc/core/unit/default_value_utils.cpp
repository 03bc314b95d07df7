/*
 * Gives the width limits, the step of a size field and the default dither, choosing between
 * millimetres and inches.
 */
#include "quillet_pro_pc/core/unit/default_value_utils.h"

#include "norvo_picture/dithers/threshold_filters.h"
#include "quillet_pro_pc/core/global_params.h"

namespace qp {

// The inch limit is the same length converted: 300 / 25.4 is about 11.81, and the minimum 10 /
// 25.4 about 0.39.
double DefaultValueUtils::canvasMaxWidth(SupportedUnit unit) {
    return unit == SupportedUnit::mm ? 300.0 : 300.0 / 25.4;
}
double DefaultValueUtils::canvasMinWidth(SupportedUnit unit) { return unit == SupportedUnit::mm ? 10.0 : 10.0 / 25.4; }
double DefaultValueUtils::sizeAdjustStep() { return GlobalParams::currentUnit() == SupportedUnit::mm ? 1.0 : 0.01; }

std::shared_ptr<DitherAlg> DefaultValueUtils::kDitherAlg() {
    return std::make_shared<AdaptiveIntegralDither>(15, 0.125);
}

}  // namespace qp
