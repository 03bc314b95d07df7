// The operations that connect spreadsheet columns with the items of one label tab: an item added for
// a column (or a hidden one brought back), a column taken off the label, an item moved to another
// column, and a bound item switched between text, barcode and two-dimensional code. Each user action
// leaves at most one undo record; binding changes leave none.
#pragma once

#include <QString>
#include <optional>

#include "fluxon_module/canvas/draw_attribute_item.h"
#include "fluxon_module/canvas/edit_type.h"

namespace qp {

class LabelTab;

class ExcelState;
struct ExcelBinding;

namespace ExcelCanvasBinding {
// The new item, or none when the column is unknown, already bound or a hidden item came back.
std::optional<DrawAttributeItem> addColumn(const QString& columnName, LabelTab& tab);
// Hides the column's items, parks their bindings; one undo record.
void removeColumn(const QString& columnName, LabelTab& tab);
// The item bound to the column (keeping whether it shows the column name); none for an unknown column.
std::optional<DrawAttributeItem> rebind(const QString& columnName, const DrawAttributeItem& item, LabelTab& tab);
// The item as text, barcode or two-dimensional code; it keeps its id, position and binding.
std::optional<DrawAttributeItem> switchType(const DrawAttributeItem& item, LabelTab& tab, EditType editType);

// "Column: value" of the current row (the value empty without one).
QString _contentOf(const ExcelState& state, const QString& columnName);
QString _resolvedContent(const ExcelState& state, const std::optional<ExcelBinding>& binding,
                         const DrawAttributeItem& item);
void _applyCurrentRow(ExcelState& state, LabelTab& tab);
}  // namespace ExcelCanvasBinding

}  // namespace qp
