#include "quillet_pro_pc/pages/edit_main/panels/font_apply.h"

#include "quillet_pro_pc/pages/edit_main/draw_manager/canvas_state_share_draw_manager.h"

namespace qp::FontApply {

QCoro::Task<FontApplyResult> applyFont(QString tabID, FontNameItemData row) {
    auto preparing = prepareFont(std::move(row));
    const FontChoice choice = co_await std::move(preparing);
    if (choice.result != FontApplyResult::ok) {
        co_return choice.result;
    }
    auto draw = CanvasStateShareDrawManager::getOrAdd(tabID);
    auto applying = draw->upDataFontName(choice.clear, choice.paths, choice.reference);
    co_await std::move(applying);
    co_return FontApplyResult::ok;
}

}  // namespace qp::FontApply
