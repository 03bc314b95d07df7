/*
 * Turns algorithm objects into {"type", "config"} JSON and back, compares two of them and runs one
 * to a preview image. classTable leads from a C++ class to its DitherTypes value and create()
 * leads from the value to a new object, so an algorithm has to be entered in both. One missing
 * from the table cannot be stored, and one missing from the switch cannot be loaded. copyWith
 * depends on both directions, since it stores an algorithm and loads the result.
 */
#include "norvo_picture/dithers/dither_serializable_util.h"

#include <cxxabi.h>

#include <QElapsedTimer>
#include <cstdlib>
#include <typeindex>
#include <typeinfo>

#include "norvo_picture/dithers/artistic_filters.h"
#include "norvo_picture/dithers/color_error_diffusion.h"
#include "norvo_picture/dithers/colorful_filters.h"
#include "norvo_picture/dithers/dither_errors.h"
#include "norvo_picture/dithers/dither_json.h"
#include "norvo_picture/dithers/error_diffusion.h"
#include "norvo_picture/dithers/threshold_filters.h"
#include "norvo_picture/utils/np_logger.h"

namespace qp {

namespace {

using Json = nlohmann::ordered_json;

// std::type_index wraps type_info in a copyable value, which a vector element needs.
struct ClassEntry {
    std::type_index type;
    DitherTypes ditherType;
};

// The table is built on the first call and shared afterwards. Its order does not matter for the
// stored form, which uses the number from DitherTypesExt::value.
const std::vector<ClassEntry>& classTable() {
    static const std::vector<ClassEntry> table{
        {typeid(StandardDither), DitherTypes::standard},
        {typeid(AdaptiveIntegralDither), DitherTypes::adaptiveIntegral},
        {typeid(SketchFilter), DitherTypes::sketch},
        {typeid(AtkinsonDither), DitherTypes::atkinson},
        {typeid(BurksDither), DitherTypes::burkes},
        {typeid(FloydSteinbergDither), DitherTypes::floydSteinberg},
        {typeid(JarvisJudiceNinkeDither), DitherTypes::jarvisJudiceNinke},
        {typeid(Sierra2dDither), DitherTypes::sierra2D},
        {typeid(Sierra3dDither), DitherTypes::sierra3D},
        {typeid(SierraLiteDither), DitherTypes::sierraLite},
        {typeid(StuckiDither), DitherTypes::stucki},
        {typeid(CannyFilter), DitherTypes::canny},
        {typeid(AdaptiveThresholdFilter), DitherTypes::adaptiveThreshold},
        {typeid(RandomSquareFilter), DitherTypes::randomSquare},
        {typeid(LineFilter), DitherTypes::lineFilter},
        {typeid(HalftoneFilter), DitherTypes::halftone},
        {typeid(ContourFilter), DitherTypes::contour},
        {typeid(DocumentFilter), DitherTypes::document},
        {typeid(TattooFilter), DitherTypes::tattoo},
        {typeid(GradientDomainDither), DitherTypes::gradientDomainBinarization},
        {typeid(StructurePreservingDither), DitherTypes::structurePreserving},
        {typeid(BlueNoiseDither), DitherTypes::blueNoise},
        {typeid(RegionAdaptiveDither), DitherTypes::regionAdaptiveHybrid},
        {typeid(DocumentOptimizedDither), DitherTypes::documentOptimized},
        {typeid(KRVTattooFilter), DitherTypes::krvTattooFilter},
        {typeid(OriginalFromKRVFilter), DitherTypes::originalFromKRVFilter},
        {typeid(OriginalColorfulFilter), DitherTypes::colorfulOriginal},
        {typeid(ColorFloydSteinbergDither), DitherTypes::colorFloydSteinbergDither},
        {typeid(RetroGameFilter), DitherTypes::colorfulRetroGame},
        {typeid(ColorVignetteFilter), DitherTypes::colorVignetteFilter},
    };
    return table;
}

// Gives the readable class name without the leading namespace, for example "SketchFilter" for
// qp::SketchFilter. If demangling fails, the raw type name is used instead.
std::string className(const DitherAlg& alg) {
    const char* mangled = typeid(alg).name();
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : mangled;
    // __cxa_demangle allocates its result with malloc, so it is released with free once the text
    // has been copied into `name`; free accepts the null pointer of a failed call.
    std::free(demangled);
    if (name.rfind("qp::", 0) == 0) {
        name.erase(0, 4);
    }
    return name;
}

}  // namespace

namespace DitherAlgTypeExt {

// typeid on the reference gives the object's dynamic type, and the match is exact: a class derived
// from a listed one is not found and throws.
DitherTypes ditherType(const DitherAlg& alg) {
    const std::type_index t(typeid(alg));
    for (const auto& e : classTable()) {
        if (e.type == t) {
            return e.ditherType;
        }
    }
    throw UnknownDitherTypeError("unknown dither type: " + className(alg));
}

// The key is the class name itself, so renaming an algorithm class changes its key.
QString key(const DitherAlg& alg) { return QString::fromStdString(className(alg)); }

// Throws UnknownDitherTypeError for a class that is not in classTable, before its config is asked
// for.
Json toModelJson(const DitherAlg& alg) {
    Json j;
    j["type"] = DitherTypesExt::value(ditherType(alg));
    j["config"] = alg.toJson();
    return j;
}

}  // namespace DitherAlgTypeExt

namespace DitherSerializableUtil {

// Returns a new object with its constructor's parameter values; fromModelJson sets the stored ones
// afterwards.
std::unique_ptr<DitherAlg> create(DitherTypes type) {
    switch (type) {
        case DitherTypes::standard:
            return std::make_unique<StandardDither>();
        case DitherTypes::adaptiveIntegral:
            return std::make_unique<AdaptiveIntegralDither>();
        case DitherTypes::sketch:
            return std::make_unique<SketchFilter>();
        case DitherTypes::atkinson:
            return std::make_unique<AtkinsonDither>();
        case DitherTypes::burkes:
            return std::make_unique<BurksDither>();
        case DitherTypes::floydSteinberg:
            return std::make_unique<FloydSteinbergDither>();
        case DitherTypes::jarvisJudiceNinke:
            return std::make_unique<JarvisJudiceNinkeDither>();
        case DitherTypes::sierra2D:
            return std::make_unique<Sierra2dDither>();
        case DitherTypes::sierra3D:
            return std::make_unique<Sierra3dDither>();
        case DitherTypes::sierraLite:
            return std::make_unique<SierraLiteDither>();
        case DitherTypes::stucki:
            return std::make_unique<StuckiDither>();
        case DitherTypes::canny:
            return std::make_unique<CannyFilter>();
        case DitherTypes::adaptiveThreshold:
            return std::make_unique<AdaptiveThresholdFilter>();
        case DitherTypes::randomSquare:
            return std::make_unique<RandomSquareFilter>();
        case DitherTypes::lineFilter:
            return std::make_unique<LineFilter>();
        case DitherTypes::halftone:
            return std::make_unique<HalftoneFilter>();
        case DitherTypes::contour:
            return std::make_unique<ContourFilter>();
        case DitherTypes::document:
            return std::make_unique<DocumentFilter>();
        case DitherTypes::tattoo:
            return std::make_unique<TattooFilter>();
        case DitherTypes::gradientDomainBinarization:
            return std::make_unique<GradientDomainDither>();
        case DitherTypes::structurePreserving:
            return std::make_unique<StructurePreservingDither>();
        case DitherTypes::blueNoise:
            return std::make_unique<BlueNoiseDither>();
        case DitherTypes::regionAdaptiveHybrid:
            return std::make_unique<RegionAdaptiveDither>();
        case DitherTypes::documentOptimized:
            return std::make_unique<DocumentOptimizedDither>();
        case DitherTypes::krvTattooFilter:
            return std::make_unique<KRVTattooFilter>();
        case DitherTypes::originalFromKRVFilter:
            return std::make_unique<OriginalFromKRVFilter>();
        case DitherTypes::colorfulOriginal:
            return std::make_unique<OriginalColorfulFilter>();
        case DitherTypes::colorFloydSteinbergDither:
            return std::make_unique<ColorFloydSteinbergDither>();
        case DitherTypes::colorfulRetroGame:
            return std::make_unique<RetroGameFilter>();
        case DitherTypes::colorVignetteFilter:
            return std::make_unique<ColorVignetteFilter>();
    }
    // Reached when `type` holds a number that no case covers, which a cast from an integer can
    // produce.
    throw UnknownDitherTypeError("unknown dither type: " + std::to_string(static_cast<int>(type)));
}

// The shape of the map is checked in full before an algorithm is created. What is inside "config"
// is checked by the algorithm's own readConfig, whose errors pass through to the caller.
std::unique_ptr<DitherAlg> fromModelJson(const Json& map) {
    using namespace DitherJson;
    requireObject(map, "stored algorithm");
    auto typeIt = map.find("type");
    if (typeIt == map.end() || !typeIt->is_number_integer()) {
        throw DitherConfigTypeError("type error: \"type\" must be an integer");
    }
    // Unsigned values are capped at LLONG_MAX, so 18446744073709551615 does not wrap to -1 on its
    // way to fromValue.
    const long long raw =
        typeIt->is_number_unsigned()
            ? static_cast<long long>(std::min<unsigned long long>(typeIt->get<unsigned long long>(), LLONG_MAX))
            : typeIt->get<long long>();
    const DitherTypes type = DitherTypesExt::fromValue(raw);
    auto configIt = map.find("config");
    if (configIt == map.end() || !configIt->is_object()) {
        throw DitherConfigTypeError("type error: \"config\" must be an object");
    }

    // Every algorithm reads its own "config" (its parameter table, and what it stores beside it).
    auto alg = create(type);
    // If this throws, the unique_ptr frees the partly read object and the caller never sees it.
    alg->readConfig(*configIt);
    return alg;
}

}  // namespace DitherSerializableUtil

namespace DitherAlgAlg {

// Copies by storing and loading, so the new object has just what the config carries; state outside
// it starts as the constructor left it. Reading also applies its rules, so an out-of-range value
// of an `inRange` field comes back clamped. An algorithm missing from classTable throws.
std::unique_ptr<DitherAlg> copyWith(const DitherAlg& alg) {
    return DitherSerializableUtil::fromModelJson(DitherAlgTypeExt::toModelJson(alg));
}

namespace {
// Both figures are the whole time in truncated units, not parts to add up: 1234567 ns is logged as
// 1 ms and 1234 microseconds.
void logMeasured(const QString& label, const QElapsedTimer& timer) {
    const qint64 ns = timer.nsecsElapsed();
    NPLogger::debug(QStringLiteral("任务 ") + label + QStringLiteral(" 耗时: ") + QString::number(ns / 1000000) +
                    QStringLiteral(" ms Or ") + QString::number(ns / 1000) + QStringLiteral(" microseconds"));
}
}  // namespace

// `alg` is held by reference across the suspensions, so the caller must keep it alive until the
// task ends. The resolution is fixed at 12 dots per mm: a 50 mm wide paper is 600 dots.
QCoro::Task<NpFileImage> ditherToNpFileImage(DitherAlg& alg, QByteArray imageBytes, QSizeF paperSize) {
    QElapsedTimer timer;
    timer.start();
    auto task1 = alg.getImageDitherResult(std::move(imageBytes), paperSize, 12);
    ImageAfterDither result = co_await std::move(task1);
    logMeasured(QStringLiteral("滤镜时间"), timer);
    // Restarted so that the second log line covers only the making of the preview.
    timer.restart();
    // `result` stays in the coroutine frame until the end, so it is still there while its preview
    // task is suspended.
    auto task2 = result.previewImage();
    NpFileImage preview = co_await std::move(task2);
    logMeasured(QStringLiteral("生成previewImage"), timer);
    co_return preview;
}

}  // namespace DitherAlgAlg

// Two algorithms are the same when they have the same class and their slider records agree in key
// order and current value. Only what getAlgParams returns is compared, so a difference in a
// parameter without a slider record goes unnoticed.
bool DitherAlgAlg::isSameAs(const DitherAlg& a, const DitherAlg& b) {
    if (typeid(a) != typeid(b)) {
        return false;
    }
    const DitherParamsList pa = a.getAlgParams();
    const DitherParamsList pb = b.getAlgParams();
    if (pa.size() != pb.size()) {
        return false;
    }
    // Keys are matched position by position, so the same keys in another order count as different.
    for (size_t i = 0; i < pa.size(); ++i) {
        if (pa[i].key != pb[i].key) {
            return false;
        }
    }
    for (const auto& p : pa) {
        const DitherParams* q = DitherParamFace::find(pb, p.key);
        // The doubles are compared exactly, with no tolerance; a NaN value makes an algorithm
        // differ even from itself.
        if (!q || !(p.currentValue == q->currentValue)) {
            return false;
        }
    }
    return true;
}

}  // namespace qp
