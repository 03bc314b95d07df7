// Document-optimised, blue-noise, gradient-domain, region-adaptive, halftone, random-square and
// tattoo-transfer algorithms. Each core routine takes the grey picture already at paper size (a colour
// picture is turned grey first) and yields a one-channel result of 0 and 255.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "norvo_picture/dithers/dither_alg.h"

namespace qp {

// A black dot per 2r x 2r cell, its radius from the cell's darkness.
class HalftoneFilter : public DitherAlg {
  public:
    QString title() const override { return QStringLiteral("Halftone Filter"); }
    std::span<const DitherParamField> paramFields() const override;
    QCoro::Task<ImageAfterDither> getImageFilterResultFromOriMat(cv::Mat mat) override;

    // The radius the cell walk uses: the stored radius bounded to 1..2^24 (a stored 0 or negative
    // radius would never advance the walk). The stored value itself is kept as it is.
    static int effectiveRadius(int dotRadius);
    static cv::Mat process(const cv::Mat& gray, int dotRadius);

    int dotRadius = 5;
};

// Every 2 x 2 block becomes one of five patterns chosen by its mean, the lit or dark pixel placed at
// random. Not reproducible from run to run unless a generator is injected.
class RandomSquareFilter : public DitherAlg {
  public:
    // Uniform integer in 0..n-1.
    using RandomIndex = std::function<int(int n)>;

    QString title() const override { return QStringLiteral("RandomSquareFilter"); }
    QCoro::Task<ImageAfterDither> getImageFilterResultFromOriMat(cv::Mat mat) override;

    // Works in place on an 8-bit one-channel matrix.
    static void process(cv::Mat& gray, const RandomIndex& random);

    // Test hook: the generator the next runs draw from; absent: a generator seeded from the system's
    // random source for every run.
    RandomIndex randomIndex;
};

// Threshold moved away from the pixel's value in proportion to the local gradient.
class GradientDomainDither : public DitherAlg {
  public:
    QString title() const override { return QStringLiteral("梯度域二值化"); }
    std::span<const DitherParamField> paramFields() const override;
    const char* storedTitle() const override { return "梯度域二值化"; }
    QCoro::Task<ImageAfterDither> getImageFilterResultFromOriMat(cv::Mat mat) override;
    static cv::Mat process(const cv::Mat& mat, int threshold, int gradientStrength, int sharpness);

    int threshold = 128;
    int gradientStrength = 50;
    int sharpness = 50;
};

// Threshold shifted by a high-frequency noise texture made afresh (and identically) for every run.
class BlueNoiseDither : public DitherAlg {
  public:
    QString title() const override { return QStringLiteral("蓝噪声抖动"); }
    std::span<const DitherParamField> paramFields() const override;
    const char* storedTitle() const override { return "蓝噪声抖动"; }
    QCoro::Task<ImageAfterDither> getImageFilterResultFromOriMat(cv::Mat mat) override;
    static cv::Mat process(const cv::Mat& mat, int noiseStrength, int contrast, int pattern);

    // The texture of a W x H picture, row-major. Generator: std::mt19937 seeded with 42; each cell takes
    // one 32-bit draw divided by 2^32 (a uniform real in [0, 1)), filled row by row. Then three rounds
    // pushing every interior cell away from the mean of its eight neighbours by `sigma`.
    static std::vector<float> noiseTexture(int width, int height, int pattern);
    // 0.5, 0.3, 0.7 for the patterns 0, 1, 2; 0 for any other.
    static double patternStrength(int pattern);

    int noiseStrength = 50;
    int contrast = 50;
    int pattern = 0;
};

// Text-like regions get a contrast-boosting threshold, the rest error diffusion.
class RegionAdaptiveDither : public DitherAlg {
  public:
    QString title() const override { return QStringLiteral("区域自适应混合抖动"); }
    std::span<const DitherParamField> paramFields() const override;
    const char* storedTitle() const override { return "区域自适应混合抖动"; }
    QCoro::Task<ImageAfterDither> getImageFilterResultFromOriMat(cv::Mat mat) override;
    cv::Mat process(const cv::Mat& mat) const;
    // The pixel walk (text threshold or error diffusion) over the grey picture with its text mask.
    cv::Mat walk(const cv::Mat& gray, const cv::Mat& text) const;
    // The clean-up of isolated dots inside the text mask, in place (run when textEnhance > 70).
    static void cleanUp(cv::Mat& out, const cv::Mat& text);
    // The text mask (0 or 255) of a grey picture.
    static cv::Mat textMask(const cv::Mat& gray, int textDetection);
    // The text-mask threshold: clamp(round(120 - textDetection / 100 * 40), 80, 180).
    static int maskThreshold(int textDetection);

    int threshold = 128;
    int textEnhance = 50;
    int photoEnhance = 50;
    int textDetection = 50;
};

// Scanned documents: text pixels a sharp local threshold, ruled lines a stroke threshold with a little
// error diffusion, everything else error diffusion.
class DocumentOptimizedDither : public DitherAlg {
  public:
    QString title() const override { return QStringLiteral("文档优化二值化"); }
    std::span<const DitherParamField> paramFields() const override;
    const char* storedTitle() const override { return "文档优化二值化"; }
    QCoro::Task<ImageAfterDither> getImageFilterResultFromOriMat(cv::Mat mat) override;
    cv::Mat process(const cv::Mat& mat) const;

    // The analyses of one grey picture.
    static cv::Mat edges(const cv::Mat& gray);
    static cv::Mat localVariance(const cv::Mat& gray);
    static cv::Mat lineResponse(const cv::Mat& gray);
    static cv::Mat textMask(const cv::Mat& variance, const cv::Mat& edges, int detectionSensitivity);
    static cv::Mat lineMask(const cv::Mat& response, const cv::Mat& edges, int lineStrength);
    // The pixel walk over the grey picture with its two masks.
    cv::Mat walk(const cv::Mat& gray, const cv::Mat& text, const cv::Mat& lines) const;
    // Threshold of a picture pixel of grey value g.
    int pictureThreshold(int g) const;
    // Factor of the line rule for grey value g.
    double lineFactor(int g) const;

    int threshold = 128;
    int textClearness = 75;
    int lineStrength = 80;
    int imageDithering = 60;
    int detectionSensitivity = 50;
    int textThreshold = 90;
};

// The two tattoo-transfer filters share their stored form; neither exposes parameters. Both sharpen
// the picture and dither it with a fixed Jarvis-Judice-Ninke diffusion at 128 carried in integers.
class KRVTattooFilterBase : public DitherAlg {
  public:
    QString title() const override { return QStringLiteral("Korvan纹身滤镜"); }
    // Stored only: no sliders.
    std::span<const DitherParamField> paramFields() const override;
    const char* storedTitle() const override { return "Korvan纹身滤镜"; }
    double clipLimit = 4.0;
    int tileSize = 10;
    double sharpenStrength = 1.0;

    QCoro::Task<ImageAfterDither> getImageFilterResultFromOriMat(cv::Mat mat) override;
    // The preparation of the grey picture (sharpening and, for KRVTattooFilter, contrast equalisation).
    virtual cv::Mat prepare(const cv::Mat& gray) const = 0;
    // The fixed-threshold diffusion: above 128 white; weights /48 to twelve neighbours, each target
    // truncated toward zero and clamped at once.
    static cv::Mat jjnFixedThreshold(const cv::Mat& gray);

  protected:
    KRVTattooFilterBase() = default;
};

// Sharpens (centre 9) and equalises local contrast with CLAHE of `clipLimit` and `tileSize`.
class KRVTattooFilter : public KRVTattooFilterBase {
  public:
    cv::Mat prepare(const cv::Mat& gray) const override;
};

// Sharpens (centre 5) only; its parameters have no effect.
class OriginalFromKRVFilter : public KRVTattooFilterBase {
  public:
    cv::Mat prepare(const cv::Mat& gray) const override;
};

}  // namespace qp
