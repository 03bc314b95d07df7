// The shape panel (dash style, equal-ratio switch, line thickness, corner radius) and the panel of
// materials and borders (the equal-ratio switch).
#pragma once

#include <QString>
#include <QWidget>
#include <functional>

#include "quillet_pro_pc/panels/item_info_base_side.h"

namespace qp {

class LabelTab;

struct ShapeCallbacks {
    std::function<void(const QString&)> dash;
    std::function<void(double)> strokeWidth;
    std::function<void(double)> roundedCorner;
    std::function<void(ScaleMode)> scaleMode;
};

struct DashPreset {
    QString stored;
    QString preview;
    QString name;
};

// One dash preset: a short line drawn with the preset's pattern, green when it is the current one.
class DashPresetView : public PressableWidget {
    Q_OBJECT
  public:
    DashPresetView(DashPreset preset, bool selected, std::function<void()> onTap, QWidget* parent = nullptr);
    void setSelected(bool selected);
    bool isSelected() const { return selected_; }
    const DashPreset& preset() const { return preset_; }
    void press() override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    DashPreset preset_;
    bool selected_;
    std::function<void()> onTap_;
};

class ShapeInfoSide : public ItemInfoPanel {
    Q_OBJECT
  public:
    ShapeInfoSide(LabelTab& tab, const DrawAttributeItem& item, ShapeCallbacks callbacks, QWidget* parent = nullptr);
    void setItem(const DrawAttributeItem& item) override;
    static QString layoutKey(const DrawAttributeItem& item);

    static const QList<DashPreset>& presets();
    // The dash text the presets compare with: "1,1,1,1" for a dashed shape without values.
    static QString currentDash(const VEKShapeItem& shape);
    // The largest "Line Thickness" for the item on its tab (one decimal).
    static double maxStrokeWidth(LabelTab& tab, const DrawAttributeItem& item);
    // The largest corner radius R, and whether the corner row shows.
    static double maxCorner(const DrawAttributeItem& item);
    static bool showsCorner(const DrawAttributeItem& item);

    const QList<DashPresetView*>& presetViews() const { return presetViews_; }
    FormSwitch* equalRatio() const { return equal_; }
    FormNumberField* strokeField() const { return stroke_; }
    FormNumberField* cornerField() const { return corner_; }

  private:
    QList<DashPresetView*> presetViews_;
    FormSwitch* equal_ = nullptr;
    FormNumberField* stroke_ = nullptr;
    FormNumberField* corner_ = nullptr;
};

class MaterialInfoSide : public ItemInfoPanel {
    Q_OBJECT
  public:
    MaterialInfoSide(LabelTab& tab, const DrawAttributeItem& item, std::function<void(ScaleMode)> onScaleMode,
                     QWidget* parent = nullptr);
    void setItem(const DrawAttributeItem& item) override;
    FormSwitch* equalRatio() const { return equal_; }

  private:
    FormSwitch* equal_ = nullptr;
};

}  // namespace qp
