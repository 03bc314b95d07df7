// The property column on the right of a label tab: the label settings when nothing is selected,
// nothing for several items, else the panel of the one selected item's kind. It edits nothing
// itself: every panel's change goes to an updater of the tab's draw manager, which records one undo
// step, and the column then shows the stored item again.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

#include "fluxon_module/canvas/draw_attribute_item.h"
#include "quillet_pro_pc/core/database/canvas_info_data.h"

class QScrollArea;
class QVBoxLayout;

namespace qp {

class ItemInfoPanel;
class LabelTab;

class PatternItemInfo : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kWidth = 340;

    explicit PatternItemInfo(LabelTab& tab, QWidget* parent = nullptr);

    // Shows what the tab's selection asks for: the panel built for the same item and layout takes
    // the stored values in place; another item, kind or layout gets a new panel.
    void refresh();
    // The view shown now: a kind panel, the label settings, an empty box or the id text.
    QWidget* content() const { return content_; }
    ItemInfoPanel* panel() const;

    // The label settings panel (built by the editor): given the label size and the change callback.
    using CanvasInfoSideBuilder =
        std::function<QWidget*(const CanvasInfoData& row, std::function<void(const CanvasInfoData&)> onChanged)>;
    static CanvasInfoSideBuilder& canvasInfoSideBuilder();

    // The change callback of the label settings: stores the row, resets the zoom when the size or
    // shape changed, and tells the tab strip.
    static void applyCanvasInfo(LabelTab& tab, CanvasInfoData row, QWidget* context);

    // What decides the widgets of an item's panel; equal keys update the panel in place.
    static QString layoutKey(const DrawAttributeItem& item);

  protected:
    void changeEvent(QEvent* event) override;

  private:
    QWidget* build(const DrawAttributeItem* item, int selectedCount);
    void showView(QWidget* view, const QString& key);

    LabelTab& tab_;
    QScrollArea* scroll_ = nullptr;
    QPointer<QWidget> content_;
    QString key_;
    bool forceRebuild_ = false;
    // The label row the label settings view was built from (nothing selected).
    std::optional<CanvasInfoData> settingsRow_;
};

// Places the palette and the property column in every label tab's page and the shape and material
// pop-ups in its canvas manager, where nothing else is in place.
void installItemPanels();

}  // namespace qp
