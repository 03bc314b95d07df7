#include "ruler_kit/ruler_painter.h"

#include "fluxon_component/extensions/kw_text_style.h"

#include <QFontMetricsF>
#include <QPen>

#include <algorithm>

namespace qp {

QString RulerTextLayoutCache::keyOf(const QString& text, const TextStyle& style) {
    return text + QLatin1Char('|') + QString::number(qHash(style));
}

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
    layout.height = style.height && style.fontSize ? *style.fontSize * *style.height : glyphHeight;
    // A line box smaller or larger than the glyphs shares the difference above and below the
    // baseline in the proportion of ascent to descent.
    const double baseline = glyphHeight > 0 ? layout.height * metrics.ascent() / glyphHeight : 0;
    layout.glyphTop = baseline - metrics.ascent();
    QTextOption option;
    option.setTextDirection(Qt::LeftToRight);
    option.setWrapMode(QTextOption::NoWrap);
    layout.text.setText(text);
    layout.text.setTextFormat(Qt::PlainText);
    layout.text.setTextOption(option);
    layout.text.setPerformanceHint(QStaticText::AggressiveCaching);
    layout.text.prepare(QTransform(), layout.font);
    return *entries_.insert(key, std::move(layout));
}

RulerPainter::RulerPainter(RulerPaintFields fields, std::shared_ptr<RulerTextLayoutCache> cache)
    : fields_(std::move(fields)), cache_(cache ? std::move(cache) : std::make_shared<RulerTextLayoutCache>()) {}

double RulerPainter::labelCentre(double position, double labelWidth, double length) {
    const double half = labelWidth / 2;
    return std::min(std::max(position, half), std::max(half, length - half));
}

void RulerPainter::paint(QPainter& painter, const QSizeF& size) {
    const bool horizontal = fields_.axis == Qt::Horizontal;
    const double length = horizontal ? size.width() : size.height();
    const double thickness = horizontal ? size.height() : size.width();
    if (!(length > 0) || !(thickness > 0)) {
        return;
    }
    lastLength_ = length;
    thickness_ = thickness;

    const RulerConfig& config = fields_.config;
    const double k = config.unit == RulerUnit::inch ? 25.4 : 1.0;
    const RulerGeometryInput input{fields_.origin, fields_.scale * k, fields_.paperLength / k, length};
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
    if (fields_.config.mode == RulerMode::paperRange || !outside) {
        painter.fillRect(bandRect(0, lastLength_), style.backgroundColor);
        return;
    }
    painter.fillRect(bandRect(0, lastLength_), *outside);
    const double start = std::clamp(fields_.origin, 0.0, lastLength_);
    const double end = std::clamp(fields_.origin + fields_.paperLength * fields_.scale, 0.0, lastLength_);
    if (start < end) {
        painter.fillRect(bandRect(start, end), style.backgroundColor);
    }
}

void RulerPainter::paintHighlight(QPainter& painter, const std::optional<Band>& band) const {
    if (!band) {
        return;
    }
    if (const std::optional<QColor> color = fields_.config.style.highlightZone.resolveBackground()) {
        painter.fillRect(bandRect(band->start, band->end), *color);
    }
}

const RulerZoneStyle* RulerPainter::stateFor(const RulerTick& tick, const std::optional<Band>& band) const {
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
    QPen pen;
    pen.setCapStyle(Qt::FlatCap);
    for (const RulerTick& tick : ticks) {
        const RulerZoneStyle* zone = stateFor(tick, band);
        QColor color = style.resolveTickColor(tick.kind);
        if (zone) {
            color = zone->applyOpacity(color);
        }
        const double strokeWidth = style.resolveTickStrokeWidth(tick.kind);
        const double tickLength = style.resolveTickHeightScale(tick.kind) * thickness_;
        if (strokeWidth > 0) {
            const double from = fromStart ? 0.0 : thickness_;
            const double to = fromStart ? tickLength : thickness_ - tickLength;
            pen.setColor(color);
            pen.setWidthF(strokeWidth);
            painter.setPen(pen);
            if (horizontal) {
                painter.drawLine(QPointF(tick.position, from), QPointF(tick.position, to));
            } else {
                painter.drawLine(QPointF(from, tick.position), QPointF(to, tick.position));
            }
        }
        if (tick.label) {
            drawLabel(painter, *tick.label, tick.position,
                      zone ? zone->resolveTextStyle(style.labelStyle) : style.labelStyle);
        }
    }
}

void RulerPainter::drawLabel(QPainter& painter, const QString& text, double position, const TextStyle& style) const {
    const RulerLabelLayout& label = cache_->layout(text, style);
    const RulerStyleConfig& config = fields_.config.style;
    const bool fromStart = fields_.config.anchor == RulerTickAnchor::start;
    const double w = label.width;
    const double h = label.height;
    const double c = labelCentre(position, w, lastLength_);
    painter.setFont(label.font);
    painter.setPen(label.color);
    if (fields_.axis == Qt::Horizontal) {
        const double y = fromStart ? thickness_ - h - config.labelOffset.dy : config.labelOffset.dy;
        painter.drawStaticText(QPointF(c - w / 2, y + label.glyphTop), label.text);
        return;
    }
    // Turned a quarter turn counter-clockwise about its own centre, so it reads upwards.
    const double x = fromStart ? thickness_ - h / 2 - config.labelOffset.dx : h / 2 + config.labelOffset.dx;
    const QTransform saved = painter.transform();
    painter.translate(x, c);
    painter.rotate(-90);
    painter.drawStaticText(QPointF(-w / 2, -h / 2 + label.glyphTop), label.text);
    painter.setTransform(saved);
}

void RulerPainter::paintBorder(QPainter& painter) const {
    const std::optional<RulerBorderStyle>& border = fields_.config.style.border;
    if (!border) {
        return;
    }
    QPen pen(border->color, border->width);
    pen.setCapStyle(Qt::FlatCap);
    painter.setPen(pen);
    const double across = thickness_ - 0.5;
    if (fields_.axis == Qt::Horizontal) {
        painter.drawLine(QPointF(0, across), QPointF(lastLength_, across));
    } else {
        painter.drawLine(QPointF(across, 0), QPointF(across, lastLength_));
    }
}

}  // namespace qp
