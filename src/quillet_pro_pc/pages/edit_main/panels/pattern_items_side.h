// The element palette on the left of a label tab, and the two pop-ups it opens: the shape chooser
// and the material or border chooser (categories from the server as side tabs, each an 8-column
// grid of tiles).
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "fluxon_module/canvas/draw_attribute_item.h"
#include "quillet_pro_pc/core/vek_material_item.h"
#include "quillet_pro_pc/panels/item_info_base_side.h"

class QLabel;

namespace qp {

class CaptionLabel;
class LabelTab;
class RefreshableAsyncView;
class SideTabView;

// One palette entry.
struct PatternItemsSideModel {
    std::optional<EditType> editType;
    QString title;
    QString icon;  // Material icon name
    bool cornerMark = false;
    std::function<void(QWidget* context)> action;

    static PatternItemsSideModel text();
    static PatternItemsSideModel qrCode();
    static PatternItemsSideModel oneCode();
    static PatternItemsSideModel date();
    static PatternItemsSideModel material();
    static PatternItemsSideModel image();
    static PatternItemsSideModel serialNumber();
    static PatternItemsSideModel border();
    static PatternItemsSideModel shape();
    static PatternItemsSideModel excel();
    // The entries of this build, top to bottom ("Excel" only when not hidden).
    static QList<PatternItemsSideModel> entries();
};

namespace ShapeTypePresentation {
QString title(ShapeType type);
QString icon(ShapeType type);
// The shapes the pop-up offers, in order (never the triangle).
const QList<ShapeType>& offered();
}  // namespace ShapeTypePresentation

// The editor's action of adding an item of a kind from the palette (or a key): codes, dates,
// serial numbers and pictures are added; a text is added and the content field focused; shapes,
// materials and borders open their pop-up beside `context`.
void labelAddItem(LabelTab& tab, EditType kind, QWidget* context);

class PatternItemsSideButton : public PressableWidget {
    Q_OBJECT
  public:
    explicit PatternItemsSideButton(PatternItemsSideModel model, QWidget* parent = nullptr);
    const PatternItemsSideModel& model() const { return model_; }
    QWidget* cornerMark() const { return corner_; }
    void press() override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    PatternItemsSideModel model_;
    CaptionLabel* title_ = nullptr;
    QWidget* corner_ = nullptr;
};

class PatternItemsSide : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kWidth = 72;
    explicit PatternItemsSide(LabelTab& tab, QWidget* parent = nullptr);
    QList<PatternItemsSideButton*> buttons() const;
    LabelTab& tab() const { return tab_; }

  private:
    LabelTab& tab_;
};

class ShapeAttachWidget : public QWidget {
    Q_OBJECT
  public:
    ShapeAttachWidget(std::function<void(ShapeType)> onSelected, double maxHeight, QWidget* parent = nullptr);
    QList<QWidget*> rows() const;
};

// One tile of the material grid.
class MaterialPreviewWidget : public PressableWidget {
    Q_OBJECT
  public:
    MaterialPreviewWidget(VEKMaterialItem item, std::function<void()> onTap, QWidget* parent = nullptr);
    const VEKMaterialItem& item() const { return item_; }
    void press() override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    VEKMaterialItem item_;
    std::function<void()> onTap_;
};

class MaterialAttachWidget : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kColumns = 8;
    MaterialAttachWidget(EditType editType, double maxHeight, std::weak_ptr<LabelTab> tab, double width,
                         QWidget* parent = nullptr);
    RefreshableAsyncView* loader() const { return loader_; }
    SideTabView* tabs() const;
    // The first tab: the category whose id as decimal text is the stored one, else the first.
    static int initialIndex(const std::vector<VEKMaterialTypeItem>& categories, const std::optional<QString>& stored);

  private:
    QWidget* buildTabs(const std::vector<VEKMaterialTypeItem>& categories);
    QWidget* buildPage(const VEKMaterialTypeItem& category);

    EditType editType_;
    std::weak_ptr<LabelTab> tab_;
    RefreshableAsyncView* loader_ = nullptr;
};

}  // namespace qp
