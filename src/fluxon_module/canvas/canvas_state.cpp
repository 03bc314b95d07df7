/*
 * Holds the items being edited, their undo history and the view state of a canvas. The methods
 * here write the items through changeList, and after onInit the changed signal of the list leads
 * to notifyListListeners, which passes the list and then the selection on. History is separate: a
 * change becomes undoable only when addRecordList takes a snapshot, and undo or redo moves
 * currentIndex_ and puts that snapshot back as the live list. The selection box is an ordinary
 * entry of the same list, so the queries and snapshots have to treat it specially.
 */
#include "fluxon_module/canvas/canvas_state.h"

#include <algorithm>

#include "fluxon_component/async/async_errors.h"
#include "fluxon_component/extensions/kw_geometry.h"
#include "fluxon_module/canvas/item_geometry.h"
#include "fluxon_module/canvas/keyboard_visibility.h"

namespace qp {

namespace {
// The smallest rectangle holding both (a zero-size rectangle counts with its position).
QRectF unionOf(const QRectF& a, const QRectF& b) {
    // Corners are merged by hand because QRectF::united ignores a null rectangle. A 10 by 10
    // rectangle at (0, 0) and a zero-size one at (50, 20) give a 50 by 20 result.
    const double left = std::min(a.left(), b.left());
    const double top = std::min(a.top(), b.top());
    const double right = std::max(a.right(), b.right());
    const double bottom = std::max(a.bottom(), b.bottom());
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}
}  // namespace

void PopupMenuController::show(QVariant entry) {
    entry_ = std::move(entry);
    emit changed();
}

// Emits changed even when no entry was showing.
void PopupMenuController::hide() {
    entry_ = QVariant();
    emit changed();
}

namespace {
DrawItemRef refOf(DrawAttributeItem item) { return std::make_shared<const DrawAttributeItem>(std::move(item)); }

DrawItemRefList refsOf(const DrawItemList& items) {
    DrawItemRefList refs;
    refs.reserve(items.size());
    for (const DrawAttributeItem& item : items) {
        refs.append(refOf(item));
    }
    return refs;
}
}  // namespace

CanvasState::CanvasState() : drawList_(DrawItemRefList{refOf(ItemInit::multipleBox())}) {}

// The connected lambda captures this, so the connection is cut before any member is destroyed.
CanvasState::~CanvasState() { QObject::disconnect(listWorker_); }

// ---- lifecycle ---------------------------------------------------------------------------------

std::shared_ptr<CanvasState> CanvasState::create() {
    auto state = std::make_shared<CanvasState>();
    state->onInit();
    return state;
}

// The starting list becomes record 0, matching the initial currentIndex_ of 0. Run this once per
// state: a second call would add another record and another connection, and listeners would hear
// each change twice.
void CanvasState::onInit() {
    recordList_.append(recordOf(drawList()));
    listWorker_ = QObject::connect(&drawList_, &ObservableBase::changed, &drawList_, [this] { notifyListListeners(); });
}

// closeAll drops the listeners first, so emptying the list tells none of them. The last call drops
// any that were registered in between.
void CanvasState::onClose() {
    closeAll();
    clearDrawList();
    clearListeners();
}

QObject* CanvasState::context() const {
    // The view is a QPointer, so this also throws after an attached view has been destroyed.
    if (!canvasKey_.isMounted()) {
        throw StateError("The canvas view of this tab is not shown");
    }
    return canvasKey_.view.data();
}

// ---- items and history -------------------------------------------------------------------------

DrawItemRefList CanvasState::recordOf(const DrawItemRefList& list) const {
    DrawItemRefList record;
    record.reserve(list.size());
    for (const DrawItemRef& item : list) {
        // Hidden items are left out of the record, so restoring it removes them from the live
        // list. The box is kept even when hidden.
        const bool box = DrawAttributesItemArg::isMultipleBox(*item);
        if (!item->isShow && !box) {
            continue;
        }
        // Records hold every item deselected and the selection box hidden; only items that differ
        // from that are copied, the rest are shared with the live list.
        if (item->selected || (box && item->isShow)) {
            DrawAttributeItem copy = *item;
            copy.selected = false;
            // Any other item that gets this far is shown, so !box keeps it shown and hides only
            // the box.
            copy.isShow = !box;
            record.append(refOf(std::move(copy)));
        } else {
            record.append(item);
        }
    }
    return record;
}

DrawItemList CanvasState::items() const {
    DrawItemList out;
    out.reserve(drawList().size());
    for (const DrawItemRef& item : drawList()) {
        out.append(*item);
    }
    return out;
}

void CanvasState::changeList(const std::function<void(DrawItemRefList&)>& change) { drawList_.update(change); }

void CanvasState::notifyListListeners() {
    // Copies, so that a listener may not invalidate what is being iterated.
    const DrawItemRefList list = drawList();
    const auto listListeners = listListeners_;
    for (const ListListener& listener : listListeners) {
        listener(list);
    }
    if (selectionListeners_.empty()) {
        return;
    }
    const DrawItemList selected = selectedList();
    // Copied after the list listeners have run, so a selection listener they add is called in this
    // pass. One removed by another selection listener is still called from the copy.
    const auto selectionListeners = selectionListeners_;
    for (const auto& [key, listener] : selectionListeners) {
        listener(selected);
    }
}

void CanvasState::initDrawList(const DrawItemList& list) {
    const DrawItemRefList refs = refsOf(list);
    changeList([&](DrawItemRefList& items) { items = refs; });
    recordList_.clear();
    recordList_.append(recordOf(drawList()));
    // The only record left is the one just appended, so the index must return to 0.
    currentIndex_.setValue(0);
}

std::optional<DrawAttributeItem> CanvasState::upDateDrawItem(bool addRecord, const DrawAttributeItem& item,
                                                             std::optional<bool> isShow,
                                                             DrawAttributeItem::Changes changes) {
    if (isShow) {
        // The separate argument wins over changes.isShow. It is merged before the lock test, so it
        // also lets a locked item through.
        changes.isShow = isShow;
    }
    // A locked item accepts only changes of lock, visibility or selection.
    if (!changes.locked && !changes.isShow && !changes.selected && item.locked) {
        // This is the first selected item, which may be a different one from the item passed in,
        // or none.
        return currentItem();
    }
    // Neither the id nor the material payload is changed this way.
    changes.id.reset();
    changes.materialItem.reset();
    // The changes are applied to the item passed in, not to the entry in the list. A caller
    // holding an outdated copy would overwrite newer values with its old ones, so fetch the item
    // again before changing it.
    const DrawAttributeItem changed = item.copyWith(changes);

    const DrawItemRefList& items = drawList();
    const auto found =
        std::find_if(items.cbegin(), items.cend(), [&](const DrawItemRef& i) { return i->id == item.id; });
    if (found == items.cend()) {
        return item;
    }
    // An index is kept instead of the iterator because writing to the list may detach its storage.
    const qsizetype index = found - items.cbegin();
    changeList([&](DrawItemRefList& list) { list[index] = refOf(changed); });
    if (addRecord) {
        addRecordList();
    }
    return changed;
}

// Ids are not checked here. With a duplicate id, upDateDrawItem would reach only the first match.
void CanvasState::putItem(bool addRecord, const DrawAttributeItem& item) {
    changeList([&](DrawItemRefList& list) { list.append(refOf(item)); });
    if (addRecord) {
        addRecordList();
    }
}

void CanvasState::resetList(const DrawItemList& list) {
    const DrawItemRefList refs = refsOf(list);
    changeList([&](DrawItemRefList& items) { items = refs; });
}

// The selection box goes too; multipleBoxItem makes a new one when it is next asked for.
void CanvasState::clearDrawList() {
    changeList([](DrawItemRefList& items) { items.clear(); });
}

void CanvasState::addRecordList() {
    if (currentIndex() < recordList_.size() - 1) {
        // With 5 records and index 2, records 3 and 4 are dropped, the new one becomes record 3
        // and the index moves to 3.
        recordList_.resize(currentIndex() + 1);
    }
    recordList_.append(recordOf(drawList()));
    while (recordList_.size() > kMaxRecords) {
        recordList_.removeFirst();
    }
    // Set after trimming, since removing the oldest record shifts the others down: at 100 records
    // the index stays 99.
    currentIndex_.setValue(int(recordList_.size()) - 1);
}

// Moves the position only; the live items stay as they are until restoreAt copies a record over
// them.
void CanvasState::setCurrentIndex(int index) {
    const int last = int(recordList_.size()) - 1;
    currentIndex_.setValue(last < 0 ? 0 : std::clamp(index, 0, last));
}

void CanvasState::restoreAt(int index) {
    setCurrentIndex(index);
    if (recordList_.isEmpty()) {
        return;
    }
    // Copies references, not items. Records hold everything deselected and the box hidden, so undo
    // and redo also end the current selection.
    const DrawItemRefList record = recordList_[currentIndex()];
    changeList([&](DrawItemRefList& items) { items = record; });
}

// At index 0 the -1 is clamped back to 0, so record 0 is put in place again and unrecorded changes
// are lost.
void CanvasState::undoRecord() { restoreAt(currentIndex() - 1); }

void CanvasState::restoreRecord() { restoreAt(currentIndex() + 1); }

bool CanvasState::canUndo() const { return currentIndex() != 0; }

// With 3 records, index 1 allows redo and index 2 does not, as 2 + 1 equals the record count.
bool CanvasState::canRedo() const { return recordList_.size() != currentIndex() + 1; }

void CanvasState::unCheckList() {
    // The loop runs over copies, so it is unaffected when unCheckItem replaces entries in the live
    // list. The box is among them if it is selected.
    for (const DrawAttributeItem& item : allSelectedList()) {
        unCheckItem(item);
    }
}

void CanvasState::unCheckItem(const DrawAttributeItem& item) {
    if (!item.selected) {
        return;
    }
    const std::optional<bool> isShow =
        DrawAttributesItemArg::isMultipleBox(item) ? std::optional<bool>(false) : std::nullopt;
    DrawAttributeItem::Changes changes;
    // Setting selected is one of the changes a locked item accepts, so locked items can be
    // deselected as well.
    changes.selected = false;
    upDateDrawItem(false, item, isShow, changes);
}

void CanvasState::unCheckSingle() {
    // The selection box is not counted here, so one item selected together with the box still
    // qualifies.
    const DrawItemList selected = selectedList();
    if (!multiple_.value() && selected.size() == 1) {
        unCheckItem(selected.first());
    }
}

DrawAttributeItem CanvasState::multipleBoxItem() {
    for (const DrawItemRef& item : drawList()) {
        if (DrawAttributesItemArg::isMultipleBox(*item)) {
            return *item;
        }
    }
    const DrawAttributeItem box = ItemInit::multipleBox();
    // The front of the list is painted first, so the box lies below the other items. Their
    // positions all shift by one, so indexes taken earlier no longer fit.
    changeList([&](DrawItemRefList& items) { items.prepend(refOf(box)); });
    return box;
}

namespace {
template <typename Test>
DrawItemList itemsWhere(const DrawItemRefList& list, Test&& test) {
    DrawItemList out;
    for (const DrawItemRef& item : list) {
        if (test(*item)) {
            out.append(*item);
        }
    }
    return out;
}

// Keeps the box out of the selection, as it carries the same selected flag as real items.
bool isSelectedItem(const DrawAttributeItem& i) { return i.selected && !DrawAttributesItemArg::isMultipleBox(i); }
}  // namespace

DrawItemList CanvasState::selectedList() const { return itemsWhere(drawList(), isSelectedItem); }

DrawItemList CanvasState::allSelectedList() const {
    return itemsWhere(drawList(), [](const DrawAttributeItem& i) { return i.selected; });
}

DrawItemList CanvasState::showDrawList() const {
    return itemsWhere(drawList(),
                      [](const DrawAttributeItem& i) { return i.isShow && !DrawAttributesItemArg::isMultipleBox(i); });
}

DrawItemList CanvasState::allShowDrawList() const {
    return itemsWhere(drawList(), [](const DrawAttributeItem& i) { return i.isShow; });
}

// With several items selected this is the first in list order, the one painted lowest.
std::optional<DrawAttributeItem> CanvasState::currentItem() const {
    for (const DrawItemRef& item : drawList()) {
        if (isSelectedItem(*item)) {
            return *item;
        }
    }
    return std::nullopt;
}

bool CanvasState::hasSelected() const {
    return std::any_of(drawList().cbegin(), drawList().cend(), [](const DrawItemRef& i) { return isSelectedItem(*i); });
}

bool CanvasState::isSingleSelected() const {
    int count = 0;
    for (const DrawItemRef& item : drawList()) {
        // The count rises only for selected items, and the scan stops at the second one.
        if (isSelectedItem(*item) && ++count >= 2) {
            return false;
        }
    }
    return true;
}

bool CanvasState::canClean() const {
    // Hidden and locked items count too.
    return std::any_of(drawList().cbegin(), drawList().cend(),
                       [](const DrawItemRef& item) { return !DrawAttributesItemArg::isMultipleBox(*item); });
}

// ---- selection rectangles ------------------------------------------------------------------------

QRectF CanvasState::getMultipleBoxRect(const QMarginsF& insets) const {
    const DrawItemList selected = selectedList();
    if (selected.isEmpty()) {
        return QRectF();
    }
    // Starts from a real item because unionOf counts empty rectangles: starting from QRectF()
    // would stretch a selection at (50, 50) back to the origin.
    QRectF bounds = DrawAttributesItemArg::rotatedAabb(selected.first());
    for (qsizetype i = 1; i < selected.size(); ++i) {
        const DrawAttributeItem& item = selected[i];
        bounds = unionOf(
            bounds, RectRotate::kwRotateRect(DrawAttributesItemArg::rect(item), DrawAttributesItemArg::center(item),
                                             DrawAttributesItemArg::radian(item)));
    }
    return KWRect::kwAugmentInsets(bounds, insets);
}

QRectF CanvasState::getSelectItemRect(const QMarginsF& insets) const {
    if (isSingleSelected()) {
        const std::optional<DrawAttributeItem> item = currentItem();
        // The insets are not applied to a single item, only to the joint rectangle of several.
        return item ? DrawAttributesItemArg::rotatedAabb(*item) : QRectF();
    }
    return getMultipleBoxRect(insets);
}

// ---- view state ----------------------------------------------------------------------------------

int CanvasState::invertCanvasRotateDirection() {
    // Steps through 0, 1, 2, 3 and back to 0, each step being a quarter turn of 90 degrees.
    const int direction = (canvasRotateDirection_.value() + 1) % 4;
    canvasRotateDirection_.setValue(direction);
    return direction;
}

void CanvasState::resetDirection() { canvasRotateDirection_.setValue(0); }

// Only the stored pointer is cleared; the object it pointed to is not deleted here.
void CanvasState::closeSheetController() { sheetController_.setValue(nullptr); }

void CanvasState::hideMenu() { popupMenu_.hide(); }

void CanvasState::closeCancelableOperation() {
    // The local shared pointer keeps the operation alive while its own cancel runs, even if the
    // stored one is replaced meanwhile.
    if (const auto pending = cancelableOperation_.value()) {
        pending->cancel();
    }
    cancelableOperation_.setValue(nullptr);
}

// List listeners have no key: adding one twice calls it twice, and only clearListeners removes
// them.
void CanvasState::addListListener(ListListener listener) { listListeners_.append(std::move(listener)); }

void CanvasState::addSelectionListener(const void* key, SelectionListener listener) {
    // A second listener under the same key replaces the first. Calls follow the order of the keys,
    // not of registration.
    selectionListeners_[key] = std::move(listener);
}

void CanvasState::removeSelectionListener(const void* key) { selectionListeners_.erase(key); }

void CanvasState::clearListeners() {
    listListeners_.clear();
    selectionListeners_.clear();
}

void CanvasState::closeAll() {
    // Listeners go first, so an item change set off by the steps below reaches none of them. The
    // state stays usable afterwards, but listeners must be added again.
    clearListeners();
    KeyboardVisibilityStateShare::startUnfocus();
    closeSheetController();
    hideMenu();
    closeCancelableOperation();
}

}  // namespace qp
