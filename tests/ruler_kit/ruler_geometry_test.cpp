// Tick levels, tick computation, label text and style resolution of the rulers.
#include "ruler_kit/ruler_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ruler_kit/ruler_style.h"

namespace qp {
namespace {

// An infinite maxScale marks a level with no upper bound on the scale.
constexpr double kInf = std::numeric_limits<double>::infinity();

// The scale here is in pixels per millimetre for inch rulers too, whereas computeTicks takes
// pixels per unit of the ruler. An inch level chosen at 2.5 therefore goes with a geometry scale
// of 2.5 * 25.4 = 63.5.
RulerTickLevel standardLevel(RulerUnit unit, double scale) {
    return RulerTickScaleConfig::standard().levelFor(unit, scale);
}

QList<double> valuesOf(const QList<RulerTick>& ticks) {
    QList<double> values;
    for (const RulerTick& t : ticks) {
        values.append(t.value);
    }
    return values;
}

// Returns the first tick within 1e-9 of value, or null when there is none. The tolerance absorbs
// rounding in computed tick values. The pointer refers into ticks, so the list must outlive it.
const RulerTick* tickAt(const QList<RulerTick>& ticks, double value) {
    for (const RulerTick& t : ticks) {
        if (std::fabs(t.value - value) < 1e-9) {
            return &t;
        }
    }
    return nullptr;
}

TEST(RulerTickScaleTest, LevelForScale) {
    struct Case {
        RulerUnit unit;
        double scale;  // pixels per millimetre
        double step;
        double majorStep;
        // Counted in steps, not in units: step 50 with 5 puts a middle tick every 250 mm. An empty
        // value means the level has no middle ticks.
        std::optional<long long> middleEvery;
    };
    // Rows sit on both sides of a bound because a level covers scales strictly below its maxScale:
    // for mm, 2.4999999 still gives step 2 while 2.5 already gives step 1.
    const Case cases[] = {
        {RulerUnit::mm, 0.0, 50, 500, 5},
        {RulerUnit::mm, 0.4, 10, 100, 5},  // the bound itself belongs to the next level
        {RulerUnit::mm, 2.0, 2, 20, 5},    // ticks every 2 mm, middle every 10 mm, major every 20 mm
        {RulerUnit::mm, 2.4999999, 2, 20, 5},
        {RulerUnit::mm, 2.5, 1, 10, 5},
        {RulerUnit::mm, 1e9, 1, 10, 5},
        {RulerUnit::mm, std::nan(""), 1, 10, 5},     // matches no level: the last one
        {RulerUnit::inch, 2.0, 1, 5, std::nullopt},  // 50.8 px/in: first inch level, no middle ticks
        {RulerUnit::inch, 2.5, 0.25, 1, 2},          // 63.5 px/in
        {RulerUnit::inch, 5.1, 0.1, 1, 5},           // 129.54 px/in
    };
    for (const Case& c : cases) {
        const RulerTickLevel level = standardLevel(c.unit, c.scale);
        EXPECT_EQ(level.step, c.step) << toString(c.unit).toStdString() << " " << c.scale;
        EXPECT_EQ(level.majorStep, c.majorStep) << c.scale;
        EXPECT_EQ(level.middleEvery(), c.middleEvery) << c.scale;
    }
    // A default-constructed config must still yield a usable level: step 1, a major tick every 10
    // steps and no upper bound.
    const RulerTickLevel fallback = RulerTickScaleConfig{}.levelFor(RulerUnit::mm, 3);
    EXPECT_EQ(fallback.step, 1);
    EXPECT_EQ(fallback.majorEvery(), 10);
    EXPECT_EQ(fallback.maxScale, kInf);
    // The config's own levelFor takes no unit, so this equality also pins the default unit to mm
    // and the default table to the standard one.
    EXPECT_EQ(RulerConfig{}.levelFor(2.0), standardLevel(RulerUnit::mm, 2.0));
}

TEST(RulerGeometryTest, NothingWithoutLengthOrScaleOrPaperInWindow) {
    const RulerTickLevel level = standardLevel(RulerUnit::mm, 3);
    // The input's fields are, in order, the paper's origin in pixels, the scale in pixels per
    // unit, the paper length in units and the ruler length in pixels. Here the ruler length is 0,
    // next the scale is 0, and then the visible range 50..50 is empty.
    EXPECT_TRUE(RulerGeometry::computeTicks({0, 3, 100, 0}, level, RulerMode::fullScreen).isEmpty());
    EXPECT_TRUE(RulerGeometry::computeTicks({0, 0, 100, 300}, level, RulerMode::fullScreen).isEmpty());
    EXPECT_TRUE(
        RulerGeometry::computeTicks({0, 3, 100, 300}, level, RulerMode::fullScreen, RulerRange{50, 50}).isEmpty());
    // A paper that lies wholly beyond the ruler: nothing in paperRange, out-of-paper ticks in fullScreen.
    const RulerGeometryInput beyond{1000, 3, 10, 300};
    EXPECT_TRUE(RulerGeometry::computeTicks(beyond, level, RulerMode::paperRange).isEmpty());
    // The ruler's ends map to (0 - 1000) / 3 and (300 - 1000) / 3, about -333.3 and -233.3, so the
    // ticks run from -333 to -234, ahead of the paper's start at 0.
    const QList<RulerTick> outside = RulerGeometry::computeTicks(beyond, level, RulerMode::fullScreen);
    // Without this check the loop below would pass on an empty list.
    ASSERT_FALSE(outside.isEmpty());
    for (const RulerTick& t : outside) {
        EXPECT_EQ(t.zone, RulerZone::outOfPaper);
    }
    // A scale so small that the window would hold hundreds of millions of ticks yields none.
    EXPECT_TRUE(
        RulerGeometry::computeTicks({0, 1e-6, 1e9, 4000}, standardLevel(RulerUnit::mm, 1e-6), RulerMode::fullScreen)
            .isEmpty());
}

TEST(RulerGeometryTest, TicksOverThePaperAndBeyondIt) {
    // 1 mm level, 3 px per mm, paper 20 mm starting 30 px into a 150 px ruler.
    const RulerTickLevel level = standardLevel(RulerUnit::mm, 3);
    const RulerGeometryInput input{30, 3, 20, 150};
    // A tick sits at value * 3 + 30, so the ruler's ends 0 and 150 map back to -10 and 40.
    const QList<RulerTick> full = RulerGeometry::computeTicks(input, level, RulerMode::fullScreen);
    ASSERT_EQ(full.size(), 51);  // -10 .. 40, both ends of the ruler included
    EXPECT_EQ(full.first().value, -10);
    EXPECT_EQ(full.last().value, 40);
    EXPECT_DOUBLE_EQ(full.first().position, 0);
    struct Expect {
        double value;
        RulerTickKind kind;
        RulerZone zone;
        std::optional<QString> label;
    };
    // The kind follows the value, on negative values as well: multiples of 10 are major, the
    // remaining multiples of 5 are middle. Major ticks alone carry a label. The pair 20 and 21
    // shows that the paper's far edge still counts as paper.
    for (const Expect& e : {Expect{-10, RulerTickKind::major, RulerZone::outOfPaper, QStringLiteral("-10")},
                            Expect{-5, RulerTickKind::middle, RulerZone::outOfPaper, std::nullopt},
                            Expect{-3, RulerTickKind::minor, RulerZone::outOfPaper, std::nullopt},
                            Expect{0, RulerTickKind::major, RulerZone::inPaper, QStringLiteral("0")},
                            Expect{15, RulerTickKind::middle, RulerZone::inPaper, std::nullopt},
                            Expect{20, RulerTickKind::major, RulerZone::inPaper, QStringLiteral("20")},
                            Expect{21, RulerTickKind::minor, RulerZone::outOfPaper, std::nullopt}}) {
        const RulerTick* t = tickAt(full, e.value);
        ASSERT_NE(t, nullptr) << e.value;
        EXPECT_EQ(t->kind, e.kind) << e.value;
        EXPECT_EQ(t->zone, e.zone) << e.value;
        EXPECT_EQ(t->label, e.label) << e.value;
        EXPECT_DOUBLE_EQ(t->position, e.value * 3 + 30);
    }
    // paperRange drops the ticks on either side of the paper but keeps both edges, hence 21 ticks
    // for 20 mm.
    const QList<RulerTick> paper = RulerGeometry::computeTicks(input, level, RulerMode::paperRange);
    EXPECT_EQ(paper.first().value, 0);
    EXPECT_EQ(paper.last().value, 20);
    EXPECT_EQ(paper.size(), 21);
    // A visible range narrows the window to pixels 45..60: values 5..10.
    EXPECT_EQ(valuesOf(RulerGeometry::computeTicks(input, level, RulerMode::fullScreen, RulerRange{45, 60})),
              (QList<double>{5, 6, 7, 8, 9, 10}));
}

TEST(RulerGeometryTest, EdgesWithinToleranceStillCount) {
    const RulerTickLevel level = standardLevel(RulerUnit::mm, 3);
    // Window edges 1e-7 step units inside ticks 0 and 10 keep both.
    const double nudge = 1e-7;
    // The window is the overlap of ruler and visible range, 1e-7 .. 10 - 1e-7. Plain rounding
    // inwards would start at 1 and stop at 9.
    const QList<RulerTick> ticks =
        RulerGeometry::computeTicks({0, 1, 100, 10 - nudge}, level, RulerMode::fullScreen, RulerRange{nudge, 20});
    EXPECT_EQ(ticks.first().value, 0);
    EXPECT_EQ(ticks.last().value, 10);
    // Ticks at the paper's edges, or beyond them by no more than 1e-6, lie on the paper.
    const QList<RulerTick> paper = RulerGeometry::computeTicks({0, 1, 10 - 5e-7, 30}, level, RulerMode::fullScreen);
    // The paper ends at 9.9999995, so tick 10 lies 5e-7 past it, inside the 1e-6 allowance.
    EXPECT_EQ(tickAt(paper, 10)->zone, RulerZone::inPaper);
    EXPECT_EQ(tickAt(paper, 11)->zone, RulerZone::outOfPaper);
}

TEST(RulerGeometryTest, InchRulerAtQuarterInchLevel) {
    // 2.5 px per mm: 63.5 px per inch, ticks every quarter inch, major on whole inches.
    const RulerTickLevel level = standardLevel(RulerUnit::inch, 2.5);
    // The 4 inch paper needs 254 px but the ruler has 200, which is about 3.15 inches. The labels
    // therefore stop at 3.
    const QList<RulerTick> ticks = RulerGeometry::computeTicks({0, 63.5, 4, 200}, level, RulerMode::paperRange);
    QStringList labels;
    for (const RulerTick& t : ticks) {
        if (t.label) {
            labels.append(*t.label);
        }
    }
    EXPECT_EQ(labels, (QStringList{"0", "1", "2", "3"}));
    // Counted in quarter inches, 0.5 is step 2 and falls on the middle interval of 2, while 1.25
    // is step 5 and falls on neither that nor the major interval of 4.
    EXPECT_EQ(tickAt(ticks, 0.5)->kind, RulerTickKind::middle);
    EXPECT_EQ(tickAt(ticks, 1.25)->kind, RulerTickKind::minor);
    // The first inch level has no middle ticks at all.
    const QList<RulerTick> coarse =
        RulerGeometry::computeTicks({0, 50.8, 20, 1000}, standardLevel(RulerUnit::inch, 2.0), RulerMode::paperRange);
    for (const RulerTick& t : coarse) {
        EXPECT_NE(t.kind, RulerTickKind::middle) << t.value;
    }
}

TEST(RulerStyleTest, LabelText) {
    struct Case {
        double value;
        const char* text;
    };
    // The text is rounded before it is written, so 9.9999999 becomes 10 and -1e-7 loses its sign
    // instead of showing as -0. Whole numbers get no decimal part.
    for (const Case c : {Case{0, "0"}, Case{10, "10"}, Case{-20, "-20"}, Case{2.5, "2.5"}, Case{9.9999999, "10"},
                         Case{-1e-7, "0"}, Case{-2.5, "-2.5"}}) {
        EXPECT_EQ(RulerStyleConfig::defaultLabelFormatter(c.value), QString::fromLatin1(c.text)) << c.value;
    }
    // With another table a major tick can fall on 2.5.
    const RulerTickLevel halves{kInf, 0.5, 2.5};
    // Step 0.5 with majorStep 2.5 makes every fifth tick major, so 2.5 is the first labelled tick
    // after 0.
    const QList<RulerTick> ticks = RulerGeometry::computeTicks({0, 10, 5, 60}, halves, RulerMode::paperRange);
    EXPECT_EQ(tickAt(ticks, 2.5)->label, QStringLiteral("2.5"));
}

TEST(RulerStyleTest, TickAttributesFallBack) {
    RulerStyleConfig style;  // canvas: heights only
    EXPECT_EQ(style.resolveTickColor(RulerTickKind::major), QColor::fromRgba(0xFF999999));
    EXPECT_EQ(style.resolveTickStrokeWidth(RulerTickKind::minor), 0.5);
    EXPECT_EQ(style.resolveTickHeightScale(RulerTickKind::major), 0.3);
    EXPECT_EQ(style.resolveTickHeightScale(RulerTickKind::minor), 0.2);
    // Once ticks is set, a missing height no longer falls back to 0.3 and 0.2 but to 0.6, 0.45 and
    // 0.3 by kind. Missing colours and widths keep their earlier fallback. The first entry is the
    // major tick's colour, stroke width and height.
    style.ticks = RulerTicksStyle{{Qt::red, 2.0, std::nullopt}, {}, {}};
    EXPECT_EQ(style.resolveTickColor(RulerTickKind::major), QColor(Qt::red));
    EXPECT_EQ(style.resolveTickStrokeWidth(RulerTickKind::major), 2.0);
    EXPECT_EQ(style.resolveTickColor(RulerTickKind::middle), QColor::fromRgba(0xFF999999));
    EXPECT_EQ(style.resolveTickHeightScale(RulerTickKind::major), 0.6);
    EXPECT_EQ(style.resolveTickHeightScale(RulerTickKind::middle), 0.45);
    EXPECT_EQ(style.resolveTickHeightScale(RulerTickKind::minor), 0.3);
}

TEST(RulerStyleTest, ZoneOpacity) {
    const QColor base = QColor::fromRgba(0xFF336699);
    EXPECT_EQ(RulerZoneStyle{}.applyOpacity(base), base);
    EXPECT_EQ((RulerZoneStyle{std::nullopt, 1.5}).applyOpacity(base), base);
    // The tolerance is tight enough to fail if the alpha were rounded to 8 bits, since 128 / 255
    // is about 0.502.
    EXPECT_NEAR((RulerZoneStyle{std::nullopt, 0.5}).applyOpacity(base).alphaF(), 0.5, 1e-3);
    EXPECT_EQ((RulerZoneStyle{std::nullopt, -2.0}).applyOpacity(base).alpha(), 0);
    // rgb() reports an opaque colour whatever the alpha, so this compares the colour channels
    // alone.
    EXPECT_EQ((RulerZoneStyle{std::nullopt, 0.5}).applyOpacity(base).rgb(), base.rgb());
    EXPECT_EQ(RulerZoneStyle{}.resolveBackground(), std::nullopt);
    // A background faded to 0 is still a background; it must not turn into the empty value that
    // stands for none.
    EXPECT_EQ((RulerZoneStyle{base, 0.0}).resolveBackground()->alpha(), 0);

    TextStyle noColor;
    noColor.fontSize = 10;
    // With no colour to fade, opacity leaves the text style as it was.
    EXPECT_EQ((RulerZoneStyle{std::nullopt, 0.5}).resolveTextStyle(noColor), noColor);
    const TextStyle faded = (RulerZoneStyle{std::nullopt, 0.5}).resolveTextStyle(RulerStyleConfig::canvasLabelStyle());
    EXPECT_NEAR(faded.color->alphaF(), 0.5, 1e-3);
    EXPECT_EQ(faded.fontSize, 10);
}

TEST(RulerStyleTest, RecordsCompareAndHashByValue) {
    const RulerConfig a;
    RulerConfig b;
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    b.style.labelStyle.fontSize = 11;
    EXPECT_NE(a, b);
    // Unequal records may in general share a hash; this pair must differ, which shows that the
    // nested font size takes part in it.
    EXPECT_NE(qHash(a), qHash(b));
    RulerConfig c;
    // The change sits inside a list element, so equality has to compare the levels themselves. It
    // also needs at least three mm levels in the default table.
    c.tickScale.mm[2].step = 4;
    EXPECT_NE(a, c);
    EXPECT_EQ(toString(RulerUnit::inch), QStringLiteral("RulerUnit.inch"));
    EXPECT_EQ(toString(RulerTickKind::middle), QStringLiteral("RulerTickKind.middle"));
}

}  // namespace
}  // namespace qp
