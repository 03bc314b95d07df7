// The label's own settings in the property column while nothing is selected: its shape, its size
// (width and height, or the diameter of a round label) and its background picture. Every change
// is handed to the owner as a new label-size row; the panel stores nothing.
#pragma once

#include <QWidget>
#include <functional>
#include <optional>

#include "quillet_pro_pc/core/database/canvas_info_data.h"

class QLabel;

namespace qp {

class FormFileSelector;
class FormItemContainer;
class FormNumberField;
class FormRadioBase;

class CanvasInfoSide : public QWidget {
    Q_OBJECT
  public:
    CanvasInfoSide(CanvasInfoData row, std::function<void(const CanvasInfoData&)> onChanged, QWidget* parent = nullptr);

    const CanvasInfoData& row() const { return row_; }
    FormNumberField* widthField() const { return width_; }
    FormNumberField* heightField() const { return height_; }
    FormNumberField* diameterField() const { return diameter_; }
    FormFileSelector* backgroundSelector() const { return background_; }
    QList<FormRadioBase*> shapeRadios() const { return radios_; }

    // The changes the panel reports (what its controls call).
    void onWidth(double mm);
    void onHeight(double mm);
    void onDiameter(double mm);
    void onShape(CanvasShape shape);

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void report(CanvasInfoData row);
    void refresh();
    void retext();

    CanvasInfoData row_;
    std::function<void(const CanvasInfoData&)> onChanged_;
    std::optional<QString> bgFile_;
    std::optional<QSizeF> circleSize_;
    std::optional<QSizeF> rectSize_;

    QLabel* title_ = nullptr;
    FormItemContainer* shapeRow_ = nullptr;
    FormItemContainer* widthRow_ = nullptr;
    FormItemContainer* heightRow_ = nullptr;
    FormItemContainer* diameterRow_ = nullptr;
    FormItemContainer* backgroundRow_ = nullptr;
    QWidget* rectSizes_ = nullptr;
    FormNumberField* width_ = nullptr;
    FormNumberField* height_ = nullptr;
    FormNumberField* diameter_ = nullptr;
    FormFileSelector* background_ = nullptr;
    QLabel* placeholderText_ = nullptr;
    QList<FormRadioBase*> radios_;
};

}  // namespace qp
