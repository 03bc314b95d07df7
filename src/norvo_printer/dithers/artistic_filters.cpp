/*
 * Supplies the editable parameters and the stored JSON of algorithms whose image routine raises
 * instead of returning a picture. In each class with parameters, getAlgParams describes the
 * current fields, setParams writes edited values back into them and toJson saves them. The same
 * key string links these three steps and the reader in dither_serializable_util.cpp, so a key
 * changed in one place must change in all of them. The JSON type keeps insertion order, so the
 * order of the assignments is the order in the stored text.
 */
#include "norvo_printer/dithers/artistic_filters.h"

#include "norvo_printer/dithers/dither_errors.h"

namespace qp {

namespace {
using Json = nlohmann::ordered_json;
using DitherParamFace::applyInt;
using DitherParamFace::make;
}  // namespace

// The co_return after the throw cannot be reached, but it makes this function a coroutine. The
// exception is therefore kept in the task and raised where the caller awaits it, not at the call
// itself.
QCoro::Task<ImageAfterDither> PendingDitherAlg::getImageFilterResultFromOriMat(cv::Mat) {
    throw DitherNotImplementedError();
    co_return ImageAfterDither();
}

DitherParamsList HalftoneFilter::getAlgParams() const {
    // The number before the current value, 5 here, equals the field's initial value in the header;
    // the other lists in this file follow the same pattern. Keep the two equal when changing a
    // default.
    return {make(QStringLiteral("阈值"), QStringLiteral("dotRadius"), 2, 11, 5, dotRadius, 1)};
}
void HalftoneFilter::setParams(const DitherParamsList& params) {
    applyInt(params, QStringLiteral("dotRadius"), dotRadius);
}
// Stores no title, unlike the other toJson methods in this file.
Json HalftoneFilter::toJson() const {
    Json j;
    j["dotRadius"] = dotRadius;
    return j;
}

DitherParamsList GradientDomainDither::getAlgParams() const {
    return {make(QStringLiteral("基础阈值"), QStringLiteral("threshold"), 1, 255, 128, threshold),
            make(QStringLiteral("梯度强度"), QStringLiteral("gradientStrength"), 0, 100, 50, gradientStrength),
            make(QStringLiteral("锐度"), QStringLiteral("sharpness"), 0, 100, 50, sharpness)};
}
// Edited values are matched to fields by key, so the order of these calls does not have to follow
// the order of getAlgParams.
void GradientDomainDither::setParams(const DitherParamsList& params) {
    applyInt(params, QStringLiteral("threshold"), threshold);
    applyInt(params, QStringLiteral("gradientStrength"), gradientStrength);
    applyInt(params, QStringLiteral("sharpness"), sharpness);
}
Json GradientDomainDither::toJson() const {
    Json j;
    // The title is written for the stored form only; fromModelJson rebuilds the object from the
    // three numbers and the separate type value, and ignores it.
    j["title"] = "梯度域二值化";
    j["threshold"] = threshold;
    j["gradientStrength"] = gradientStrength;
    j["sharpness"] = sharpness;
    return j;
}

DitherParamsList BlueNoiseDither::getAlgParams() const {
    return {make(QStringLiteral("噪声强度"), QStringLiteral("noiseStrength"), 0, 100, 50, noiseStrength),
            make(QStringLiteral("对比度"), QStringLiteral("contrast"), 0, 100, 50, contrast),
            make(QStringLiteral("模式"), QStringLiteral("pattern"), 0, 2, 0, pattern)};
}
void BlueNoiseDither::setParams(const DitherParamsList& params) {
    applyInt(params, QStringLiteral("noiseStrength"), noiseStrength);
    applyInt(params, QStringLiteral("contrast"), contrast);
    applyInt(params, QStringLiteral("pattern"), pattern);
}
// A stored 0 for pattern is a real choice and also the fallback used when the key is absent on
// reading.
Json BlueNoiseDither::toJson() const {
    Json j;
    j["title"] = "蓝噪声抖动";
    j["noiseStrength"] = noiseStrength;
    j["contrast"] = contrast;
    j["pattern"] = pattern;
    return j;
}

DitherParamsList RegionAdaptiveDither::getAlgParams() const {
    return {make(QStringLiteral("基础阈值"), QStringLiteral("threshold"), 1, 255, 128, threshold),
            make(QStringLiteral("文本增强"), QStringLiteral("textEnhance"), 0, 100, 50, textEnhance),
            make(QStringLiteral("图像增强"), QStringLiteral("photoEnhance"), 0, 100, 50, photoEnhance),
            make(QStringLiteral("文本检测"), QStringLiteral("textDetection"), 0, 100, 50, textDetection)};
}
void RegionAdaptiveDither::setParams(const DitherParamsList& params) {
    applyInt(params, QStringLiteral("threshold"), threshold);
    applyInt(params, QStringLiteral("textEnhance"), textEnhance);
    applyInt(params, QStringLiteral("photoEnhance"), photoEnhance);
    applyInt(params, QStringLiteral("textDetection"), textDetection);
}
Json RegionAdaptiveDither::toJson() const {
    Json j;
    j["title"] = "区域自适应混合抖动";
    j["threshold"] = threshold;
    j["textEnhance"] = textEnhance;
    j["photoEnhance"] = photoEnhance;
    j["textDetection"] = textDetection;
    return j;
}

// threshold and textThreshold are separate settings with different defaults, 128 and 90, and both
// must be carried through all three methods.
DitherParamsList DocumentOptimizedDither::getAlgParams() const {
    return {make(QStringLiteral("基础阈值"), QStringLiteral("threshold"), 1, 255, 128, threshold),
            make(QStringLiteral("文字清晰度"), QStringLiteral("textClearness"), 0, 100, 75, textClearness),
            make(QStringLiteral("线条强度"), QStringLiteral("lineStrength"), 0, 100, 80, lineStrength),
            make(QStringLiteral("图像抖动"), QStringLiteral("imageDithering"), 0, 100, 60, imageDithering),
            make(QStringLiteral("检测灵敏度"), QStringLiteral("detectionSensitivity"), 0, 100, 50,
                 detectionSensitivity),
            make(QStringLiteral("文字阈值"), QStringLiteral("textThreshold"), 1, 255, 90, textThreshold)};
}
void DocumentOptimizedDither::setParams(const DitherParamsList& params) {
    applyInt(params, QStringLiteral("threshold"), threshold);
    applyInt(params, QStringLiteral("textClearness"), textClearness);
    applyInt(params, QStringLiteral("lineStrength"), lineStrength);
    applyInt(params, QStringLiteral("imageDithering"), imageDithering);
    applyInt(params, QStringLiteral("detectionSensitivity"), detectionSensitivity);
    applyInt(params, QStringLiteral("textThreshold"), textThreshold);
}
Json DocumentOptimizedDither::toJson() const {
    Json j;
    j["title"] = "文档优化二值化";
    j["threshold"] = threshold;
    j["textClearness"] = textClearness;
    j["lineStrength"] = lineStrength;
    j["imageDithering"] = imageDithering;
    j["detectionSensitivity"] = detectionSensitivity;
    j["textThreshold"] = textThreshold;
    return j;
}

// Serves both tattoo classes with the same title, so the config alone cannot tell them apart; the
// type number stored beside it does.
Json KRVTattooFilterBase::toJson() const {
    Json j;
    j["title"] = "Korvan纹身滤镜";
    j["clipLimit"] = clipLimit;
    j["tileSize"] = tileSize;
    j["sharpenStrength"] = sharpenStrength;
    return j;
}

}  // namespace qp
