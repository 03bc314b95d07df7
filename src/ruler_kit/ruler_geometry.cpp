/*
 * Works out which ticks a ruler shows and where. A RulerTickScaleConfig picks the tick spacing for
 * a zoom scale, and computeTicks turns that level into ticks by converting the pixel range to
 * units, finding the first and last tick index and walking the whole numbers between them. The
 * hash functions let the value types serve as keys in Qt hash containers.
 */
#include "ruler_kit/ruler_geometry.h"

#include <QHash>
#include <algorithm>
#include <cmath>

#include "ruler_kit/ruler_style.h"

namespace qp {

// Rounds because steps such as 0.1 have no exact double; 1 / 0.1 must count as 10.
long long RulerTickLevel::majorEvery() const { return std::llround(majorStep / step); }

// Only an even count has a tick exactly halfway: steps of 0.25 with majors at 1 give 4 and so 2,
// while 1 with 5 gives none.
std::optional<long long> RulerTickLevel::middleEvery() const {
    const long long every = majorEvery();
    if (every % 2 != 0) {
        return std::nullopt;
    }
    return every / 2;
}

size_t qHash(const RulerTickLevel& v, size_t seed) noexcept {
    return qHashMulti(seed, v.maxScale, v.step, v.majorStep);
}

RulerTickScaleConfig RulerTickScaleConfig::standard() {
    constexpr double inf = std::numeric_limits<double>::infinity();
    // Levels must be sorted by rising maxScale, as levelFor takes the first that fits; the
    // infinite bound catches all larger finite scales.
    return {
        {{0.4, 50, 500}, {0.8, 10, 100}, {1.5, 5, 50}, {2.5, 2, 20}, {inf, 1, 10}},
        {{63, 1, 5}, {127, 0.25, 1}, {inf, 0.1, 1}},
    };
}

RulerTickLevel RulerTickScaleConfig::levelFor(RulerUnit unit, double scale) const {
    const QList<RulerTickLevel>& levels = unit == RulerUnit::mm ? mm : inch;
    if (levels.isEmpty()) {
        return defaultLevel();
    }
    // Inch bounds are compared per inch: scale 2 becomes 50.8, below 63, and gives steps of 1
    // inch. Bounds are exclusive, so a mm scale of exactly 0.4 takes the second level.
    const double compared = unit == RulerUnit::mm ? scale : scale * 25.4;
    for (const RulerTickLevel& level : levels) {
        // A comparison value that is not a number matches no level.
        if (level.maxScale > compared) {
            return level;
        }
    }
    return levels.last();
}

size_t qHash(const RulerTickScaleConfig& v, size_t seed) noexcept {
    return qHashMulti(seed, qHashRange(v.mm.begin(), v.mm.end()), qHashRange(v.inch.begin(), v.inch.end()));
}

size_t qHash(const RulerTick& v, size_t seed) noexcept {
    return qHashMulti(seed, v.value, v.position, int(v.kind), v.label.value_or(QString()), v.label.has_value(),
                      int(v.zone));
}

size_t qHash(const RulerGeometryInput& v, size_t seed) noexcept {
    return qHashMulti(seed, v.origin, v.pixelsPerUnit, v.paperLength, v.length);
}

size_t qHash(const RulerRange& v, size_t seed) noexcept { return qHashMulti(seed, v.start, v.end); }

namespace {

// The mathematical remainder, never negative for a positive divisor.
long long floorMod(long long a, long long b) {
    const long long r = a % b;
    return r < 0 ? r + b : r;
}

}  // namespace

QList<RulerTick> RulerGeometry::computeTicks(const RulerGeometryInput& input, const RulerTickLevel& level,
                                             RulerMode mode, std::optional<RulerRange> visibleRange) {
    QList<RulerTick> ticks;
    // Written as negated comparisons so that NaN is refused too.
    if (!(input.pixelsPerUnit > 0) || !(input.length > 0) || !(level.step > 0)) {
        return ticks;
    }
    double start = 0;
    double end = input.length;
    if (visibleRange) {
        start = std::max(visibleRange->start, 0.0);
        end = std::min(input.length, visibleRange->end);
    }
    if (!(start < end)) {
        return ticks;
    }
    double uStart = (start - input.origin) / input.pixelsPerUnit;
    double uEnd = (end - input.origin) / input.pixelsPerUnit;
    // In this mode ticks stop at the paper's edges; otherwise they run on over the whole ruler,
    // with negative values before the origin.
    if (mode == RulerMode::paperRange) {
        uStart = std::max(uStart, 0.0);
        uEnd = std::min(uEnd, input.paperLength);
    }
    // The epsilon keeps a tick lying right on a boundary when rounding puts the quotient a hair to
    // the wrong side.
    const double first = std::ceil(uStart / level.step - kRulerEpsilon);
    const double last = std::floor(uEnd / level.step + kRulerEpsilon);
    // Tick indices must stay whole numbers a double and a 64-bit integer both hold exactly.
    constexpr double kMaxIndex = 9e15;
    // Must precede the casts below, as converting NaN or an oversized double to an integer is
    // undefined. Too many ticks yield an empty list, not a shortened one.
    if (!(std::fabs(first) < kMaxIndex) || !(std::fabs(last) < kMaxIndex) || last < first ||
        last - first >= double(RulerGeometry::kMaxTicks)) {
        return ticks;
    }
    // A level whose steps round to no whole number of ticks still marks every tick as major.
    const long long majorEvery = std::max(1LL, level.majorEvery());
    const std::optional<long long> middleEvery =
        majorEvery % 2 == 0 ? std::optional<long long>(majorEvery / 2) : std::nullopt;
    const long long firstIndex = (long long)first;
    const long long lastIndex = (long long)last;
    ticks.reserve(qsizetype(lastIndex - firstIndex + 1));
    // With origin 20, 2 pixels per unit, length 120, step 5 and majors at 50, the units run from
    // -10 to 50 and i from -2 to 10. Index 5 is a middle tick, value 25 at pixel 70.
    for (long long i = firstIndex; i <= lastIndex; ++i) {
        RulerTick tick;
        // Major is tested first because every major index is also a multiple of the middle count.
        if (floorMod(i, majorEvery) == 0) {
            tick.kind = RulerTickKind::major;
        } else if (middleEvery && floorMod(i, *middleEvery) == 0) {
            tick.kind = RulerTickKind::middle;
        } else {
            tick.kind = RulerTickKind::minor;
        }
        // Multiplying by the index, rather than adding steps up, keeps rounding errors from
        // growing along the ruler.
        tick.value = double(i) * level.step;
        tick.position = tick.value * input.pixelsPerUnit + input.origin;
        // The tolerance keeps ticks on the paper's two edges in the paper zone.
        tick.zone = tick.value < -kRulerEpsilon || tick.value > input.paperLength + kRulerEpsilon
                        ? RulerZone::outOfPaper
                        : RulerZone::inPaper;
        if (tick.kind == RulerTickKind::major) {
            tick.label = RulerStyleConfig::defaultLabelFormatter(tick.value);
        }
        ticks.append(std::move(tick));
    }
    return ticks;
}

}  // namespace qp
