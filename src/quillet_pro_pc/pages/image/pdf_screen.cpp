/*
 * Builds the PDF page around a workspace session that it creates for itself and ends when the
 * widget goes. The session comes first in the constructor, because the scope, the file list and
 * the item listener all need it; the views are then laid out in the scope's body. Changes of the
 * item list run showArea(), which picks the start view or the workspace. The history and the label
 * sizes are requested last and not waited for, so the page can appear before they arrive.
 */
#include "quillet_pro_pc/pages/image/pdf_screen.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "quillet_pro_pc/pages/image/image_scope.h"
#include "quillet_pro_pc/pages/image/image_workspace.h"
#include "quillet_pro_pc/pages/image/pdf_history.h"
#include "quillet_pro_pc/pages/image/pdf_list_section.h"
#include "quillet_pro_pc/pages/image/pdf_operation_widget.h"
#include "quillet_pro_pc/pages/image/pdf_start_sections.h"

namespace qp {

PdfStateConfig PdfScreen::initialConfig() {
    CanvasGeometry geometry = CanvasGeometry::rectangle(QSizeF(100, 150));
    return PdfStateConfig::make(PdfDitherSettingsDy::defaultSettings(geometry));
}

PdfScreen::PdfScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("PdfScreen"));
    state_ = PdfSessionManager::instance().create(initialConfig());
    // The file list and the history loading get a weak pointer, so neither keeps the session alive
    // through it.
    QPointer<PdfState> state(state_.get());

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    scope_ = new ImageScopeLayout(state_, this);
    layout->addWidget(scope_);
    QWidget* body = scope_->body();
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* areaHost = new QWidget(body);
    area_ = new QStackedLayout(areaHost);

    start_ = new QWidget(areaHost);
    start_->setObjectName(QStringLiteral("PdfStartView"));
    auto* column = new QVBoxLayout(start_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    tutorial_ = new TutorialSectionWidget(start_);
    column->addWidget(tutorial_);
    add_ = new PdfAddSectionWidget(start_);
    column->addWidget(add_);
    auto* listHost = new QWidget(start_);
    auto* listColumn = new QVBoxLayout(listHost);
    listColumn->setContentsMargins(20, 0, 20, 20);
    list_ = new PdfListSectionWidget(state, listHost);
    listColumn->addWidget(list_);
    column->addWidget(listHost, 1);
    area_->addWidget(start_);

    workspace_ = new ImageWorkspace(areaHost);
    area_->addWidget(workspace_);
    row->addWidget(areaHost, 1);

    auto* divider = new QWidget(body);
    divider->setFixedWidth(1);
    divider->setStyleSheet(QStringLiteral("background: #E6E6E6;"));
    row->addWidget(divider);
    operation_ = new PdfOperationWidget(body);
    row->addWidget(operation_);

    // The listener covers later changes of the items, the direct call the state in which the page
    // opens.
    state_->imageItems().listen(this, [this](const auto&) { showArea(); });
    showArea();

    QCoro::connect(PdfStateHistoryManager::loadPdfHistory(state), this, [] {});
    QCoro::connect(ImageStateUpdater::loadCanvasSizes(QPointer<ImageState>(state_.get())), this, [] {});
}

void PdfScreen::showArea() {
    QWidget* wanted = state_->isEmpty() ? start_ : static_cast<QWidget*>(workspace_);
    // Going from one page to two keeps the same view, so this return leaves the keyboard focus
    // untouched.
    if (area_->currentWidget() == wanted) {
        return;
    }
    QWidget* focused = QApplication::focusWidget();
    // Asked before the switch, since hiding the old view can itself move the focus. Focus outside
    // the area, such as in the operation bar, stays where it is.
    const bool focusInArea = focused && area_->parentWidget()->isAncestorOf(focused);
    area_->setCurrentWidget(wanted);
    // The keyboard moves with the view instead of falling to nothing.
    if (focusInArea && !wanted->isAncestorOf(QApplication::focusWidget())) {
        for (QWidget* child : wanted->findChildren<QWidget*>()) {
            if ((child->focusPolicy() & Qt::TabFocus) && child->isVisibleTo(wanted)) {
                child->setFocus(Qt::TabFocusReason);
                break;
            }
        }
    }
}

PdfScreen::~PdfScreen() {
    // The views go before the session that their state belongs to.
    delete scope_;
    state_.reset();
    // The application is the context here, as this widget is already being destroyed when the
    // disposal ends.
    QCoro::connect(PdfSessionManager::instance().dispose(), QCoreApplication::instance(), [] {});
}

}  // namespace qp
