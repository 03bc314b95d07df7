// The PDF page's start view parts: the tutorial banner (hidden for good once closed, until the app
// settings show it again) and the drop zone that imports PDF files by click or by drop.
#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include "quillet_pro_pc/pages/image/pdf_state.h"

namespace qp {

class AppButton;

class TutorialSectionWidget : public QWidget {
    Q_OBJECT
  public:
    explicit TutorialSectionWidget(QWidget* parent = nullptr);
    ~TutorialSectionWidget() override;
    AppButton* closeButton() const { return close_; }
    AppButton* viewButton() const { return view_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QWidget* banner_;
    AppButton* close_;
    AppButton* view_;
    int listener_ = 0;
};

// "点击或拖拽PDF文件到此处": a click (or Space, Return) opens the file dialog; dropped files are
// imported (the workspace skips anything that is no PDF file).
class PdfAddSectionWidget : public QAbstractButton {
    Q_OBJECT
  public:
    explicit PdfAddSectionWidget(QPointer<PdfState> state, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {400, 160}; }
    bool isDragOver() const { return dragOver_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    QPointer<PdfState> state_;
    bool dragOver_ = false;
};

}  // namespace qp
