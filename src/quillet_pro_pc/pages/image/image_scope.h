// The frame of the picture and PDF workspaces: it hands the page state to every view inside it and
// lays a loading overlay over the page that takes every pointer event while the state is loading.
//
//     auto* page = new ImageScopeLayout(state);
//     auto* main = new ImageWorkspace(page->body());   // views are built inside the frame
//     ImageState& state = ImageScope::of(anyViewInside);
#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QWidget>
#include <memory>

#include "fluxon_component/drop/drop_item.h"
#include "quillet_pro_pc/pages/image/image_state.h"
#include "ui_kit/palette/palette.h"

namespace qp {

class ImageScopeLayout : public QWidget {
    Q_OBJECT
  public:
    explicit ImageScopeLayout(std::shared_ptr<ImageState> state, QWidget* parent = nullptr);

    const std::shared_ptr<ImageState>& state() const { return state_; }
    // The content row's parent: the views of the page are built inside it.
    QWidget* body() const { return child_; }
    // The overlay above the page: shown only while the state is loading.
    QWidget* loadingOverlay() const { return overlay_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void refreshOverlay();

    std::shared_ptr<ImageState> state_;
    QWidget* child_;
    QWidget* overlay_;
    QWidget* dots_;
};

namespace ImageScope {
// The state of the nearest page frame around `context`; std::logic_error where there is none.
ImageState& of(const QWidget* context);
// The nearest frame's state, or null.
std::shared_ptr<ImageState> maybeOf(const QWidget* context);
}  // namespace ImageScope

// The import entry points every view of the page uses, by the kind of workspace: the picture
// workspace imports pictures, the PDF workspace PDF files; both warn when no more items fit.
namespace ImageStateManager {
QCoro::Task<void> pickSource(std::shared_ptr<ImageState> state, QWidget* context);
QCoro::Task<void> dragSource(std::shared_ptr<ImageState> state, QWidget* context, QList<DropItem> files);
}  // namespace ImageStateManager

// What the page's views share: the accent colour and starting work they do not wait for.
namespace ImagePageViews {
inline constexpr QRgb kAccent = Palette::kPrimary;
void startQuietly(QCoro::Task<void> task, QObject* context);
}  // namespace ImagePageViews

}  // namespace qp
