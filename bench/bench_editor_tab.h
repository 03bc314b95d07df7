// A label tab for the editor benchmarks: 500 text items on a 300 x 200 mm label, the first
// `selected` of them selected, with its save state and draw manager; released when it goes.
#pragma once

#include <QUuid>

#include "fluxon_module/canvas/canvas_state.h"
#include "quillet_pro_pc/document/edit_save_template_state.h"
#include "quillet_pro_pc/pages/edit_main/draw_manager/canvas_state_share_draw_manager.h"
#include "quillet_pro_pc/pages/edit_main/label_tab.h"

namespace qp::bench {

constexpr int kEditorTabItems = 500;

inline DrawAttributeItem editorTabText(int i, bool selected) {
    VEKTextItem payload;
    payload.content = QStringLiteral("Item %1").arg(i);
    payload.sizeCalcMode = TextCalcMode::scaled;
    DrawAttributeItem item =
        ItemInit::drawAttributeItemDef(EditType::text, {20, 5}, {double(i % 14) * 20, double(i / 14) * 5},
                                       {.textItem = payload}, ScaleMode::widthOnly);
    item.id = QStringLiteral("item-%1").arg(i);
    item.selected = selected;
    return item;
}

struct EditorTab {
    std::shared_ptr<LabelTab> tab;
    std::shared_ptr<CanvasStateShareDrawManager> draw;

    explicit EditorTab(int selected) {
        QList<DrawAttributeItem> items;
        for (int i = 0; i < kEditorTabItems; ++i) {
            items.append(editorTabText(i, i < selected));
        }
        PatternCanvasInfoModel canvas;
        canvas.size = QSizeF(300, 200);
        CanvasArgItem arg;
        arg.patternModel = PatternModel::draw(canvas, items);
        arg.patternData.name = QStringLiteral("bench");
        tab = LabelTab::create(QUuid::createUuid().toString(QUuid::WithoutBraces), arg);
        draw = tab->drawManager();
        draw->initArgItem(arg);
    }
};

}  // namespace qp::bench
