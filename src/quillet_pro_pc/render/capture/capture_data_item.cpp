/*
 * Builds capture requests from items and geometry taken by value and moved in, fixing the page,
 * background and look that belong to each purpose.
 */
#include "quillet_pro_pc/render/capture/capture_data_item.h"

namespace qp {

CaptureDataItem CaptureDataItem::save(QList<DrawAttributeItem> items, CanvasGeometry geometry, double pixelRatio) {
    CaptureDataItem item;
    item.page = 1;
    item.pixelRatio = pixelRatio;
    item.showBackground = true;
    item.showItemType = ShowItemType::canvas;
    item.geometry = std::move(geometry);
    item.items = std::move(items);
    return item;
}

CaptureDataItem CaptureDataItem::print(QList<DrawAttributeItem> items, CanvasGeometry geometry, int page,
                                       double pixelRatio) {
    CaptureDataItem item;
    item.page = page;
    item.pixelRatio = pixelRatio;
    item.showBackground = false;
    item.showItemType = ShowItemType::print;
    item.geometry = std::move(geometry);
    item.items = std::move(items);
    return item;
}

// The whole request is copied first, so the page, pixel ratio, background flag, look and geometry
// carry over and just the item list differs.
CaptureDataItem CaptureDataItem::copyWith(QList<DrawAttributeItem> items) const {
    CaptureDataItem copy = *this;
    copy.items = std::move(items);
    return copy;
}

}  // namespace qp
