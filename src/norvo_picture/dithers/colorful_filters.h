// Colour filters for colour printers: the plain colour pass-through, the retro palettes and the vignette.
#pragma once

#include <array>
#include <optional>

#include "norvo_picture/dithers/color_error_diffusion.h"

namespace qp {

// Passes the picture through unchanged.
class OriginalColorfulFilter : public ColorfulBaseFilter {
  public:
    QString title() const override { return QStringLiteral("原图"); }
    QCoro::Task<ImageAfterDither> getImageFilterResultFromOriMat(cv::Mat mat) override;
};

// Colour error diffusion onto one of four retro console palettes.
class RetroGameFilter : public ColorBaseErrorDiffusionDither {
  public:
    // The index is clamped to 0..3.
    explicit RetroGameFilter(int paletteIndex = 0);

    static const std::array<const char*, 4>& paletteNames();
    // Palette colours in the engine's channel order (blue, green, red).
    static const ColorPalette& paletteForIndex(int index);
    // "复古像素风 (" + palette name + ")".
    static QString titleForIndex(int index);

    int paletteIndex() const { return m_paletteIndex; }

    std::span<const DitherParamField> paramFields() const override;
    // Every "retroPaletteIndex" record in order: rounded, clamped, the last one counts; a changed index
    // brings its palette and title.
    void setParams(const DitherParamsList& params) override;
    // The colour diffusion config followed by "paletteIndex".
    nlohmann::ordered_json toJson() const override;
    // Only the index survives a read: palette, title, kernel and preserve-alpha come from it.
    void readConfig(const nlohmann::ordered_json& config) override;

    static std::unique_ptr<RetroGameFilter> fromJson(const nlohmann::ordered_json& map);

  private:
    int m_paletteIndex = 0;
};

// Blends the picture towards a colour with the distance from a centre. The end is held as the
// effective end radius E = 1.5 - user end value, and beside it as the number the stored form holds
// for it, so that a stored end reads back and writes out unchanged (a percentage turned into a
// radius and back drifts in its last binary digit). The stored number is the percentage, except
// that percentages of at most 1.5, which a reader takes for radii, are stored as the radius itself.
class ColorVignetteFilter : public ColorfulBaseFilter {
  public:
    ColorVignetteFilter() { configure(0.5, 0.5, 0.15, 0.75, 255, 255, 255); }

    QString title() const override { return QStringLiteral("晕染"); }
    // The end on a slider (a percentage); centre, start and colour set by key only.
    std::span<const DitherParamField> paramFields() const override;
    // Every record counts in order (the last one of a key wins); the values are then clamped as
    // `configure` does.
    void setParams(const DitherParamsList& params) override;
    // A stored end above 1.5 is a percentage, any other a radius; the values are then clamped as
    // `configure` does.
    void readConfig(const nlohmann::ordered_json& config) override;
    QCoro::Task<ImageAfterDither> getImageFilterResultFromOriMat(cv::Mat mat) override;
    // The blend on the colour-prepared picture; a picture without pixels or with neither 3 nor 4
    // channels comes back prepared but otherwise unchanged. Alpha is copied.
    cv::Mat process(const cv::Mat& image) const;

    // Clamps centre to 0..1, start to 0..1.5, the effective end to start..1.5, colours to 0..255.
    void configure(double centerX, double centerY, double start, double userEnd, int r, int g, int b);
    // The same from an effective end radius. `storedEnd`, when given, is the stored number that end
    // was read from; it is kept unless the clamping moved the end.
    void configureEffective(double centerX, double centerY, double start, double effectiveEnd, int r, int g, int b,
                            std::optional<double> storedEnd = std::nullopt);

    static double clampDouble(double x, double max);
    static double percentToRadius(double p);
    static double toEffectiveEnd(double r);
    static double fromEffectiveEnd(double e);
    static double radiusToPercent(double r);
    // The stored number for a user end value given as a percentage, or as a radius.
    static double storedEndOfPercent(double p);
    static double storedEndOfRadius(double r);
    // A stored end read as a percentage (above 1.5) or as a radius: as a percentage for the slider, as
    // the number it is stored as again, and as the effective end.
    static double percentOfStoredEnd(double stored);
    static double storedEndOfStored(double stored);
    static double effectiveEndOfStored(double stored);

    double centerX() const { return m_centerX; }
    double centerY() const { return m_centerY; }
    double start() const { return m_start; }
    double effectiveEnd() const { return m_end; }
    int colorR() const { return m_r; }
    int colorG() const { return m_g; }
    int colorB() const { return m_b; }

  private:
    double m_centerX = 0.5;
    double m_centerY = 0.5;
    double m_start = 0.15;
    double m_end = 0.75;
    double m_storedEnd = 50;
    int m_r = 255;
    int m_g = 255;
    int m_b = 255;
};

}  // namespace qp
