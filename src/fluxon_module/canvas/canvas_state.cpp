#include "fluxon_module/canvas/canvas_state.h"

#include <algorithm>

#include "fluxon_component/async/async_errors.h"
#include "fluxon_component/async/dependency_container.h"
#include "fluxon_component/extensions/kw_geometry.h"
#include "fluxon_module/canvas/item_geometry.h"
#include "fluxon_module/canvas/keyboard_visibility.h"

namespace qp {

namespace {
// The smallest rectangle holding both (a zero-size rectangle counts with its position).
QRectF unionOf(const QRectF& a, const QRectF& b) {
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

void PopupMenuController::hide() {
    entry_ = QVariant();
    emit changed();
}

CanvasState::CanvasState() : drawList_(DrawItemList{ItemInit::multipleBox()}) {}

CanvasState::~CanvasState() { QObject::disconnect(listWorker_); }

// ---- lifecycle ---------------------------------------------------------------------------------

std::shared_ptr<CanvasState> CanvasState::state(const QString& tabId) {
    return DependencyContainer::instance().putIfAbsent<CanvasState>(tabId,
                                                                    [] { return std::make_shared<CanvasState>(); });
}

QCoro::Task<bool> CanvasState::deleteState(const QString& tabId) {
    auto removal = DependencyContainer::instance().remove<CanvasState>(tabId);
    co_return co_await std::move(removal);
}

void CanvasState::onInit() {
    recordList_.append(recordOf(drawList()));
    listWorker_ = QObject::connect(&drawList_, &ObservableBase::changed, &drawList_, [this] { notifyListListeners(); });
}

void CanvasState::onClose() {
    closeAll();
    clearDrawList();
    clearListeners();
}

QObject* CanvasState::context() const {
    if (!canvasKey_.isMounted()) {
        throw StateError("The canvas view of this tab is not shown");
    }
    return canvasKey_.view.data();
}

// ---- items and history -------------------------------------------------------------------------

DrawItemList CanvasState::recordOf(const DrawItemList& list) const {
    DrawItemList record;
    record.reserve(list.size());
    for (const DrawAttributeItem& item : list) {
        const bool box = DrawAttributesItemArg::isMultipleBox(item);
        if (!item.isShow && !box) {
            continue;
        }
        DrawAttributeItem copy = item;
        copy.selected = false;
        if (box) {
            copy.isShow = false;
        }
        record.append(std::move(copy));
    }
    return record;
}

void CanvasState::changeList(const std::function<void(DrawItemList&)>& change) { drawList_.update(change); }

void CanvasState::notifyListListeners() {
    // Copies, so that a listener may not invalidate what is being iterated.
    const DrawItemList list = drawList();
    const auto listListeners = listListeners_;
    for (const ListListener& listener : listListeners) {
        listener(list);
    }
    if (selectionListeners_.empty()) {
        return;
    }
    const DrawItemList selected = selectedList();
    const auto selectionListeners = selectionListeners_;
    for (const auto& [key, listener] : selectionListeners) {
        listener(selected);
    }
}

void CanvasState::initDrawList(const DrawItemList& list) {
    changeList([&](DrawItemList& items) { items = list; });
    recordList_.clear();
    recordList_.append(recordOf(drawList()));
    currentIndex_.setValue(0);
}

std::optional<DrawAttributeItem> CanvasState::upDateDrawItem(bool addRecord, const DrawAttributeItem& item,
                                                             std::optional<bool> isShow,
                                                             DrawAttributeItem::Changes changes) {
    if (isShow) {
        changes.isShow = isShow;
    }
    // A locked item accepts only changes of lock, visibility or selection.
    if (!changes.locked && !changes.isShow && !changes.selected && item.locked) {
        return currentItem();
    }
    // Neither the id nor the material payload is changed this way.
    changes.id.reset();
    changes.materialItem.reset();
    const DrawAttributeItem changed = item.copyWith(changes);

    const DrawItemList& items = drawList();
    const auto found =
        std::find_if(items.cbegin(), items.cend(), [&](const DrawAttributeItem& i) { return i.id == item.id; });
    if (found == items.cend()) {
        return item;
    }
    const qsizetype index = found - items.cbegin();
    changeList([&](DrawItemList& list) { list[index] = changed; });
    if (addRecord) {
        addRecordList();
    }
    return changed;
}

void CanvasState::putItem(bool addRecord, const DrawAttributeItem& item) {
    changeList([&](DrawItemList& list) { list.append(item); });
    if (addRecord) {
        addRecordList();
    }
}

void CanvasState::resetList(const DrawItemList& list) {
    changeList([&](DrawItemList& items) { items = list; });
}

void CanvasState::clearDrawList() {
    changeList([](DrawItemList& items) { items.clear(); });
}

void CanvasState::addRecordList() {
    if (currentIndex() < recordList_.size() - 1) {
        recordList_.resize(currentIndex() + 1);
    }
    recordList_.append(recordOf(drawList()));
    while (recordList_.size() > kMaxRecords) {
        recordList_.removeFirst();
    }
    currentIndex_.setValue(int(recordList_.size()) - 1);
}

void CanvasState::setCurrentIndex(int index) {
    const int last = int(recordList_.size()) - 1;
    currentIndex_.setValue(last < 0 ? 0 : std::clamp(index, 0, last));
}

void CanvasState::restoreAt(int index) {
    setCurrentIndex(index);
    if (recordList_.isEmpty()) {
        return;
    }
    const DrawItemList& record = recordList_[currentIndex()];
    changeList([&](DrawItemList& items) { items = record; });
}

void CanvasState::undoRecord() { restoreAt(currentIndex() - 1); }

void CanvasState::restoreRecord() { restoreAt(currentIndex() + 1); }

bool CanvasState::canUndo() const { return currentIndex() != 0; }

bool CanvasState::canRedo() const { return recordList_.size() != currentIndex() + 1; }

void CanvasState::unCheckList() {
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
    changes.selected = false;
    upDateDrawItem(false, item, isShow, changes);
}

void CanvasState::unCheckSingle() {
    const DrawItemList selected = selectedList();
    if (!multiple_.value() && selected.size() == 1) {
        unCheckItem(selected.first());
    }
}

DrawAttributeItem CanvasState::multipleBoxItem() {
    for (const DrawAttributeItem& item : drawList()) {
        if (DrawAttributesItemArg::isMultipleBox(item)) {
            return item;
        }
    }
    const DrawAttributeItem box = ItemInit::multipleBox();
    changeList([&](DrawItemList& items) { items.prepend(box); });
    return box;
}

DrawItemList CanvasState::selectedList() const {
    DrawItemList out;
    for (const DrawAttributeItem& item : drawList()) {
        if (item.selected && !DrawAttributesItemArg::isMultipleBox(item)) {
            out.append(item);
        }
    }
    return out;
}

DrawItemList CanvasState::allSelectedList() const {
    DrawItemList out;
    for (const DrawAttributeItem& item : drawList()) {
        if (item.selected) {
            out.append(item);
        }
    }
    return out;
}

DrawItemList CanvasState::showDrawList() const {
    DrawItemList out;
    for (const DrawAttributeItem& item : drawList()) {
        if (item.isShow && !DrawAttributesItemArg::isMultipleBox(item)) {
            out.append(item);
        }
    }
    return out;
}

DrawItemList CanvasState::allShowDrawList() const {
    DrawItemList out;
    for (const DrawAttributeItem& item : drawList()) {
        if (item.isShow) {
            out.append(item);
        }
    }
    return out;
}

std::optional<DrawAttributeItem> CanvasState::currentItem() const {
    for (const DrawAttributeItem& item : drawList()) {
        if (item.selected && !DrawAttributesItemArg::isMultipleBox(item)) {
            return item;
        }
    }
    return std::nullopt;
}

bool CanvasState::hasSelected() const { return currentItem().has_value(); }

bool CanvasState::isSingleSelected() const {
    int count = 0;
    for (const DrawAttributeItem& item : drawList()) {
        if (item.selected && !DrawAttributesItemArg::isMultipleBox(item) && ++count >= 2) {
            return false;
        }
    }
    return true;
}

bool CanvasState::canClean() const {
    return std::any_of(drawList().cbegin(), drawList().cend(),
                       [](const DrawAttributeItem& item) { return !DrawAttributesItemArg::isMultipleBox(item); });
}

// ---- selection rectangles ------------------------------------------------------------------------

QRectF CanvasState::getMultipleBoxRect(const QMarginsF& insets) const {
    const DrawItemList selected = selectedList();
    if (selected.isEmpty()) {
        return QRectF();
    }
    QRectF bounds = DrawAttributesItemArg::rotatedAabb(selected.first());
    for (qsizetype i = 1; i < selected.size(); ++i) {
        const DrawAttributeItem& item = selected[i];
        bounds = unionOf(bounds, RectRotate::kwRotateRect(DrawAttributesItemArg::rect(item),
                                                          DrawAttributesItemArg::center(item),
                                                          DrawAttributesItemArg::radian(item)));
    }
    return KWRect::kwAugmentInsets(bounds, insets);
}

QRectF CanvasState::getSelectItemRect(const QMarginsF& insets) const {
    if (isSingleSelected()) {
        const std::optional<DrawAttributeItem> item = currentItem();
        return item ? DrawAttributesItemArg::rotatedAabb(*item) : QRectF();
    }
    return getMultipleBoxRect(insets);
}

// ---- view state ----------------------------------------------------------------------------------

int CanvasState::invertCanvasRotateDirection() {
    const int direction = (canvasRotateDirection_.value() + 1) % 4;
    canvasRotateDirection_.setValue(direction);
    return direction;
}

void CanvasState::resetDirection() { canvasRotateDirection_.setValue(0); }

void CanvasState::closeSheetController() { sheetController_.setValue(nullptr); }

void CanvasState::hideMenu() { popupMenu_.hide(); }

void CanvasState::closeCancelableOperation() {
    if (const auto pending = cancelableOperation_.value()) {
        pending->cancel();
    }
    cancelableOperation_.setValue(nullptr);
}

void CanvasState::addListListener(ListListener listener) { listListeners_.append(std::move(listener)); }

void CanvasState::addSelectionListener(const void* key, SelectionListener listener) {
    selectionListeners_[key] = std::move(listener);
}

void CanvasState::removeSelectionListener(const void* key) { selectionListeners_.erase(key); }

void CanvasState::clearListeners() {
    listListeners_.clear();
    selectionListeners_.clear();
}

void CanvasState::closeAll() {
    clearListeners();
    KeyboardVisibilityStateShare::startUnfocus();
    closeSheetController();
    hideMenu();
    closeCancelableOperation();
}

}  // namespace qp
