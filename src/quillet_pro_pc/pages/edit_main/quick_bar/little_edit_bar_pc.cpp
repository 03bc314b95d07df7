/*
 * One constant table drives the bar: the constructor turns each entry into a model and a button,
 * appended in step, and refresh() later reads the table, the models and the buttons by the same
 * index. A click runs the entry's function on the tab's draw manager. Changes to the draw list and
 * a change of language both lead to refresh(), which sets the enabled states, the icon colours and
 * the translated texts. The models keep the source text, so translation can be repeated at each
 * refresh.
 */
#include "quillet_pro_pc/pages/edit_main/quick_bar/little_edit_bar_pc.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QScrollArea>

#include "fluxon_module/canvas/canvas_state.h"
#include "quillet_pro_pc/l10n/translate_keys.h"
#include "quillet_pro_pc/pages/edit_main/draw_manager/canvas_state_share_draw_manager.h"
#include "quillet_pro_pc/pages/edit_main/label_tab.h"
#include "quillet_pro_pc/pages/edit_main/title_bar/bar_parts.h"
#include "quillet_pro_pc/widgets/buttons/app_button.h"
#include "quillet_pro_pc/widgets/image/material_icon.h"
#include "ui_kit/palette/palette.h"

namespace qp {

namespace {

// What a button asks of the selection to be enabled.
enum class QuickBarEnable { selection, singleItem };

// One button of the bar: its icon, its tooltip (source text; also names the button), what it does
// to the tab's drawing and when it is enabled. `groupStart` puts a separator before it.
struct QuickBarEntry {
    const char* icon;
    const char* tooltip;
    // A plain function pointer, so the table can be constexpr; whatever goes here can capture
    // nothing, which is why the helpers below take their argument as a template parameter.
    void (*run)(CanvasStateShareDrawManager&);
    QuickBarEnable enable;
    bool groupStart;
};

template <MenuActionType type>
void alignTo(CanvasStateShareDrawManager& draw) {
    draw.upDataAlignment(type);
}

template <ItemLayerMovePosition position>
void moveLayer(CanvasStateShareDrawManager& draw) {
    draw.upDataLayerIndex(position);
}

void rotate(CanvasStateShareDrawManager& draw) { draw.rotate(); }

// The order here is the order on screen. The two entries with `groupStart` split the bar into
// groups of six, four and one.
constexpr QuickBarEntry kQuickBar[] = {
    {"align_horizontal_left", trKey("Left aligned"), alignTo<MenuActionType::alignmentLeft>, QuickBarEnable::selection,
     false},
    {"align_horizontal_right", trKey("Right aligned"), alignTo<MenuActionType::alignmentRight>,
     QuickBarEnable::selection, false},
    {"align_vertical_top", trKey("Top aligned"), alignTo<MenuActionType::alignmentTop>, QuickBarEnable::selection,
     false},
    {"align_vertical_bottom", trKey("Bottom aligned"), alignTo<MenuActionType::alignmentBottom>,
     QuickBarEnable::selection, false},
    {"align_horizontal_center", trKey("Center Horizontally"), alignTo<MenuActionType::alignmentCenterH>,
     QuickBarEnable::selection, false},
    {"align_vertical_center", trKey("Center Vertically"), alignTo<MenuActionType::alignmentCenterV>,
     QuickBarEnable::selection, false},
    {"flip_to_front", trKey("Bring to the top"), moveLayer<ItemLayerMovePosition::moveToTop>,
     QuickBarEnable::singleItem, true},
    {"flip_to_back", trKey("Send to bottom"), moveLayer<ItemLayerMovePosition::moveToBottom>,
     QuickBarEnable::singleItem, false},
    {"arrow_upward", trKey("Up one level"), moveLayer<ItemLayerMovePosition::moveUp>, QuickBarEnable::singleItem,
     false},
    {"arrow_downward", trKey("Down one level"), moveLayer<ItemLayerMovePosition::moveDown>, QuickBarEnable::singleItem,
     false},
    {"rotate_right", trKey("Rotate"), rotate, QuickBarEnable::selection, true},
};

}  // namespace

LittleEditBarPc::LittleEditBarPc(LabelTab& tab, QWidget* parent) : QWidget(parent), tab_(tab) {
    setObjectName(QStringLiteral("LittleEditBarPc"));
    setFixedHeight(kHeight);
    QHBoxLayout* layout = EditorBarParts::scrollingRow(this, QMargins(12, 0, 12, 0), 8);

    for (const QuickBarEntry& entry : kQuickBar) {
        if (entry.groupStart) {
            layout->addWidget(EditorBarParts::separator(20));
        }
        const auto run = entry.run;
        // The draw manager is asked for at each click, not stored when the bar is built.
        models_.append({false, QString::fromLatin1(entry.icon), [this, run] { run(*tab_.drawManager()); },
                        QString::fromLatin1(entry.tooltip)});
        // The button starts with no picture and no action; the refresh() that ends the constructor
        // supplies both.
        AppButton::LightIconOptions options;
        options.iconSize = 18;
        auto* button = AppButton::lightIconButton(QPixmap(), {}, options);
        // Named by the untranslated tooltip, so the object name stays the same in every language.
        button->setObjectName(QStringLiteral("LittleEditBarButton_") + models_.last().tooltip);
        buttons_.append(button);
        layout->addWidget(button);
    }
    layout->addStretch(1);

    const auto& state = tab_.canvasState();
    connect(&state->drawListObservable(), &ObservableBase::changed, this, &LittleEditBarPc::refresh);
    refresh();
}

void LittleEditBarPc::refresh() {
    const auto& draw = tab_.drawManager();
    const bool selected = draw->hasSelected();
    const bool single = selected && draw->isSingleSelected();
    for (int i = 0; i < models_.size(); ++i) {
        LittleEditBarActionModel& model = models_[i];
        // With two items selected, `selected` is true and `single` false: the alignments and the
        // turn stay enabled while the four layer moves are greyed.
        model.enabled = kQuickBar[i].enable == QuickBarEnable::singleItem ? single : selected;
        // Starts from the button's present config so that settings not touched here, such as the
        // icon size, are kept.
        AppButton::Config config = buttons_[i]->config();
        config.icon = MaterialIcon::pixmap(
            model.icon, 18, model.enabled ? QColor(Palette::kTextDark) : QColor(Palette::kBarIconDisabled));
        config.enabled = model.enabled;
        // A disabled button also loses its callback, so it has nothing to run.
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
