// Bringing pictures into the picture workspace: the import button (the system open dialog) and files
// dropped on the drop zone, both limited to the room left of 30 pictures.
//
//     co_await PictureImport::dragSource(state, this, dropped);   // warns about anything unusable
#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QPointer>

#include "fluxon_component/drop/drop_item.h"
#include "quillet_pro_pc/pages/image/picture_image_state.h"

class QWidget;

namespace qp {

namespace PictureImport {
// Nothing for no pictures; otherwise the size list is refreshed when the workspace was empty and
// the pictures are added (not awaited).
void addImagesSafe(QPointer<PictureImageState> state, QList<NpFileImage> pictures);
// The import button: "已经最大张数" when full; else the open dialog for the room left.
QCoro::Task<void> pickSource(QPointer<PictureImageState> state, QWidget* context);
// Dropped files: the pictures among them, the first ones that fit when the user agrees.
QCoro::Task<void> dragSource(QPointer<PictureImageState> state, QWidget* context, QList<DropItem> files);
// All files when they fit; else, confirmed, the first `limit` of them, and none when declined.
QCoro::Task<QList<DropItem>> handleOverLimit(QWidget* context, QList<DropItem> files, int limit);
}  // namespace PictureImport

}  // namespace qp
