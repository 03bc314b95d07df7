/*
 * Picks the renderer for an item by its edit type and hands it a painter already set to the item's
 * own box. paintAll goes through a list, paint moves and turns the painter, and paintContent
 * chooses the renderer, so a renderer can draw from (0, 0) without regard to position or angle.
 */
#include "quillet_pro_pc/render/canvas_case_item_widget.h"

#include "quillet_pro_pc/render/barcode/show_code_widget.h"
#include "quillet_pro_pc/render/item_renderers.h"

namespace qp {

namespace CanvasCaseItemWidget {

void paintContent(QPainter& painter, const DrawAttributeItem& item, const ItemRenderContext& context) {
    switch (item.editType) {
        case EditType::text:
            ShowTextWidget::paint(painter, item, context);
            break;
        case EditType::oneCode:
        case EditType::twoCode:
            if (item.codeItem && item.textItem) {
                ShowCodeWidget::paint(painter, item, context);
            }
            break;
        case EditType::serialNumber:
            if (item.serialNumberItem && item.textItem) {
                ShowSerialNumberWidget::paint(painter, item, context);
            }
            break;
        case EditType::date:
            if (item.dateItem && item.textItem) {
                ShowDateWidget::paint(painter, item, context);
            }
            break;
        case EditType::shape:
            ShowShapeWidget::paint(painter, item, context);
            break;
        case EditType::decal:
        case EditType::border:
            ShowMaterialWidget::paint(painter, item, context);
            break;
        case EditType::picture:
            ShowPictureWidget::paint(painter, item, context);
            break;
        default:
            // The selection box paints nothing of its own; its frame is an overlay.
            break;
    }
}

void paint(QPainter& painter, const DrawAttributeItem& item, const ItemRenderContext& context) {
    painter.save();
    const QPointF centre = item.origin + QPointF(item.size.width() / 2, item.size.height() / 2);
    painter.translate(centre);
    painter.rotate(item.angle);
    // Points pass through these steps in reverse: centre to zero, turn, then out to the label. A
    // 40 x 20 item at (10, 5) turned by 90 has its centre at (30, 15), and its top left corner
    // lands at (40, -5).
    painter.translate(-item.size.width() / 2, -item.size.height() / 2);
    paintContent(painter, item, context);
    painter.restore();
}

void paintAll(QPainter& painter, const QList<DrawAttributeItem>& items, const ItemRenderContext& context) {
    for (const auto& item : items) {
        // isShow is tested here and not in paint(), which draws a hidden item if called directly.
        if (item.isShow) {
            paint(painter, item, context);
        }
    }
}

}  // namespace CanvasCaseItemWidget

}  // namespace qp
