// What connects a pointer and a tab to the canvas state: the tab context that turns screen
// distances into canvas units by the tab's zoom, the conversion of global pointer positions into
// canvas coordinates, and the hit test that finds the item and handle under the pointer.
#pragma once

#include <QMarginsF>
#include <QPointF>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <memory>
#include <optional>

#include "fluxon_module/canvas/draw_attribute_item.h"
#include "fluxon_module/canvas/item_geometry.h"

namespace qp {

class CanvasState;

class FindTabContext {
  public:
    // Corner handles are 20 x 20 screen pixels whatever the zoom.
    static constexpr double kHandleSize = 20;

    // `paperSize`: the tab's label size in millimetres, as it is now.
    explicit FindTabContext(std::shared_ptr<const CanvasState> state, QSizeF paperSize = {}, QObject* context = nullptr)
        : context_(context), state_(std::move(state)), paperSize_(paperSize) {}

    QObject* context() const { return context_.data(); }
    const QSizeF& paperSize() const { return paperSize_; }

    // The tab's canvas zoom.
    double scale() const;
    QSizeF tlSizeDot() const { return handleDot(); }
    QSizeF trSizeDot() const { return handleDot(); }
    QSizeF blSizeDot() const { return handleDot(); }
    QSizeF brSizeDot() const { return handleDot(); }

    QString toString() const;

  private:
    QSizeF handleDot() const;

    QPointer<QObject> context_;
    std::shared_ptr<const CanvasState> state_;
    QSizeF paperSize_;
};

// Screen distances in canvas units: divided by the tab's zoom.
namespace OffsetScaleRestoreExt {
QPointF toScale(const QPointF& offset, const FindTabContext& ctx);
}
namespace SizeScaleRestoreExt {
QSizeF toScale(const QSizeF& size, const FindTabContext& ctx);
}
namespace IntScaleRestoreExt {
double toScale(int value, const FindTabContext& ctx);
}
namespace EdgeInsetsScaleRestoreExt {
QMarginsF toScale(const QMarginsF& insets, const FindTabContext& ctx);
}

namespace CanvasOffsetExt {
// The global position in the coordinates of the tab's canvas view; throws StateError while the
// view is not shown.
QPointF toCanvasLocal(const QPointF& globalPosition, const CanvasState& state);
}  // namespace CanvasOffsetExt

struct GestureSelection {
    TapDirectionType tapDirectionType = TapDirectionType::outSide;
    std::optional<DrawAttributeItem> item;
    QPointF offset;

    static GestureSelection fromItem(const DrawAttributeItem& item, const QPointF& offset, const FindTabContext& ctx);
    QString toString() const { return kTapDirectionTypeTable.toString(tapDirectionType); }
};

namespace CanvasStateFind {
// Handles of selected items first (bottom-left only on pictures); otherwise the topmost shown
// item under the point, ordinary items before filled shapes and materials, decals before borders;
// otherwise outSide without an item.
GestureSelection findGestureSelection(const CanvasState& state, const QPointF& offset, const FindTabContext& ctx);
}  // namespace CanvasStateFind

}  // namespace qp
