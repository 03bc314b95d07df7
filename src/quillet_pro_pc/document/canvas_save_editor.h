// What saving needs of a label tab's editor: the items and the document it would save now, the
// background rotation, the initial zoom, the off-screen capture and recording a label size in the
// user's size list. Each label tab hands its own to its save actions.
#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

#include "fluxon_component/models/canvas_geometry.h"
#include "fluxon_module/canvas/draw_attribute_item.h"
#include "quillet_pro_pc/core/database/canvas_info_data.h"

namespace qp {

class PatternModel;

class CanvasSaveEditor {
  public:
    virtual ~CanvasSaveEditor() = default;

    // The visible items normalised for output.
    virtual QList<DrawAttributeItem> outputDrawList() = 0;
    // The document to save: the output items with the selection cleared, the canvas of the tab's
    // label size, the spreadsheet link when the spreadsheet state belongs to the tab, and the
    // creation facts of the opened document.
    virtual PatternModel patternModel() = 0;
    // Applies the canvas rotation to the label size's background, records a rotated label size in
    // the user's size list and resets the rotation.
    virtual QCoro::Task<void> rotateBgImage() = 0;
    // The zoom at which the label fits the editor's work area (pixels per millimetre).
    virtual double initScale() const = 0;
    // PNG bytes of the items drawn off-screen on the geometry: canvas look, page 1, background shown.
    virtual QCoro::Task<QByteArray> captureWidget(QList<DrawAttributeItem> items, CanvasGeometry geometry,
                                                  double pixelRatio) = 0;
    // Stores the label size in the local size list marked as used and adds it to the cloud list;
    // the stored row or none.
    virtual QCoro::Task<std::optional<CanvasInfoData>> addCanvasInfoModel(CanvasInfoData row) = 0;
};

}  // namespace qp
