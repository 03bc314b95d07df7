// The draw manager's construction, derived lists, the edit funnel, selection, removal, history and the
// document to save.
#include <QGuiApplication>

#include "fluxon_component/async/container_hook.h"
#include "fluxon_component/extensions/kw_geometry.h"
#include "fluxon_module/canvas/draw_attributes_list.h"
#include "fluxon_module/canvas/item_geometry.h"
#include "quillet_pro_pc/core/global_callbacks.h"
#include "quillet_pro_pc/document/canvas_info_ext.h"
#include "quillet_pro_pc/document/edit_save_template_state.h"
#include "quillet_pro_pc/document/excel/excel_state.h"
#include "quillet_pro_pc/document/item_defaults.h"
#include "quillet_pro_pc/l10n/translate_keys.h"
#include "quillet_pro_pc/pages/edit_main/canvas_manager/canvas_manager.h"
#include "quillet_pro_pc/pages/edit_main/draw_manager/canvas_state_share_draw_manager.h"
#include "quillet_pro_pc/pages/edit_main/item/shape_sizing.h"
#include "quillet_pro_pc/utils/logger/app_logger.h"
#include "quillet_pro_pc/widgets/toast/app_toast.h"

namespace qp {

namespace {
// Answers questions about the items on the canvas and carries edits, selection, removal and
// history to the shared canvas state. Counts and tests read the state's list on each call and skip
// the selection box, which is itself an entry in that list. Field changes pass through
// upDataBasic, which fits shapes to their size and decides whether the change is recorded; edits
// to several items are recorded as one step through addMultipleHistory instead. After a change to
// the selection or the geometry, upDataMultipleBoxRect has to refit the box. patternModel finally
// turns the shown items, the Excel data and the details of the opened template into the document
// to save.
struct CanvasStateShareDrawManagerKeyboardModifiersHook : ContainerHook<Qt::KeyboardModifiers()> {
    static Function makeDefault() {
        // Asks the window system for the keys held right now, rather than relying on the last
        // event the application received.
        return [] { return QGuiApplication::queryKeyboardModifiers(); };
    }
};
}  // namespace

// Returns a reference to the stored function, so a caller can put another source of modifiers in
// its place.
std::function<Qt::KeyboardModifiers()>& CanvasStateShareDrawManager::keyboardModifiers() {
    return containerHook<CanvasStateShareDrawManagerKeyboardModifiersHook>();
}

CanvasStateShareDrawManager::CanvasStateShareDrawManager(QString tabID, std::shared_ptr<CanvasState> canvasState,
                                                         std::shared_ptr<EditSaveTemplateState> saveState,
                                                         std::optional<PatternModel> patternModel)
    : tabID_(std::move(tabID)),
      canvasState_(std::move(canvasState)),
      saveState_(std::move(saveState)),
      patternModel_(std::move(patternModel)) {}

ShapeRadiusRestoreCache& CanvasStateShareDrawManager::radiusRestoreCache() {
    // One cache serves every manager in the process, so clearing it for one tab empties it for the
    // others as well.
    static ShapeRadiusRestoreCache cache;
    return cache;
}

FindTabContext CanvasStateShareDrawManager::findTabContext(QObject* context) const {
    return FindTabContext(canvasState_, saveState_->paperStandardSize(), context);
}

QSizeF CanvasStateShareDrawManager::labelSize() const { return saveState_->paperStandardSize(); }

// ---- derived lists ------------------------------------------------------------------------------

DrawItemList CanvasStateShareDrawManager::allDrawList() const { return canvasState()->items(); }
DrawItemList CanvasStateShareDrawManager::allShowDrawList() const { return canvasState()->allShowDrawList(); }
DrawItemList CanvasStateShareDrawManager::showDrawList() const { return canvasState()->showDrawList(); }

// Normalizes copies for output; the items on the canvas keep their own values.
DrawItemList CanvasStateShareDrawManager::outputDrawList() const {
    DrawItemList out;
    for (const DrawAttributeItem& item : showDrawList()) {
        out.append(ShapeItemCompatibility::normalizeForOutput(item));
    }
    return out;
}

DrawItemList CanvasStateShareDrawManager::allSelectedList() const { return canvasState()->allSelectedList(); }
DrawItemList CanvasStateShareDrawManager::selectedList() const { return canvasState()->selectedList(); }

// Gives a copy of the first selected item in list order, so later changes on the canvas do not
// show in it.
std::optional<DrawAttributeItem> CanvasStateShareDrawManager::currentItem() const {
    for (const DrawItemRef& item : canvasState()->drawList()) {
        if (item->selected && !DrawAttributesItemArg::isMultipleBox(*item)) {
            return *item;
        }
    }
    return std::nullopt;
}

int CanvasStateShareDrawManager::selectedCount() const {
    int count = 0;
    for (const DrawItemRef& item : canvasState()->drawList()) {
        count += item->selected && !DrawAttributesItemArg::isMultipleBox(*item) ? 1 : 0;
    }
    return count;
}

bool CanvasStateShareDrawManager::hasSelected() const { return selectedCount() > 0; }
// True with nothing selected as well. Callers that need an item must also ask hasSelected or check
// the result of currentItem.
bool CanvasStateShareDrawManager::isSingleSelected() const { return selectedCount() < 2; }
bool CanvasStateShareDrawManager::isMultipleSelected() const { return selectedCount() >= 2; }

// With several items selected the selection box stands in for them. With none the result is empty.
std::optional<DrawAttributeItem> CanvasStateShareDrawManager::activeItem() const {
    if (isSingleSelected()) {
        return currentItem();
    }
    return canvasState()->multipleBoxItem();
}

// One unlocked item in the selection is enough for false. An empty selection gives true.
bool CanvasStateShareDrawManager::allLocked() const {
    for (const DrawItemRef& item : canvasState()->drawList()) {
        if (item->selected && !DrawAttributesItemArg::isMultipleBox(*item) && !item->locked) {
            return false;
        }
    }
    return true;
}

bool CanvasStateShareDrawManager::hasSelectedText() const {
    for (const DrawItemRef& item : canvasState()->drawList()) {
        if (item->selected && !DrawAttributesItemArg::isMultipleBox(*item) && item->textItem) {
            return true;
        }
    }
    return false;
}

// Needs both a text payload and one of the listed kinds: a shape or picture that happens to carry
// text does not count, although hasSelectedText would accept it.
bool CanvasStateShareDrawManager::isTextBearing(const DrawAttributeItem& item) {
    if (!item.textItem) {
        return false;
    }
    switch (item.editType) {
        case EditType::text:
        case EditType::oneCode:
        case EditType::twoCode:
        case EditType::serialNumber:
        case EditType::date:
            return true;
        default:
            return false;
    }
}

// ---- loading and the funnel --------------------------------------------------------------------

void CanvasStateShareDrawManager::initArgItem(const CanvasArgItem& argItem) {
    const QList<DrawAttributeItem>& items = argItem.patternModel.drawInfo;
    // An empty document returns before anything is touched, so the present items and the radius
    // cache stay.
    if (items.isEmpty()) {
        return;
    }
    radiusRestoreCache().clear();
    canvasState()->initDrawList(ShapeItemCompatibility::normalizeLoadedItems(items));
}

// Feeds the present items back through the entry used for loading, so that the canvas as it stands
// becomes the starting point.
void CanvasStateShareDrawManager::resetHistoryBaseline() { canvasState()->initDrawList(allDrawList()); }

std::optional<DrawAttributeItem> CanvasStateShareDrawManager::upDataBasic(
    const std::optional<DrawAttributeItem>& checkedItem, Basic basic) {
    // Without an explicit item the edit goes to the first selected one. With neither, nothing is
    // changed and the result is empty.
    const std::optional<DrawAttributeItem> target = checkedItem ? checkedItem : currentItem();
    if (!target) {
        return std::nullopt;
    }
    // The shape is taken from the edit if it brings one, otherwise from the item, and the same
    // goes for the size. A change of size alone therefore still refits the shape's radius to the
    // new size.
    std::optional<VEKShapeItem> shape = basic.shapeItem ? basic.shapeItem : target->shapeItem.toOptional();
    const QSizeF size = basic.size ? *basic.size : target->size;
    // Deferring keeps the passing sizes of a drag from altering the radius: zoomSize defers while
    // it does not record, and the recorded call at the end does the fitting.
    if (shape && !basic.deferRadiusNormalization) {
        shape = ShapeItemCompatibility::normalizedShapeForSize(*shape, size);
        basic.shapeItem = shape;
    }
    // With several items selected a record is refused whatever the caller asked for, since one
    // user action would otherwise leave a step for each item. Callers add the common step
    // themselves. With fewer selected, recording is the default.
    const bool record = isMultipleSelected() ? false : basic.addRecord.value_or(true);
    DrawAttributeItem::Changes changes;
    changes.selected = basic.selected;
    changes.locked = basic.locked;
    changes.editType = basic.editType;
    changes.scaleMode = basic.scaleMode;
    changes.origin = basic.origin;
    changes.angle = basic.angle;
    changes.size = basic.size;
    changes.color = basic.color;
    changes.reverseWrite = basic.reverseWrite;
    changes.textItem = std::move(basic.textItem);
    changes.codeItem = std::move(basic.codeItem);
    changes.dateItem = std::move(basic.dateItem);
    changes.shapeItem = std::move(basic.shapeItem);
    changes.pictureItem = std::move(basic.pictureItem);
    changes.serialNumberItem = std::move(basic.serialNumberItem);
    return canvasState()->upDateDrawItem(record, *target, basic.isShow, std::move(changes));
}

void CanvasStateShareDrawManager::upDataMultipleBoxRect() {
    const auto state = canvasState();
    QRectF rect;
    const int count = selectedCount();
    if (count > 0) {
        rect = state->getMultipleBoxRect(QMarginsF());
        // Grows the box by 2 screen pixels on each side whatever the zoom. At scale 2 that is 1
        // unit, so a 20 × 5 rectangle at (10, 10) becomes 22 × 7 at (9, 9).
        const double grow = 2 / state->canvasScale().value();
        rect = rect.marginsAdded(QMarginsF(grow, grow, grow, grow));
    }
    // The rectangle is kept up to date for a single item too, but the box is shown only from two
    // items on. It is never recorded, as it merely follows the selection.
    upDataBasic(
        state->multipleBoxItem(),
        {.addRecord = false, .isShow = count >= 2, .selected = true, .origin = rect.topLeft(), .size = rect.size()});
    // With the last item deselected, multiple mode must not outlive the selection.
    if (count == 0) {
        upDataMultiple();
    }
}

void CanvasStateShareDrawManager::addMultipleHistory(bool addRecord) {
    if (addRecord) {
        canvasState()->addRecordList();
    }
}

bool CanvasStateShareDrawManager::isCommandHeld() const {
    // Either Control or Meta counts as the command key. If the hook holds no function, the key is
    // taken as not held.
    const auto& modifiers = keyboardModifiers();
    return modifiers && (modifiers() & (Qt::ControlModifier | Qt::MetaModifier));
}

// Two selected items are enough to stay in this mode without a key, so a plain click then adds or
// removes an item instead of replacing the selection.
bool CanvasStateShareDrawManager::multipleOptions() const { return isCommandHeld() || isMultipleSelected(); }

// ---- selection ------------------------------------------------------------------------------------

void CanvasStateShareDrawManager::checkItemOrOutSide(const std::optional<DrawAttributeItem>& item) {
    // No item stands for a click beside the items, which clears the selection. The edit event is
    // sent in both cases.
    if (!item) {
        resetState();
    } else {
        chooseCurrentItem(*item);
    }
    kwEventBus().add(std::any(EventBusEditEvent{}));
}

void CanvasStateShareDrawManager::chooseCurrentItem(const DrawAttributeItem& item) {
    const auto state = canvasState();
    if (multipleOptions()) {
        // A locked item cannot join a multiple selection. In the single case below it can still be
        // selected, but its sheet is not opened.
        if (item.locked) {
            AppToast::warning(translate(QStringLiteral("Lock elements cannot be selected")), QPointF(0, 0));
            return;
        }
        // A click toggles. The live list is asked because the item passed in is a copy whose
        // selected flag may be out of date.
        bool selectedNow = true;
        for (const DrawItemRef& entry : state->drawList()) {
            if (entry->id == item.id && entry->selected && !DrawAttributesItemArg::isMultipleBox(*entry)) {
                selectedNow = false;
            }
        }
        upDataBasic(item, {.addRecord = false, .selected = selectedNow});
        upDataMultipleBoxRect();
        if (hasSelected()) {
            // The toggle may have left a single item, and then the sheet is the one for that
            // item's kind. currentItem cannot be empty here, because hasSelected was checked just
            // before.
            const EditType kind = isSingleSelected() ? currentItem()->editType : EditType::multipleBox;
            (void)canvasManager()->showSheet(kind);
        } else {
            resetState();
        }
        return;
    }
    // Must come before the update, or it would deselect the item just chosen.
    state->unCheckList();
    upDataBasic(item, {.addRecord = false, .selected = true});
    if (!item.locked) {
        (void)canvasManager()->showSheet(item.editType);
    }
}

void CanvasStateShareDrawManager::chooseAllItem() {
    for (const DrawAttributeItem& item : showDrawList()) {
        if (!item.selected) {
            chooseCurrentItem(item);
        }
    }
}

void CanvasStateShareDrawManager::unCheckList() { canvasState()->unCheckList(); }

void CanvasStateShareDrawManager::resetState() {
    const auto state = canvasState();
    state->closeAll();
    state->unCheckList();
    upDataMultiple();
}

void CanvasStateShareDrawManager::upDataMultiple() { canvasState()->setMultiple(false); }

void CanvasStateShareDrawManager::remove(const std::optional<DrawAttributeItem>& item) {
    // Read before the loop, because each pass deselects an item. With two selected, a fresh check
    // after the first would find only one and let the second be recorded on its own.
    const bool several = isMultipleSelected();
    for (const DrawAttributeItem& selected : selectedList()) {
        if (item && selected.id != item->id) {
            continue;
        }
        // The item is hidden and deselected through the ordinary edit path, not erased from the
        // list here.
        upDataBasic(selected, {.addRecord = item ? true : !several, .isShow = false, .selected = false});
    }
    // Taking one item out of several keeps the rest selected only while at least two remain.
    // Otherwise the whole selection is reset.
    if (item && isMultipleSelected()) {
        upDataMultipleBoxRect();
    } else {
        resetState();
    }
    addMultipleHistory();
}

void CanvasStateShareDrawManager::clearDraw() {
    radiusRestoreCache().clear();
    const auto state = canvasState();
    state->clearDrawList();
    // Recorded after the list is cleared, so that the step holds the emptied canvas.
    state->addRecordList();
    resetState();
}

void CanvasStateShareDrawManager::undo() {
    const auto state = canvasState();
    state->closeAll();
    state->undoRecord();
    // The step may change which items are selected and where they are, so the box is measured
    // again, and the Excel bindings are then brought into line with the items now on the canvas.
    // restore needs the same two calls.
    upDataMultipleBoxRect();
    ExcelState::instance().syncHiddenBindings(tabID_, *canvasState_);
}

void CanvasStateShareDrawManager::restore() {
    const auto state = canvasState();
    state->closeAll();
    state->restoreRecord();
    upDataMultipleBoxRect();
    ExcelState::instance().syncHiddenBindings(tabID_, *canvasState_);
}

bool CanvasStateShareDrawManager::canUndo() const { return canvasState()->canUndo(); }
bool CanvasStateShareDrawManager::canRedo() const { return canvasState()->canRedo(); }

// Only a new document with nothing shown is refused. An existing one may be saved empty.
bool CanvasStateShareDrawManager::canSave() const { return !(saveState_->isCreate() && showDrawList().isEmpty()); }

bool CanvasStateShareDrawManager::canClean() const { return canvasState()->canClean(); }

PatternModel CanvasStateShareDrawManager::patternModel() const {
    QList<DrawAttributeItem> items = DrawAttributesList::clearSelection(outputDrawList());
    // Works on the list in place, so it has to run before the items are moved into the model at
    // the end.
    DrawAttributeItemsListDy::saveBeforeProcessTextNUll(items);
    PatternModel::DrawArgs args;
    ExcelState& excel = ExcelState::instance();
    // ExcelState is a single instance shared by the tabs, so its data goes into this document only
    // when it belongs to this tab. Otherwise, or without template info, the bindings are written
    // as an empty object.
    if (const auto info = excel.belongsTo(tabID_) ? excel.excelTemplateInfo() : std::nullopt) {
        args.excelItem = info->toProJson();
        args.excelBindings = excel.excelBindingsJson();
    } else {
        args.excelBindings = ojson::object();
    }
    // Carries the author, creation time and version details of the opened template over, so saving
    // again does not lose them.
    if (patternModel_) {
        args.appVersion = patternModel_->appVersion;
        args.systemType = patternModel_->systemType;
        args.author = patternModel_->author;
        args.systemVersion = patternModel_->systemVersion;
        args.createTime = patternModel_->createTime;
    }
    const CanvasInfoData& row = saveState_->canvasInfoModel();
    return PatternModel::draw(CanvasInfoModelArg::canvasInfoBaseModel(row), std::move(items), args);
}

}  // namespace qp
