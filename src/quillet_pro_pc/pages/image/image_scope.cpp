/*
 * Ties an image page to its shared state: it blocks the page while the state is loading, lets
 * widgets inside find the state, and routes picked or dropped files. ImageScopeLayout listens to
 * the state and shows or hides an overlay above its child. ImageScope walks up the parent chain to
 * that layout to reach the state. The functions in ImageStateManager look at the concrete type of
 * the state and pass the work to either the picture import or the PDF import.
 */
#include "quillet_pro_pc/pages/image/image_scope.h"

#include <QResizeEvent>
#include <QVBoxLayout>
#include <stdexcept>

#include "quillet_pro_pc/core/square_loading_widget.h"
#include "quillet_pro_pc/l10n/translate_keys.h"
#include "quillet_pro_pc/pages/image/pdf_state_dy.h"
#include "quillet_pro_pc/pages/image/picture_import.h"
#include "quillet_pro_pc/widgets/toast/app_toast.h"

namespace qp {

namespace {
// Transparent, and swallowing the pointer so nothing beneath can be used.
class BlockingOverlay : public QWidget {
  public:
    using QWidget::QWidget;

  protected:
    // An accepted event stops here; an ignored one would travel on to the parent widget.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
    void mouseDoubleClickEvent(QMouseEvent* event) override { event->accept(); }
    void wheelEvent(QWheelEvent* event) override { event->accept(); }
};
}  // namespace

ImageScopeLayout::ImageScopeLayout(std::shared_ptr<ImageState> state, QWidget* parent)
    : QWidget(parent), state_(std::move(state)), child_(new QWidget(this)) {
    setObjectName(QStringLiteral("ImageScopeLayout"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child_);
    // Kept out of the layout so that it can lie over the child instead of beside it. Its geometry
    // is therefore set by hand, in resizeEvent and refreshOverlay.
    overlay_ = new BlockingOverlay(this);
    overlay_->setObjectName(QStringLiteral("ImageLoadingOverlay"));
    auto* overlayLayout = new QVBoxLayout(overlay_);
    dots_ = new SquareLoadingWidget(QString());
    overlayLayout->addWidget(dots_, 0, Qt::AlignCenter);
    state_->isLoading().listen(this, [this](bool) { refreshOverlay(); });
    // The items matter as well as the loading flag, because the dots disappear once the first
    // picture arrives, even if loading goes on.
    state_->imageItems().listen(this, [this](const auto&) { refreshOverlay(); });
    // Brings the overlay in line with a state that was already loading before this widget was
    // made.
    refreshOverlay();
}

void ImageScopeLayout::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    overlay_->setGeometry(rect());
}

void ImageScopeLayout::refreshOverlay() {
    const bool loading = state_->isLoadingValue();
    // With pictures the preview shows its own animation.
    dots_->setVisible(loading && state_->isEmpty());
    overlay_->setGeometry(rect());
    overlay_->setVisible(loading);
    if (loading) {
        // Puts the overlay back on top of any sibling that was added or raised since.
        overlay_->raise();
    }
}

namespace ImageScope {

// The search starts with the widget itself, so a scope finds its own state. A null context, or one
// with no scope above it, gives null.
std::shared_ptr<ImageState> maybeOf(const QWidget* context) {
    for (const QWidget* w = context; w; w = w->parentWidget()) {
        if (auto* scope = qobject_cast<const ImageScopeLayout*>(w)) {
            return scope->state();
        }
    }
    return nullptr;
}

ImageState& of(const QWidget* context) {
    std::shared_ptr<ImageState> state = maybeOf(context);
    if (!state) {
        throw std::logic_error("ImageScope::of called outside an image page");
    }
    // The local pointer ends here, so the reference is valid only while something else, such as
    // the page's layout, still holds the state.
    return *state;
}

}  // namespace ImageScope

namespace ImageStateManager {

// The state is held by value, which keeps it alive across the awaits while only a raw pointer to
// it is passed on.
QCoro::Task<void> pickSource(std::shared_ptr<ImageState> state, QWidget* context) {
    if (!state) {
        co_return;
    }
    if (auto* pictures = qobject_cast<PictureImageState*>(state.get())) {
        auto picking = PictureImport::pickSource(pictures, context);
        co_await std::move(picking);
    } else if (auto* pdf = qobject_cast<PdfState*>(state.get())) {
        if (pdf->hasCount() == 0) {
            AppToast::warning(translate(QStringLiteral("已经最大张数")));
            co_return;
        }
        auto picking = PdfStateDy::pickPdfFileSafe(pdf, context);
        co_await std::move(picking);
    }
}

QCoro::Task<void> dragSource(std::shared_ptr<ImageState> state, QWidget* context, QList<DropItem> files) {
    if (!state) {
        co_return;
    }
    // Picture states receive the dropped files unfiltered, even an empty list; the checks below
    // apply to PDF states only.
    if (auto* pictures = qobject_cast<PictureImageState*>(state.get())) {
        auto dropping = PictureImport::dragSource(pictures, context, std::move(files));
        co_await std::move(dropping);
    } else if (auto* pdf = qobject_cast<PdfState*>(state.get())) {
        // An empty drop ends silently, and this comes first so that it does not raise the warning
        // about the maximum.
        if (files.isEmpty()) {
            co_return;
        }
        if (pdf->hasCount() == 0) {
            AppToast::warning(translate(QStringLiteral("已经最大张数")));
            co_return;
        }
        // In a mixed drop only the PDF files go on, and the others are left out without a message.
        // The warning appears when no PDF is among them.
        const QList<DropItem> documents = DropItemExt::wherePdf(files);
        if (documents.isEmpty()) {
            AppToast::warning(translate(QStringLiteral("Please import a supported PDF format.")));
            co_return;
        }
        QStringList paths;
        for (const DropItem& item : documents) {
            paths << item.path;
        }
        // The PDF side applies its own file limit.
        auto adding = PdfStateDy::addPdfFilesByPathsSafe(pdf, context, std::move(paths));
        co_await std::move(adding);
    }
}

}  // namespace ImageStateManager

// Lets code that is not a coroutine start a task without waiting for it; the empty callback means
// that nothing follows when it finishes.
void ImagePageViews::startQuietly(QCoro::Task<void> task, QObject* context) {
    QCoro::connect(std::move(task), context, [] {});
}

}  // namespace qp
