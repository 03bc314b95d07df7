// The editing state of one label tab: the live item list of the page, its undo history, the
// selection and the canvas view state (zoom, offset, quarter turns, mode flags, the context menu
// and the one pending cancelable operation). The tab that owns it hands it to the editor.
//
// Items are immutable and held by reference: every change puts a changed copy in the list, and a
// history record is a list of references to the same item objects as the live list (only items
// that must be recorded differently, such as selected ones, are copied). A record costs one list of
// references; the history keeps at most 100 records.
#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QMarginsF>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QVariant>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "fluxon_component/async/cancelable_operation.h"
#include "fluxon_component/async/observable.h"
#include "fluxon_module/canvas/draw_attribute_item.h"

namespace qp {

using DrawItemList = QList<DrawAttributeItem>;
// An item shared between the live list and the history records; never changed once made.
using DrawItemRef = std::shared_ptr<const DrawAttributeItem>;
using DrawItemRefList = QList<DrawItemRef>;

// The canvas context menu: the entry shown, if any.
class PopupMenuController : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;

    const QVariant& entry() const { return entry_; }
    bool isShowing() const { return entry_.isValid(); }
    void show(QVariant entry);
    // Forgets the entry and notifies.
    void hide();

  signals:
    void changed();

  private:
    QVariant entry_;
};

// Where the canvas view of a tab is, once it is shown: it attaches itself with the mapping of
// global positions into its own coordinates.
struct CanvasKey {
    QPointer<QObject> view;
    std::function<QPointF(const QPointF& global)> mapFromGlobal;

    bool isMounted() const { return !view.isNull() && bool(mapFromGlobal); }
};

class CanvasState {
  public:
    static constexpr int kMaxRecords = 100;

    using ListListener = std::function<void(const DrawItemRefList&)>;
    using SelectionListener = std::function<void(const DrawItemList&)>;

    CanvasState();
    ~CanvasState();
    CanvasState(const CanvasState&) = delete;
    CanvasState& operator=(const CanvasState&) = delete;

    // ---- lifecycle ----
    // A ready state (initialised) for a tab or a test; its owner calls onClose when it goes.
    static std::shared_ptr<CanvasState> create();
    void onInit();
    void onClose();

    // The canvas view; throws StateError while it is not attached.
    CanvasKey& canvasKey() { return canvasKey_; }
    const CanvasKey& canvasKey() const { return canvasKey_; }
    QObject* context() const;
    PopupMenuController& popupMenu() { return popupMenu_; }

    // ---- items and history ----
    // The page's items in paint order (later items on top).
    const DrawItemRefList& drawList() const { return drawList_.value(); }
    Observable<DrawItemRefList>& drawListObservable() { return drawList_; }
    // The items as values (for the list operations).
    DrawItemList items() const;
    const QList<DrawItemRefList>& recordList() const { return recordList_; }

    // Replaces the items and starts a new history of one record.
    void initDrawList(const DrawItemList& list);
    // Puts a changed copy of `item` (found by id) in the list; see the .cpp for the rules. The
    // result is the new item, the given item when its id is unknown, or the current item when a
    // locked item was asked for anything but a change of lock, visibility or selection.
    std::optional<DrawAttributeItem> upDateDrawItem(bool addRecord, const DrawAttributeItem& item,
                                                    std::optional<bool> isShow = std::nullopt,
                                                    DrawAttributeItem::Changes changes = {});
    // Appends an item.
    void putItem(bool addRecord, const DrawAttributeItem& item);
    // Replaces or removes all items, without a record.
    void resetList(const DrawItemList& list);
    void clearDrawList();
    // Pushes a snapshot: drops the redo tail, appends, keeps the last 100.
    void addRecordList();

    int currentIndex() const { return currentIndex_.value(); }
    Observable<int>& currentIndexObservable() { return currentIndex_; }
    // Clamped into the history (0 when it is empty).
    void setCurrentIndex(int index);
    void undoRecord();
    void restoreRecord();
    bool canUndo() const;
    bool canRedo() const;

    // Deselects every selected item and hides the selection box, without a record.
    void unCheckList();
    void unCheckItem(const DrawAttributeItem& item);
    // Deselects the single selected item outside multi-select mode.
    void unCheckSingle();
    // The selection box, put at the front of the list when there is none.
    DrawAttributeItem multipleBoxItem();

    DrawItemList selectedList() const;
    DrawItemList allSelectedList() const;
    DrawItemList showDrawList() const;
    DrawItemList allShowDrawList() const;
    std::optional<DrawAttributeItem> currentItem() const;
    bool hasSelected() const;
    bool isSingleSelected() const;  // fewer than two selected, none included
    bool isMutSelected() const { return !isSingleSelected(); }
    bool canClean() const;  // any item other than the selection box

    // ---- selection rectangles ----
    // The union of the selected items' rotated bounds grown by the insets; zero with no selection.
    QRectF getMultipleBoxRect(const QMarginsF& insets) const;
    // The current item's rotated bounds when at most one is selected, else getMultipleBoxRect.
    QRectF getSelectItemRect(const QMarginsF& insets) const;

    // ---- view state ----
    Observable<double>& canvasScale() { return canvasScale_; }
    const Observable<double>& canvasScale() const { return canvasScale_; }
    Observable<QPointF>& canvasPosition() { return canvasPosition_; }
    Observable<bool>& moving() { return moving_; }
    const Observable<bool>& multiple() const { return multiple_; }
    void setMultiple(bool value) { multiple_.setValue(value); }
    const Observable<bool>& multipleAlignInCanvas() const { return multipleAlignInCanvas_; }
    const Observable<int>& canvasRotateDirection() const { return canvasRotateDirection_; }
    double canvasRotateAngle() const { return canvasRotateDirection_.value() * 90.0; }
    bool isCanvasRotate() const { return canvasRotateAngle() != 0; }
    int invertCanvasRotateDirection();
    void resetDirection();
    const Observable<QObject*>& sheetController() const { return sheetController_; }
    void closeSheetController();
    void hideMenu();

    // Cancels the pending operation, then keeps and returns a new one over the task.
    template <typename T>
    CancelableOperation<T> upDataCancelableOperation(QCoro::Task<T> task) {
        closeCancelableOperation();
        CancelableOperation<T> operation = CancelableOperation<T>::fromTask(std::move(task), [] {});
        cancelableOperation_.setValue(std::make_shared<PendingOperation>(PendingOperation{
            [operation]() mutable { operation.cancel(); }, [operation] { return operation.isCanceled(); }}));
        return operation;
    }
    void closeCancelableOperation();
    bool hasCancelableOperation() const { return cancelableOperation_.value() != nullptr; }

    // Listeners are told after every change of the item list: list listeners get the list, then
    // selection listeners the selected items.
    void addListListener(ListListener listener);
    void addSelectionListener(const void* key, SelectionListener listener);
    void removeSelectionListener(const void* key);
    void clearListeners();

    // Clears listeners, drops the keyboard focus, closes the sheet and the menu, cancels the
    // pending operation.
    void closeAll();

  private:
    struct PendingOperation {
        std::function<void()> cancel;
        std::function<bool()> isCanceled;
    };

    DrawItemRefList recordOf(const DrawItemRefList& list) const;
    void changeList(const std::function<void(DrawItemRefList&)>& change);
    void restoreAt(int index);
    void notifyListListeners();

    CanvasKey canvasKey_;
    PopupMenuController popupMenu_;
    Observable<DrawItemRefList> drawList_;
    QList<DrawItemRefList> recordList_;
    Observable<int> currentIndex_{0};
    Observable<double> canvasScale_{1.0};
    Observable<QPointF> canvasPosition_{QPointF(0, 0)};
    Observable<bool> moving_{false};
    Observable<bool> multiple_{false};
    Observable<QObject*> sheetController_{nullptr};
    Observable<std::shared_ptr<PendingOperation>> cancelableOperation_{nullptr};
    Observable<bool> multipleAlignInCanvas_{false};
    Observable<int> canvasRotateDirection_{0};
    QList<ListListener> listListeners_;
    std::map<const void*, SelectionListener> selectionListeners_;
    QMetaObject::Connection listWorker_;
};

}  // namespace qp
