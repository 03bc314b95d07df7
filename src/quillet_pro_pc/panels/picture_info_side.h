// The picture panel: three print-effect presets, the threshold slider of the current algorithm and
// the equal-ratio switch.
#pragma once

#include <QSlider>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "norvo_picture/dithers/dither_alg.h"
#include "norvo_picture/dithers/dither_params.h"
#include "quillet_pro_pc/panels/item_info_base_side.h"

class QLabel;

namespace qp {

// A slider over one parameter: dragging only moves the shown value; the release reports it.
class FilterParamsSlider : public QWidget {
    Q_OBJECT
  public:
    FilterParamsSlider(DitherParams params, std::function<void(double)> onRelease, QWidget* parent = nullptr);
    // The owner's rebuild: a parameter that differs in any field takes its current value.
    void setParams(const DitherParams& params);

    QSlider* slider() const { return slider_; }
    double currentValue() const { return current_; }
    QString valueText() const;
    int steps() const;
    static QString formatValue(double value);

  private:
    double valueAt(int position) const;
    int positionOf(double value) const;
    void showValue();

    DitherParams params_;
    std::function<void(double)> onRelease_;
    double current_;
    QSlider* slider_ = nullptr;
    QLabel* label_ = nullptr;
};

class PictureInfoSide : public ItemInfoPanel {
    Q_OBJECT
  public:
    using AlgorithmCallback = std::function<void(std::shared_ptr<const DitherAlg>)>;

    PictureInfoSide(LabelTab& tab, const DrawAttributeItem& item, AlgorithmCallback onAlgorithm,
                    std::function<void(ScaleMode)> onScaleMode, QWidget* parent = nullptr);
    void setItem(const DrawAttributeItem& item) override;
    static QString layoutKey(const DrawAttributeItem& item);

    // The three presets' algorithms, new objects each call.
    static QList<std::shared_ptr<DitherAlg>> filterTabs();
    static QStringList filterTitles();
    // The selected preset: the first of the item's algorithm class; -1 for none.
    static int selectedPreset(const DrawAttributeItem& item);
    // The first parameter of the item's algorithm; none for adaptive integral or no algorithm.
    static std::optional<DitherParams> currentDitherParams(const DrawAttributeItem& item);
    // What the panel sends for a released threshold: a copy of the item's algorithm with it.
    static std::shared_ptr<const DitherAlg> withReleasedValue(const DrawAttributeItem& item, const DitherParams& params,
                                                              double value);

    FormTabsSelector* presets() const { return presets_; }
    FilterParamsSlider* thresholdSlider() const { return slider_; }
    FormSwitch* equalRatio() const { return equal_; }

  private:
    DrawAttributeItem item_;
    FormTabsSelector* presets_ = nullptr;
    FilterParamsSlider* slider_ = nullptr;
    FormSwitch* equal_ = nullptr;
};

}  // namespace qp
