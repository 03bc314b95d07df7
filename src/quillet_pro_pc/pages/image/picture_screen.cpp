/*
 * Builds the page from the outside in: the shared state first, then the scope layout that carries
 * it, then the workspace, divider and side panel as children of the scope's body.
 */
#include "quillet_pro_pc/pages/image/picture_screen.h"

#include <QHBoxLayout>

#include "quillet_pro_pc/pages/image/image_scope.h"
#include "quillet_pro_pc/pages/image/image_side_panel.h"
#include "quillet_pro_pc/pages/image/image_workspace.h"
#include "quillet_pro_pc/pages/image/picture_image_state.h"

namespace qp {

PictureScreen::PictureScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("PictureScreen"));
    // The state has to exist before the scope layout, which takes it in its constructor; the
    // panels get only the body as parent and no state directly.
    state_ = PictureSessionManager::instance().create(pictureConfig());
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    scope_ = new ImageScopeLayout(state_, this);
    layout->addWidget(scope_);
    QWidget* body = scope_->body();
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    workspace_ = new ImageWorkspace(body);
    row->addWidget(workspace_, 1);
    auto* divider = new QWidget(body);
    divider->setFixedWidth(1);
    divider->setStyleSheet(QStringLiteral("background: #E6E6E6;"));
    row->addWidget(divider);
    side_ = new PictureParamsSide(body);
    row->addWidget(side_);
}

}  // namespace qp
