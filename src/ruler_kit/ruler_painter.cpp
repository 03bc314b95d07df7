/*
 * Draws one ruler from a set of paint fields, in layers from back to front: face, highlight band,
 * tick lines, labels, border. paint() first stores the length and thickness of the target, which
 * the other drawing methods read, then works out the ticks and the band and passes them on. The
 * band both colours the face and decides which ticks and labels take the highlight style. Label
 * layouts come from a cache that several painters can share, so a text is measured and laid out
 * once per style.
 */
#include "ruler_kit/ruler_painter.h"

#include <QFontMetricsF>
#include <QPen>
#include <algorithm>

#include "fluxon_component/extensions/kw_text_style.h"

namespace qp {

// The hash is written in decimal digits, so the last bar always separates it from the text, even
// when the text holds a bar itself.
QString RulerTextLayoutCache::keyOf(const QString& text, const TextStyle& style) {
    return text + QLatin1Char('|') + QString::number(qHash(style));
}

// The reference points into the hash table, and a later miss can move its entries, so use it
// before asking for another layout.
const RulerLabelLayout& RulerTextLayoutCache::layout(const QString& text, const TextStyle& style) {
    const QString key = keyOf(text, style);
    auto it = entries_.find(key);
    if (it != entries_.end()) {
        return *it;
    }
    RulerLabelLayout layout;
    layout.font = KWTextStyle::kwFont(style);
    layout.color = style.color.value_or(QColor(Qt::black));
    const QFontMetricsF metrics(layout.font);
    layout.width = metrics.horizontalAdvance(text);
    const double glyphHeight = metrics.ascent() + metrics.descent();
    // A font size of 10 with a line height of 1.2 gives a box of 12; when either is unset, the box
    // is ascent plus descent.
    layout.height = style.height && style.fontSize ? *style.fontSize * *style.height : glyphHeight;
    // A line box smaller or larger than the glyphs shares the difference above and below the
    // baseline in the proportion of ascent to descent.
    const double baseline = glyphHeight > 0 ? layout.height * metrics.ascent() / glyphHeight : 0;
    // With ascent 8, descent 2 and a box of 12, the baseline is at 9.6 and the text starts 1.6
    // below the box's top. A box of 8 gives -1.6, so the glyphs stick out above it.
    layout.glyphTop = baseline - metrics.ascent();
    QTextOption option;
    option.setTextDirection(Qt::LeftToRight);
    option.setWrapMode(QTextOption::NoWrap);
    layout.text.setText(text);
    // Without this Qt would guess the format and could read a label as rich text.
    layout.text.setTextFormat(Qt::PlainText);
    layout.text.setTextOption(option);
    layout.text.setPerformanceHint(QStaticText::AggressiveCaching);
    layout.text.prepare(QTransform(), layout.font);
    return *entries_.insert(key, std::move(layout));
}

// A null cache is replaced by a private one, so drawLabel can use cache_ without a check.
RulerPainter::RulerPainter(RulerPaintFields fields, std::shared_ptr<RulerTextLayoutCache> cache)
    : fields_(std::move(fields)), cache_(cache ? std::move(cache) : std::make_shared<RulerTextLayoutCache>()) {}

// For a label 20 wide on a ruler of 100, position 3 gives 10 and position 97 gives 90. On a ruler
// of 12 the upper limit is raised to 10, so both limits agree and the centre is 10.
double RulerPainter::labelCentre(double position, double labelWidth, double length) {
    const double half = labelWidth / 2;
    return std::min(std::max(position, half), std::max(half, length - half));
}

void RulerPainter::paint(QPainter& painter, const QSizeF& size) {
    const bool horizontal = fields_.axis == Qt::Horizontal;
    const double length = horizontal ? size.width() : size.height();
    const double thickness = horizontal ? size.height() : size.width();
    // Also true for NaN. Returning here leaves lastLength() at the value of the previous paint.
    if (!(length > 0) || !(thickness > 0)) {
        return;
    }
    // Must be set before highlightBand() and the paint steps below, which clip and place by these
    // two values.
    lastLength_ = length;
    thickness_ = thickness;

    const RulerConfig& config = fields_.config;
    // Millimetres per ruler unit. In inches, a scale of 4 becomes 101.6 pixels per unit and a
    // paper of 254 mm becomes 10 units, so the paper covers the same 1016 pixels in either unit.
    const double k = config.unit == RulerUnit::inch ? 25.4 : 1.0;
    const RulerGeometryInput input{fields_.origin, fields_.scale * k, fields_.paperLength / k, length};
    // Takes the scale in pixels per millimetre, not the converted one given to computeTicks.
    const RulerTickLevel level = config.levelFor(fields_.scale);
    const QList<RulerTick> ticks = RulerGeometry::computeTicks(input, level, config.mode, fields_.visibleRange);
    const std::optional<Band> band = highlightBand();

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    paintBackground(painter);
    paintHighlight(painter, band);
    paintTicks(painter, ticks, band);
    paintBorder(painter);
    painter.restore();
}

std::optional<RulerPainter::Band> RulerPainter::highlightBand() const {
    if (!fields_.highlight) {
        return std::nullopt;
    }
    const double p1 = fields_.highlight->start * fields_.scale + fields_.origin;
    const double p2 = fields_.highlight->end * fields_.scale + fields_.origin;
    // Orders the two ends and cuts them to the ruler. With origin 50 and scale 4, a highlight of
    // 10 to 20 mm becomes 90 to 130; one from -20 to 5 mm becomes 0 to 70. A range wholly off the
    // ruler comes out reversed or empty and yields no band.
    const Band band{std::max(std::min(p1, p2), 0.0), std::min(std::max(p1, p2), lastLength_)};
    if (!(band.start < band.end)) {
        return std::nullopt;
    }
    return band;
}

QRectF RulerPainter::bandRect(double start, double end) const {
    if (fields_.axis == Qt::Horizontal) {
        return QRectF(start, 0, end - start, thickness_);
    }
    return QRectF(0, start, thickness_, end - start);
}

void RulerPainter::paintBackground(QPainter& painter) const {
    const RulerStyleConfig& style = fields_.config.style;
    const std::optional<QColor> outside = style.outOfPaperZone.resolveBackground();
    // An opaque outside face of the paper's own colour looks the same as one face: paint it once.
    const bool sameFace = outside && *outside == style.backgroundColor && outside->alpha() == 255;
    if (fields_.config.mode == RulerMode::paperRange || !outside || sameFace) {
        painter.fillRect(bandRect(0, lastLength_), style.backgroundColor);
        return;
    }
    // The outside colour covers the whole ruler first, so a translucent paper colour painted next
    // lets it show through.
    painter.fillRect(bandRect(0, lastLength_), *outside);
    const double start = std::clamp(fields_.origin, 0.0, lastLength_);
    // Both values are in millimetres here, so no unit conversion is needed. With origin 50, 100 mm
    // of paper and scale 4, the paper would end at 450 and is cut at the ruler's end.
    const double end = std::clamp(fields_.origin + fields_.paperLength * fields_.scale, 0.0, lastLength_);
    if (start < end) {
        painter.fillRect(bandRect(start, end), style.backgroundColor);
    }
}

void RulerPainter::paintHighlight(QPainter& painter, const std::optional<Band>& band) const {
    if (!band) {
        return;
    }
    // Without a background colour the band itself is not painted, but ticks and labels inside it
    // still take the highlight style.
    if (const std::optional<QColor> color = fields_.config.style.highlightZone.resolveBackground()) {
        painter.fillRect(bandRect(band->start, band->end), *color);
    }
}

const RulerZoneStyle* RulerPainter::stateFor(const RulerTick& tick, const std::optional<Band>& band) const {
    // Tested before the paper zone, so a highlighted tick outside the paper takes the highlight
    // style. Both ends count: a band of 90 to 130 includes ticks at 90 and at 130. Null means the
    // common style applies unchanged.
    if (band && band->start <= tick.position && tick.position <= band->end) {
        return &fields_.config.style.highlightZone;
    }
    if (tick.zone == RulerZone::outOfPaper) {
        return &fields_.config.style.outOfPaperZone;
    }
    return nullptr;
}

void RulerPainter::paintTicks(QPainter& painter, const QList<RulerTick>& ticks, const std::optional<Band>& band) const {
    const RulerStyleConfig& style = fields_.config.style;
    const bool horizontal = fields_.axis == Qt::Horizontal;
    const bool fromStart = fields_.config.anchor == RulerTickAnchor::start;
    // Tick lines of one colour and width are drawn in one call (a ruler holds a handful of such
    // groups and up to thousands of ticks); labels follow over them.
    struct LineGroup {
        QColor color;
        double width;
        QList<QLineF> lines;
    };
    QList<LineGroup> groups;
    // Holds pointers into the tick list and the painter's own style, both of which outlive this
    // call, so no text is copied.
    struct Label {
        const QString* text;
        double position;
        const RulerZoneStyle* zone;
    };
    QList<Label> labels;
    for (const RulerTick& tick : ticks) {
        const RulerZoneStyle* zone = stateFor(tick, band);
        const double strokeWidth = style.resolveTickStrokeWidth(tick.kind);
        // A width of zero hides the tick's line only; its label is still collected below.
        if (strokeWidth > 0) {
            QColor color = style.resolveTickColor(tick.kind);
            if (zone) {
                color = zone->applyOpacity(color);
            }
            // With thickness 20 and a height scale of 0.5, the line runs from 0 to 10 when
            // anchored at the start and from 20 to 10 when anchored at the end.
            const double tickLength = style.resolveTickHeightScale(tick.kind) * thickness_;
            const double from = fromStart ? 0.0 : thickness_;
            const double to = fromStart ? tickLength : thickness_ - tickLength;
            const QLineF line = horizontal ? QLineF(tick.position, from, tick.position, to)
                                           : QLineF(from, tick.position, to, tick.position);
            // Compares the colour after the zone's opacity, so ticks of one kind can fall into
            // different groups inside and outside the band.
            auto group = std::find_if(groups.begin(), groups.end(),
                                      [&](const LineGroup& g) { return g.color == color && g.width == strokeWidth; });
            if (group == groups.end()) {
                groups.append(LineGroup{color, strokeWidth, {}});
                // Appending can move the list's storage, so the iterator is taken afresh.
                group = groups.end() - 1;
            }
            group->lines.append(line);
        }
        if (tick.label) {
            labels.append(Label{&*tick.label, tick.position, zone});
        }
    }
    QPen pen;
    // Qt's default square cap would lengthen each tick by half the pen width at both ends.
    pen.setCapStyle(Qt::FlatCap);
    for (const LineGroup& group : groups) {
        pen.setColor(group.color);
        pen.setWidthF(group.width);
        painter.setPen(pen);
        painter.drawLines(group.lines);
    }
    if (labels.isEmpty()) {
        return;
    }
    // Vertical labels are turned a quarter turn counter-clockwise: the painter is turned once for
    // all of them, and each is placed in the turned frame.
    const QTransform saved = painter.transform();
    if (!horizontal) {
        painter.rotate(-90);
    }
    for (const Label& label : labels) {
        drawLabel(painter, *label.text, label.position,
                  label.zone ? label.zone->resolveTextStyle(style.labelStyle) : style.labelStyle);
    }
    // paintBorder runs next and expects the unturned frame.
    painter.setTransform(saved);
}

void RulerPainter::drawLabel(QPainter& painter, const QString& text, double position, const TextStyle& style) const {
    const RulerLabelLayout& label = cache_->layout(text, style);
    const RulerStyleConfig& config = fields_.config.style;
    const bool fromStart = fields_.config.anchor == RulerTickAnchor::start;
    const double w = label.width;
    const double h = label.height;
    const double c = labelCentre(position, w, lastLength_);
    // Sets the font the layout was measured with, so that the width and glyph offset hold.
    painter.setFont(label.font);
    painter.setPen(label.color);
    if (fields_.axis == Qt::Horizontal) {
        // Labels sit at the edge opposite the tick base. With thickness 20, box height 12 and
        // offset 1, the box starts at 7 for the start anchor and at 1 for the end anchor.
        const double y = fromStart ? thickness_ - h - config.labelOffset.dy : config.labelOffset.dy;
        painter.drawStaticText(QPointF(c - w / 2, y + label.glyphTop), label.text);
        return;
    }
    // The text reads upwards about its own centre (x, c); the painter is already turned a quarter
    // turn counter-clockwise, which maps that centre to (-c, x).
    const double x = fromStart ? thickness_ - h / 2 - config.labelOffset.dx : h / 2 + config.labelOffset.dx;
    // Half the width and height are taken off to get from the centre to the box's corner. For a
    // centre of 100 and width 20, the text runs from -110 to -90 in the turned frame, which is
    // from 110 up to 90 on the ruler.
    painter.drawStaticText(QPointF(-c - w / 2, x - h / 2 + label.glyphTop), label.text);
}

void RulerPainter::paintBorder(QPainter& painter) const {
    const std::optional<RulerBorderStyle>& border = fields_.config.style.border;
    if (!border) {
        return;
    }
    QPen pen(border->color, border->width);
    pen.setCapStyle(Qt::FlatCap);
    painter.setPen(pen);
    // Half a pixel in from the edge, so a pen of width 1 fills exactly the last row or column: at
    // thickness 20 it covers 19 to 20. The line stays at this edge for either anchor.
    const double across = thickness_ - 0.5;
    if (fields_.axis == Qt::Horizontal) {
        painter.drawLine(QPointF(0, across), QPointF(lastLength_, across));
    } else {
        painter.drawLine(QPointF(across, 0), QPointF(across, lastLength_));
    }
}

}  // namespace qp
