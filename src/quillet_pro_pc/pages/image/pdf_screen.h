// The PDF page of the home screen. It owns the PDF workspace session: created when the page opens
// (the file list read from the history, the label sizes loaded), disposed when it closes. Without
// pages it shows the tutorial banner, the drop zone and the file list; with pages, the picture
// page's workspace (preview with its tools, thumbnails). The operation bar is always on the right.
#pragma once

#include <QWidget>
#include <memory>

#include "quillet_pro_pc/pages/image/pdf_state.h"

class QStackedLayout;

namespace qp {

class ImageScopeLayout;
class ImageWorkspace;
class PdfAddSectionWidget;
class PdfListSectionWidget;
class PdfOperationWidget;
class TutorialSectionWidget;

class PdfScreen : public QWidget {
    Q_OBJECT
  public:
    explicit PdfScreen(QWidget* parent = nullptr);
    ~PdfScreen() override;

    // The configuration the page opens with: a 100 x 150 mm rectangle, the stored preferences.
    static PdfStateConfig initialConfig();

    PdfState* state() const { return state_.get(); }
    ImageScopeLayout* scope() const { return scope_; }
    QWidget* startView() const { return start_; }
    TutorialSectionWidget* tutorial() const { return tutorial_; }
    PdfAddSectionWidget* addSection() const { return add_; }
    PdfListSectionWidget* listSection() const { return list_; }
    ImageWorkspace* workspace() const { return workspace_; }
    PdfOperationWidget* operationBar() const { return operation_; }

  private:
    void showArea();

    std::shared_ptr<PdfState> state_;
    ImageScopeLayout* scope_;
    QStackedLayout* area_;
    QWidget* start_;
    TutorialSectionWidget* tutorial_;
    PdfAddSectionWidget* add_;
    PdfListSectionWidget* list_;
    ImageWorkspace* workspace_;
    PdfOperationWidget* operation_;
};

}  // namespace qp
