// Applying a font row of the font picker to the selected text items of a label tab.
#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <memory>

#include "quillet_pro_pc/services/fonts/font_catalogue_services.h"

namespace qp {
class LabelTab;
}

namespace qp::FontApply {

// Readies the row (file found, downloaded or refused, use recorded) and sets its font paths and
// reference on the tab's selected text items; the default row (id below 0) removes the font.
QCoro::Task<FontApplyResult> applyFont(std::shared_ptr<LabelTab> tab, FontNameItemData row);

}  // namespace qp::FontApply
