/*
 * Hashes the ruler's style records and settles which colour, stroke width, length, opacity and
 * label text a ruler uses. The hashes nest: that of RulerConfig takes in its style, which takes in
 * its ticks, zones and border. The tick resolvers go through tickStyleOf and fall back only where
 * the kind's own field is unset. Equality is defaulted in the header and picks up a new field by
 * itself, while the hashes here list their fields by hand.
 */
#include "ruler_kit/ruler_style.h"

#include <QHash>
#include <algorithm>
#include <cmath>

#include "ui_kit/palette/palette.h"

namespace qp {

namespace {

// The 64-bit form keeps 16 bits per channel, so colours that would round to the same 8-bit value
// can still hash apart.
size_t hashColor(const QColor& c) { return ::qHash(quint64(c.rgba64())); }

template <typename T>
size_t hashOptional(const std::optional<T>& v) {
    // The + 1 keeps a set value whose own hash is 0 apart from an unset one: the first gives 1,
    // the second 0.
    return v ? ::qHash(*v) + 1 : 0;
}

size_t hashOptionalColor(const std::optional<QColor>& c) { return c ? hashColor(*c) + 1 : 0; }

}  // namespace

size_t qHash(const RulerTickStyle& v, size_t seed) noexcept {
    return qHashMulti(seed, hashOptionalColor(v.color), hashOptional(v.strokeWidth), hashOptional(v.heightScale));
}

size_t qHash(const RulerTicksStyle& v, size_t seed) noexcept {
    return qHashMulti(seed, qHash(v.major), qHash(v.middle), qHash(v.minor));
}

QColor RulerZoneStyle::applyOpacity(const QColor& color) const {
    if (!opacity || *opacity >= 1) {
        return color;
    }
    QColor faded = color;
    // Values of 1 and above have already returned, so only the lower bound matters here: opacity
    // 0.5 turns alpha 0.8 into 0.4, and -0.5 counts as 0, fully transparent.
    faded.setAlphaF(float(color.alphaF() * std::clamp(*opacity, 0.0, 1.0)));
    return faded;
}

std::optional<QColor> RulerZoneStyle::resolveBackground() const {
    if (!background) {
        return std::nullopt;
    }
    return applyOpacity(*background);
}

TextStyle RulerZoneStyle::resolveTextStyle(const TextStyle& base) const {
    if (!base.color) {
        return base;
    }
    TextStyle style = base;
    style.color = applyOpacity(*base.color);
    return style;
}

size_t qHash(const RulerZoneStyle& v, size_t seed) noexcept {
    return qHashMulti(seed, hashOptionalColor(v.background), hashOptional(v.opacity));
}

size_t qHash(const RulerBorderStyle& v, size_t seed) noexcept { return qHashMulti(seed, hashColor(v.color), v.width); }

TextStyle RulerStyleConfig::canvasLabelStyle() {
    TextStyle style;
    style.color = QColor::fromRgba(Palette::kRulerTick);
    style.fontSize = 10;
    style.height = 1.0;
    return style;
}

QString RulerStyleConfig::defaultLabelFormatter(double value) {
    const double nearest = std::round(value);
    // 2.9999999 is 1e-7 from 3 and prints as "3", while 2.96 is too far from it and prints as
    // "3.0".
    if (std::fabs(value - nearest) < kRulerEpsilon) {
        return QString::number(nearest + 0.0, 'f', 0);  // + 0.0 turns -0 into 0
    }
    return QString::number(value, 'f', 1);
}

const RulerTickStyle& RulerStyleConfig::tickStyleOf(RulerTickKind kind) const {
    switch (kind) {
        case RulerTickKind::major:
            return ticks.major;
        case RulerTickKind::middle:
            return ticks.middle;
        case RulerTickKind::minor:
            break;
    }
    return ticks.minor;
}

QColor RulerStyleConfig::resolveTickColor(RulerTickKind kind) const {
    return tickStyleOf(kind).color.value_or(tickColor);
}

double RulerStyleConfig::resolveTickStrokeWidth(RulerTickKind kind) const {
    return tickStyleOf(kind).strokeWidth.value_or(tickStrokeWidth);
}

double RulerStyleConfig::resolveTickHeightScale(RulerTickKind kind) const {
    // RulerTicksStyle presets this field (0.3, 0.3 and 0.2), so the defaults below apply only to a
    // style whose heightScale was explicitly left unset.
    if (const std::optional<double> own = tickStyleOf(kind).heightScale) {
        return *own;
    }
    switch (kind) {
        case RulerTickKind::major:
            return 0.6;
        case RulerTickKind::middle:
            return 0.45;
        case RulerTickKind::minor:
            break;
    }
    return 0.3;
}

size_t qHash(const RulerStyleConfig& v, size_t seed) noexcept {
    return qHashMulti(seed, hashColor(v.backgroundColor), hashColor(v.tickColor), qHash(v.labelStyle),
                      v.tickStrokeWidth, qHash(v.ticks), qHash(v.highlightZone), qHash(v.outOfPaperZone),
                      v.border ? qHash(*v.border) + 1 : 0, v.labelOffset.dx, v.labelOffset.dy);
}

size_t qHash(const RulerConfig& v, size_t seed) noexcept {
    return qHashMulti(seed, int(v.unit), int(v.mode), v.thickness, int(v.anchor), qHash(v.style), qHash(v.tickScale));
}

}  // namespace qp
