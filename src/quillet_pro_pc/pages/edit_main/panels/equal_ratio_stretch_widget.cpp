/*
 * Shows an equal-scaling switch for the selection, judged by the first selected item alone. The
 * constructor and later refresh() calls read the tab's draw manager and then create, update or
 * delete the one switch. A toggle goes straight to the draw manager, so the row follows a changed
 * selection when refresh() is called again.
 */
#include "quillet_pro_pc/pages/edit_main/panels/equal_ratio_stretch_widget.h"

#include <QVBoxLayout>

#include "quillet_pro_pc/pages/edit_main/draw_manager/canvas_state_share_draw_manager.h"
#include "quillet_pro_pc/pages/edit_main/label_tab.h"
#include "quillet_pro_pc/panels/item_info_base_side.h"

namespace qp {

bool EqualRatioStretchWidget::hasRow(EditType kind) {
    switch (kind) {
        case EditType::picture:
        case EditType::decal:
        case EditType::border:
        case EditType::shape:
        case EditType::text:
        case EditType::oneCode:
        case EditType::twoCode:
            return true;
        default:
            return false;
    }
}

EqualRatioStretchWidget::EqualRatioStretchWidget(LabelTab& tab, QWidget* parent) : QWidget(parent), tab_(tab) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 0, 16, 0);
    refresh();
}

void EqualRatioStretchWidget::refresh() {
    const auto draw = tab_.drawManager();
    const DrawItemList selected = draw->selectedList();
    // The empty test must come first, since first() needs a non-empty list. With a picture first
    // and an unlisted kind second, the row still shows.
    const bool show = !selected.isEmpty() && hasRow(selected.first().editType);
    const bool on = show && selected.first().scaleMode == ScaleMode::equal;
    if (!show) {
        if (row_ != nullptr) {
            delete row_;
            row_ = nullptr;
        }
        return;
    }
    if (row_ == nullptr) {
        LabelTab& tab = tab_;
        row_ = ItemInfoBaseSide::equalRatioSwitch(selected.first().scaleMode, [&tab](ScaleMode mode) {
            tab.drawManager()->upDataBasic(std::nullopt, {.scaleMode = mode});
        });
        row_->setContentsMargins(0, 0, 0, 0);
        layout()->addWidget(row_);
    } else {
        row_->setValue(on);
    }
}

}  // namespace qp
