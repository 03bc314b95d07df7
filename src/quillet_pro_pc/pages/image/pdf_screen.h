// The PDF page of the home screen. It owns the PDF workspace session: created when the page opens
// (the file list read from the history, the label sizes loaded), disposed when it closes. Without
// pages it shows the tutorial banner, the drop zone and the file list; with pages, the pages and
// their tools. The operation bar is always on the right.
#pragma once

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QWidget>
#include <memory>

#include "quillet_pro_pc/pages/image/pdf_state.h"

class QLabel;
class QStackedLayout;

namespace qp {

class AppButton;
class PdfAddSectionWidget;
class PdfListSectionWidget;
class PdfOperationWidget;
class TutorialSectionWidget;

// The pages of the open files: the current page's preview, its position, and the tools (automatic
// white-border trim, rotate left and right) and Close.
class PdfPagesView : public QWidget {
    Q_OBJECT
  public:
    explicit PdfPagesView(QPointer<PdfState> state, QWidget* parent = nullptr);
    AppButton* whiteBorderButton() const { return whiteBorder_; }
    // Hidden while a label-sheet layout is set.
    AppButton* cropButton() const { return crop_; }
    // The crop dialog for the current page ("apply to the whole document" offered), then the crop.
    QCoro::Task<void> cropCurrentPage();
    AppButton* rotateLeftButton() const { return rotateLeft_; }
    AppButton* rotateRightButton() const { return rotateRight_; }
    AppButton* previousButton() const { return previous_; }
    AppButton* nextButton() const { return next_; }
    AppButton* closeButton() const { return close_; }
    QLabel* preview() const { return preview_; }

  private:
    void refresh();
    QPointer<PdfState> state_;
    QLabel* preview_;
    QLabel* position_;
    AppButton* whiteBorder_;
    AppButton* crop_;
    AppButton* rotateLeft_;
    AppButton* rotateRight_;
    AppButton* previous_;
    AppButton* next_;
    AppButton* close_;
};

class PdfScreen : public QWidget {
    Q_OBJECT
  public:
    explicit PdfScreen(QWidget* parent = nullptr);
    ~PdfScreen() override;

    // The configuration the page opens with: a 100 x 150 mm rectangle, the stored preferences.
    static PdfStateConfig initialConfig();

    PdfState* state() const { return state_.get(); }
    QWidget* startView() const { return start_; }
    TutorialSectionWidget* tutorial() const { return tutorial_; }
    PdfAddSectionWidget* addSection() const { return add_; }
    PdfListSectionWidget* listSection() const { return list_; }
    PdfPagesView* pagesView() const { return pages_; }
    PdfOperationWidget* operationBar() const { return operation_; }

  private:
    std::shared_ptr<PdfState> state_;
    QStackedLayout* area_;
    QWidget* start_;
    TutorialSectionWidget* tutorial_;
    PdfAddSectionWidget* add_;
    PdfListSectionWidget* list_;
    PdfPagesView* pages_;
    PdfOperationWidget* operation_;
};

}  // namespace qp
