// The measuring side of the rulers: units, modes, the tick scale table that chooses how dense the
// ticks are at a zoom, and the ticks of one ruler for its pixel length, the canvas scale and where
// the paper lies. Screen lengths are logical pixels; paper lengths and tick values are in the
// ruler's unit; canvas scales are pixels per millimetre.
#pragma once

#include <QList>
#include <QString>
#include <cstddef>
#include <limits>
#include <optional>

#include "fluxon_component/enums/enum_table.h"

namespace qp {

// Geometric comparisons of the drawing kits tolerate this much.
inline constexpr double kRulerEpsilon = 1e-6;

enum class RulerUnit { mm, inch };
enum class RulerMode { paperRange, fullScreen };
enum class RulerTickAnchor { start, end };
enum class RulerTickKind { minor, middle, major };
enum class RulerZone { inPaper, outOfPaper };

inline constexpr EnumTable<RulerUnit, 2> kRulerUnitTable{"RulerUnit",
                                                         {{{RulerUnit::mm, "mm", 0}, {RulerUnit::inch, "inch", 1}}}};
inline constexpr EnumTable<RulerMode, 2> kRulerModeTable{
    "RulerMode", {{{RulerMode::paperRange, "paperRange", 0}, {RulerMode::fullScreen, "fullScreen", 1}}}};
inline constexpr EnumTable<RulerTickAnchor, 2> kRulerTickAnchorTable{
    "RulerTickAnchor", {{{RulerTickAnchor::start, "start", 0}, {RulerTickAnchor::end, "end", 1}}}};
inline constexpr EnumTable<RulerTickKind, 3> kRulerTickKindTable{
    "RulerTickKind",
    {{{RulerTickKind::minor, "minor", 0}, {RulerTickKind::middle, "middle", 1}, {RulerTickKind::major, "major", 2}}}};
inline constexpr EnumTable<RulerZone, 2> kRulerZoneTable{
    "RulerZone", {{{RulerZone::inPaper, "inPaper", 0}, {RulerZone::outOfPaper, "outOfPaper", 1}}}};

// "RulerUnit.mm" and so on.
inline QString toString(RulerUnit v) { return kRulerUnitTable.toString(v); }
inline QString toString(RulerMode v) { return kRulerModeTable.toString(v); }
inline QString toString(RulerTickAnchor v) { return kRulerTickAnchorTable.toString(v); }
inline QString toString(RulerTickKind v) { return kRulerTickKindTable.toString(v); }
inline QString toString(RulerZone v) { return kRulerZoneTable.toString(v); }

// One row of the tick scale table.
struct RulerTickLevel {
    // The level applies while the comparison scale is below this value.
    double maxScale = std::numeric_limits<double>::infinity();
    double step = 1;        // between adjacent ticks, in the ruler unit
    double majorStep = 10;  // between major ticks, in the ruler unit

    // majorStep / step to the nearest integer (halves away from zero).
    long long majorEvery() const;
    // Half of majorEvery when it is even; none when it is odd (no middle ticks then).
    std::optional<long long> middleEvery() const;

    bool operator==(const RulerTickLevel&) const = default;
};
size_t qHash(const RulerTickLevel& v, size_t seed = 0) noexcept;

// Tick levels of each unit, ordered by maxScale.
struct RulerTickScaleConfig {
    QList<RulerTickLevel> mm;
    QList<RulerTickLevel> inch;

    // The canvas rulers' table.
    static RulerTickScaleConfig standard();
    // Used when a unit's list is empty: a tick every unit, a major one every ten.
    static RulerTickLevel defaultLevel() { return {}; }

    // The level for a canvas scale in pixels per millimetre (inches compare pixels per inch).
    RulerTickLevel levelFor(RulerUnit unit, double scale) const;

    bool operator==(const RulerTickScaleConfig&) const = default;
};
size_t qHash(const RulerTickScaleConfig& v, size_t seed = 0) noexcept;

struct RulerTick {
    double value = 0;     // distance from the paper's start edge in the ruler unit, negative before it
    double position = 0;  // pixels along the ruler from its own start
    RulerTickKind kind = RulerTickKind::minor;
    std::optional<QString> label;  // major ticks only
    RulerZone zone = RulerZone::inPaper;

    bool operator==(const RulerTick&) const = default;
};
size_t qHash(const RulerTick& v, size_t seed = 0) noexcept;

struct RulerGeometryInput {
    double origin = 0;         // pixel position along the ruler where the paper starts
    double pixelsPerUnit = 1;  // screen pixels per ruler unit
    double paperLength = 0;    // in the ruler unit
    double length = 0;         // the ruler's length in pixels

    bool operator==(const RulerGeometryInput&) const = default;
};
size_t qHash(const RulerGeometryInput& v, size_t seed = 0) noexcept;

// A range start..end: pixels along a ruler, or millimetres from the paper's start edge.
struct RulerRange {
    double start = 0;
    double end = 0;

    bool operator==(const RulerRange&) const = default;
};
size_t qHash(const RulerRange& v, size_t seed = 0) noexcept;

namespace RulerGeometry {
// A window can hold no more ticks than this; a scale that would put more into it (ticks far
// denser than pixels) yields none instead of exhausting memory.
inline constexpr long long kMaxTicks = 200000;

// The ticks of one ruler in ascending order, only for the pixel window (the whole ruler, narrowed
// to `visibleRange` when given).
QList<RulerTick> computeTicks(const RulerGeometryInput& input, const RulerTickLevel& level, RulerMode mode,
                              std::optional<RulerRange> visibleRange = std::nullopt);
}  // namespace RulerGeometry

}  // namespace qp
