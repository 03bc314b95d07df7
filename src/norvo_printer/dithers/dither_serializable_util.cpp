/*
 * Converts dither algorithms to and from their stored JSON, and runs one to produce a preview.
 * Writing looks up the object's exact C++ class in a table to get its type number and puts the
 * algorithm's own toJson beside it as config. Reading goes the other way: the number selects a
 * case, which builds the class and fills it from config. copyWith joins both directions to clone
 * an object. A new algorithm therefore needs an entry in the table, in create and in
 * fromModelJson, and these must agree.
 */
#include "norvo_printer/dithers/dither_serializable_util.h"

#include "norvo_printer/dithers/artistic_filters.h"
#include "norvo_printer/dithers/color_error_diffusion.h"
#include "norvo_printer/dithers/colorful_filters.h"
#include "norvo_printer/dithers/dither_errors.h"
#include "norvo_printer/dithers/dither_json.h"
#include "norvo_printer/dithers/error_diffusion.h"
#include "norvo_printer/dithers/threshold_filters.h"
#include "norvo_printer/utils/np_logger.h"

#include <QElapsedTimer>

#include <cxxabi.h>

#include <cstdlib>
#include <typeindex>
#include <typeinfo>

namespace qp {

namespace {

using Json = nlohmann::ordered_json;

// Holds a type_index because a type_info can be neither copied nor stored in a vector.
struct ClassEntry {
    std::type_index type;
    DitherTypes ditherType;
};

// Built on first use and then shared. Lookup is by exact class, so the order of the entries does
// not matter, but a class without an entry can be neither stored nor copied.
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

// Gives the class name without its namespace: N2qp15KRVTattooFilterE demangles to
// qp::KRVTattooFilter and becomes KRVTattooFilter. If demangling fails, the raw name is used.
std::string className(const DitherAlg& alg) {
    const char* mangled = typeid(alg).name();
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : mangled;
    // __cxa_demangle allocates its result with malloc, so it is released with free, after the text
    // was copied into name. Freeing null is allowed.
    std::free(demangled);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test
    // that leaves a later qp:: in the name alone.
    if (name.rfind("qp::", 0) == 0) {
        name.erase(0, 4);
    }
    return name;
}

// Starts from a default-constructed T and lets fill overwrite its fields. The callers pass fill
// functions that give every key a fallback, so an empty config yields a usable object.
template <typename T, typename F>
std::unique_ptr<DitherAlg> lenient(const Json& c, F fill) {
    auto alg = std::make_unique<T>();
    fill(*alg, c);
    return alg;
}

}  // namespace

namespace DitherAlgTypeExt {

// typeid on the reference gives the dynamic class. A class derived from a listed one does not
// match its parent's entry and raises.
DitherTypes ditherType(const DitherAlg& alg) {
    const std::type_index t(typeid(alg));
    for (const auto& e : classTable()) {
        if (e.type == t) {
            return e.ditherType;
        }
    }
    throw UnknownDitherTypeError("unknown dither type: " + className(alg));
}

// The key follows the C++ class name, so renaming a class changes it, while the stored type number
// stays the same.
QString key(const DitherAlg& alg) { return QString::fromStdString(className(alg)); }

// An unlisted class raises in ditherType before its config is written, so no half-filled record is
// returned.
Json toModelJson(const DitherAlg& alg) {
    Json j;
    j["type"] = DitherTypesExt::value(ditherType(alg));
    j["config"] = alg.toJson();
    return j;
}

}  // namespace DitherAlgTypeExt

namespace DitherSerializableUtil {

// Builds the algorithm with its default settings. The switch has no default label, which lets a
// compiler warn about an enumerator without a case; a value outside the enumeration falls through
// to the throw.
std::unique_ptr<DitherAlg> create(DitherTypes type) {
    switch (type) {
        case DitherTypes::standard: return std::make_unique<StandardDither>();
        case DitherTypes::adaptiveIntegral: return std::make_unique<AdaptiveIntegralDither>();
        case DitherTypes::sketch: return std::make_unique<SketchFilter>();
        case DitherTypes::atkinson: return std::make_unique<AtkinsonDither>();
        case DitherTypes::burkes: return std::make_unique<BurksDither>();
        case DitherTypes::floydSteinberg: return std::make_unique<FloydSteinbergDither>();
        case DitherTypes::jarvisJudiceNinke: return std::make_unique<JarvisJudiceNinkeDither>();
        case DitherTypes::sierra2D: return std::make_unique<Sierra2dDither>();
        case DitherTypes::sierra3D: return std::make_unique<Sierra3dDither>();
        case DitherTypes::sierraLite: return std::make_unique<SierraLiteDither>();
        case DitherTypes::stucki: return std::make_unique<StuckiDither>();
        case DitherTypes::canny: return std::make_unique<CannyFilter>();
        case DitherTypes::adaptiveThreshold: return std::make_unique<AdaptiveThresholdFilter>();
        case DitherTypes::randomSquare: return std::make_unique<RandomSquareFilter>();
        case DitherTypes::lineFilter: return std::make_unique<LineFilter>();
        case DitherTypes::halftone: return std::make_unique<HalftoneFilter>();
        case DitherTypes::contour: return std::make_unique<ContourFilter>();
        case DitherTypes::document: return std::make_unique<DocumentFilter>();
        case DitherTypes::tattoo: return std::make_unique<TattooFilter>();
        case DitherTypes::gradientDomainBinarization: return std::make_unique<GradientDomainDither>();
        case DitherTypes::structurePreserving: return std::make_unique<StructurePreservingDither>();
        case DitherTypes::blueNoise: return std::make_unique<BlueNoiseDither>();
        case DitherTypes::regionAdaptiveHybrid: return std::make_unique<RegionAdaptiveDither>();
        case DitherTypes::documentOptimized: return std::make_unique<DocumentOptimizedDither>();
        case DitherTypes::krvTattooFilter: return std::make_unique<KRVTattooFilter>();
        case DitherTypes::originalFromKRVFilter: return std::make_unique<OriginalFromKRVFilter>();
        case DitherTypes::colorfulOriginal: return std::make_unique<OriginalColorfulFilter>();
        case DitherTypes::colorFloydSteinbergDither: return std::make_unique<ColorFloydSteinbergDither>();
        case DitherTypes::colorfulRetroGame: return std::make_unique<RetroGameFilter>();
        case DitherTypes::colorVignetteFilter: return std::make_unique<ColorVignetteFilter>();
    }
    throw UnknownDitherTypeError("unknown dither type: " + std::to_string(static_cast<int>(type)));
}

// Rebuilds an algorithm in three steps: check the two outer fields, turn the number into a
// DitherTypes, then read the settings that this type needs. Classes differ in strictness: some
// settings are read with a fallback, others without one.
std::unique_ptr<DitherAlg> fromModelJson(const Json& map) {
    using namespace DitherJson;
    requireObject(map, "stored algorithm");
    auto typeIt = map.find("type");
    // A number with a fraction part, such as 3.0, or a string "3" is rejected here; both signed
    // and unsigned integers pass.
    if (typeIt == map.end() || !typeIt->is_number_integer()) {
        throw DitherConfigTypeError("type error: \"type\" must be an integer");
    }
    // The JSON library keeps large positive numbers as unsigned. Capping them first turns
    // 18446744073709551615 into 9223372036854775807, where a plain conversion would wrap it to -1
    // and could name another type.
    const long long raw = typeIt->is_number_unsigned()
                              ? static_cast<long long>(std::min<unsigned long long>(typeIt->get<unsigned long long>(),
                                                                                     LLONG_MAX))
                              : typeIt->get<long long>();
    const DitherTypes type = DitherTypesExt::fromValue(raw);
    auto configIt = map.find("config");
    // Required even for algorithms that read nothing from it, so their toJson must still give an
    // object.
    if (configIt == map.end() || !configIt->is_object()) {
        throw DitherConfigTypeError("type error: \"config\" must be an object");
    }
    const Json& c = *configIt;

    switch (type) {
        case DitherTypes::standard: return std::make_unique<StandardDither>(readInt(c, "threshold"));
        case DitherTypes::adaptiveIntegral: {
            // Read into a local first because C++ does not fix the order in which arguments are
            // evaluated; this way at_t is read before at_s_radio, and a config with both wrong
            // gives the same error each time.
            const int t = readInt(c, "at_t");
            return std::make_unique<AdaptiveIntegralDither>(t, readReal(c, "at_s_radio"));
        }
        case DitherTypes::sketch: {
            // The unique_ptr owns the object while it is being filled, so a read that raises part
            // way releases it.
            auto a = std::make_unique<SketchFilter>();
            a->threshold1 = readReal(c, "threshold1");
            a->threshold2 = readReal(c, "threshold2");
            a->threshold3 = readReal(c, "threshold3");
            a->threshold4 = readReal(c, "threshold4");
            a->threshold5 = readReal(c, "threshold5");
            a->threshold6 = readReal(c, "threshold6");
            return a;
        }
        // The error-diffusion classes read their own config, so their keys and fallbacks are kept
        // with the class and not here.
        case DitherTypes::atkinson: return AtkinsonDither::fromJson(c);
        case DitherTypes::burkes: return BurksDither::fromJson(c);
        case DitherTypes::floydSteinberg: return FloydSteinbergDither::fromJson(c);
        case DitherTypes::jarvisJudiceNinke: return JarvisJudiceNinkeDither::fromJson(c);
        case DitherTypes::sierra2D: return Sierra2dDither::fromJson(c);
        case DitherTypes::sierra3D: return Sierra3dDither::fromJson(c);
        case DitherTypes::sierraLite: return SierraLiteDither::fromJson(c);
        case DitherTypes::stucki: return StuckiDither::fromJson(c);
        case DitherTypes::canny: {
            auto a = std::make_unique<CannyFilter>();
            a->threshold1 = readReal(c, "threshold1");
            a->threshold2 = readReal(c, "threshold2");
            return a;
        }
        case DitherTypes::adaptiveThreshold: {
            const int block = readInt(c, "blockSize");
            const double C = readReal(c, "C");
            // method is read last, after the two locals above, which keeps the order of reading
            // fixed.
            return std::make_unique<AdaptiveThresholdFilter>(block, C, readInt(c, "method"));
        }
        // Has no settings, so the contents of config are ignored.
        case DitherTypes::randomSquare: return std::make_unique<RandomSquareFilter>();
        case DitherTypes::lineFilter: {
            auto a = std::make_unique<LineFilter>();
            a->threshold1 = readReal(c, "threshold1");
            a->threshold2 = readReal(c, "threshold2");
            return a;
        }
        case DitherTypes::halftone: {
            auto a = std::make_unique<HalftoneFilter>();
            a->dotRadius = readInt(c, "dotRadius");
            return a;
        }
        // A missing blockSize becomes 31 here, while the document filter below reads the same key
        // without a fallback.
        case DitherTypes::contour: return std::make_unique<ContourFilter>(readIntOr(c, "blockSize", 31));
        case DitherTypes::document: {
            const int block = readInt(c, "blockSize");
            return std::make_unique<DocumentFilter>(block, readReal(c, "C"));
        }
        case DitherTypes::tattoo: {
            auto a = std::make_unique<TattooFilter>();
            a->threshold1 = readReal(c, "threshold1");
            a->threshold2 = readReal(c, "threshold2");
            a->threshold3 = readReal(c, "threshold3");
            a->threshold4 = readReal(c, "threshold4");
            // The fifth value is read as an integer, unlike the four real numbers before it.
            a->threshold5 = readInt(c, "threshold5");
            return a;
        }
        case DitherTypes::gradientDomainBinarization:
            // With a config of {"threshold": 100} this gives threshold 100 and leaves
            // gradientStrength and sharpness at 50.
            return lenient<GradientDomainDither>(c, [](auto& a, const Json& j) {
                a.threshold = readIntOr(j, "threshold", 128);
                a.gradientStrength = readIntOr(j, "gradientStrength", 50);
                a.sharpness = readIntOr(j, "sharpness", 50);
            });
        case DitherTypes::structurePreserving:
            return lenient<StructurePreservingDither>(c, [](auto& a, const Json& j) {
                a.detailLevel = readIntOr(j, "detailLevel", 50);
                // The one real number of this group; the settings around it are integers.
                a.structureWeight = readRealOr(j, "structureWeight", 0.7);
                a.blockSize = readIntOr(j, "blockSize", 15);
            });
        case DitherTypes::blueNoise:
            return lenient<BlueNoiseDither>(c, [](auto& a, const Json& j) {
                a.noiseStrength = readIntOr(j, "noiseStrength", 50);
                a.contrast = readIntOr(j, "contrast", 50);
                a.pattern = readIntOr(j, "pattern", 0);
            });
        case DitherTypes::regionAdaptiveHybrid:
            return lenient<RegionAdaptiveDither>(c, [](auto& a, const Json& j) {
                a.threshold = readIntOr(j, "threshold", 128);
                a.textEnhance = readIntOr(j, "textEnhance", 50);
                a.photoEnhance = readIntOr(j, "photoEnhance", 50);
                a.textDetection = readIntOr(j, "textDetection", 50);
            });
        case DitherTypes::documentOptimized:
            // The six fallbacks repeat the initial values in the class, so a missing key gives the
            // same result as a new object.
            return lenient<DocumentOptimizedDither>(c, [](auto& a, const Json& j) {
                a.threshold = readIntOr(j, "threshold", 128);
                a.textClearness = readIntOr(j, "textClearness", 75);
                a.lineStrength = readIntOr(j, "lineStrength", 80);
                a.imageDithering = readIntOr(j, "imageDithering", 60);
                a.detectionSensitivity = readIntOr(j, "detectionSensitivity", 50);
                a.textThreshold = readIntOr(j, "textThreshold", 90);
            });
        case DitherTypes::krvTattooFilter:
        case DitherTypes::originalFromKRVFilter: {
            // Written against the shared base, so one function fills either class. The concrete
            // type must still be chosen below, because it decides which number is stored the next
            // time.
            auto fill = [](KRVTattooFilterBase& a, const Json& j) {
                a.clipLimit = readRealOr(j, "clipLimit", 4.0);
                a.tileSize = readIntOr(j, "tileSize", 10);
                a.sharpenStrength = readRealOr(j, "sharpenStrength", 1.0);
            };
            if (type == DitherTypes::krvTattooFilter) {
                return lenient<KRVTattooFilter>(c, fill);
            }
            return lenient<OriginalFromKRVFilter>(c, fill);
        }
        // Takes nothing from config; the three colour classes after it read their own.
        case DitherTypes::colorfulOriginal: return std::make_unique<OriginalColorfulFilter>();
        case DitherTypes::colorFloydSteinbergDither: return ColorFloydSteinbergDither::fromJson(c);
        case DitherTypes::colorfulRetroGame: return RetroGameFilter::fromJson(c);
        case DitherTypes::colorVignetteFilter: return ColorVignetteFilter::fromJson(c);
    }
    // Reports the number as read from the record, which is more useful for finding the bad entry
    // than the converted enumerator.
    throw UnknownDitherTypeError("unknown dither type: " + std::to_string(raw));
}

}  // namespace DitherSerializableUtil

namespace DitherAlgAlg {

// Copies by writing and reading back: a HalftoneFilter with dotRadius 7 becomes {"dotRadius": 7}
// and then a new filter with 7. Only what toJson writes and fromModelJson reads survives, so a
// field left out of either returns to its default in the copy.
std::unique_ptr<DitherAlg> copyWith(const DitherAlg& alg) {
    return DitherSerializableUtil::fromModelJson(DitherAlgTypeExt::toModelJson(alg));
}

namespace {
// Logs one duration in two units, not two parts of a sum. Integer division drops the rest: 2345678
// ns is shown as 2 ms and as 2345 microseconds.
void logMeasured(const QString& label, const QElapsedTimer& timer) {
    const qint64 ns = timer.nsecsElapsed();
    NPLogger::debug(QStringLiteral("任务 ") + label + QStringLiteral(" 耗时: ") + QString::number(ns / 1000000) +
                    QStringLiteral(" ms Or ") + QString::number(ns / 1000) + QStringLiteral(" microseconds"));
}
}  // namespace

// Runs the algorithm on encoded picture bytes and turns its result into the preview image, logging
// the time of each step. alg is held by reference across both waits, so the caller must keep it
// alive until the task finishes. If the algorithm raises, the exception passes to the caller and
// neither the log lines nor the preview are produced.
QCoro::Task<NpFileImage> ditherToNpFileImage(DitherAlg& alg, QByteArray imageBytes, QSizeF paperSize) {
    QElapsedTimer timer;
    timer.start();
    // The last argument is the resolution in dots per millimetre, fixed at 12 here; a paper width
    // of 50 mm then corresponds to 600 dots.
    auto task1 = alg.getImageDitherResult(std::move(imageBytes), paperSize, 12);
    ImageAfterDither result = co_await std::move(task1);
    logMeasured(QStringLiteral("滤镜时间"), timer);
    // Restarted so that the second log line measures the preview alone, without the dithering
    // time.
    timer.restart();
    auto task2 = result.previewImage();
    NpFileImage preview = co_await std::move(task2);
    logMeasured(QStringLiteral("生成previewImage"), timer);
    co_return preview;
}

}  // namespace DitherAlgAlg

}  // namespace qp
