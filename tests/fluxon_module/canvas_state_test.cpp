// The per-tab canvas state: creation and closing, history, selection, locked items, listeners and view state.
#include "fluxon_module/canvas/canvas_state.h"

#include <gtest/gtest.h>

#include "canvas_test_support.h"
#include "fluxon_component/async/completer.h"
#include "fluxon_module/canvas/find_tab_context.h"
#include "fluxon_module/canvas/item_geometry.h"
#include "support/event_loop.h"

namespace qp {
namespace {

// The coroutine keeps references, so the completer and the counter must outlive it. The counter
// rises only after the await resumes, which shows that the body ran to its end even when the
// operation around it was canceled.
QCoro::Task<int> valueOf(const Completer<int>& completer, int& ended) {
    const int value = co_await completer.future();
    ++ended;
    co_return value;
}

// Each test gets a fresh state. TearDown closes it again even when the test has already done so,
// so onClose has to accept a second call.
class CanvasStateTest : public ::testing::Test {
  protected:
    void SetUp() override { state = CanvasState::create(); }
    void TearDown() override { state->onClose(); }

    // Moves the first text item by one unit with a record.
    void recordedMove() {
        // The position is read from the live list on each call, so repeated moves add up: four
        // calls take x from 10 to 14. The change names only the origin, and the other fields stay
        // as they are.
        const DrawAttributeItem current = findText();
        state->upDateDrawItem(true, current, std::nullopt, {.origin = current.origin + QPointF(1, 0)});
    }
    // Returns a copy of the first text item in list order. With several text items, that order
    // decides which one recordedMove shifts.
    DrawAttributeItem findText() const {
        for (const auto& i : state->drawList()) {
            if (i->editType == EditType::text) return *i;
        }
        throw std::logic_error("no text item");
    }

    std::shared_ptr<CanvasState> state;
};

TEST_F(CanvasStateTest, CreatedReadyAndEmptiedOnClose) {
    // A new state holds just the selection box, which is selected but hidden. That list is already
    // the first record, so there is one record and still nothing to undo.
    ASSERT_EQ(state->drawList().size(), 1);
    const DrawAttributeItem box = *state->drawList().first();
    EXPECT_TRUE(DrawAttributesItemArg::isMultipleBox(box));
    EXPECT_FALSE(box.isShow);
    EXPECT_TRUE(box.selected);
    EXPECT_FALSE(state->canUndo());
    EXPECT_FALSE(state->canRedo());
    EXPECT_FALSE(state->canClean());
    // This is true with no ordinary item selected, so it tells that multi-select is off and not
    // that an item is selected.
    EXPECT_TRUE(state->isSingleSelected());
    EXPECT_EQ(state->recordList().size(), 1);
    EXPECT_EQ(state->canvasScale().value(), 1.0);

    int calls = 0;
    state->addListListener([&](const DrawItemRefList&) { ++calls; });
    state->putItem(false, test::textItem());
    EXPECT_EQ(calls, 1);
    state->onClose();
    EXPECT_TRUE(state->drawList().isEmpty());
    state->putItem(false, test::textItem());
    EXPECT_EQ(calls, 1);  // listeners were cleared on close
    // The closed state is still held here, so a different pointer shows that create makes a new
    // object and does not hand out a shared one.
    EXPECT_NE(CanvasState::create(), state);
}

TEST_F(CanvasStateTest, HistoryKeepsTheLastHundredRecords) {
    state->initDrawList({ItemInit::multipleBox(), test::textItem()});
    for (int i = 0; i < 150; ++i) {
        recordedMove();
    }
    // The start record and 150 moves make 151 records. The oldest 51 are dropped, which leaves 100
    // with the index on the last, 99. The live item is not affected by the trimming and stands at
    // 10 + 150 = 160.
    EXPECT_EQ(state->recordList().size(), 100);
    EXPECT_EQ(state->currentIndex(), 99);
    EXPECT_EQ(findText().origin, QPointF(160, 10));
    // 99 steps lead from index 99 to 0. The record there was made by the 51st move, so x is 10 +
    // 51 = 61.
    for (int i = 0; i < 99; ++i) {
        state->undoRecord();
    }
    EXPECT_EQ(state->currentIndex(), 0);
    EXPECT_FALSE(state->canUndo());
    EXPECT_EQ(findText().origin, QPointF(61, 10));  // the oldest kept record
    // Undo at the oldest record changes neither the index nor the items.
    state->undoRecord();
    EXPECT_EQ(state->currentIndex(), 0);
    EXPECT_EQ(findText().origin, QPointF(61, 10));
    state->restoreRecord();
    EXPECT_EQ(findText().origin, QPointF(62, 10));

    // An index outside the history is clamped to the first or last record: 500 becomes 99 and -3
    // becomes 0.
    state->setCurrentIndex(500);
    EXPECT_EQ(state->currentIndex(), 99);
    state->setCurrentIndex(-3);
    EXPECT_EQ(state->currentIndex(), 0);
}

TEST_F(CanvasStateTest, ARecordedChangeDropsTheRedoTail) {
    state->initDrawList({ItemInit::multipleBox(), test::textItem()});
    for (int i = 0; i < 4; ++i) {
        recordedMove();
    }
    // Four moves put the index at 4 with x at 14, and two undos bring them to 2 and 12. The next
    // move drops the two records after index 2 and adds its own at index 3, which leaves four
    // records and x at 13.
    state->undoRecord();
    state->undoRecord();
    EXPECT_TRUE(state->canRedo());
    recordedMove();
    EXPECT_FALSE(state->canRedo());
    EXPECT_EQ(state->recordList().size(), 4);
    EXPECT_EQ(state->currentIndex(), 3);
    state->restoreRecord();  // at the end: re-applies the last record
    EXPECT_EQ(state->currentIndex(), 3);
    EXPECT_EQ(findText().origin, QPointF(13, 10));
}

TEST_F(CanvasStateTest, UndoRestoresRecordsDeselectedWithoutHiddenItems) {
    // The hidden item comes after the other text item, so recordedMove finds and shifts the shown
    // one.
    DrawAttributeItem hidden = test::textItem({0, 0}, {5, 5}, "hidden");
    hidden.isShow = false;
    DrawAttributeItem selected = test::textItem();
    selected.selected = true;
    state->initDrawList({ItemInit::multipleBox(), selected, hidden});
    EXPECT_EQ(state->recordList().first().size(), 2);  // the selection box and the shown item
    recordedMove();
    state->undoRecord();
    // Undo replaces the live list with the record's items. The hidden item was not recorded, so
    // the list shrinks from three to two.
    ASSERT_EQ(state->drawList().size(), 2);
    for (const DrawAttributeItem& item : state->items()) {
        EXPECT_FALSE(item.selected);
        EXPECT_NE(item.id, hidden.id);
        if (DrawAttributesItemArg::isMultipleBox(item)) {
            EXPECT_FALSE(item.isShow);
        }
    }
    EXPECT_FALSE(state->hasSelected());
    EXPECT_TRUE(state->isSingleSelected());
}

TEST_F(CanvasStateTest, LockedItemsAndUnknownIds) {
    DrawAttributeItem locked = test::textItem();
    locked.locked = true;
    locked.selected = true;
    state->initDrawList({ItemInit::multipleBox(), locked});
    // Only lock, visibility or selection changes reach a locked item.
    const auto result = state->upDateDrawItem(true, locked, std::nullopt, {.size = QSizeF(50, 50)});
    // A refused change to a selected locked item hands the item back, so a result with a value
    // does not prove that the change was made. The size and the record count show that it was not.
    ASSERT_TRUE(result);
    EXPECT_EQ(result->id, locked.id);
    EXPECT_EQ(state->drawList()[1]->size, QSizeF(20, 10));
    EXPECT_EQ(state->recordList().size(), 1);
    // A selection change passes the lock. It also sets up the next call, which makes the same
    // refused change on an item that is no longer selected.
    state->upDateDrawItem(false, locked, std::nullopt, {.selected = false});
    EXPECT_FALSE(state->drawList()[1]->selected);
    // The argument is the old copy, which still says selected, yet the result is now empty. The
    // answer therefore follows the item in the list and not the one passed in.
    EXPECT_EQ(state->upDateDrawItem(true, locked, std::nullopt, {.size = QSizeF(50, 50)}), std::nullopt);

    // An id that is not in the list: the given item back, nothing recorded.
    const DrawAttributeItem stranger = test::textItem();
    EXPECT_EQ(state->upDateDrawItem(true, stranger, std::nullopt, {.size = QSizeF(1, 1)}), stranger);
    EXPECT_EQ(state->recordList().size(), 1);
    EXPECT_EQ(state->drawList().size(), 2);

    // Neither the id nor the material payload changes this way.
    const auto same =
        state->upDateDrawItem(false, *state->drawList()[1], std::nullopt, {.id = QString("other"), .locked = false});
    // The change asked for the id "other", but the item keeps its own, since the id is how later
    // calls find it.
    EXPECT_EQ(same->id, locked.id);
}

TEST_F(CanvasStateTest, SelectionViewsAndRectangles) {
    DrawAttributeItem a = test::textItem({10, 10}, {20, 10});
    // The second item is turned by 45 degrees so that its bounds differ from its plain 10 by 10
    // rectangle.
    DrawAttributeItem b = test::textItem({40, 30}, {10, 10});
    b.angle = 45;
    state->initDrawList({ItemInit::multipleBox(), a, b});
    const QMarginsF insets(2, 2, 2, 2);
    // With only the selection box selected, both rectangles are empty: the box does not count as a
    // selection.
    EXPECT_EQ(state->getMultipleBoxRect(insets), QRectF());
    EXPECT_EQ(state->getSelectItemRect(insets), QRectF());

    state->upDateDrawItem(false, a, std::nullopt, {.selected = true});
    // A single selected item gives its own rectangle without the insets. They are added only once
    // several items are selected.
    EXPECT_EQ(state->getSelectItemRect(insets), QRectF(10, 10, 20, 10));
    state->upDateDrawItem(false, b, std::nullopt, {.selected = true});
    EXPECT_TRUE(state->isMutSelected());
    const QRectF bBounds = DrawAttributesItemArg::rotatedAabb(*state->drawList()[2]);
    // The top left comes from the first item and the bottom right from the turned bounds of the
    // second. The insets of 2 then widen the result on each side.
    const QRectF expected = QRectF(QPointF(10, 10), bBounds.bottomRight()).adjusted(-2, -2, 2, 2);
    EXPECT_EQ(state->getMultipleBoxRect(insets), expected);
    EXPECT_EQ(state->getSelectItemRect(insets), expected);
    // Two text items are selected. allSelectedList also counts the selection box, which makes
    // three.
    EXPECT_EQ(state->selectedList().size(), 2);
    EXPECT_EQ(state->allSelectedList().size(), 3);

    // Clearing the selection hides the selection box too, without a record.
    state->upDateDrawItem(false, state->multipleBoxItem(), true);
    state->unCheckList();
    EXPECT_FALSE(state->hasSelected());
    EXPECT_FALSE(state->multipleBoxItem().isShow);
    EXPECT_FALSE(state->multipleBoxItem().selected);
    // The changes since initDrawList passed false as the first argument and unCheckList adds no
    // record, so the starting record is still the only one.
    EXPECT_EQ(state->recordList().size(), 1);

    // One selected item outside multi-select mode is deselected by unCheckSingle.
    state->upDateDrawItem(false, a, std::nullopt, {.selected = true});
    state->unCheckSingle();
    EXPECT_FALSE(state->hasSelected());

    // A missing selection box comes back at the front.
    state->resetList({a});
    const DrawAttributeItem box = state->multipleBoxItem();
    EXPECT_EQ(state->drawList().first()->id, box.id);
    EXPECT_TRUE(state->canClean());
}

TEST_F(CanvasStateTest, ListenersHearEveryListChange) {
    QList<int> sizes;
    QList<int> selections;
    state->addListListener([&](const DrawItemRefList& list) { sizes << int(list.size()); });
    // The owner pointer is the key under which the listener is kept, and removal needs the same
    // pointer.
    state->addSelectionListener(this, [&](const DrawItemList& selected) { selections << int(selected.size()); });
    DrawAttributeItem text = test::textItem();
    state->putItem(true, text);
    state->upDateDrawItem(true, text, std::nullopt, {.selected = true});
    state->undoRecord();
    state->resetList({text});
    state->clearDrawList();
    // The five calls in order: adding the text gives 2 items, selecting it and undoing keep 2, the
    // reset leaves only the text, and the clear leaves none.
    EXPECT_EQ(sizes, (QList<int>{2, 2, 2, 1, 0}));
    // The new selection box is marked selected but is not reported, so the first entry is 0. Undo
    // brings back a deselected record, which takes the count from 1 to 0.
    EXPECT_EQ(selections, (QList<int>{0, 1, 0, 0, 0}));
    state->removeSelectionListener(this);
    state->putItem(false, text);
    EXPECT_EQ(selections.size(), 5);
}

TEST_F(CanvasStateTest, RecordsShareItems) {
    const QByteArray big = test::pngBytes(600, 600);
    DrawAttributeItem selected = test::textItem({0, 0}, {5, 5}, "selected");
    selected.selected = true;
    // The order matters to the checks below. recordedMove shifts the first text item, at index 2,
    // so the picture at index 1 and the selected text at index 3 stay unchanged through all the
    // records.
    state->initDrawList({ItemInit::multipleBox(), test::pictureItem(big, true), test::textItem(), selected});
    for (int i = 0; i < 5; ++i) {
        recordedMove();
    }
    // After an undo the live list comes from a record, so the sharing is also checked on that
    // path.
    state->undoRecord();
    // Unchanged items are the same objects in every record and in the live list; a selected item
    // is recorded as a deselected copy, still sharing its data.
    const DrawItemRef picture = state->drawList()[1];
    for (const DrawItemRefList& record : state->recordList()) {
        EXPECT_EQ(record[1], picture);
        EXPECT_FALSE(record[3]->selected);
        // This compares addresses, not characters. Equal addresses mean that the text was not
        // copied; equal text alone would not show that.
        EXPECT_EQ(record[3]->textItem->content.constData(), selected.textItem->content.constData());
    }
    EXPECT_EQ(picture->pictureItem->imageModel.editedImageModel.fileBytes.constData(), big.constData());
}

TEST_F(CanvasStateTest, ViewState) {
    // The direction goes round in four steps and returns to 0. Step 1 stands for 90 degrees, as
    // the next check shows.
    QList<int> turns;
    for (int i = 0; i < 4; ++i) {
        turns << state->invertCanvasRotateDirection();
    }
    EXPECT_EQ(turns, (QList<int>{1, 2, 3, 0}));
    state->invertCanvasRotateDirection();
    EXPECT_EQ(state->canvasRotateAngle(), 90);
    EXPECT_TRUE(state->isCanvasRotate());
    state->resetDirection();
    EXPECT_FALSE(state->isCanvasRotate());

    state->popupMenu().show(QStringLiteral("copy"));
    state->hideMenu();
    EXPECT_FALSE(state->popupMenu().isShowing());

    // A new operation cancels the pending one; closing cancels the rest.
    Completer<int> first;
    Completer<int> second;
    int ended = 0;
    // Both results are kept so that their state can be read later. Starting the second operation
    // cancels the first before either completer has a value.
    auto one = state->upDataCancelableOperation(valueOf(first, ended));
    auto two = state->upDataCancelableOperation(valueOf(second, ended));
    EXPECT_TRUE(one.isCanceled());
    EXPECT_FALSE(two.isCanceled());
    state->closeCancelableOperation();
    EXPECT_TRUE(two.isCanceled());
    EXPECT_FALSE(state->hasCancelableOperation());
    // The tasks still run to their end; their values are dropped.
    first.complete(1);
    second.complete(2);
    // The completers and the counter are locals that the coroutines refer to, so both have to
    // finish before the test returns. Waiting for a count of 2 ensures it.
    EXPECT_TRUE(test::spinUntil([&] { return ended == 2; }));
    // The value 2 did arrive, but after the cancellation, so the waiting side gets an empty
    // result.
    EXPECT_EQ(test::await(two.valueOrCancellation()), std::nullopt);

    // The context is the view in the canvas key, and asking for it before a view is set is an
    // error and not a null result.
    EXPECT_THROW(state->context(), StateError);
    QObject view;
    // The key pairs the view with the function that maps a point into it. Here (150, 60) minus
    // (100, 50) gives (50, 10).
    state->canvasKey() = CanvasKey{&view, [](const QPointF& p) { return p - QPointF(100, 50); }};
    EXPECT_EQ(state->context(), &view);
    EXPECT_EQ(CanvasOffsetExt::toCanvasLocal(QPointF(150, 60), *state), QPointF(50, 10));
}

}  // namespace
}  // namespace qp
