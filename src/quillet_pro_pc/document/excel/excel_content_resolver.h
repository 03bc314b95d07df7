// Printing a label bound to a spreadsheet: one page per selected row, every bound item showing that
// row's value; and the writing of one text into one bound item (also the canvas preview of a row).
#pragma once

#include <QList>
#include <QString>

#include "fluxon_module/canvas/draw_attribute_item.h"

namespace qp {

class ExcelState;

struct ExcelRowResolution {
    QList<DrawAttributeItem> drawInfo;
    int rowIndex = 0;
};

// One spreadsheet page to print: the row's items with the bound texts filled in, the page number
// (from 0, in selection order) and the row's index in the sheet.
struct ExcelPrintPage {
    QList<DrawAttributeItem> drawInfo;
    int page = 0;
    int rowIndex = 0;
};

namespace ExcelContentResolver {
QList<ExcelRowResolution> resolveSelectedRows(const QList<DrawAttributeItem>& items, const ExcelState& state);
QList<ExcelPrintPage> resolvePrintPages(const QList<DrawAttributeItem>& items, const ExcelState& state);
}  // namespace ExcelContentResolver

namespace ExcelBindingContent {
// The item with the text as its content (scaled size mode); a text item is re-measured for its
// width. Items without a text payload are returned unchanged.
DrawAttributeItem apply(const QString& text, const DrawAttributeItem& item);
}  // namespace ExcelBindingContent

}  // namespace qp
