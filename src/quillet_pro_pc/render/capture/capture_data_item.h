// What an off-screen capture of a label page is asked to draw: the page, the image pixels per
// millimetre, whether the label's background shows, the look (canvas or print), the label geometry
// and the items.
#pragma once

#include <QList>

#include "fluxon_component/models/canvas_geometry.h"
#include "fluxon_module/canvas/draw_attribute_item.h"

namespace qp {

struct CaptureDataBaseItem {
    int page = 1;
    double pixelRatio = 1;
    bool showBackground = true;
    ShowItemType showItemType = ShowItemType::canvas;
};

struct CaptureDataItem : CaptureDataBaseItem {
    CanvasGeometry geometry;
    QList<DrawAttributeItem> items;

    // A thumbnail: page 1, background shown, canvas look.
    static CaptureDataItem save(QList<DrawAttributeItem> items, CanvasGeometry geometry, double pixelRatio);
    // A print page: no background, print look.
    static CaptureDataItem print(QList<DrawAttributeItem> items, CanvasGeometry geometry, int page, double pixelRatio);
    CaptureDataItem copyWith(QList<DrawAttributeItem> items) const;
};

}  // namespace qp
