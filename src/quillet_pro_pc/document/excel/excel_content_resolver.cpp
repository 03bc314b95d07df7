/*
 * Turns the label's items into one filled copy per selected spreadsheet row, for output and
 * printing. resolvePrintPages numbers the rows that resolveSelectedRows yields, and that method
 * fills bound text items through ExcelBindingContent::apply. The items passed in are not changed.
 */
#include "quillet_pro_pc/document/excel/excel_content_resolver.h"

#include <cmath>

#include "excel_core/binding/excel_semantics.h"
#include "fluxon_module/canvas/vek_text_item.h"
#include "quillet_pro_pc/document/excel/excel_state.h"
#include "text_layout_kit/vek_text_item_measure.h"

namespace qp {

namespace {

std::optional<double> measuredHeight(const VEKTextItem& payload, double width) {
    // Written as a negated test so that NaN is refused along with zero and negative widths;
    // isfinite then refuses infinity.
    if (!(width > 0) || !std::isfinite(width)) {
        return std::nullopt;
    }
    try {
        const TextPainter painter = VEKTextItemArg::textPainter(payload, std::nullopt, width, width);
        const double height = VEKTextItemArg::addSizeFromSize(payload, QSizeF(width, painter.height())).height();
        if (!(height > 0) || !std::isfinite(height)) {
            return std::nullopt;
        }
        return height;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

DrawAttributeItem resolveItem(const DrawAttributeItem& item, int row, const ExcelState& state) {
    if (!item.textItem) {
        return item;
    }
    const auto binding = state.bindingOf(item.id);
    if (!binding) {
        return item;
    }
    return ExcelBindingContent::apply(ExcelSemantics::boundText(*binding, row, state.rows()), item);
}

}  // namespace

DrawAttributeItem ExcelBindingContent::apply(const QString& text, const DrawAttributeItem& item) {
    if (!item.textItem) {
        return item;
    }
    VEKTextItem payload = *item.textItem;
    payload.content = text;
    payload = VEKTextItemCalcModeExt::migratedCalc(payload);
    DrawAttributeItem::Changes changes;
    // Only plain text items change height with their new content; the width stays fixed. If the
    // height can't be measured, no new size is set and the text is still replaced.
    if (item.editType == EditType::text) {
        if (const auto height = measuredHeight(payload, item.size.width())) {
            changes.size = QSizeF(item.size.width(), *height);
        }
    }
    changes.textItem = std::move(payload);
    return item.copyWith(changes);
}

QList<ExcelRowResolution> ExcelContentResolver::resolveSelectedRows(const QList<DrawAttributeItem>& items,
                                                                    const ExcelState& state) {
    QList<ExcelRowResolution> records;
    if (state.rows().isEmpty()) {
        return records;
    }
    const QList<int> selected = state.selectedRows();
    const bool bound = state.hasBindings();
    records.reserve(selected.size());
    for (int row : selected) {
        ExcelRowResolution record;
        record.rowIndex = row;
        // Without bindings each selected row still gives a record, holding the items as they are,
        // so three selected rows give three equal labels.
        if (bound) {
            record.drawInfo.reserve(items.size());
            for (const DrawAttributeItem& item : items) {
                record.drawInfo.append(resolveItem(item, row, state));
            }
        } else {
            record.drawInfo = items;
        }
        records.append(std::move(record));
    }
    return records;
}

QList<ExcelPrintPage> ExcelContentResolver::resolvePrintPages(const QList<DrawAttributeItem>& items,
                                                              const ExcelState& state) {
    QList<ExcelPrintPage> pages;
    int page = 0;
    // Pages count from 0 in selection order, apart from the row index: rows 2, 5 and 7 become
    // pages 0, 1 and 2. The records are temporary, so their items can be moved out.
    for (ExcelRowResolution& record : resolveSelectedRows(items, state)) {
        pages.append(ExcelPrintPage{std::move(record.drawInfo), page++, record.rowIndex});
    }
    return pages;
}

}  // namespace qp
