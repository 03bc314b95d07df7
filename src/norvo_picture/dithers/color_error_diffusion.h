// Colour error diffusion onto a palette, and its catalogue algorithms.
#pragma once

#include <memory>
#include <optional>

#include "norvo_picture/dithers/colorful_base_filter.h"
#include "norvo_picture/dithers/error_diffusion.h"

namespace qp {

using ColorPalette = std::vector<std::vector<int>>;

// Kernel plus palette. Each pixel's first `paletteChannels` channels are replaced by the nearest
// palette colour and the per-channel error is spread as in the mono engine.
struct IColorErrorDiffusion {
    KernelMatrix matrix;
    int divisor = 4;
    int matrixHeight = 0;
    int matrixWidth = 0;
    int startingOffset = 1;
    bool useShifting = true;
    ColorPalette palette;
    int paletteChannels = 0;
    bool preserveAlpha = true;

    // Fails with "matrix must not be empty", "palette must not be empty" or
    // "palette colors must share the same channel size". Divisor 4 and shifting, always.
    static IColorErrorDiffusion fromDitherConfig(const KernelMatrix& matrix, const ColorPalette& palette,
                                                 bool preserveAlpha);
    static IColorErrorDiffusion fromJson(const nlohmann::ordered_json& map);
    nlohmann::ordered_json toJson() const;

    // Fails with "image channels must be >= palette channels".
    std::vector<uint8_t> diffuseImage(std::vector<uint8_t> bytes, int width, int height, int channels) const;
    QCoro::Task<std::vector<uint8_t>> diffuseImageAsync(std::vector<uint8_t> bytes, int width, int height,
                                                        int channels) const;
    // Index of the nearest palette colour (squared distance; ties keep the earlier colour).
    size_t nearestPaletteIndex(const int* pixel) const;
    // A copy of the nearest palette colour.
    std::vector<int> findNearestPaletteColor(const std::vector<int>& pixel) const;

    bool operator==(const IColorErrorDiffusion&) const = default;
};

// The eight-colour default palette.
const ColorPalette& defaultColorPalette();

class ColorBaseErrorDiffusionDither : public ColorfulBaseFilter {
  public:
    // Floyd–Steinberg kernel, default palette, preserve-alpha true, "Color Floyd-Steinberg".
    static ColorBaseErrorDiffusionDither floydSteinberg();
    // Floyd–Steinberg kernel, the given palette and title, preserve-alpha false.
    static ColorBaseErrorDiffusionDither custom(const ColorPalette& palette, const QString& title);

    // Rebuilds the engine from the remembered base kernel with a new palette and title; preserve-alpha
    // false. Does nothing before a base kernel exists.
    void applyPalette(const ColorPalette& palette, const QString& title);

    // Reads "title" (required), "preserveAlpha" (default true), "palette" (default palette) and
    // "_diffusion" (required; its palette replaced by the one read).
    void configFromJson(const nlohmann::ordered_json& map);
    void readConfig(const nlohmann::ordered_json& config) override { configFromJson(config); }

    QString title() const override { return m_title; }
    // {"title", "palette", "preserveAlpha", "_diffusion"}.
    nlohmann::ordered_json toJson() const override;

    QCoro::Task<ImageAfterDither> getImageFilterResultFromOriMat(cv::Mat mat) override;

    // Grey to BGR, 16-bit colour to 8 bits (1/256), other depths to 8 bits; other channel counts unchanged.
    static cv::Mat ensureColorMat(const cv::Mat& image);

    const ColorPalette& palette() const { return m_palette; }
    bool preserveAlpha() const { return m_preserveAlpha; }
    const IColorErrorDiffusion& diffusion() const { return m_diffusion; }

  protected:
    ColorBaseErrorDiffusionDither() = default;
    void configure(const KernelMatrix& matrix, const ColorPalette& palette, bool preserveAlpha, bool resetBase,
                   const QString& title);

  private:
    QString m_title;
    ColorPalette m_palette;
    bool m_preserveAlpha = true;
    IColorErrorDiffusion m_diffusion;
    std::optional<KernelMatrix> m_baseMatrix;
    int m_baseDivisor = 4;
    bool m_baseUseShifting = true;
};

class ColorFloydSteinbergDither : public ColorBaseErrorDiffusionDither {
  public:
    ColorFloydSteinbergDither() : ColorBaseErrorDiffusionDither(floydSteinberg()) {}
    static std::unique_ptr<ColorFloydSteinbergDither> fromJson(const nlohmann::ordered_json& map);
};

}  // namespace qp
