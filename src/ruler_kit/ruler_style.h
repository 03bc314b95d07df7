// Colours, text and tick styles of a ruler, and the configuration of one ruler. Every record is a
// plain value compared and hashed field by field, so a view can tell whether it must repaint.
// Default values are those of the label editor's canvas rulers.
#pragma once

#include <QColor>
#include <optional>

#include "fluxon_component/text/text_style.h"
#include "ruler_kit/ruler_geometry.h"
#include "ui_kit/palette/palette.h"

namespace qp {

// Any field left unset falls back to the ruler style's common value or the kind's default.
struct RulerTickStyle {
    std::optional<QColor> color;
    std::optional<double> strokeWidth;
    std::optional<double> heightScale;  // tick length as a fraction of the ruler's thickness

    bool operator==(const RulerTickStyle&) const = default;
};
size_t qHash(const RulerTickStyle& v, size_t seed = 0) noexcept;

struct RulerTicksStyle {
    RulerTickStyle major{std::nullopt, std::nullopt, 0.3};
    RulerTickStyle middle{std::nullopt, std::nullopt, 0.3};
    RulerTickStyle minor{std::nullopt, std::nullopt, 0.2};

    bool operator==(const RulerTicksStyle&) const = default;
};
size_t qHash(const RulerTicksStyle& v, size_t seed = 0) noexcept;

struct RulerZoneStyle {
    std::optional<QColor> background;
    std::optional<double> opacity;  // meant in 0..1

    // The colour with its alpha multiplied by the opacity (clamped to 0..1); unchanged without an
    // opacity or with one of 1 or more.
    QColor applyOpacity(const QColor& color) const;
    // The background through applyOpacity; none without a background.
    std::optional<QColor> resolveBackground() const;
    // `base` with its colour through applyOpacity; unchanged when it has no colour.
    TextStyle resolveTextStyle(const TextStyle& base) const;

    bool operator==(const RulerZoneStyle&) const = default;
};
size_t qHash(const RulerZoneStyle& v, size_t seed = 0) noexcept;

struct RulerBorderStyle {
    QColor color = QColor::fromRgba(Palette::kLine);
    double width = 1.0;

    bool operator==(const RulerBorderStyle&) const = default;
};
size_t qHash(const RulerBorderStyle& v, size_t seed = 0) noexcept;

// Distance of labels from the ruler's edge: dx on vertical rulers, dy on horizontal ones.
struct RulerLabelOffset {
    double dx = 0;
    double dy = 2;

    bool operator==(const RulerLabelOffset&) const = default;
};

struct RulerStyleConfig {
    QColor backgroundColor = QColor::fromRgba(Palette::kRulerFace);  // the face over the paper
    QColor tickColor = QColor::fromRgba(Palette::kRulerTick);
    TextStyle labelStyle = canvasLabelStyle();
    double tickStrokeWidth = 0.5;
    RulerTicksStyle ticks;
    RulerZoneStyle highlightZone{QColor::fromRgba(Palette::kRulerHighlight), std::nullopt};  // the selected item's band
    RulerZoneStyle outOfPaperZone{QColor::fromRgba(Palette::kRulerFace), std::nullopt};
    std::optional<RulerBorderStyle> border = RulerBorderStyle{};  // along the far edge across the ruler
    RulerLabelOffset labelOffset;

    static TextStyle canvasLabelStyle();

    // The integer nearest to the value in plain decimal when the value lies within 1e-6 of it
    // ("0", "10", "-20"), otherwise the value with one decimal ("2.5").
    static QString defaultLabelFormatter(double value);

    // A kind's colour, stroke width and length fraction: the kind's own style, else tickColor,
    // tickStrokeWidth, or the kind's default height (major 0.6, middle 0.45, minor 0.3).
    QColor resolveTickColor(RulerTickKind kind) const;
    double resolveTickStrokeWidth(RulerTickKind kind) const;
    double resolveTickHeightScale(RulerTickKind kind) const;

    bool operator==(const RulerStyleConfig&) const = default;

  private:
    const RulerTickStyle& tickStyleOf(RulerTickKind kind) const;
};
size_t qHash(const RulerStyleConfig& v, size_t seed = 0) noexcept;

struct RulerConfig {
    RulerUnit unit = RulerUnit::mm;
    RulerMode mode = RulerMode::fullScreen;
    double thickness = 20;  // the painter draws across the breadth of its paint area, not this value
    RulerTickAnchor anchor = RulerTickAnchor::start;
    RulerStyleConfig style;
    RulerTickScaleConfig tickScale = RulerTickScaleConfig::standard();

    // The tick level for a canvas scale in pixels per millimetre.
    RulerTickLevel levelFor(double scale) const { return tickScale.levelFor(unit, scale); }

    bool operator==(const RulerConfig&) const = default;
};
size_t qHash(const RulerConfig& v, size_t seed = 0) noexcept;

}  // namespace qp
