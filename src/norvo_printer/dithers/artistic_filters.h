// Document-optimised, blue-noise, gradient-domain, region-adaptive, halftone, random-square and
// tattoo-transfer algorithms: their parameters and stored form. Their pixel work is not part of this
// build yet; running one fails with "not implemented".
#pragma once

#include "norvo_printer/dithers/dither_alg.h"

namespace qp {

// Base of the algorithms whose core routine is not available yet.
class PendingDitherAlg : public DitherAlg {
public:
    // A subclass gains a working routine by overriding this method; its parameters and stored form
    // need no change for that.
    QCoro::Task<ImageAfterDither> getImageFilterResultFromOriMat(cv::Mat mat) override;
};

class HalftoneFilter : public PendingDitherAlg {
public:
    QString title() const override { return QStringLiteral("Halftone Filter"); }
    DitherParamsList getAlgParams() const override;
    void setParams(const DitherParamsList& params) override;
    nlohmann::ordered_json toJson() const override;
    // fromModelJson reads this key without giving a fallback, unlike the settings of the classes
    // below.
    int dotRadius = 5;
};

class RandomSquareFilter : public PendingDitherAlg {
public:
    QString title() const override { return QStringLiteral("RandomSquareFilter"); }
    DitherParamsList getAlgParams() const override { return {}; }
    void setParams(const DitherParamsList&) override {}
    // An explicit empty object is needed: a default-constructed Json is null, and fromModelJson
    // rejects a config that is not an object, so copyWith would raise.
    nlohmann::ordered_json toJson() const override { return nlohmann::ordered_json::object(); }
};

class GradientDomainDither : public PendingDitherAlg {
public:
    QString title() const override { return QStringLiteral("梯度域二值化"); }
    DitherParamsList getAlgParams() const override;
    void setParams(const DitherParamsList& params) override;
    nlohmann::ordered_json toJson() const override;
    // These initial values appear again as defaults in getAlgParams and as fallbacks in
    // fromModelJson. Change all three together, or a new object and one read from an incomplete
    // config will differ.
    int threshold = 128;
    int gradientStrength = 50;
    int sharpness = 50;
};

class BlueNoiseDither : public PendingDitherAlg {
public:
    QString title() const override { return QStringLiteral("蓝噪声抖动"); }
    DitherParamsList getAlgParams() const override;
    void setParams(const DitherParamsList& params) override;
    nlohmann::ordered_json toJson() const override;
    int noiseStrength = 50;
    int contrast = 50;
    // Selects by number, and is stored and restored as that plain integer.
    int pattern = 0;
};

class RegionAdaptiveDither : public PendingDitherAlg {
public:
    QString title() const override { return QStringLiteral("区域自适应混合抖动"); }
    DitherParamsList getAlgParams() const override;
    void setParams(const DitherParamsList& params) override;
    nlohmann::ordered_json toJson() const override;
    int threshold = 128;
    int textEnhance = 50;
    int photoEnhance = 50;
    int textDetection = 50;
};

class DocumentOptimizedDither : public PendingDitherAlg {
public:
    QString title() const override { return QStringLiteral("文档优化二值化"); }
    DitherParamsList getAlgParams() const override;
    void setParams(const DitherParamsList& params) override;
    nlohmann::ordered_json toJson() const override;
    int threshold = 128;
    int textClearness = 75;
    int lineStrength = 80;
    int imageDithering = 60;
    int detectionSensitivity = 50;
    // Its default of 90 is independent of threshold, so changing one does not move the other.
    int textThreshold = 90;
};

// The two tattoo-transfer filters share their stored form; neither exposes parameters.
class KRVTattooFilterBase : public PendingDitherAlg {
public:
    QString title() const override { return QStringLiteral("Korvan纹身滤镜"); }
    DitherParamsList getAlgParams() const override { return {}; }
    void setParams(const DitherParamsList&) override {}
    nlohmann::ordered_json toJson() const override;
    // With no parameter list and an empty setParams, these three values change only through direct
    // assignment, as fromModelJson does.
    double clipLimit = 4.0;
    int tileSize = 10;
    double sharpenStrength = 1.0;

protected:
    // Protected, so that only the concrete classes below can be created; an object of the base
    // itself would have no entry in the type table.
    KRVTattooFilterBase() = default;
};

// Both classes are empty but must stay distinct, because the type table tells them apart by their
// C++ type and stores a different number for each.
class KRVTattooFilter : public KRVTattooFilterBase {};
class OriginalFromKRVFilter : public KRVTattooFilterBase {};

}  // namespace qp
