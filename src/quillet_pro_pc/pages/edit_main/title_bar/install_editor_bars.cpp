/*
 * Hands builder functions to slots shared by the editor pages, so no widget is made here; a bar
 * comes into being only when its builder is called. The screen passed to the two bar builders
 * supplies the tab id and becomes the bar's parent.
 */
#include "quillet_pro_pc/pages/edit_main/canvas_info/canvas_info_side.h"
#include "quillet_pro_pc/pages/edit_main/edit_main_screen.h"
#include "quillet_pro_pc/pages/edit_main/excel/excel_association.h"
#include "quillet_pro_pc/pages/edit_main/panels/pattern_item_info.h"
#include "quillet_pro_pc/pages/edit_main/quick_bar/little_edit_bar_pc.h"
#include "quillet_pro_pc/pages/edit_main/title_bar/edit_custom_appbar_pc.h"

namespace qp {

void installEditorBars() {
    // Each builder is put in place where none is (a test may have replaced and then cleared one).
    EditMainScreen::Regions& regions = EditMainScreen::regions();
    if (!regions.titleBar) {
        regions.titleBar = [](EditMainScreen* screen) -> QWidget* {
            return new EditCustomAppbarPc(screen->tab(), screen);
        };
    }
    if (!regions.quickBar) {
        regions.quickBar = [](EditMainScreen* screen) -> QWidget* {
            return new LittleEditBarPc(screen->tab(), screen);
        };
    }
    // This slot belongs to PatternItemInfo, and its builder sets no parent, so whoever calls it
    // must place or delete the panel.
    if (!PatternItemInfo::canvasInfoSideBuilder()) {
        PatternItemInfo::canvasInfoSideBuilder() =
            [](const CanvasInfoData& row, std::function<void(const CanvasInfoData&)> onChanged) -> QWidget* {
            return new CanvasInfoSide(row, std::move(onChanged));
        };
    }
    // No slot is tested for this one, so it runs on each call.
    installExcelBinding();
}

}  // namespace qp
