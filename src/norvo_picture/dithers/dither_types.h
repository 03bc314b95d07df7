// The catalogue of dithering algorithms and the integer each stores as "type".
#pragma once

#include <QString>
#include <array>
#include <string_view>

namespace qp {

// The position of each enumerator is its row index in kDitherTypeTable, so a new or moved one
// needs its row at the same place and the array size kept in step. The position is not the stored
// integer: sketch sits at position 2 but is stored as 3, while a stored 2 means adaptiveIntegral.
// Casting between the enum and a stored integer therefore picks the wrong algorithm; value() and
// fromValue() do the conversion.
enum class DitherTypes {
    standard,
    // Stored as 2, not 1: no row holds 1, so fromValue(1) throws. From here on the stored integer
    // is the position plus one.
    adaptiveIntegral,
    sketch,
    atkinson,
    burkes,
    floydSteinberg,
    jarvisJudiceNinke,
    sierra2D,
    sierra3D,
    sierraLite,
    stucki,
    canny,
    adaptiveThreshold,
    randomSquare,
    lineFilter,
    halftone,
    contour,
    document,
    tattoo,
    gradientDomainBinarization,
    structurePreserving,
    blueNoise,
    regionAdaptiveHybrid,
    documentOptimized,
    krvTattooFilter,
    originalFromKRVFilter,
    colorfulOriginal,
    colorFloydSteinbergDither,
    colorfulRetroGame,
    colorVignetteFilter,
};

// One catalogue row, tying the enum value to its stored integer and its two names. The views point
// at string literals, so they stay valid for the whole run.
struct DitherTypeEntry {
    DitherTypes type;
    // Must be unique, since fromValue() returns the first row that matches. Changing one makes
    // forms already stored under the old integer fail or load as another algorithm.
    int value;
    std::string_view name;       // enumeration value name
    // Cannot be derived from the name: burkes pairs with "BurksDither" and colorfulRetroGame with
    // "RetroGameFilter".
    std::string_view className;  // algorithm class
};

// In declaration order.
inline constexpr std::array<DitherTypeEntry, 30> kDitherTypeTable{{
    {DitherTypes::standard, 0, "standard", "StandardDither"},
    {DitherTypes::adaptiveIntegral, 2, "adaptiveIntegral", "AdaptiveIntegralDither"},
    {DitherTypes::sketch, 3, "sketch", "SketchFilter"},
    {DitherTypes::atkinson, 4, "atkinson", "AtkinsonDither"},
    {DitherTypes::burkes, 5, "burkes", "BurksDither"},
    {DitherTypes::floydSteinberg, 6, "floydSteinberg", "FloydSteinbergDither"},
    {DitherTypes::jarvisJudiceNinke, 7, "jarvisJudiceNinke", "JarvisJudiceNinkeDither"},
    {DitherTypes::sierra2D, 8, "sierra2D", "Sierra2dDither"},
    {DitherTypes::sierra3D, 9, "sierra3D", "Sierra3dDither"},
    {DitherTypes::sierraLite, 10, "sierraLite", "SierraLiteDither"},
    {DitherTypes::stucki, 11, "stucki", "StuckiDither"},
    {DitherTypes::canny, 12, "canny", "CannyFilter"},
    {DitherTypes::adaptiveThreshold, 13, "adaptiveThreshold", "AdaptiveThresholdFilter"},
    {DitherTypes::randomSquare, 14, "randomSquare", "RandomSquareFilter"},
    {DitherTypes::lineFilter, 15, "lineFilter", "LineFilter"},
    {DitherTypes::halftone, 16, "halftone", "HalftoneFilter"},
    {DitherTypes::contour, 17, "contour", "ContourFilter"},
    {DitherTypes::document, 18, "document", "DocumentFilter"},
    {DitherTypes::tattoo, 19, "tattoo", "TattooFilter"},
    {DitherTypes::gradientDomainBinarization, 20, "gradientDomainBinarization", "GradientDomainDither"},
    {DitherTypes::structurePreserving, 21, "structurePreserving", "StructurePreservingDither"},
    {DitherTypes::blueNoise, 22, "blueNoise", "BlueNoiseDither"},
    {DitherTypes::regionAdaptiveHybrid, 23, "regionAdaptiveHybrid", "RegionAdaptiveDither"},
    {DitherTypes::documentOptimized, 24, "documentOptimized", "DocumentOptimizedDither"},
    {DitherTypes::krvTattooFilter, 25, "krvTattooFilter", "KRVTattooFilter"},
    {DitherTypes::originalFromKRVFilter, 26, "originalFromKRVFilter", "OriginalFromKRVFilter"},
    {DitherTypes::colorfulOriginal, 27, "colorfulOriginal", "OriginalColorfulFilter"},
    {DitherTypes::colorFloydSteinbergDither, 28, "colorFloydSteinbergDither", "ColorFloydSteinbergDither"},
    {DitherTypes::colorfulRetroGame, 29, "colorfulRetroGame", "RetroGameFilter"},
    {DitherTypes::colorVignetteFilter, 30, "colorVignetteFilter", "ColorVignetteFilter"},
}};

namespace DitherTypesExt {

// Indexes by enum position without a search or a bounds check, so the argument must be a declared
// enumerator. For example, atkinson is position 3 and gives the row whose stored integer is 4.
constexpr const DitherTypeEntry& entry(DitherTypes type) { return kDitherTypeTable[static_cast<size_t>(type)]; }

// The stored integer of a value.
constexpr int value(DitherTypes type) { return entry(type).value; }

// The value stored as `value`; any other integer fails with "unknown dither type: " + value.
DitherTypes fromValue(long long value);

// "DitherTypes." followed by the value's name.
QString toString(DitherTypes type);

}  // namespace DitherTypesExt

}  // namespace qp
