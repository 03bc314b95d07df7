// The crop dialog's state for every view inside the dialog: the views ask the nearest enclosing
// scope, and reach the editor view through the state's key once that view is shown.
//
//     auto* scope = new ImageCropScope(ImageCropSessionManager::instance().get(), dialog);
//     ImageCropScope::of(slider).updateRange(range);
//     if (QWidget* editor = ImageCropContextExt::cropRotateState(slider)) { ... }
#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>

#include "data_bridge/models/image_edit_module/image_crop_state.h"

namespace qp {

class ImageCropScope : public QWidget {
    Q_OBJECT
  public:
    explicit ImageCropScope(std::shared_ptr<ImageCropState> state, QWidget* parent = nullptr);

    const std::shared_ptr<ImageCropState>& state() const { return state_; }
    // Carries another state; the views below are told when it is a different object.
    void setState(std::shared_ptr<ImageCropState> state);
    bool updateShouldNotify(const ImageCropState* oldState) const { return oldState != state_.get(); }

    // The state of the nearest scope around `context`; std::logic_error where there is none.
    static ImageCropState& of(const QWidget* context);
    // The nearest scope around `context`, or null.
    static ImageCropScope* scopeOf(const QWidget* context);

    // The editor view built with the state's key (null until it is shown, and after it is gone).
    void mountEditorView(QWidget* view) { editorView_ = view; }
    QWidget* editorView() const { return editorView_; }

  signals:
    void stateChanged();

  private:
    std::shared_ptr<ImageCropState> state_;
    QPointer<QWidget> editorView_;
};

namespace ImageCropContextExt {
const CropRotateKey& cropRotateKey(const QWidget* context);
// The editor view behind the key, or null while it is not mounted.
QWidget* cropRotateState(const QWidget* context);
}  // namespace ImageCropContextExt

}  // namespace qp
