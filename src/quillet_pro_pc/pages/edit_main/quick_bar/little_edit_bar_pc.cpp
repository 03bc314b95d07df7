#include "quillet_pro_pc/pages/edit_main/quick_bar/little_edit_bar_pc.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QScrollArea>

#include "fluxon_module/canvas/canvas_state.h"
#include "quillet_pro_pc/l10n/translate_keys.h"
#include "quillet_pro_pc/pages/edit_main/draw_manager/canvas_state_share_draw_manager.h"
#include "quillet_pro_pc/pages/edit_main/title_bar/bar_parts.h"
#include "quillet_pro_pc/widgets/buttons/app_button.h"
#include "quillet_pro_pc/widgets/image/material_icon.h"

namespace qp {

namespace {

std::shared_ptr<CanvasStateShareDrawManager> drawOfLittleEditBarPc(const QString& tabID) {
    return CanvasStateShareDrawManager::getOrAdd(tabID);
}

LittleEditBarActionModel align(const QString& tab, MenuActionType type, const char* icon, const char* tooltip) {
    return {false, QString::fromLatin1(icon), [tab, type] { drawOfLittleEditBarPc(tab)->upDataAlignment(type); },
            QString::fromLatin1(tooltip)};
}

LittleEditBarActionModel layer(const QString& tab, ItemLayerMovePosition position, const char* icon,
                               const char* tooltip) {
    return {false, QString::fromLatin1(icon),
            [tab, position] { drawOfLittleEditBarPc(tab)->upDataLayerIndex(position); }, QString::fromLatin1(tooltip)};
}

QWidget* separator() { return EditorBarParts::separator(20); }

}  // namespace

LittleEditBarActionModel LittleEditBarActionModel::alignLeft(const QString& t) {
    return align(t, MenuActionType::alignmentLeft, "align_horizontal_left", "Left aligned");
}
LittleEditBarActionModel LittleEditBarActionModel::alignRight(const QString& t) {
    return align(t, MenuActionType::alignmentRight, "align_horizontal_right", "Right aligned");
}
LittleEditBarActionModel LittleEditBarActionModel::alignTop(const QString& t) {
    return align(t, MenuActionType::alignmentTop, "align_vertical_top", "Top aligned");
}
LittleEditBarActionModel LittleEditBarActionModel::alignBottom(const QString& t) {
    return align(t, MenuActionType::alignmentBottom, "align_vertical_bottom", "Bottom aligned");
}
LittleEditBarActionModel LittleEditBarActionModel::alignCenterH(const QString& t) {
    return align(t, MenuActionType::alignmentCenterH, "align_horizontal_center", "Center Horizontally");
}
LittleEditBarActionModel LittleEditBarActionModel::alignCenterV(const QString& t) {
    return align(t, MenuActionType::alignmentCenterV, "align_vertical_center", "Center Vertically");
}
LittleEditBarActionModel LittleEditBarActionModel::moveToTop(const QString& t) {
    return layer(t, ItemLayerMovePosition::moveToTop, "flip_to_front", "Bring to the top");
}
LittleEditBarActionModel LittleEditBarActionModel::moveToBottom(const QString& t) {
    return layer(t, ItemLayerMovePosition::moveToBottom, "flip_to_back", "Send to bottom");
}
LittleEditBarActionModel LittleEditBarActionModel::moveUpLayer(const QString& t) {
    return layer(t, ItemLayerMovePosition::moveUp, "arrow_upward", "Up one level");
}
LittleEditBarActionModel LittleEditBarActionModel::moveDownLayer(const QString& t) {
    return layer(t, ItemLayerMovePosition::moveDown, "arrow_downward", "Down one level");
}
LittleEditBarActionModel LittleEditBarActionModel::rotateClockwise(const QString& t) {
    return {false, QStringLiteral("rotate_right"), [t] { drawOfLittleEditBarPc(t)->rotate(); },
            QStringLiteral("Rotate")};
}

LittleEditBarPc::LittleEditBarPc(QString tabID, QWidget* parent) : QWidget(parent), tabID_(std::move(tabID)) {
    setObjectName(QStringLiteral("LittleEditBarPc"));
    setFixedHeight(kHeight);
    QHBoxLayout* layout = EditorBarParts::scrollingRow(this, QMargins(12, 0, 12, 0), 8);

    const QString t = tabID_;
    models_ = {LittleEditBarActionModel::alignLeft(t),      LittleEditBarActionModel::alignRight(t),
               LittleEditBarActionModel::alignTop(t),       LittleEditBarActionModel::alignBottom(t),
               LittleEditBarActionModel::alignCenterH(t),   LittleEditBarActionModel::alignCenterV(t),
               LittleEditBarActionModel::moveToTop(t),      LittleEditBarActionModel::moveToBottom(t),
               LittleEditBarActionModel::moveUpLayer(t),    LittleEditBarActionModel::moveDownLayer(t),
               LittleEditBarActionModel::rotateClockwise(t)};
    for (int i = 0; i < models_.size(); ++i) {
        if (i == 6 || i == 10) {
            layout->addWidget(separator());
        }
        AppButton::LightIconOptions options;
        options.iconSize = 18;
        auto* button = AppButton::lightIconButton(QPixmap(), {}, options);
        button->setObjectName(QStringLiteral("LittleEditBarButton_") + models_[i].tooltip);
        buttons_.append(button);
        layout->addWidget(button);
    }
    layout->addStretch(1);

    const auto state = CanvasState::state(tabID_);
    connect(&state->drawListObservable(), &ObservableBase::changed, this, &LittleEditBarPc::refresh);
    refresh();
}

void LittleEditBarPc::refresh() {
    const auto draw = drawOfLittleEditBarPc(tabID_);
    const bool selected = draw->hasSelected();
    const bool single = selected && draw->isSingleSelected();
    for (int i = 0; i < models_.size(); ++i) {
        LittleEditBarActionModel& model = models_[i];
        model.enabled = (i >= 6 && i <= 9) ? single : selected;
        AppButton::Config config = buttons_[i]->config();
        config.icon = MaterialIcon::pixmap(model.icon, 18, model.enabled ? QColor(0x1A1A1A) : QColor(0xBFBFBF));
        config.enabled = model.enabled;
        config.onTap = model.enabled ? model.onTap : std::function<void()>();
        config.tooltip = translate(model.tooltip);
        buttons_[i]->setConfig(std::move(config));
        buttons_[i]->setAccessibleName(translate(model.tooltip));
    }
}

void LittleEditBarPc::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        refresh();
    }
    QWidget::changeEvent(event);
}

}  // namespace qp
