// Stored forms {"type", "config"} of the thirty algorithms and their readers.
#include <gtest/gtest.h>

#include "dither_test_support.h"
#include "norvo_picture/dithers/artistic_filters.h"
#include "norvo_picture/dithers/color_error_diffusion.h"
#include "norvo_picture/dithers/colorful_filters.h"
#include "norvo_picture/dithers/dither_errors.h"
#include "norvo_picture/dithers/dither_serializable_util.h"
#include "norvo_picture/dithers/error_diffusion.h"
#include "norvo_picture/dithers/threshold_filters.h"

namespace qp {
namespace {

using test::errorOf;
using Json = nlohmann::ordered_json;

// Checks how algorithms are written as a type number with a config object, and how that form is
// read back. The helper parses text and hands it to the common reader, which picks the class by
// number and lets that class read its config. Catalogue loops and literal configs fix the written
// form, and damaged input fixes which error each fault gives: DitherConfigTypeError for a wrong
// kind or a missing required key, std::invalid_argument for a kernel or palette that cannot be
// built. Some readers are strict and others fall back to defaults, so the tests treat them
// separately.
std::unique_ptr<DitherAlg> read(const std::string& text) {
    return DitherSerializableUtil::fromModelJson(Json::parse(text));
}

TEST(DitherStoredForm, EveryTypeRoundTripsAndKeepsItsClass) {
    for (const auto& entry : kDitherTypeTable) {
        SCOPED_TRACE(std::string(entry.name));
        auto alg = DitherSerializableUtil::create(entry.type);
        EXPECT_EQ(DitherAlgTypeExt::ditherType(*alg), entry.type);
        EXPECT_EQ(DitherAlgTypeExt::key(*alg).toStdString(), std::string(entry.className));
        const Json stored = DitherAlgTypeExt::toModelJson(*alg);
        // Exactly two members with the type first; the order can be checked because ordered_json
        // keeps insertion order.
        ASSERT_EQ(stored.size(), 2u);
        EXPECT_EQ(stored.begin().key(), "type");
        EXPECT_EQ(stored["type"].get<int>(), entry.value);
        auto back = DitherSerializableUtil::fromModelJson(Json::parse(stored.dump()));
        EXPECT_EQ(DitherAlgTypeExt::ditherType(*back), entry.type);
        // Comparing the dumped text also catches a changed key order or number kind, which a
        // comparison by value could miss.
        EXPECT_EQ(DitherAlgTypeExt::toModelJson(*back).dump(), stored.dump());
    }
}

TEST(DitherStoredForm, ConfigKeysAndNumberKinds) {
    struct Case {
        DitherTypes type;
        const char* config;
    };
    // Reals carry a decimal point and integers do not, and the strict readers refuse one in place
    // of the other. Turning 60.0 into 60 here would change the format.
    const Case cases[] = {
        {DitherTypes::standard, R"({"threshold":128})"},
        {DitherTypes::adaptiveIntegral, R"({"at_t":15,"at_s_radio":0.125})"},
        {DitherTypes::sketch,
         R"({"threshold1":60.0,"threshold2":0.07,"threshold3":0.02,"threshold4":128.0,"threshold5":100.0,"threshold6":200.0})"},
        {DitherTypes::canny, R"({"threshold1":100.0,"threshold2":200.0})"},
        {DitherTypes::adaptiveThreshold, R"({"blockSize":11,"C":10.0,"method":1})"},
        {DitherTypes::randomSquare, R"({})"},
        {DitherTypes::lineFilter, R"({"threshold1":7.0,"threshold2":5.0})"},
        {DitherTypes::halftone, R"({"dotRadius":5})"},
        {DitherTypes::contour, R"({"blockSize":31})"},
        {DitherTypes::document, R"({"blockSize":11,"C":10.0})"},
        {DitherTypes::tattoo,
         R"({"threshold1":35.0,"threshold2":75.0,"threshold3":15.0,"threshold4":100.0,"threshold5":128})"},
        {DitherTypes::gradientDomainBinarization,
         R"({"title":"梯度域二值化","threshold":128,"gradientStrength":50,"sharpness":50})"},
        {DitherTypes::structurePreserving,
         R"({"title":"结构保留二值化","detailLevel":50,"structureWeight":0.7,"blockSize":15})"},
        {DitherTypes::blueNoise, R"({"title":"蓝噪声抖动","noiseStrength":50,"contrast":50,"pattern":0})"},
        {DitherTypes::regionAdaptiveHybrid,
         R"({"title":"区域自适应混合抖动","threshold":128,"textEnhance":50,"photoEnhance":50,"textDetection":50})"},
        {DitherTypes::documentOptimized,
         R"({"title":"文档优化二值化","threshold":128,"textClearness":75,"lineStrength":80,"imageDithering":60,"detectionSensitivity":50,"textThreshold":90})"},
        {DitherTypes::krvTattooFilter,
         R"({"title":"Korvan纹身滤镜","clipLimit":4.0,"tileSize":10,"sharpenStrength":1.0})"},
        {DitherTypes::colorfulOriginal, R"({})"},
        {DitherTypes::colorVignetteFilter,
         R"({"centerX":0.5,"centerY":0.5,"start":0.15,"end":50.0,"colorR":255,"colorG":255,"colorB":255})"},
        {DitherTypes::floydSteinberg,
         R"({"title":"FLoyd-Steinberg","threshold":128,"_iErrorDiffusion":{"matrix":[[0,0,7],[3,5,1]],"divisor":4,"matrixHeight":2,"matrixWidth":3,"startingOffset":1,"userShifting":true}})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.config);
        auto alg = DitherSerializableUtil::create(c.type);
        // The expected text is parsed and dumped again, so spacing does not matter while key order
        // and number kinds still do.
        EXPECT_EQ(alg->toJson().dump(), Json::parse(c.config).dump());
    }
}

TEST(DitherStoredForm, UnknownTypesAndMalformedEnvelopesFail) {
    // The stored numbers have a gap at 1, so a range check from 0 to 30 would not be enough to
    // validate a type.
    EXPECT_EQ(errorOf([] { read(R"({"type":1,"config":{}})"); }), "unknown dither type: 1");
    EXPECT_EQ(errorOf([] { read(R"({"type":-4,"config":{}})"); }), "unknown dither type: -4");
    EXPECT_EQ(errorOf([] { read(R"({"type":31,"config":{}})"); }), "unknown dither type: 31");
    // The type must be a JSON integer: 6.0 and "6" are not converted, and they fail as type errors
    // rather than as unknown types.
    EXPECT_THROW(read(R"({"type":6.0,"config":{}})"), DitherConfigTypeError);
    EXPECT_THROW(read(R"({"type":"6","config":{}})"), DitherConfigTypeError);
    // Type 14 has nothing to configure, yet the config must be present and must be an object.
    EXPECT_THROW(read(R"({"type":14})"), DitherConfigTypeError);
    EXPECT_THROW(read(R"({"type":14,"config":[]})"), DitherConfigTypeError);
    EXPECT_EQ(errorOf([] { DitherTypesExt::fromValue(1); }), "unknown dither type: 1");
}

TEST(DitherStoredForm, UnknownClassIsRefusedByName) {
    // The type must be found from the exact class. A test that accepted subclasses would store
    // this object as the standard dither, and reading it back would give another class.
    class HomeMadeDither : public StandardDither {};
    HomeMadeDither alg;
    const std::string message = errorOf([&] { DitherAlgTypeExt::toModelJson(alg); });
    EXPECT_EQ(message.rfind("unknown dither type: ", 0), 0u) << message;
    // The name is searched for inside the message, because the text C++ gives for a local class
    // differs between compilers.
    EXPECT_NE(message.find("HomeMadeDither"), std::string::npos) << message;
}

TEST(DitherStoredForm, StrictReadersTellIntegersFromReals) {
    // C is a real field, so 10 is refused while 10.0 below is accepted.
    EXPECT_THROW(read(R"({"type":13,"config":{"blockSize":11,"C":10,"method":1}})"), DitherConfigTypeError);
    auto ok = read(R"({"type":13,"config":{"blockSize":11,"C":10.0,"method":1}})");
    EXPECT_EQ(DitherAlgTypeExt::ditherType(*ok), DitherTypes::adaptiveThreshold);
    EXPECT_THROW(read(R"({"type":0,"config":{"threshold":128.0}})"), DitherConfigTypeError);
    // This reader has no fallback: null and a missing key are both type errors.
    EXPECT_THROW(read(R"({"type":0,"config":{"threshold":null}})"), DitherConfigTypeError);
    EXPECT_THROW(read(R"({"type":0,"config":{}})"), DitherConfigTypeError);
    EXPECT_THROW(read(R"({"type":2,"config":{"at_t":15,"at_s_radio":1}})"), DitherConfigTypeError);
    EXPECT_THROW(
        read(
            R"({"type":19,"config":{"threshold1":35.0,"threshold2":75.0,"threshold3":15.0,"threshold4":100.0,"threshold5":128.0}})"),
        DitherConfigTypeError);
}

TEST(DitherStoredForm, LenientReadersDefaultAbsentKeysButRefuseWrongKinds) {
    auto blue = read(R"({"type":22,"config":{}})");
    auto* b = dynamic_cast<BlueNoiseDither*>(blue.get());
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->noiseStrength, 50);
    EXPECT_EQ(b->contrast, 50);
    EXPECT_EQ(b->pattern, 0);
    // A title of the wrong kind is tolerated here and a null detailLevel counts as absent, so it
    // takes its default of 50.
    auto sp = read(R"({"type":21,"config":{"title":7,"detailLevel":null,"structureWeight":0.5}})");
    auto* s = dynamic_cast<StructurePreservingDither*>(sp.get());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->detailLevel, 50);
    EXPECT_EQ(s->structureWeight, 0.5);
    EXPECT_EQ(s->blockSize, 15);
    // Leniency covers absent values only. A present value must have the right kind: no fraction
    // for an integer field, and no integer for a real one.
    EXPECT_THROW(read(R"({"type":20,"config":{"threshold":1.5}})"), DitherConfigTypeError);
    EXPECT_THROW(read(R"({"type":21,"config":{"structureWeight":1}})"), DitherConfigTypeError);
}

TEST(DitherStoredForm, RandomSquareAndContourRules) {
    // The config must be an object, but its contents are ignored.
    auto rs = read(R"({"type":14,"config":{"anything":[1,2,3]}})");
    EXPECT_NE(dynamic_cast<RandomSquareFilter*>(rs.get()), nullptr);

    auto empty = read(R"({"type":17,"config":{}})");
    auto* c = dynamic_cast<ContourFilter*>(empty.get());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->blockSize, 31);
    EXPECT_EQ(c->method, 2);
    EXPECT_EQ(c->C, 4.0);
    // Only blockSize is taken from the config. The stored method 1 and C 10.0 are passed over, and
    // the fixed 2 and 4.0 stay.
    auto stored = read(R"({"type":17,"config":{"blockSize":21,"method":1,"C":10.0}})");
    c = dynamic_cast<ContourFilter*>(stored.get());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->blockSize, 21);
    EXPECT_EQ(c->method, 2);
    EXPECT_EQ(c->C, 4.0);
    EXPECT_EQ(DitherAlgTypeExt::ditherType(*c), DitherTypes::contour);
    // Since method and C are fixed, they are not written either.
    EXPECT_EQ(DitherAlgTypeExt::toModelJson(*c).dump(), R"({"type":17,"config":{"blockSize":21}})");
}

TEST(DitherStoredForm, VignetteEndAsPercentageOrRadius) {
    // Unlike the strict readers, this one takes the integer 40 for a real field. As a percentage
    // it gives 1.5 * (1 - 0.40) = 0.9.
    auto a = read(R"({"type":30,"config":{"end":40}})");
    auto* v = dynamic_cast<ColorVignetteFilter*>(a.get());
    ASSERT_NE(v, nullptr);
    EXPECT_DOUBLE_EQ(v->effectiveEnd(), 0.9);
    EXPECT_DOUBLE_EQ(v->toJson()["end"].get<double>(), 40.0);
    EXPECT_DOUBLE_EQ(v->centerX(), 0.5);
    EXPECT_DOUBLE_EQ(v->start(), 0.15);
    EXPECT_EQ(v->colorR(), 255);
    // An end of 1.2 is not taken as a percentage, which would give about 1.48; the result is 1.5 -
    // 1.2 = 0.3. Colours are rounded and clamped, so 300.4 gives 255, -2 gives 0 and 12.5 gives
    // 13, and the centre is held to at most 1.
    auto b = read(R"({"type":30,"config":{"end":1.2,"colorR":300.4,"colorG":-2,"colorB":12.5,"centerX":3}})");
    v = dynamic_cast<ColorVignetteFilter*>(b.get());
    ASSERT_NE(v, nullptr);
    EXPECT_NEAR(v->effectiveEnd(), 0.3, 1e-12);
    EXPECT_EQ(v->colorR(), 255);
    EXPECT_EQ(v->colorG(), 0);
    EXPECT_EQ(v->colorB(), 13);
    EXPECT_DOUBLE_EQ(v->centerX(), 1.0);
    EXPECT_THROW(read(R"({"type":30,"config":{"end":"40"}})"), DitherConfigTypeError);
}

// The extra text is placed in front of the _diffusion member, so it must be empty or end with a
// comma. The palette inside _diffusion is deliberately different from the others, to show whether
// a reader picks it up.
Json colourConfig(const std::string& extra) {
    return Json::parse(
        R"({"title":"mine",)" + extra +
        R"("_diffusion":{"matrix":[[0,0,7],[3,5,1]],"divisor":4,"matrixHeight":2,"matrixWidth":3,"startingOffset":1,"useShifting":true,"palette":[[9,9,9]]}})");
}

TEST(DitherStoredForm, ColourConfigPaletteAndPreserveAlpha) {
    auto plain = ColorFloydSteinbergDither::fromJson(colourConfig(""));
    // Without an outer palette the default is used, not the [9, 9, 9] stored inside _diffusion.
    EXPECT_EQ(plain->palette(), defaultColorPalette());
    EXPECT_EQ(plain->diffusion().palette, defaultColorPalette());
    EXPECT_TRUE(plain->preserveAlpha());
    EXPECT_TRUE(plain->diffusion().preserveAlpha);
    EXPECT_EQ(plain->title(), "mine");

    auto own =
        ColorFloydSteinbergDither::fromJson(colourConfig(R"("palette":[[1,2,3],[4,5,6]],"preserveAlpha":false,)"));
    const ColorPalette expected{{1, 2, 3}, {4, 5, 6}};
    EXPECT_EQ(own->palette(), expected);
    // The algorithm and its engine each expose a palette, and the two must agree after reading.
    EXPECT_EQ(own->diffusion().palette, expected);
    EXPECT_EQ(own->diffusion().paletteChannels, 3);
    EXPECT_FALSE(own->preserveAlpha());

    // The kernel object is required; only the palette and preserveAlpha may be left out.
    EXPECT_THROW(ColorFloydSteinbergDither::fromJson(Json::parse(R"({"title":"x"})")), DitherConfigTypeError);
    EXPECT_THROW(ColorFloydSteinbergDither::fromJson(colourConfig(R"("palette":[],)")), std::invalid_argument);
    EXPECT_EQ(errorOf([] { ColorFloydSteinbergDither::fromJson(colourConfig(R"("palette":[[1,2,3],[4,5]],)")); }),
              "palette colors must share the same channel size");
}

TEST(DitherStoredForm, ColourEngineStartingOffset) {
    // The offset is the column just left of the first non-zero weight in row 0: the 7 in column 2
    // gives 1, and the 8 in column 3 gives 2. That column stands for the current pixel.
    EXPECT_EQ(
        IColorErrorDiffusion::fromDitherConfig({{0, 0, 7}, {3, 5, 1}}, defaultColorPalette(), true).startingOffset, 1);
    EXPECT_EQ(IColorErrorDiffusion::fromDitherConfig({{0, 0, 0, 8}, {1}}, defaultColorPalette(), true).startingOffset,
              2);
    // Row 0 has no weight here, and the offset is its last column, 1.
    EXPECT_EQ(IColorErrorDiffusion::fromDitherConfig({{0, 0}, {1, 1}}, defaultColorPalette(), true).startingOffset, 1);
    EXPECT_EQ(errorOf([] { IColorErrorDiffusion::fromDitherConfig({}, defaultColorPalette(), true); }),
              "matrix must not be empty");
    EXPECT_EQ(errorOf([] { IColorErrorDiffusion::fromDitherConfig({{1}}, {}, true); }), "palette must not be empty");
}

TEST(DitherStoredForm, RetroGameKeepsOnlyItsIndex) {
    Json config = colourConfig(R"("palette":[[1,2,3]],"preserveAlpha":true,)");
    // Index 7 is clamped to 3. The palette, title and preserveAlpha in this config are all
    // overruled by what the index implies.
    config["paletteIndex"] = 7;
    auto alg = DitherSerializableUtil::fromModelJson(Json{{"type", 29}, {"config", config}});
    auto* retro = dynamic_cast<RetroGameFilter*>(alg.get());
    ASSERT_NE(retro, nullptr);
    EXPECT_EQ(retro->paletteIndex(), 3);
    EXPECT_EQ(retro->palette(), RetroGameFilter::paletteForIndex(3));
    EXPECT_EQ(retro->diffusion().palette, RetroGameFilter::paletteForIndex(3));
    EXPECT_FALSE(retro->preserveAlpha());
    EXPECT_EQ(retro->title(), QStringLiteral("复古像素风 (C64)"));
    EXPECT_EQ(retro->toJson()["paletteIndex"].get<int>(), 3);
    // The index is written after the members shared with the other colour filters, so it must stay
    // the last key.
    EXPECT_EQ(std::prev(retro->toJson().end()).key(), "paletteIndex");

    config["paletteIndex"] = 1.5;
    auto rounded = RetroGameFilter::fromJson(config);
    EXPECT_EQ(rounded->paletteIndex(), 2);
    // A missing index means palette 0.
    config.erase("paletteIndex");
    EXPECT_EQ(RetroGameFilter::fromJson(config)->paletteIndex(), 0);
    // The stored title is not kept, yet a wrong kind is still refused.
    config["title"] = 5;
    EXPECT_THROW(RetroGameFilter::fromJson(config), DitherConfigTypeError);
    // The constructor clamps as the reader does: -3 gives index 0 and 9 gives index 3.
    EXPECT_EQ(RetroGameFilter(-3).palette(), RetroGameFilter::paletteForIndex(0));
    EXPECT_EQ(RetroGameFilter(9).title(), QStringLiteral("复古像素风 (C64)"));
}

TEST(DitherStoredForm, MonoDiffusionConfigIsReadWhole) {
    const Json stored = Json::parse(
        R"({"title":"mine","threshold":100,"_iErrorDiffusion":{"matrix":[[0,1]],"divisor":1,"matrixHeight":1,"matrixWidth":2,"startingOffset":0,"userShifting":false}})");
    auto alg = StuckiDither::fromJson(stored);
    EXPECT_EQ(alg->title(), "mine");
    EXPECT_EQ(alg->threshold, 100);
    // The kernel comes from the stored form, not from the class, so a StuckiDither can hold any
    // valid matrix.
    EXPECT_EQ(alg->diffusion().matrix, (KernelMatrix{{0, 1}}));
    EXPECT_EQ(alg->toJson().dump(), stored.dump());
    Json broken = stored;
    // The flag must be a JSON boolean; 1 is not accepted for true. The key is userShifting here
    // but useShifting in the colour config, and both spellings belong to the stored format.
    broken["_iErrorDiffusion"]["userShifting"] = 1;
    EXPECT_THROW(StuckiDither::fromJson(broken), DitherConfigTypeError);
    broken = stored;
    broken["_iErrorDiffusion"].erase("startingOffset");
    EXPECT_THROW(StuckiDither::fromJson(broken), DitherConfigTypeError);
    broken = stored;
    // Shifting is off in this config, so the divisor really divides and zero cannot be used.
    broken["_iErrorDiffusion"]["divisor"] = 0;
    EXPECT_THROW(StuckiDither::fromJson(broken), std::invalid_argument);
    broken = stored;
    // With shifting on, the divisor is a shift count, and 64 is more than the width of an int, for
    // which C++ defines no result.
    broken["_iErrorDiffusion"]["divisor"] = 64;
    broken["_iErrorDiffusion"]["userShifting"] = true;
    EXPECT_THROW(StuckiDither::fromJson(broken), std::invalid_argument);
    // A stored form failing in its kernel leaves title and threshold as they were.
    StuckiDither kept;
    EXPECT_THROW(kept.configFromJson(broken), std::invalid_argument);
    // The broken config holds a usable title and threshold, so a reader that assigned fields as it
    // went would leave "mine" and 100 behind.
    EXPECT_EQ(kept.toJson().dump(), StuckiDither().toJson().dump());
}

TEST(DitherStoredForm, CopyWithIsADeepCopyThroughTheStoredForm) {
    AdaptiveIntegralDither source(20, 0.25);
    auto copy = DitherAlgAlg::copyWith(source);
    EXPECT_NE(copy.get(), static_cast<DitherAlg*>(&source));
    EXPECT_EQ(DitherAlgTypeExt::toModelJson(*copy), DitherAlgTypeExt::toModelJson(source));
    // Changing the source after the copy shows that the two share no state.
    source.at_t = 30;
    EXPECT_EQ(dynamic_cast<AdaptiveIntegralDither&>(*copy).at_t, 20);

    CannyFilter canny;
    canny.paperSize = QSizeF(10, 10);
    canny.dotsPerMM = 8;
    auto cannyCopy = DitherAlgAlg::copyWith(canny);
    EXPECT_FALSE(dynamic_cast<CannyFilter&>(*cannyCopy).paperSize.has_value());  // not part of the stored form
}

TEST(DitherStoredForm, KorvanFiltersDifferOnlyInType) {
    KRVTattooFilter a;
    OriginalFromKRVFilter b;
    a.clipLimit = b.clipLimit = 2.5;
    Json ja = DitherAlgTypeExt::toModelJson(a);
    Json jb = DitherAlgTypeExt::toModelJson(b);
    EXPECT_EQ(ja["type"].get<int>(), 25);
    EXPECT_EQ(jb["type"].get<int>(), 26);
    // The two classes write equal configs, so only the type number tells them apart when they are
    // read back.
    EXPECT_EQ(ja["config"], jb["config"]);
}

TEST(DitherStoredForm, TypeNames) {
    EXPECT_EQ(DitherTypesExt::toString(DitherTypes::standard), "DitherTypes.standard");
    EXPECT_EQ(DitherTypesExt::toString(DitherTypes::colorVignetteFilter), "DitherTypes.colorVignetteFilter");
    for (size_t i = 0; i < kDitherTypeTable.size(); ++i) {
        // The enumerators count up from 0 in table order, so an entry inserted in one place must
        // be inserted in the other. The stored number is separate: 1 names no type, although
        // position 1 is filled.
        EXPECT_EQ(static_cast<size_t>(kDitherTypeTable[i].type), i);
    }
}

}  // namespace
}  // namespace qp
