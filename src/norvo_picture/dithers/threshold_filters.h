// Fixed, local and edge-based binarisation: standard, adaptive-integral, adaptive threshold, contour,
// document, structure-preserving, and the line-art filters (Canny, line, sketch).
#pragma once

#include <functional>
#include <optional>

#include "norvo_picture/dithers/dither_alg.h"

namespace qp {

// Threshold at `threshold`: above it white, otherwise (the threshold itself included) black.
class StandardDither : public DitherAlg {
  public:
    explicit StandardDither(int threshold = 128) : threshold(threshold) {}
    QString title() const override { return QStringLiteral("标准算法"); }
    std::span<const DitherParamField> paramFields() const override;
    QCoro::Task<ImageAfterDither> getImageFilterResultFromOriMat(cv::Mat mat) override;

    int threshold = 128;
};

// Integral-image adaptive threshold over a square window derived from the picture width.
class AdaptiveIntegralDither : public DitherAlg {
  public:
    AdaptiveIntegralDither(int at_t = 15, double at_s_radio = 0.125) : at_t(at_t), at_s_radio(at_s_radio) {}
    QString title() const override { return QStringLiteral("自适应积分算法"); }
    std::span<const DitherParamField> paramFields() const override;
    QCoro::Task<ImageAfterDither> getImageFilterResultFromOriMat(cv::Mat mat) override;

    // The pixel work on row-major 8-bit bytes (synchronous; the core routine runs it on a worker).
    static std::vector<uint8_t> binarize(const uint8_t* pixels, int width, int height, double atSRadio, int atT);
    // Window side S for a picture width.
    static int windowSize(int width, double atSRadio);

    int at_t = 15;
    double at_s_radio = 0.125;
};

// OpenCV adaptive threshold; method 2 Gaussian, any other value the mean method.
class AdaptiveThresholdFilter : public DitherAlg {
  public:
    AdaptiveThresholdFilter(int blockSize = 11, double C = 10, int method = 1)
        : blockSize(blockSize), C(C), method(method) {}
    QString title() const override { return QStringLiteral("自适应阈值算法"); }
    std::span<const DitherParamField> paramFields() const override;
    QCoro::Task<ImageAfterDither> getImageFilterResultFromOriMat(cv::Mat mat) override;

    int blockSize = 11;
    double C = 10;
    int method = 1;
};

// The adaptive threshold with method 2 and C 4 fixed; only the block size is a parameter.
class ContourFilter : public AdaptiveThresholdFilter {
  public:
    explicit ContourFilter(int blockSize = 31) : AdaptiveThresholdFilter(blockSize, 4, 2) {}
    QString title() const override { return QStringLiteral("轮廓"); }
    std::span<const DitherParamField> paramFields() const override;
};

// Mean adaptive threshold, histogram equalisation and a 2 x 2 opening.
class DocumentFilter : public DitherAlg {
  public:
    DocumentFilter(int blockSize = 11, double C = 10) : blockSize(blockSize), C(C) {}
    QString title() const override { return QStringLiteral("文档算法"); }
    std::span<const DitherParamField> paramFields() const override;
    QCoro::Task<ImageAfterDither> getImageFilterResultFromOriMat(cv::Mat mat) override;

    int blockSize = 11;
    double C = 10;
};

// Adaptive threshold of a detail-enhanced picture with a small ordered perturbation off the edges.
class StructurePreservingDither : public DitherAlg {
  public:
    QString title() const override { return QStringLiteral("结构保留二值化"); }
    std::span<const DitherParamField> paramFields() const override;
    // After the look-ups an even block size is raised by one.
    void setParams(const DitherParamsList& params) override;
    const char* storedTitle() const override { return "结构保留二值化"; }
    QCoro::Task<ImageAfterDither> getImageFilterResultFromOriMat(cv::Mat mat) override;

    static cv::Mat process(const cv::Mat& mat, int detailLevel, double structureWeight, int blockSize);

    int detailLevel = 50;
    double structureWeight = 0.7;
    int blockSize = 15;
};

// Filters that work at the picture's own size and resize their own result to the stored paper size.
class PaperSizedFilter : public DitherAlg {
  public:
    // Grey decode; stores the paper size and resolution; filters at the source size.
    QCoro::Task<ImageAfterDither> getImageDitherResult(QByteArray imageBytes, QSizeF paperSize, int dotsPerMM) override;
    // Stores the paper size and resolution; filters the matrix unchanged.
    QCoro::Task<ImageAfterDither> getImageDitherResultFromMat(cv::Mat mat, QSizeF paperSize,
                                                              int dotsPerMM = 12) override;
    QCoro::Task<ImageAfterDither> getImageFilterResultFromOriMat(cv::Mat mat) override;

    std::optional<QSizeF> paperSize;  // millimetres; absent: the result keeps the source size
    int dotsPerMM = 12;

  protected:
    PaperSizedFilter() = default;
    PaperSizedFilter(const PaperSizedFilter&) = default;
    // The filter's own work at the source size (runs on a worker with copies).
    virtual std::function<cv::Mat(const cv::Mat&)> filterWork() const = 0;
    virtual cv::Mat decodeForFilter(const QByteArray& bytes) const;
};

class CannyFilter : public PaperSizedFilter {
  public:
    QString title() const override { return QStringLiteral("边缘检测Canny算法"); }
    std::span<const DitherParamField> paramFields() const override;

    double threshold1 = 100;
    double threshold2 = 200;

  protected:
    std::function<cv::Mat(const cv::Mat&)> filterWork() const override;
};

class LineFilter : public PaperSizedFilter {
  public:
    QString title() const override { return QStringLiteral("线条化"); }
    std::span<const DitherParamField> paramFields() const override;

    double threshold1 = 7;  // median window
    double threshold2 = 5;  // Laplacian aperture

  protected:
    std::function<cv::Mat(const cv::Mat&)> filterWork() const override;
};

class SketchFilter : public PaperSizedFilter {
  public:
    QString title() const override { return QStringLiteral("铅笔素描算法"); }
    std::span<const DitherParamField> paramFields() const override;

    double threshold1 = 60;
    double threshold2 = 0.07;
    double threshold3 = 0.02;
    double threshold4 = 128;
    double threshold5 = 100;
    double threshold6 = 200;

  protected:
    std::function<cv::Mat(const cv::Mat&)> filterWork() const override;
    // Colour decode (3-channel BGR).
    cv::Mat decodeForFilter(const QByteArray& bytes) const override;
};

// Tone adjustments, inversion and a final Atkinson diffusion at `threshold5`.
class TattooFilter : public DitherAlg {
  public:
    QString title() const override { return QStringLiteral("纹身滤镜"); }
    std::span<const DitherParamField> paramFields() const override;

    // Colour decode, then the matrix pipeline.
    QCoro::Task<ImageAfterDither> getImageDitherResult(QByteArray imageBytes, QSizeF paperSize, int dotsPerMM) override;
    // The tattoo pipeline on a 3-channel BGR picture.
    QCoro::Task<ImageAfterDither> getImageDitherResultFromMat(cv::Mat mat, QSizeF paperSize,
                                                              int dotsPerMM = 12) override;
    // The tone pipeline and the Atkinson diffusion at the picture's own size (grey input becomes BGR first).
    QCoro::Task<ImageAfterDither> getImageFilterResultFromOriMat(cv::Mat mat) override;
    // Shadows, highlights, contrast and inversion of a 3-channel BGR picture.
    cv::Mat tonePipeline(const cv::Mat& bgr) const;

    static cv::Mat adjustShadows(const cv::Mat& bgr, double x);
    static cv::Mat adjustHighlights(const cv::Mat& bgr, double x);
    static cv::Mat adjustContrast(const cv::Mat& bgr, double alpha, double beta);

    double threshold1 = 35;
    double threshold2 = 75;
    double threshold3 = 15;
    double threshold4 = 100;
    int threshold5 = 128;
};

}  // namespace qp
