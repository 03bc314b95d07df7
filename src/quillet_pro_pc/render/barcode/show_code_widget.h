// The painter of code items (kinds oneCode and twoCode): picks the symbology, checks the content,
// substitutes a drawable value with an "Input Format Error" badge when the content does not fit,
// and draws matrix symbols from their SVG and linear symbols through RenderBarcode.
#pragma once

#include <QPainter>
#include <QString>
#include <optional>

#include "fluxon_module/canvas/draw_attribute_item.h"
#include "quillet_pro_pc/render/barcode/barcode_symbology.h"
#include "quillet_pro_pc/render/item_render_cache.h"

namespace qp {

namespace ShowCodeWidget {

// What a code item draws.
struct CodePlan {
    QString data;            // the value given to the generator
    bool showBadge = false;  // the content did not fit the symbology
    bool operator==(const CodePlan&) const = default;
};

// The item's content: its serial text for serial content, else the text payload's content.
QString content(const DrawAttributeItem& item);
// The EAN family (all but UPC E) through the generator's normalize; anything else unchanged.
QString buildBarcodeNormalize(const QString& data, const Barcode& barcode);
// None for an item that is not a code item with code and text payloads.
std::optional<CodePlan> plan(const DrawAttributeItem& item);

// The badge colours: white on red on the canvas, black on white on print pages.
QColor badgeFill(ShowItemType type);
QColor badgeText(ShowItemType type);

void paint(QPainter& painter, const DrawAttributeItem& item, const ItemRenderContext& context);

}  // namespace ShowCodeWidget

}  // namespace qp
