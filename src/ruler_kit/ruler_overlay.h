// Lays rulers along chosen sides of a canvas, with square corner pieces where two rulers meet. The
// overlay ignores pointer input, so clicks and drags reach the canvas beneath it.
#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QWidget>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "ruler_kit/ruler_widget.h"

namespace qp {

// The X sides carry vertical rulers at the left and right edges, the Y sides horizontal rulers
// at the top and bottom edges.
enum class RulerOverlaySide { startX, endX, startY, endY };
// Corner pieces are stacked above the rulers.
enum class RulerCornerLayer { above };
// Corner pieces continue the border lines of the rulers that face the paper.
enum class RulerCornerEdges { paperFacing };
// Rulers are not cut at the corners.
enum class RulerCornerCutout { none };

// A style for one side's ruler and its corner lines, replacing the overlay's common style there.
struct RulerOverlaySideStyles {
    std::optional<RulerStyleConfig> startX;
    std::optional<RulerStyleConfig> endX;
    std::optional<RulerStyleConfig> startY;
    std::optional<RulerStyleConfig> endY;

    const std::optional<RulerStyleConfig>& of(RulerOverlaySide side) const;
    bool operator==(const RulerOverlaySideStyles&) const = default;
};

struct RulerOverlayConfig {
    std::set<RulerOverlaySide> sides;
    RulerMode mode = RulerMode::fullScreen;
    double thickness = 20;
    RulerStyleConfig style;
    RulerTickScaleConfig tickScale = RulerTickScaleConfig::standard();
    RulerOverlaySideStyles sideStyles;
    RulerCornerLayer cornerLayer = RulerCornerLayer::above;
    RulerCornerEdges cornerEdges = RulerCornerEdges::paperFacing;
    RulerCornerCutout cornerCutout = RulerCornerCutout::none;

    // The label editor's canvas: a left and a top ruler over the whole canvas area.
    static RulerOverlayConfig canvas();

    bool hasRuler() const { return !sides.empty(); }
    bool hasSide(RulerOverlaySide side) const { return sides.count(side) > 0; }
    // The side's own style when it has one, otherwise the common style.
    const RulerStyleConfig& styleOf(RulerOverlaySide side) const;

    bool operator==(const RulerOverlayConfig&) const = default;
};

struct RulerOverlayFields {
    RulerOverlayConfig config = RulerOverlayConfig::canvas();
    RulerUnit unit = RulerUnit::mm;
    QSizeF paperSize;                 // millimetres
    double scale = 1;                 // pixels per millimetre
    QPointF paperOrigin;              // the paper's top-left corner in the overlay's coordinates
    std::optional<QRectF> selection;  // the selected item's bounds in millimetres, paper coordinates
};

// The square where two rulers meet: filled, with a line on its bottom and/or right edge.
class RulerCorner : public QWidget {
    Q_OBJECT
  public:
    struct Look {
        QColor fill;
        std::optional<RulerBorderStyle> bottom;
        std::optional<RulerBorderStyle> right;
        bool operator==(const Look&) const = default;
    };

    explicit RulerCorner(Look look, QWidget* parent = nullptr);
    const Look& look() const { return look_; }
    void setLook(Look look);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    Look look_;
};

class RulerOverlay : public QWidget {
    Q_OBJECT
  public:
    explicit RulerOverlay(RulerOverlayFields fields, QWidget* parent = nullptr);

    const RulerOverlayFields& fields() const { return fields_; }
    // Rebuilds the rulers and corners; a ruler whose inputs did not change is not repainted.
    void setFields(RulerOverlayFields fields);

    // The ruler of a side, or null when the overlay shows none there.
    RulerWidget* rulerOf(RulerOverlaySide side) const;
    // The corner piece where two sides meet, or null.
    RulerCorner* cornerOf(RulerOverlaySide xSide, RulerOverlaySide ySide) const;
    // Rulers and corners in stacking order, bottom first.
    QList<QWidget*> stackedChildren() const;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void rebuild();
    void buildRulers();
    void buildRuler(RulerOverlaySide side, double mainInset = 0);
    void buildCorners();
    std::optional<RulerBorderStyle> borderSideOf(RulerOverlaySide side) const;
    void clearChildren();

    RulerOverlayFields fields_;
    std::map<RulerOverlaySide, RulerWidget*> rulers_;
    std::map<std::pair<RulerOverlaySide, RulerOverlaySide>, RulerCorner*> corners_;
};

}  // namespace qp
