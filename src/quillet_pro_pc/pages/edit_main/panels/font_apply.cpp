/*
 * Prepares the chosen font first and puts it on the tab through the draw manager if the result is
 * ok; another result is returned with the tab untouched. The shared pointer keeps the tab alive
 * across both waits.
 */
#include "quillet_pro_pc/pages/edit_main/panels/font_apply.h"

#include "quillet_pro_pc/pages/edit_main/draw_manager/canvas_state_share_draw_manager.h"
#include "quillet_pro_pc/pages/edit_main/label_tab.h"

namespace qp::FontApply {

QCoro::Task<FontApplyResult> applyFont(std::shared_ptr<LabelTab> tab, FontNameItemData row) {
    auto preparing = prepareFont(std::move(row));
    const FontChoice choice = co_await std::move(preparing);
    if (choice.result != FontApplyResult::ok) {
        co_return choice.result;
    }
    const auto& draw = tab->drawManager();
    auto applying = draw->upDataFontName(choice.clear, choice.paths, choice.reference);
    co_await std::move(applying);
    co_return FontApplyResult::ok;
}

}  // namespace qp::FontApply
