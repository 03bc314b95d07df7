// Parameter faces: records, look-ups without clamping, and the special cases.
#include <gtest/gtest.h>

#include <cmath>

#include "dither_test_support.h"
#include "norvo_picture/dithers/artistic_filters.h"
#include "norvo_picture/dithers/colorful_filters.h"
#include "norvo_picture/dithers/dither_serializable_util.h"
#include "norvo_picture/dithers/error_diffusion.h"
#include "norvo_picture/dithers/threshold_filters.h"

namespace qp {
namespace {

// Drives the algorithms through their parameter lists: getAlgParams gives records with range,
// default and current value, and setParams takes records back and matches them by key. The helper
// fills in only a key and a value and leaves the range at zero, so a setter that relied on the
// record's own range would fail these tests. Two loops over the catalogue send changed values
// through the stored form, one for parameters offered as sliders and one for those set by key
// only. The remaining tests fix the rounding, clamping and duplicate rules, which differ between
// algorithms.
DitherParams rec(const char* key, double value) {
    return DitherParams{QStringLiteral("n"), QString::fromLatin1(key), 0, 0, 0, value, std::nullopt};
}

TEST(DitherParamsFace, AdaptiveIntegralRecords) {
    AdaptiveIntegralDither alg;
    const auto params = alg.getAlgParams();
    ASSERT_EQ(params.size(), 2u);
    // The maximum comes before the minimum in this record: 99 is the upper bound, 1 the lower,
    // then default, current value and step.
    EXPECT_EQ(params[0], (DitherParams{QStringLiteral("明暗度阈值"), QStringLiteral("at_t"), 99, 1, 15, 15.0, 1.0}));
    EXPECT_EQ(params[1],
              (DitherParams{QStringLiteral("窗口长度"), QStringLiteral("at_s_radio"), 1, 0, 0.125, 0.125, 0.005}));
}

TEST(DitherParamsFace, IntegerFieldsTruncateWithoutClamping) {
    struct Case {
        double value;
        int stored;
    };
    // Conversion drops the fraction towards zero, so -3.7 becomes -3 and not -4. The 500 lies
    // above the slider maximum of 99 and is still stored.
    for (const Case c : {Case{20.9, 20}, Case{-3.7, -3}, Case{500, 500}}) {
        AdaptiveIntegralDither alg;
        alg.setParams({rec("at_t", c.value)});
        EXPECT_EQ(alg.at_t, c.stored) << c.value;
        // A key missing from the list leaves its field alone.
        EXPECT_EQ(alg.at_s_radio, 0.125);
    }
    AdaptiveIntegralDither alg;
    alg.setParams({});
    // An unknown key is ignored without an error.
    alg.setParams({rec("other", 3)});
    EXPECT_EQ(alg.at_t, 15);
    alg.setParams({rec("at_s_radio", 0.5), rec("at_s_radio", 0.7)});
    EXPECT_EQ(alg.at_s_radio, 0.5);  // the first record counts
    alg.setParams({rec("at_s_radio", 7.5)});
    EXPECT_EQ(alg.at_s_radio, 7.5);
}

// Every algorithm: slider values moved off their defaults survive the stored form and come back as the
// same records, and a fresh algorithm shows its defaults.
TEST(DitherParamsFace, EveryAlgorithmRoundTripsItsParametersThroughTheStoredForm) {
    for (const auto& entry : kDitherTypeTable) {
        SCOPED_TRACE(std::string(entry.name));
        auto alg = DitherSerializableUtil::create(entry.type);
        DitherParamsList moved;
        for (const auto& p : alg->getAlgParams()) {
            EXPECT_EQ(p.currentValue, p.defaultValue) << p.key.toStdString();
            // A whole value inside the range other than the default (the largest when the middle is it).
            const double middle = std::floor((p.minValue + p.maxValue) / 2);
            // For at_t the middle of 1 to 99 is 50, which differs from 15 and is used. For
            // at_s_radio the middle 0.5 is floored to 0, which also differs from its default.
            moved.push_back(p.copyWith(middle != p.defaultValue ? middle : p.maxValue));
        }
        alg->setParams(moved);
        const DitherParamsList set = alg->getAlgParams();
        for (size_t i = 0; i < set.size(); ++i) {
            // Only the keys are compared with what was sent, because an algorithm may adjust a
            // value, as the odd block size below shows. From here on the values it reports are the
            // reference.
            EXPECT_EQ(set[i].key, moved[i].key);
        }
        // An algorithm without sliders gives two equal empty lists, so the check for movement
        // would fail for it.
        if (!set.empty()) {
            EXPECT_NE(set, DitherSerializableUtil::create(entry.type)->getAlgParams()) << "no parameter moved";
        }
        // Going through text and back makes number kinds count: a real written as an integer would
        // be refused by a strict reader.
        const auto stored = nlohmann::ordered_json::parse(DitherAlgTypeExt::toModelJson(*alg).dump());
        auto back = DitherSerializableUtil::fromModelJson(stored);
        EXPECT_EQ(back->getAlgParams(), set);
        // The configuration is compared as well, since it can hold fields that no slider shows.
        EXPECT_EQ(back->toJson().dump(), alg->toJson().dump());
    }
    EXPECT_EQ(ContourFilter().getAlgParams()[0],
              (DitherParams{QStringLiteral("阈值"), QStringLiteral("blockSize"), 99, 3, 31, 31, 2.0}));
    EXPECT_EQ(AdaptiveThresholdFilter().getAlgParams()[2].name,
              QStringLiteral("Method(\n1: ADAPTIVE_THRESH_MEAN_C\n 2: ADAPTIVE_THRESH_GAUSSIAN_C)"));
}

// Every algorithm: parameters set by key but offered on no slider reach their own stored keys and
// survive the stored form.
TEST(DitherParamsFace, EveryParameterSetByKeyOnlyRoundTripsThroughTheStoredForm) {
    for (const auto& entry : kDitherTypeTable) {
        SCOPED_TRACE(std::string(entry.name));
        auto alg = DitherSerializableUtil::create(entry.type);
        DitherParamsList moved;
        std::vector<std::pair<std::string, double>> expected;
        for (const DitherParamField& f : alg->paramFields()) {
            // The fields kept here get rising tenths of their range: in a range of 0 to 100 the
            // first gets 10 and the second 20. Distinct fractions help to reveal two keys that
            // were swapped.
            if (f.shown != DitherParamField::Shown::byKey) continue;
            // A different value inside the range for every field.
            double value = f.minValue + (f.maxValue - f.minValue) * double(moved.size() + 1) / 10;
            // Integer fields drop fractions, so 25.5 would come back as 25 and fail the exact
            // comparison; rounding first makes it 26.
            if (std::holds_alternative<int DitherAlg::*>(f.member)) value = std::round(value);
            moved.push_back(DitherParamFace::make(QString(), QString::fromLatin1(f.key), f.minValue, f.maxValue,
                                                  f.defaultValue, value));
            // The name in the stored form can differ from the parameter key, so the expected value
            // is filed under the stored name.
            expected.emplace_back(f.keyInStore(), value);
        }
        if (moved.empty()) continue;
        alg->setParams(moved);
        const nlohmann::ordered_json config = alg->toJson();
        for (const auto& [key, value] : expected) {
            EXPECT_EQ(config[key].get<double>(), value) << key;
        }
        const auto stored = nlohmann::ordered_json::parse(DitherAlgTypeExt::toModelJson(*alg).dump());
        EXPECT_EQ(DitherSerializableUtil::fromModelJson(stored)->toJson().dump(), config.dump());
    }
}

TEST(DitherParamsFace, StructurePreservingKeepsTheBlockOdd) {
    StructurePreservingDither alg;
    // An even size moves up to the next odd number, 8 to 9, while an odd one stays.
    alg.setParams({rec("blockSize", 8)});
    EXPECT_EQ(alg.blockSize, 9);
    alg.setParams({rec("blockSize", 9)});
    EXPECT_EQ(alg.blockSize, 9);
    alg.blockSize = 14;
    // The correction also runs for an empty list, so a 14 written straight into the field becomes
    // 15.
    alg.setParams({});
    EXPECT_EQ(alg.blockSize, 15);
}

TEST(DitherParamsFace, TattooThresholdFiveIsAnInteger) {
    TattooFilter alg;
    alg.setParams({rec("threshold1", 40.5), rec("threshold5", 99.9)});
    EXPECT_EQ(alg.threshold1, 40.5);
    EXPECT_EQ(alg.threshold5, 99);
}

TEST(DitherParamsFace, RetroPaletteIndexRoundsClampsAndLastWins) {
    struct Case {
        double value;
        int index;
    };
    // The value is rounded and then held within 0 to 3: 2.5 gives 3, 1.49 gives 1, 7 gives 3 and
    // -1 gives 0. Title and palette must follow the index.
    for (const Case c : {Case{2.5, 3}, Case{-1, 0}, Case{7, 3}, Case{1.49, 1}}) {
        RetroGameFilter alg(0);
        alg.setParams({rec("retroPaletteIndex", c.value)});
        EXPECT_EQ(alg.paletteIndex(), c.index) << c.value;
        EXPECT_EQ(alg.title(), RetroGameFilter::titleForIndex(c.index));
        EXPECT_EQ(alg.palette(), RetroGameFilter::paletteForIndex(c.index));
    }
    RetroGameFilter alg(0);
    // Here the last of two records with one key counts, the opposite of at_s_radio above.
    alg.setParams({rec("retroPaletteIndex", 1), rec("retroPaletteIndex", 2)});
    EXPECT_EQ(alg.paletteIndex(), 2);
    EXPECT_EQ(alg.title(), QStringLiteral("复古像素风 (NES)"));
}

TEST(DitherParamsFace, VignetteEndAsPercentage) {
    ColorVignetteFilter alg;
    EXPECT_EQ(alg.toJson()["end"].get<double>(), 50.0);
    alg.setParams({rec("vignetteEnd", 50)});
    // The percentage runs against the radius. The values here fit end = 1.5 * (1 - percentage /
    // 100): 50 gives 0.75, and a start of 0.15 is reached at 90.
    EXPECT_DOUBLE_EQ(alg.effectiveEnd(), 0.75);
    EXPECT_DOUBLE_EQ(alg.getAlgParams()[0].currentValue, 50);
    alg.setParams({rec("vignetteStart", 0), rec("vignetteEnd", 120)});
    EXPECT_DOUBLE_EQ(alg.getAlgParams()[0].currentValue, 100);
    // The end never falls below the start: with start 0.15 the largest percentage is 90.
    alg.setParams({rec("vignetteStart", 0.15), rec("vignetteEnd", 120)});
    EXPECT_DOUBLE_EQ(alg.getAlgParams()[0].currentValue, 90);
    // The second red value replaces the first and is clamped from 300 to 255; the centre is
    // clamped from -1 to 0.
    alg.setParams({rec("vignetteColorR", 12.5), rec("vignetteColorR", 300), rec("vignetteCenterX", -1)});
    EXPECT_EQ(alg.colorR(), 255);
    EXPECT_EQ(alg.centerX(), 0);
}

TEST(DitherParamsRecord, EqualityJsonAndText) {
    const DitherParams a{QStringLiteral("明暗度阈值"), QStringLiteral("at_t"), 99, 1, 15, 15, 1.0};
    DitherParams b = a;
    // A missing step is different from a step of 1.0.
    b.step.reset();
    EXPECT_NE(a, b);
    EXPECT_EQ(a, a.copyWith(15));
    EXPECT_NE(a, a.copyWith(16));
    EXPECT_EQ(a.copyWith(16).currentValue, 16);
    EXPECT_EQ(a.hash(), DitherParams(a).hash());
    const DitherParams nan{QStringLiteral("x"), QStringLiteral("x"), 1, 0, 0, std::nan(""), std::nullopt};
    // NaN never equals itself, so a record holding one differs even from its own copy.
    EXPECT_NE(nan, nan.copyWith(std::nan("")));

    // The key order and the .0 on whole numbers are part of the format, and a missing step is
    // written as null rather than left out.
    EXPECT_EQ(
        b.toJson().dump(),
        R"({"name":"明暗度阈值","key":"at_t","maxValue":99.0,"minValue":1.0,"defaultValue":15.0,"currentValue":15.0,"step":null})");
    EXPECT_EQ(a.toJson()["step"].get<double>(), 1.0);
    const DitherParams r{QStringLiteral("窗口长度"), QStringLiteral("at_s_radio"), 1, 0, 0.125, 0.1, 0.005};
    // The text form leaves out the step, although this record has one.
    EXPECT_EQ(r.toString(),
              QStringLiteral("DitherParams{name: 窗口长度, key: at_s_radio, maxValue: 1.0, minValue: 0.0, "
                             "defaultValue: 0.125, currentValue: 0.1}"));
}

TEST(DitherParamsFace, KeysAreClassNames) {
    EXPECT_EQ(DitherAlgTypeExt::key(AtkinsonDither()), "AtkinsonDither");
    EXPECT_EQ(DitherAlgTypeExt::key(ContourFilter()), "ContourFilter");
    EXPECT_EQ(DitherAlgTypeExt::key(ColorFloydSteinbergDither()), "ColorFloydSteinbergDither");
}

}  // namespace
}  // namespace qp
