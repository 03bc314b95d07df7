// The PDF page's start view parts: the tutorial banner (hidden for good once closed, until the app
// settings show it again) and the drop zone that imports PDF files by click or by drop.
#pragma once

#include <QWidget>

namespace qp {

class AppButton;
class FileDropZone;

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

// The start view's drop zone ("点击或拖拽PDF文件到此处"), 120 pixels high with 20 pixels around it:
// a click (or Space, Return) opens the file dialog; dropped PDF files are imported.
class PdfAddSectionWidget : public QWidget {
    Q_OBJECT
  public:
    explicit PdfAddSectionWidget(QWidget* parent = nullptr);
    FileDropZone* dropZone() const { return zone_; }

  private:
    FileDropZone* zone_;
};

}  // namespace qp
