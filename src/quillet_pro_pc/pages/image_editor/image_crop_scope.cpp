/*
 * Finds the crop state by walking up the parent chain from a widget, so views need no pointer
 * passed to them. The editor view is kept beside the state and is forgotten when another state
 * object comes in.
 */
#include "quillet_pro_pc/pages/image_editor/image_crop_scope.h"

#include <QVBoxLayout>
#include <stdexcept>

namespace qp {

ImageCropScope::ImageCropScope(std::shared_ptr<ImageCropState> state, QWidget* parent)
    : QWidget(parent), state_(std::move(state)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

void ImageCropScope::setState(std::shared_ptr<ImageCropState> state) {
    const ImageCropState* old = state_.get();
    state_ = std::move(state);
    // The old pointer is only compared, not read, as the assignment above may have released its
    // object.
    if (updateShouldNotify(old)) {
        editorView_.clear();
        emit stateChanged();
    }
}

ImageCropScope* ImageCropScope::scopeOf(const QWidget* context) {
    for (const QWidget* w = context; w; w = w->parentWidget()) {
        if (auto* scope = qobject_cast<ImageCropScope*>(const_cast<QWidget*>(w))) {
            return scope;
        }
    }
    return nullptr;
}

ImageCropState& ImageCropScope::of(const QWidget* context) {
    ImageCropScope* scope = scopeOf(context);
    if (!scope || !scope->state_) {
        throw std::logic_error("ImageCropScope.of called outside the crop dialog");
    }
    return *scope->state_;
}

namespace ImageCropContextExt {

const CropRotateKey& cropRotateKey(const QWidget* context) { return ImageCropScope::of(context).cropRotateKey(); }

QWidget* cropRotateState(const QWidget* context) {
    // Called for its exception: past this line scopeOf cannot return null.
    ImageCropScope::of(context);
    return ImageCropScope::scopeOf(context)->editorView();
}

}  // namespace ImageCropContextExt

}  // namespace qp
