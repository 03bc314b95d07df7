// The PDF workspace's side panel and its label-sheet layout dialog.
#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "quillet_pro_pc/pages/image/image_side_panel.h"
#include "quillet_pro_pc/pages/image/pdf_state.h"

namespace qp {

class PSwitch;

// A full-width, left-aligned entry of the layout dialog, 55 pixels high, light green under the pointer.
class FnskuTypeButton : public QAbstractButton {
    Q_OBJECT
  public:
    FnskuTypeButton(FnskuType type, QWidget* parent = nullptr);
    FnskuType type() const { return type_; }
    QSize sizeHint() const override { return {560, 55}; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    FnskuType type_;
};

// The PDF workspace's side panel, built from the picture panel's sections: the source while no
// label-sheet layout is set; with pages also the label size, the print effect, the layout and the
// FNSKU switch that cuts label sheets. Reset and Print come with the frame.
class PdfOperationWidget : public ImageSideStyle {
    Q_OBJECT
  public:
    explicit PdfOperationWidget(QWidget* parent);

    // The layout dialog: 600 x 400, the twelve layouts in order; none when closed without a choice.
    static QCoro::Task<std::optional<FnskuType>> showChooseFnskuTypeDialog(QWidget* context);

    ImportFileSelector* source() const { return source_; }
    QWidget* sourceSection() const { return sourceSection_; }
    QWidget* sizeSection() const { return sizeSection_; }
    CanvasGeometrySelector* geometry() const { return geometry_; }
    FilterAndParamsSelector* effect() const { return effect_; }
    ImageBoxFitSelector* layoutTabs() const { return fit_; }
    QWidget* fnskuSection() const { return fnskuSection_; }
    PSwitch* fnskuSwitch() const { return fnskuSwitch_; }

  private:
    void refresh();
    void onFnskuSwitch(bool on);
    PdfState* pdf() const;

    ImportFileSelector* source_;
    QWidget* sourceSection_;
    QWidget* sizeSection_;
    QWidget* effectSection_;
    QWidget* fitSection_;
    CanvasGeometrySelector* geometry_;
    FilterAndParamsSelector* effect_;
    ImageBoxFitSelector* fit_;
    QWidget* fnskuSection_;
    PSwitch* fnskuSwitch_;
};

}  // namespace qp
