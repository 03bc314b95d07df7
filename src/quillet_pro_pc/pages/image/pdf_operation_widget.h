// The PDF workspace's side panel: the source (the current page's file, and importing while no
// label-sheet layout is set), the FNSKU switch that cuts label sheets (with items), and Reset and
// Print. The label size, print effect and layout sections of the picture page's panel join it
// through `extraSections` when they are installed.
#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "quillet_pro_pc/pages/image/pdf_state.h"

class QLabel;
class QVBoxLayout;

namespace qp {

class AppButton;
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

class PdfOperationWidget : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kWidth = 250;
    explicit PdfOperationWidget(QPointer<PdfState> state, QWidget* parent = nullptr);

    // The layout dialog: 600 x 400, the twelve layouts in order; none when closed without a choice.
    static QCoro::Task<std::optional<FnskuType>> showChooseFnskuTypeDialog(QWidget* context);
    // The source text: the current page's file name, "请选择PDF文件" without a valid current page.
    static QString sourceText(const PdfState& state);

    QLabel* sourceLabel() const { return sourceLabel_; }
    QWidget* sourceSection() const { return sourceSection_; }
    QWidget* fnskuSection() const { return fnskuSection_; }
    PSwitch* fnskuSwitch() const { return fnskuSwitch_; }
    AppButton* importButton() const { return import_; }
    AppButton* resetButton() const { return reset_; }
    AppButton* printButton() const { return print_; }

  private:
    void refresh();
    void onFnskuSwitch(bool on);

    QPointer<PdfState> state_;
    QWidget* sourceSection_;
    QLabel* sourceLabel_;
    AppButton* import_;
    QWidget* fnskuSection_;
    PSwitch* fnskuSwitch_;
    AppButton* reset_;
    AppButton* print_;
};

}  // namespace qp
