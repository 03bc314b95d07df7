/*
 * Carries out the binding actions of the property panel and the data dialog on one label tab.
 * ExcelState holds which item shows which column, and the tab's draw manager holds the items. An
 * operation that adds or moves a binding records it in the state first and then applies the
 * current row, because the row finds its items through the bindings.
 */
#include "quillet_pro_pc/pages/edit_main/excel/excel_canvas_binding.h"

#include "excel_core/binding/excel_semantics.h"
#include "quillet_pro_pc/document/edit_save_template_state.h"
#include "quillet_pro_pc/document/excel/excel_state.h"
#include "quillet_pro_pc/document/item_defaults.h"
#include "quillet_pro_pc/pages/edit_main/draw_manager/canvas_state_share_draw_manager.h"
#include "quillet_pro_pc/pages/edit_main/label_tab.h"

namespace qp::ExcelCanvasBinding {

namespace {

// switchType treats a type not listed here as two-dimensional, so a new barcode type needs a case,
// or an item using it would fall back to code128 when switched to barcode.
bool isOneDimensionalCode(CodeEncodingType type) {
    switch (type) {
        case CodeEncodingType::code128:
        case CodeEncodingType::code39:
        case CodeEncodingType::code93:
        case CodeEncodingType::ean13:
        case CodeEncodingType::ean8:
        case CodeEncodingType::codaBar:
        case CodeEncodingType::upcA:
        case CodeEncodingType::itf25:
            return true;
        default:
            return false;
    }
}

QString currentRowValue(const ExcelState& state, const QString& column, const QString& origin) {
    if (!state.hasCurrentRow()) {
        return {};
    }
    return state.cellValue(state.currentRow(), column, origin).value_or(QString());
}

}  // namespace

QString _contentOf(const ExcelState& state, const QString& columnName) {
    return columnName + QStringLiteral(": ") + currentRowValue(state, columnName, {});
}

// A bound item takes its content from the sheet, not from what it shows. Column Size with value 42
// gives "Size: 42" with the column name and "42" without it.
QString _resolvedContent(const ExcelState& state, const std::optional<ExcelBinding>& binding,
                         const DrawAttributeItem& item) {
    if (!binding) {
        if (item.textItem) {
            return item.textItem->content;
        }
        return DrawAttributesItemArg::showTextString(item).value_or(QString());
    }
    const QString value = currentRowValue(state, binding->columnName, binding->originColumnName);
    return binding->showColumnName ? binding->columnName + QStringLiteral(": ") + value : value;
}

void _applyCurrentRow(ExcelState& state, LabelTab& tab) {
    if (state.hasCurrentRow()) {
        state.applyRowToCanvas(state.currentRow(), tab.id(), *tab.canvasState());
    }
}

std::optional<DrawAttributeItem> addColumn(const QString& columnName, LabelTab& tab) {
    ExcelState& state = ExcelState::instance();
    if (!state.columns().contains(columnName)) {
        return std::nullopt;
    }
    // Comes before the bound check, so that a binding dropped here no longer blocks adding the
    // column.
    state.pruneMissingBindings(*tab.canvasState());
    if (state.isColumnBound(columnName)) {
        return std::nullopt;
    }
    if (state.restoreHiddenColumn(tab.id(), *tab.canvasState(), columnName)) {
        _applyCurrentRow(state, tab);
        return std::nullopt;
    }
    // The item has to exist before it can be bound, since the binding is stored under its id.
    const DrawAttributeItem item = tab.drawManager()->putExcelBindingText(_contentOf(state, columnName));
    state.bind(item.id, columnName);
    _applyCurrentRow(state, tab);
    return item;
}

void removeColumn(const QString& columnName, LabelTab& tab) {
    ExcelState& state = ExcelState::instance();
    const QList<ExcelBinding> bindings = state.bindingsOfColumn(columnName);
    if (bindings.isEmpty()) {
        return;
    }
    const auto manager = tab.drawManager();
    for (const ExcelBinding& binding : bindings) {
        // Read again for each binding, because the update below changes the canvas items.
        const DrawItemList items = manager->allDrawList();
        const auto found = std::find_if(items.cbegin(), items.cend(),
                                        [&](const DrawAttributeItem& i) { return i.id == binding.drawItemId; });
        if (found != items.cend()) {
            manager->upDataBasic(*found, {.addRecord = false, .isShow = false, .selected = false});
        }
        if (const auto current = state.bindingOf(binding.drawItemId)) {
            // The binding is parked before it is released, so that addColumn can bring the hidden
            // item back. An entry already parked for the item is overwritten, not doubled.
            auto& parked = state.hiddenBindings();
            const auto entry = std::find_if(parked.begin(), parked.end(),
                                            [&](const auto& e) { return e.first == binding.drawItemId; });
            if (entry != parked.end()) {
                entry->second = *current;
            } else {
                parked.append({binding.drawItemId, *current});
            }
            state.unbind(binding.drawItemId);
        }
    }
    // The updates above ran with addRecord off, so three hidden items still make one undo step.
    manager->canvasState()->addRecordList();
}

std::optional<DrawAttributeItem> rebind(const QString& columnName, const DrawAttributeItem& item, LabelTab& tab) {
    ExcelState& state = ExcelState::instance();
    if (!state.columns().contains(columnName)) {
        return std::nullopt;
    }
    const auto current = state.bindingOf(item.id);
    // The empty third argument drops the old origin column name. An item without a binding starts
    // with its column name shown.
    state.bind(item.id, columnName, {}, current ? current->showColumnName : true);
    _applyCurrentRow(state, tab);
    return item;
}

std::optional<DrawAttributeItem> switchType(const DrawAttributeItem& item, LabelTab& tab, EditType editType) {
    ExcelState& state = ExcelState::instance();
    const auto manager = tab.drawManager();
    const QString content = _resolvedContent(state, state.bindingOf(item.id), item);
    if (editType == EditType::text) {
        const FindTabContext ctx = manager->findTabContext();
        VEKTextItem payload = item.textItem ? *item.textItem : ItemInit::textItemDef(content, ctx);
        // The content has to be set before measuring, as the height depends on it. The width is
        // fixed at 0.9 of the label: 45 on a label 50 wide.
        payload.content = content;
        const QSizeF measured = VEKTextItemDy::defCalculateSize(payload, EditType::text, ctx);
        const double labelWidth = tab.saveState()->paperStandardSize().width();
        return manager->upDataBasic(item, {.editType = EditType::text,
                                           .scaleMode = ScaleMode::widthOnly,
                                           .size = QSizeF(0.9 * labelWidth, measured.height()),
                                           .textItem = payload});
    }
    const bool oneDimensional = editType == EditType::oneCode;
    std::optional<CodeEncodingType> type;
    // Keeps the item's encoding if it is of the wanted dimension: an ean13 item stays ean13 when
    // switched to barcode, while a qrCode item gets code128.
    if (item.codeItem && isOneDimensionalCode(item.codeItem->barCodeType) == oneDimensional) {
        type = item.codeItem->barCodeType;
    }
    if (!type) {
        type = oneDimensional ? CodeEncodingType::code128 : CodeEncodingType::qrCode;
    }
    // Serves as a source of defaults and size; its parts are copied onto the existing item, which
    // therefore keeps its id and binding.
    const DrawAttributeItem fresh = manager->initCodeItem(type, editType, content);
    DrawBasicChanges changes{
        .editType = editType, .scaleMode = fresh.scaleMode, .origin = item.origin, .size = fresh.size};
    if (fresh.textItem) {
        VEKTextItem text = *fresh.textItem;
        text.content = content;
        changes.textItem = text;
    }
    changes.codeItem = fresh.codeItem ? std::optional<VEKCodeItem>(*fresh.codeItem) : std::nullopt;
    return manager->upDataBasic(item, changes);
}

}  // namespace qp::ExcelCanvasBinding
