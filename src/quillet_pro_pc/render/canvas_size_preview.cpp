/*
 * Fits a label of a given size in millimetres into a widget and paints it with captions, guide
 * lines and paper marks. CanvasSizePreviewLayout does the arithmetic, and layoutModel() builds a
 * new one whenever it is needed, so the setters just store a value and ask for a repaint.
 * heightCaptionOverhang() first takes room off the right; borderRect() and labelRect() then place
 * the outer box and the label in what is left. paintEvent goes from the paper ground through the
 * label and its overlay to the paper marks and the guides, each covering what came before.
 */
#include "quillet_pro_pc/render/canvas_size_preview.h"

#include <QFontMetricsF>
#include <QPaintEvent>
#include <QTextOption>
#include <algorithm>
#include <cmath>

#include "fluxon_component/extensions/kw_geometry.h"
#include "fluxon_component/extensions/kw_string.h"
#include "quillet_pro_pc/config/app_config.h"
#include "quillet_pro_pc/core/global_params.h"
#include "quillet_pro_pc/l10n/translate_keys.h"
#include "quillet_pro_pc/render/item_renderers.h"
#include "ui_kit/accessibility/accessible_descriptor.h"
#include "ui_kit/palette/palette.h"

namespace qp {

// ---- layout ----

double CanvasSizePreviewLayout::maxWidth() const { return constraintsSize.width() - 2 * margin() - 2 * guideLine(); }

// With captions on, the margins and guide lines take 2 x 24 + 2 x 1.5 = 51 px, so a box 300 px
// high leaves 249 for the label.
double CanvasSizePreviewLayout::maxHeight() const { return constraintsSize.height() - 2 * margin() - 2 * guideLine(); }

QSizeF CanvasSizePreviewLayout::previewCanvasSize() const {
    const double w = geometry.width;
    const double h = geometry.height;
    // Without two positive sides there is no ratio to keep, so the label takes the whole room.
    if (w <= 0 || h <= 0) {
        return {maxWidth(), maxHeight()};
    }
    QSizeF base;
    if (geometry.isRectangle()) {
        base = flipped() ? QSizeF(h, w) : QSizeF(w, h);
    } else {
        // Anything but a rectangle is a square as wide as the geometry; its height is ignored, and
        // a quarter turn changes nothing.
        base = QSizeF(w, w);
    }
    return KWSize::kwContainIn(base, QSizeF(maxWidth(), maxHeight()), true);
}

// Adds back exactly what maxWidth() and maxHeight() take off, so both must change together or the
// outer box no longer matches its room.
QSizeF CanvasSizePreviewLayout::previewCanvasWithBorderSize() const {
    const double extra = 2 * margin() + 2 * guideLine();
    return previewCanvasSize() + QSizeF(extra, extra);
}

QRectF CanvasSizePreviewLayout::previewImagePositionOnCanvas(const ImagePrintItemParams& params) const {
    QSizeF size = previewCanvasSize();
    // previewCanvasSize() is already turned, while the offsets are on the unturned label. A 100 x
    // 50 mm label in direction 1 drawn 100 x 200 px becomes 200 x 100 again, a scale of 2, so a 30
    // x 20 mm print at (10, 5) runs from (20, 10) to (80, 50).
    if (flipped()) {
        size.transpose();
    }
    const double sx = geometry.width > 0 ? size.width() / geometry.width : 0;
    const double sy = geometry.height > 0 ? size.height() / geometry.height : 0;
    const QPointF offset = params.printOffsetOnPaperInMM;
    const QSizeF printed = params.printSizeOnPaperInMM;
    return QRectF(QPointF(offset.x() * sx, offset.y() * sy),
                  QPointF((offset.x() + printed.width()) * sx, (offset.y() + printed.height()) * sy));
}

// ---- sawtooth edge ----

int TriangleBorderPainter::teethCount(const QSizeF& size) {
    // Written as negated comparisons so that NaN counts as no size too.
    if (!(size.height() > 0) || !(size.width() > 0)) {
        return 0;
    }
    // Rounding down keeps a tooth at least as wide as it is high: 49 x 6 gives 8 teeth of 6.125. A
    // strip narrower than its height gives none, and path() then returns an empty path before
    // dividing by the count.
    return int(std::floor(size.width() / size.height()));
}

// The filled area lies between the top edge and the zigzag, so the white teeth hang down from y =
// 0 and what the loop calls a tip is a notch between them. For 48 x 6 there are 8 notches, the
// first at x = 3, and the first full tooth points down at x = 6; half a tooth stands at either
// end.
QPainterPath TriangleBorderPainter::path(const QSizeF& size) {
    QPainterPath p;
    const int count = teethCount(size);
    if (count < 1) {
        return p;
    }
    const double W = size.width();
    const double H = size.height();
    const double a = W / count;
    const double r = a / 8;
    p.moveTo(0, 0);
    p.lineTo(0, H);
    p.quadTo(0, H, r, H - r);
    // Up to each tip and down to each valley; the bends are rounded by r.
    for (int i = 0; i < count; ++i) {
        const double tip = (i + 0.5) * a;
        p.lineTo(tip - r / 2, r);
        p.quadTo(tip, 0, tip + r / 2, r);
        // The last notch has no valley after it; the lines below the loop lead from it to the
        // bottom right corner.
        if (i + 1 < count) {
            const double valley = (i + 1) * a;
            p.lineTo(valley - r / 2, H - r);
            p.quadTo(valley, H, valley + r / 2, H - r);
        }
    }
    p.lineTo(W - r, H - r);
    p.quadTo(W, H, W, H);
    p.lineTo(W, 0);
    p.closeSubpath();
    return p;
}

void TriangleBorderPainter::paint(QPainter& painter, const QSizeF& size) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.fillPath(path(size), Qt::white);
    painter.restore();
}

// ---- view ----

namespace {

// Paints `paint` in a strip of `size` whose top-left is at `at`, turned by `quarterTurns` about the
// strip's centre within its placed box (the placed box is the turned strip's bounds).
void paintTurned(QPainter& painter, const QRectF& placed, int quarterTurns,
                 const std::function<void(QPainter&, const QSizeF&)>& paint) {
    painter.save();
    painter.translate(placed.center());
    painter.rotate(90.0 * quarterTurns);
    // Expects turns from 0 to 3: in C++ -1 % 2 is -1, which would not count as sideways.
    const bool sideways = quarterTurns % 2 == 1;
    // The callback draws a lying strip whatever the turn: a placed box of 6 x 100 turned once is
    // painted as 100 x 6. The strip's bottom edge then faces left for 1 turn, up for 2 and right
    // for 3.
    const QSizeF size = sideways ? placed.size().transposed() : placed.size();
    painter.translate(-size.width() / 2, -size.height() / 2);
    paint(painter, size);
    painter.restore();
}

// Three equal bands from the label outwards: a faint tint of 8 % opacity, plain white, and the
// sawtooth that ends the paper. At a height of 16 each is about 5.3 px.
void paintBlackStrip(QPainter& painter, const QSizeF& size) {
    const double band = size.height() / 3;
    QColor tint(Palette::kPreviewTint);
    tint.setAlphaF(0.08);
    painter.fillRect(QRectF(0, 0, size.width(), band), tint);
    painter.fillRect(QRectF(0, band, size.width(), band), Qt::white);
    painter.save();
    painter.translate(0, 2 * band);
    TriangleBorderPainter::paint(painter, QSizeF(size.width(), band));
    painter.restore();
}

QPen dashedPen(double width, double dash, double gap) {
    QPen pen(QColor::fromRgba(CanvasSizePreview::kGuideColor));
    pen.setWidthF(width);
    // A square cap would lengthen a dash by half the pen width at both ends: at 1.5 px, dashes of
    // 3 px would grow to 4.5 and the gaps shrink to 1.5.
    pen.setCapStyle(Qt::FlatCap);
    // Qt's dash lengths are in pen widths.
    pen.setDashPattern({dash / width, gap / width});
    return pen;
}

}  // namespace

CanvasSizePreview::CanvasSizePreview(CanvasGeometry geometry, QWidget* parent)
    : QWidget(parent), geometry_(std::move(geometry)) {
    AccessibleDescriptor::of(this).name([] { return translate(QStringLiteral("Label size")); });
}

void CanvasSizePreview::setGeometryModel(const CanvasGeometry& geometry) {
    geometry_ = geometry;
    update();
}
void CanvasSizePreview::setShowText(bool showText) {
    showText_ = showText;
    update();
}
void CanvasSizePreview::setShowBgImage(bool show) {
    showBgImage_ = show;
    update();
}
void CanvasSizePreview::setDirection(int quarterTurns) {
    // The remainder keeps the sign in C++, so 4 is added before the second one: -1 becomes 3 and 5
    // becomes 1. flipped() and the caption methods compare with 1 and 3 and rely on this range.
    direction_ = ((quarterTurns % 4) + 4) % 4;
    update();
}
void CanvasSizePreview::setPaperType(std::optional<RealPaperType> paperType) {
    paperType_ = paperType;
    update();
}
void CanvasSizePreview::setBuilder(OverlayBuilder builder) {
    builder_ = std::move(builder);
    update();
}
void CanvasSizePreview::setUnitSource(std::function<SupportedUnit()> source) {
    unitSource_ = std::move(source);
    update();
}

// Asked anew for each caption, so a changed unit shows at the next repaint without a setter call.
SupportedUnit CanvasSizePreview::unit() const { return unitSource_ ? unitSource_() : GlobalParams::currentUnit(); }

CanvasSizePreviewLayout CanvasSizePreview::layoutModel() const {
    // heightCaptionOverhang() must not use the layout, since the layout is built from it and the
    // two would call each other without end. A widget narrower than the overhang gets a room of 0,
    // not a negative one.
    const QSizeF room = QSizeF(size()) - QSizeF(heightCaptionOverhang(), 0);
    return CanvasSizePreviewLayout{room.expandedTo(QSizeF(0, 0)), geometry_, showText_, direction_};
}

QRectF CanvasSizePreview::borderRect() const {
    const QSizeF outer = layoutModel().previewCanvasWithBorderSize();
    // Centred in the width left of the overhang, not in the whole widget. In a widget 300 px wide
    // with an overhang of 10, an outer box of 290 starts at 0 and the caption ends at 300.
    const double room = width() - heightCaptionOverhang();
    return QRectF(QPointF((room - outer.width()) / 2, (height() - outer.height()) / 2), outer);
}

// heightCaptionOverhang() measures with this font and paintGuides draws with it; if they differed,
// the reserved room would not fit the text.
QFont CanvasSizePreview::captionFont() const {
    QFont captions = font();
    captions.setPixelSize(12);
    return captions;
}

double CanvasSizePreview::heightCaptionOverhang() const {
    const auto caption = heightCaption();
    if (!caption) {
        return 0;
    }
    const QFontMetricsF metrics(captionFont());
    double widest = 0;
    // The number and the unit stand on separate lines, so the wider one decides.
    for (const QString& line : caption->split(QLatin1Char('\n'))) {
        widest = std::max(widest, metrics.horizontalAdvance(line));
    }
    // The text starts 8 px into the 24 px margin, which leaves 16. A line of 21.4 px reaches out
    // by 5.4, rounded up to 6; one of 14 px fits and gives 0.
    return std::max(0.0, std::ceil(widest - (CanvasSizePreviewLayout::kCaptionMargin - kCaptionGap)));
}

QRectF CanvasSizePreview::labelRect() const {
    const CanvasSizePreviewLayout layout = layoutModel();
    // The outer box has the same extra on all four sides, so one inset, 25.5 px with captions on,
    // leads to the label's corner.
    const double inset = layout.margin() + layout.guideLine();
    return QRectF(borderRect().topLeft() + QPointF(inset, inset), layout.previewCanvasSize());
}

QString CanvasSizePreview::captionText(double millimetres, SupportedUnit unit, bool twoLines) {
    const bool inch = unit == SupportedUnit::inch;
    // An inch is 25.4 mm: 60 mm is 2.3622, shown as 2.36 inch, and 50.8 mm is 2.00, shown as 2
    // inch.
    const double value = inch ? millimetres / 25.4 : millimetres;
    const QString number = KWString::kwToRemoveTrailingZero(QString::number(value, 'f', inch ? 2 : 1));
    const QString name = inch ? QStringLiteral("inch") : QStringLiteral("mm");
    return number + (twoLines ? QStringLiteral("\n") : QStringLiteral(" ")) + name;
}

std::optional<QString> CanvasSizePreview::widthCaption() const {
    // A circle has a single measure, which heightCaption() shows.
    if (!showText_ || !geometry_.isRectangle()) {
        return std::nullopt;
    }
    // The caption names the side that lies across the screen: a 100 x 50 mm label in direction 1
    // is 50 mm wide here.
    const bool flipped = direction_ == 1 || direction_ == 3;
    return captionText(flipped ? geometry_.height : geometry_.width, unit(), false);
}

std::optional<QString> CanvasSizePreview::heightCaption() const {
    if (!showText_) {
        return std::nullopt;
    }
    // For a circle this is the diameter, the same side that previewCanvasSize() scales.
    const bool useWidth = geometry_.isCircle() || direction_ == 1 || direction_ == 3;
    return captionText(useWidth ? geometry_.width : geometry_.height, unit(), true);
}

void CanvasSizePreview::paintLabel(QPainter& painter, const CanvasSizePreviewLayout& layout) const {
    const QSizeF size = layout.previewCanvasSize();
    QPainterPath shape;
    if (geometry_.isCircle()) {
        shape.addEllipse(QRectF(QPointF(0, 0), size));
    } else {
        shape.addRect(QRectF(QPointF(0, 0), size));
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.fillPath(shape, Qt::white);
    // Keeps the picture and the overlay inside the label's shape; without it they would fill the
    // corners around a circle.
    painter.setClipPath(shape, Qt::IntersectClip);
    if (showBgImage_ && geometry_.isRealBg() && geometry_.background->bytes &&
        !geometry_.background->bytes->isEmpty()) {
        const QImage picture = ItemPictureDecoder::decodePicture(*geometry_.background->bytes);
        if (!picture.isNull()) {
            // With 0 turns this only saves the painter and moves it to the box; the turn by the
            // print direction follows inside, as the picture is fitted to the turned room.
            paintTurned(painter, QRectF(QPointF(0, 0), size), 0, [&](QPainter& p, const QSizeF& box) {
                p.translate(box.width() / 2, box.height() / 2);
                p.rotate(90.0 * layout.direction);
                const bool sideways = layout.flipped();
                // After a quarter turn the painter's axes are exchanged: a box of 100 x 200 is a
                // room of 200 x 100 to the picture.
                const QSizeF room = sideways ? box.transposed() : box;
                const QSizeF fitted = KWSize::kwContainIn(QSizeF(picture.size()), room, true);
                p.setRenderHint(QPainter::SmoothPixmapTransform, true);
                p.drawImage(QRectF(QPointF(-fitted.width() / 2, -fitted.height() / 2), fitted), picture);
            });
        }
    }
    // The overlay gets a painter at the label's top left corner, clipped but not turned, so it has
    // to apply layout.direction itself. The restore below undoes whatever it changes.
    if (builder_) {
        builder_(painter, layout);
    }
    painter.restore();
}

void CanvasSizePreview::paintPaperMarks(QPainter& painter, const CanvasSizePreviewLayout& layout,
                                        const QSizeF& outer) const {
    if (!paperType_) {
        return;
    }
    const double m = layout.margin();
    const double g = layout.guideLine();
    const QSizeF label = layout.previewCanvasSize();
    const QColor backing = AppTheme::paperBgColor();
    switch (*paperType_) {
        case RealPaperType::gap: {
            // With captions on, e is 16 and the bands are 9.5 thick, so the frame runs from 16 to
            // 25.5 px and ends right at the label, under the guide line at 24.
            const double e = m - kGapFrameWidth;
            const double thick = kGapFrameWidth + g;
            painter.fillRect(QRectF(e, e, outer.width() - 2 * e, thick), backing);
            painter.fillRect(QRectF(e, outer.height() - e - thick, outer.width() - 2 * e, thick), backing);
            // The side bands stop at the margins because the top and bottom bands already cover
            // the corners.
            painter.fillRect(QRectF(e, m, thick, outer.height() - 2 * m), backing);
            painter.fillRect(QRectF(outer.width() - e - thick, m, thick, outer.height() - 2 * m), backing);
            break;
        }
        case RealPaperType::black:
        case RealPaperType::continuous: {
            const bool blackMark = *paperType_ == RealPaperType::black;
            // Both heights are less than the 24 px margin, so with captions on a strip stays
            // within the outer box: the black mark one at the top covers 8 to 24.
            const double h = blackMark ? kBlackStripHeight : kContinuousEdgeHeight;
            auto strip = [&](QPainter& p, const QSizeF& size) {
                if (blackMark) {
                    paintBlackStrip(p, size);
                } else {
                    TriangleBorderPainter::paint(p, size);
                }
            };
            // The strips belong to the label's own top and bottom, which lie left and right when
            // it is flipped. The turns 2, 0, 1 and 3 point the teeth away from the label on each
            // side.
            if (!layout.flipped()) {
                paintTurned(painter, QRectF(m, m - h, outer.width() - 2 * m, h), 2, strip);
                paintTurned(painter, QRectF(m, outer.height() - m, outer.width() - 2 * m, h), 0, strip);
            } else {
                paintTurned(painter, QRectF(m - h, m, h, label.height()), 1, strip);
                paintTurned(painter, QRectF(outer.width() - m, m, h, label.height()), 3, strip);
            }
            break;
        }
    }
}

void CanvasSizePreview::paintGuides(QPainter& painter, const CanvasSizePreviewLayout& layout,
                                    const QSizeF& outer) const {
    if (!showText_) {
        return;
    }
    const double m = layout.margin();
    const double g = layout.guideLine();
    painter.save();
    painter.setPen(dashedPen(g, 3, 3));
    painter.drawLine(QPointF(0, m), QPointF(outer.width(), m));
    painter.drawLine(QPointF(0, outer.height() - m), QPointF(outer.width(), outer.height() - m));
    // A circle gets just the two level lines that bound its height, matching its single caption.
    if (geometry_.isRectangle()) {
        painter.drawLine(QPointF(m, 0), QPointF(m, outer.height()));
        painter.drawLine(QPointF(outer.width() - m, 0), QPointF(outer.width() - m, outer.height()));
    }
    const QFont font = captionFont();
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    const QPen dotted = dashedPen(g, 4, 3);
    const QColor captionColor = QColor::fromRgba(kCaptionColor);
    constexpr double kGap = kCaptionGap;
    if (const auto caption = widthCaption()) {
        const QRectF band(m, outer.height() - m, outer.width() - 2 * m, m);
        const double textWidth = metrics.horizontalAdvance(*caption);
        const double cy = band.center().y();
        // The dimension line is broken around the text: in a band of 100 px, a text of 40 runs
        // from 30 to 70 and the line pieces from 0 to 22 and from 78 to 100.
        const double textLeft = band.center().x() - textWidth / 2;
        painter.setPen(dotted);
        painter.drawLine(QPointF(band.left(), cy), QPointF(textLeft - kGap, cy));
        painter.drawLine(QPointF(textLeft + textWidth + kGap, cy), QPointF(band.right(), cy));
        painter.setPen(captionColor);
        painter.drawText(QRectF(textLeft, band.top(), textWidth, band.height()), Qt::AlignCenter, *caption);
    }
    if (const auto caption = heightCaption()) {
        const QRectF band(outer.width() - m, m, m, outer.height() - 2 * m);
        // Two lines, because heightCaption() puts the unit below the number.
        const double textHeight = metrics.lineSpacing() * 2;
        const double cx = band.left() + (kGap + band.width()) / 2;
        const double textTop = band.center().y() - textHeight / 2;
        painter.setPen(dotted);
        painter.drawLine(QPointF(cx, band.top()), QPointF(cx, textTop - kGap));
        painter.drawLine(QPointF(cx, textTop + textHeight + kGap), QPointF(cx, band.bottom()));
        painter.setPen(captionColor);
        // Not clipped to the margin: a three-digit value is wider than the 16 px beside the gap (the
        // widget keeps the room it takes, see heightCaptionOverhang).
        painter.drawText(QRectF(band.left() + kGap, textTop, band.width() - kGap, textHeight),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, *caption);
    }
    painter.restore();
}

void CanvasSizePreview::paintEvent(QPaintEvent*) {
    // Screen readers hear the size the captions show.
    QStringList captions;
    // Set while painting, so it follows geometry, direction and unit without work in the setters.
    // A rectangle reads as "100 mm × 50 mm", a circle as one measure, and hidden captions leave it
    // empty.
    for (const auto& caption : {widthCaption(), heightCaption()}) {
        if (caption) {
            captions << QString(*caption).replace(QLatin1Char('\n'), QLatin1Char(' '));
        }
    }
    setAccessibleDescription(captions.join(QStringLiteral(" × ")));
    QPainter painter(this);
    const CanvasSizePreviewLayout layout = layoutModel();
    const QRectF outer = borderRect();
    const QRectF label = labelRect();
    // From here (0, 0) is the outer box's corner, as paintPaperMarks and paintGuides expect.
    painter.translate(outer.topLeft());
    const QPointF labelAt = label.topLeft() - outer.topLeft();
    // The paper under the label.
    if (paperType_) {
        // Shows in the corners around a circle; a rectangular label covers it with its own white.
        painter.fillRect(QRectF(labelAt, label.size()),
                         *paperType_ == RealPaperType::gap ? AppTheme::paperBgColor() : QColor(Qt::white));
    }
    painter.save();
    painter.translate(labelAt);
    paintLabel(painter, layout);
    if (paperType_ && geometry_.isCircle()) {
        painter.setRenderHint(QPainter::Antialiasing, true);
        QPen ring(AppTheme::paperBgColor());
        ring.setWidthF(2);
        painter.setPen(ring);
        // A 2 px pen on an ellipse inset by 1 puts the ring's outer edge on the label's edge
        // instead of half outside.
        painter.drawEllipse(QRectF(QPointF(1, 1), label.size() - QSizeF(2, 2)));
    }
    painter.restore();
    paintPaperMarks(painter, layout, outer.size());
    // Comes last because the gap frame covers the place of the guide lines and would hide them.
    paintGuides(painter, layout, outer.size());
}

}  // namespace qp
