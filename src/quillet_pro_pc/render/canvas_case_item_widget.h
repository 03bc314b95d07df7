// The one item painter of the canvas, the save thumbnail and the print pages: turns the painter by
// the item's angle about the centre of its box and paints the item's kind with its renderer.
#pragma once

#include <QPainter>

#include "fluxon_module/canvas/draw_attribute_item.h"
#include "quillet_pro_pc/render/item_render_cache.h"

namespace qp {

namespace CanvasCaseItemWidget {

// Paints the item in label coordinates (millimetres): its box at its origin, turned clockwise by
// its angle. Kinds without a renderer, and items whose kind lacks its payloads, paint nothing.
void paint(QPainter& painter, const DrawAttributeItem& item, const ItemRenderContext& context);
// The content alone, in the item's own box (0, 0, size), unturned.
void paintContent(QPainter& painter, const DrawAttributeItem& item, const ItemRenderContext& context);
// Paints the items in list order (later ones on top); hidden items are left out.
void paintAll(QPainter& painter, const QList<DrawAttributeItem>& items, const ItemRenderContext& context);

}  // namespace CanvasCaseItemWidget

}  // namespace qp
