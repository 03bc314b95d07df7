// A label of a given geometry drawn scaled into whatever box it gets: a white rectangle or circle,
// optionally its background picture and an overlay of the caller, dashed guide lines with the
// width and height written beside them, and marks around it for the kind of paper (gap, black mark,
// continuous). The label size dialog, the size cards and the print preview use it.
#pragma once

#include <QPainter>
#include <QPainterPath>
#include <QRectF>
#include <QSizeF>
#include <QWidget>
#include <functional>
#include <optional>

#include "data_bridge/models/image_edit_module/image_print_item_params.h"
#include "fluxon_component/enums/real_paper_type.h"
#include "fluxon_component/models/canvas_geometry.h"
#include "quillet_pro_pc/core/unit/supported_unit.h"
#include "ui_kit/palette/palette.h"

namespace qp {

// The layout arithmetic of the preview. `direction` is the print direction in quarter turns
// (0 to 3); 1 and 3 are flipped (width and height exchange).
struct CanvasSizePreviewLayout {
    static constexpr double kCaptionMargin = 24;
    static constexpr double kGuideLineWidth = 1.5;

    QSizeF constraintsSize;
    CanvasGeometry geometry;
    bool showText = true;
    int direction = 0;

    double margin() const { return showText ? kCaptionMargin : 0; }
    double guideLine() const { return showText ? kGuideLineWidth : 0; }
    bool flipped() const { return direction == 1 || direction == 3; }
    double maxWidth() const;
    double maxHeight() const;
    // The label's size on screen.
    QSizeF previewCanvasSize() const;
    // previewCanvasSize plus the caption margins and guide lines on both sides.
    QSizeF previewCanvasWithBorderSize() const;
    // Where a picture printed with `params` lies on the unturned label of the preview.
    QRectF previewImagePositionOnCanvas(const ImagePrintItemParams& params) const;
};

// The white sawtooth edge of continuous and black-mark paper: `count` teeth of width W / count.
namespace TriangleBorderPainter {
int teethCount(const QSizeF& size);
QPainterPath path(const QSizeF& size);
void paint(QPainter& painter, const QSizeF& size);
}  // namespace TriangleBorderPainter

class CanvasSizePreview : public QWidget {
    Q_OBJECT
  public:
    // Paints over the whole label box (clipped to the label's shape).
    using OverlayBuilder = std::function<void(QPainter&, const CanvasSizePreviewLayout&)>;

    static constexpr QRgb kGuideColor = Palette::kGuide;
    static constexpr QRgb kCaptionColor = Palette::kTextGrey;
    // The space left of the height caption's text.
    static constexpr double kCaptionGap = 8;
    static constexpr double kBlackStripHeight = 16;
    static constexpr double kContinuousEdgeHeight = 6;
    static constexpr double kGapFrameWidth = 8;

    explicit CanvasSizePreview(CanvasGeometry geometry, QWidget* parent = nullptr);

    void setGeometryModel(const CanvasGeometry& geometry);
    void setShowText(bool showText);
    void setShowBgImage(bool show);
    void setDirection(int quarterTurns);
    void setPaperType(std::optional<RealPaperType> paperType);
    void setBuilder(OverlayBuilder builder);
    // The unit of the captions; the user's current unit by default.
    void setUnitSource(std::function<SupportedUnit()> source);

    CanvasSizePreviewLayout layoutModel() const;
    // Where the outer box (label, margins and marks) lies in the widget: centred.
    QRectF borderRect() const;
    // Where the label lies in the widget.
    QRectF labelRect() const;
    // The captions drawn, empty when not shown: under the label and to its right.
    std::optional<QString> widthCaption() const;
    std::optional<QString> heightCaption() const;
    // How far the height caption reaches past the right margin (0 when it fits there). The widget
    // keeps that much room to the right of the outer box, so the caption is never cut at its edge.
    double heightCaptionOverhang() const;
    // The font of both captions.
    QFont captionFont() const;

    // "100 mm" (or, on two lines, "100\nmm"): one decimal in millimetres, two in inches, trailing
    // zeros and then a trailing point removed.
    static QString captionText(double millimetres, SupportedUnit unit, bool twoLines);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void paintLabel(QPainter& painter, const CanvasSizePreviewLayout& layout) const;
    void paintPaperMarks(QPainter& painter, const CanvasSizePreviewLayout& layout, const QSizeF& outer) const;
    void paintGuides(QPainter& painter, const CanvasSizePreviewLayout& layout, const QSizeF& outer) const;
    SupportedUnit unit() const;

    CanvasGeometry geometry_;
    bool showText_ = true;
    bool showBgImage_ = true;
    int direction_ = 0;
    std::optional<RealPaperType> paperType_;
    OverlayBuilder builder_;
    std::function<SupportedUnit()> unitSource_;
};

}  // namespace qp
