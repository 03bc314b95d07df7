/*
 * Two ways into the workspace, the open dialog and dropped files, meet in addImagesSafe, which
 * starts the work without waiting for it. Both entry points ask the state for the room left before
 * any dialog opens. The state is held through a QPointer because it can go away while a dialog or
 * a load is pending.
 */
#include "quillet_pro_pc/pages/image/picture_import.h"

#include "quillet_pro_pc/l10n/translate_keys.h"
#include "quillet_pro_pc/widgets/image_picker/pc_image_picker_util.h"
#include "quillet_pro_pc/widgets/toast/app_toast.h"

namespace qp::PictureImport {

namespace {
constexpr int kTotalLimit = 30;

// Runs a task nobody awaits; the empty callback drops its end, and the context object bounds the
// connection's life.
void startQuietly(QCoro::Task<void> task, QObject* context) {
    QCoro::connect(std::move(task), context, [] {});
}
}  // namespace

void addImagesSafe(QPointer<PictureImageState> state, QList<NpFileImage> pictures) {
    if (!state || pictures.isEmpty()) {
        return;
    }
    // Must be asked before addImages starts, since the answer depends on the workspace still
    // having no pictures.
    if (state->isEmpty()) {
        startQuietly(ImageStateUpdater::refreshCanvasSizes(QPointer<ImageState>(state.data())), state);
    }
    startQuietly(state->addImages(std::move(pictures)), state);
}

QCoro::Task<void> pickSource(QPointer<PictureImageState> state, QWidget* context) {
    if (!state) {
        co_return;
    }
    if (state->hasCount() == 0) {
        AppToast::warning(translate(QStringLiteral("已经最大张数")));
        co_return;
    }
    auto picking = PcImagePickerUtil::pickImages(context, state->hasCount(), ImagePickerConfig{}, kTotalLimit);
    std::optional<PickedImages> picked = co_await std::move(picking);
    if (picked && !picked->images.isEmpty()) {
        addImagesSafe(state, picked->images);
    }
}

// With room for 5 and 8 files, a yes keeps files 0 to 4 in their dropped order; a no gives an
// empty list, which dragSource treats as cancelled.
QCoro::Task<QList<DropItem>> handleOverLimit(QWidget* context, QList<DropItem> files, int limit) {
    if (limit >= files.size()) {
        co_return files;
    }
    auto asking = PcImagePickerUtil::confirmOverLimit(context, kTotalLimit);
    const bool confirmed = co_await std::move(asking);
    co_return confirmed ? files.mid(0, limit) : QList<DropItem>{};
}

QCoro::Task<void> dragSource(QPointer<PictureImageState> state, QWidget* context, QList<DropItem> files) {
    if (!state || files.isEmpty()) {
        co_return;
    }
    if (state->hasCount() == 0) {
        AppToast::warning(translate(QStringLiteral("已经最大张数")));
        co_return;
    }
    const QList<DropItem> pictures = DropItemExt::whereImagePc(files);
    if (pictures.isEmpty()) {
        AppToast::warning(translate(QStringLiteral("Please import a supported image format.")));
        co_return;
    }
    auto limiting = handleOverLimit(context, pictures, state->hasCount());
    const QList<DropItem> accepted = co_await std::move(limiting);
    // The question may have been open for long, so the state is tested again before use.
    if (!state || accepted.isEmpty()) {
        co_return;
    }
    state->showLoading();
    QList<XFile> xfiles;
    for (const DropItem& item : accepted) {
        xfiles << XFile{item.path};
    }
    auto loading = XFileList::getImageNotOverSize(xfiles);
    QList<NpFileImage> loaded = co_await std::move(loading);
    if (!state) {
        co_return;
    }
    if (loaded.isEmpty()) {
        state->hideLoading();
        co_return;
    }
    addImagesSafe(state, std::move(loaded));
}

}  // namespace qp::PictureImport
