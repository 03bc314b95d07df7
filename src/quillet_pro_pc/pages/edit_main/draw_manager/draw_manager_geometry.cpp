// Geometry of the selection: moving, resizing, numeric position and size, quarter turns,
// alignment, drawing order, the background turned with the label, and the ruler read-outs.
#include "fluxon_module/canvas/item_geometry.h"
#include "quillet_pro_pc/document/canvas_info_lists.h"
#include "quillet_pro_pc/document/edit_save_template_state.h"
#include "quillet_pro_pc/pages/edit_main/draw_manager/canvas_state_share_draw_manager.h"
#include "quillet_pro_pc/pages/edit_main/item/shape_sizing.h"
#include "ui_kit/overlay/kw_smart_dialog_utils.h"

namespace qp {

namespace {

// The re-dithered picture payload for `size`; none for other items.
QCoro::Task<std::optional<VEKPictureItem>> resetFilterPicture(DrawAttributeItem item, QSizeF size) {
    // Other items return before the loading overlay is shown, so there is nothing to dismiss for
    // them.
    if (!DrawAttributesItemArg::isRealPicture(item)) {
        co_return std::nullopt;
    }
    (void)KWSmartDialogUtils::showLoading();
    // Kept outside the try block so that success and failure both run on to the dismissal below;
    // co_await is not allowed inside a handler.
    std::optional<VEKPictureItem> result;
    try {
        auto dithering = EditAndFilterModelArg::resetDitherArgToModel(item.pictureItem->imageModel, size);
        result = item.pictureItem->copyWith(co_await std::move(dithering));
    } catch (...) {
        // A failed dithering looks to the caller like an item without a picture: the resize goes
        // on without a new payload.
        result = std::nullopt;
    }
    auto dismissing = KWSmartDialogUtils::dismissLoading();
    co_await std::move(dismissing);
    co_return result;
}

}  // namespace

void CanvasStateShareDrawManager::move(const QPointF& offset, bool addRecord, const std::function<void()>& callback) {
    const auto state = canvasState();
    // The offset arrives in screen pixels and the origins are in canvas units: 30 pixels at scale
    // 2 move an item by 15.
    const QPointF d = offset / state->canvasScale().value();
    if (!hasSelected()) {
        return;
    }
    const bool several = isMultipleSelected();
    for (const DrawAttributeItem& item : state->allSelectedList()) {
        if (item.locked && callback) {
            callback();
        }
        // The selection box follows the items; only the items' changes are recorded.
        const bool record = !several && addRecord && !DrawAttributesItemArg::isMultipleBox(item);
        upDataBasic(item, {.addRecord = record, .origin = item.origin + d});
    }
    upDataMultipleBoxRect();
    // A single item's move was recorded with the item: a second record would differ from it only
    // in the selection, and the first undo would seem to do nothing.
    addMultipleHistory(addRecord && several);
}

QCoro::Task<void> CanvasStateShareDrawManager::dragZoom(QPointF offset, bool addRecord) {
    auto resizing = zoomSize(addRecord, offset);
    co_await std::move(resizing);
}

QCoro::Task<void> CanvasStateShareDrawManager::zoomSize(bool addRecord, QPointF offset) {
    // Several items are never resized together, and the record at the end of a resize relies on
    // that.
    if (isMultipleSelected()) {
        co_return;
    }
    const auto state = canvasState();
    // A null offset leaves the dragged distance at zero. Together with addRecord it marks the end
    // of a drag, when the size reached so far is confirmed.
    const QPointF d = offset.isNull() ? QPointF() : offset / state->canvasScale().value();
    const std::optional<DrawAttributeItem> selected = currentItem();
    if (selected) {
        // A copy of its own, so that the values used after the wait below do not depend on what
        // happens to the list in the meantime.
        const DrawAttributeItem item = *selected;
        const FindTabContext ctx = findTabContext();
        QSizeF size = DrawAttributeItemDy::myDragUpdateSize(item, d, ctx);
        if (item.shapeItem && item.editType == EditType::shape) {
            // Shapes are fitted once more after the drag, with their proportions kept only if the
            // item's scale mode is equal.
            size = ShapeSizeFit::normalizedShapeSize(*item.shapeItem, size, item.scaleMode == ScaleMode::equal);
        }
        std::optional<VEKPictureItem> picture;
        // Dithering is slow and shows the overlay, so it runs once at the end and not for each
        // step of the drag. By then item.size already holds the dragged size.
        if (d.isNull() && addRecord) {
            auto redither = resetFilterPicture(item, item.size);
            picture = co_await std::move(redither);
        }
        // The origin is worked out for the new size and sent in the same update, so the item is
        // not seen with a new size at its old place.
        const QPointF origin = DrawAttributeItemDy::pinnedOriginForSize(item, size);
        upDataBasic(item, {.addRecord = addRecord,
                           .origin = origin,
                           .size = size,
                           .pictureItem = picture,
                           .deferRadiusNormalization = !addRecord});
    }
    upDataMultipleBoxRect();
    // The one item's resize was recorded with the item (several are never resized): a second record
    // would differ from it only in the selection, and the first undo would seem to do nothing.
}

void CanvasStateShareDrawManager::updatePositionOrSize(std::optional<double> x, std::optional<double> y,
                                                       std::optional<double> width, std::optional<double> height) {
    if (!hasSelected()) {
        return;
    }
    const bool several = isMultipleSelected();
    for (const DrawAttributeItem& item : allSelectedList()) {
        // A value that was not given falls back to the item's own. Setting only x for several
        // items gives them one x and leaves each y alone.
        const QPointF origin(x.value_or(item.origin.x()), y.value_or(item.origin.y()));
        const QSizeF size(width.value_or(item.size.width()), height.value_or(item.size.height()));
        upDataBasic(
            item,
            {.addRecord = !several && !DrawAttributesItemArg::isMultipleBox(item), .origin = origin, .size = size});
    }
    // One item's new place or size was recorded with the item, as for a move or a resize by the pointer.
    addMultipleHistory(several);
}

void CanvasStateShareDrawManager::rotate() {
    for (const DrawAttributeItem& item : selectedList()) {
        // fmod keeps the sign of its first argument, so a negative angle needs the correction
        // below: 300 becomes 30, while -200 first gives -110 and then 250.
        double angle = std::fmod(item.angle + 90, 360);
        if (angle < 0) {
            angle += 360;
        }
        upDataBasic(item, {.addRecord = false, .angle = angle});
    }
    upDataMultipleBoxRect();
    addMultipleHistory();
}

void CanvasStateShareDrawManager::upDataAlignment(MenuActionType action) {
    const auto state = canvasState();
    const QSizeF label = labelSize();
    // The target is the label less 0.5 on each side: from (0.5, 0.5) to (49.5, 29.5) on a 50 × 30
    // label.
    QRectF target(QPointF(0.5, 0.5), QPointF(label.width() - 0.5, label.height() - 0.5));
    // Several items line up with their common rectangle unless alignment to the canvas is switched
    // on. It is taken once before the loop, so moving the first items does not shift the target
    // for the rest.
    if (isMultipleSelected() && !state->multipleAlignInCanvas().value()) {
        target = state->getMultipleBoxRect(QMarginsF());
    }
    for (const DrawAttributeItem& item : selectedList()) {
        QRectF r = DrawAttributesItemArg::rotatedAabb(item);
        switch (action) {
            case MenuActionType::alignmentLeft:
                r.moveLeft(target.left());
                break;
            case MenuActionType::alignmentCenterH:
                r.moveCenter(QPointF(target.center().x(), r.center().y()));
                break;
            case MenuActionType::alignmentRight:
                r.moveRight(target.right());
                break;
            case MenuActionType::alignmentTop:
                r.moveTop(target.top());
                break;
            case MenuActionType::alignmentCenterV:
                r.moveCenter(QPointF(r.center().x(), target.center().y()));
                break;
            case MenuActionType::alignmentBottom:
                r.moveBottom(target.bottom());
                break;
        }
        // Alignment uses the outline of the turned item, but the origin belongs to the unturned
        // one; the two share their centre. A 20 × 10 item turned by 90 degrees has an outline 10
        // wide. Aligned left at 0.5, its centre is at 5.5, so the origin's x becomes -4.5 although
        // the visible edge is at 0.5.
        const QPointF origin = r.center() - QPointF(item.size.width() / 2, item.size.height() / 2);
        upDataBasic(item, {.addRecord = false, .origin = origin});
    }
    upDataMultipleBoxRect();
    addMultipleHistory();
}

void CanvasStateShareDrawManager::upDataLayerIndex(ItemLayerMovePosition position) {
    const auto state = canvasState();
    for (const DrawAttributeItem& item : selectedList()) {
        // Fetched again for each item, because the previous pass may have changed the order.
        DrawItemList list = state->items();
        const qsizetype j = list.indexOf(item);
        if (j < 0) {
            continue;
        }
        qsizetype to = j;
        switch (position) {
            case ItemLayerMovePosition::moveUp:
                to = j + 1;
                break;
            case ItemLayerMovePosition::moveDown:
                to = j - 1;
                break;
            case ItemLayerMovePosition::moveToTop:
                to = list.size() - 1;
                break;
            case ItemLayerMovePosition::moveToBottom:
                to = 0;
                break;
        }
        // Keeps a step past either end within the list: in a list of four, moving index 3 up gives
        // 4 and is brought back to 3, so the list is not reset for nothing.
        to = std::clamp<qsizetype>(to, 0, list.size() - 1);
        if (to != j) {
            list.move(j, to);
            state->resetList(list);
        }
    }
}

QCoro::Task<void> CanvasStateShareDrawManager::rotateBgImage() {
    const auto state = canvasState();
    // Read once at the start, since the same angle decides below whether there is anything to
    // store.
    const double angle = state->canvasRotateAngle();
    const auto& save = saveState_;
    auto rotation = save->rotateBgImage(angle);
    co_await std::move(rotation);
    if (angle != 0) {
        auto storing = CanvasInfoSaveUtil::addCanvasInfoModel(save->canvasInfoModel());
        co_await std::move(storing);
    }
    // Comes last: the angle is reset only after the turned background has been taken over and, if
    // it was turned, stored.
    state->resetDirection();
}

QPointF CanvasStateShareDrawManager::canvasToScreen() const {
    const auto state = canvasState();
    const QSizeF label = labelSize();
    const double scale = state->canvasScale().value();
    // Scaling works about the label's centre, so the top left corner moves by half the label times
    // (1 - scale). A 50 × 30 label at scale 2 starts 25 to the left of and 15 above the canvas
    // position.
    return state->canvasPosition().value() + QPointF(label.width() / 2, label.height() / 2) * (1 - scale);
}

QRectF CanvasStateShareDrawManager::selectItemRect() const {
    const auto state = canvasState();
    if (isSingleSelected()) {
        return state->getSelectItemRect(QMarginsF());
    }
    // The same 2 screen pixels that upDataMultipleBoxRect adds, so the read-out matches the box
    // that is drawn.
    const double grow = 2 / state->canvasScale().value();
    return state->getSelectItemRect(QMarginsF(grow, grow, grow, grow));
}

}  // namespace qp
