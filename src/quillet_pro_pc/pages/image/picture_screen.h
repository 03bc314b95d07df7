// Home › Print Picture: the picture workspace's page. The main area (preview and thumbnails, or the
// drop zone) on the left, a thin divider, and the picture panel on the right, inside the page frame
// that hands the workspace's state to every view and blocks input while it is loading.
#pragma once

#include <QWidget>
#include <memory>

namespace qp {

class ImageScopeLayout;
class ImageWorkspace;
class PictureImageState;
class PictureParamsSide;

class PictureScreen : public QWidget {
    Q_OBJECT
  public:
    // Shows the one picture workspace (created on first use).
    explicit PictureScreen(QWidget* parent = nullptr);
    ImageScopeLayout* scope() const { return scope_; }
    ImageWorkspace* workspace() const { return workspace_; }
    PictureParamsSide* side() const { return side_; }
    const std::shared_ptr<PictureImageState>& state() const { return state_; }

  private:
    std::shared_ptr<PictureImageState> state_;
    ImageScopeLayout* scope_;
    ImageWorkspace* workspace_;
    PictureParamsSide* side_;
};

}  // namespace qp
