// Dash ranges along edges and closed outlines, which painter a border takes, where its dashes land
// (recorded engine calls and real pixels), scaling and the text form.
#include "dash_border/dashed_border.h"

#include <gtest/gtest.h>

#include <QImage>
#include <cmath>

#include "support/recording_paint_device.h"

namespace qp {
namespace {

using namespace DashedBorderPaint;
using test::PaintRecord;
using test::RecordingPaintDevice;

void expectRanges(const QList<DashRange>& actual, const QList<DashRange>& expected, const char* what) {
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (qsizetype i = 0; i < actual.size(); ++i) {
        EXPECT_NEAR(actual[i].from, expected[i].from, 1e-9) << what << " #" << i;
        EXPECT_NEAR(actual[i].to, expected[i].to, 1e-9) << what << " #" << i;
    }
}

TEST(DashRangesTest, EdgesGetHalfDashesAtTheirEnds) {
    const QList<DashRange> hundred = uniformEdgeSegments(100, 4, 4);
    ASSERT_EQ(hundred.size(), 13);
    const double g = 52.0 / 12;
    EXPECT_EQ(hundred.first(), (DashRange{0, 2}));
    EXPECT_NEAR(hundred[1].from, 2 + g, 1e-9);
    EXPECT_NEAR(hundred[1].to, 6 + g, 1e-9);
    EXPECT_NEAR(hundred.last().from, 98, 1e-9);
    EXPECT_EQ(hundred.last().to, 100);

    expectRanges(uniformEdgeSegments(12, 6, 6), {{0, 3}, {9, 12}}, "exactly dash + gap");
    expectRanges(uniformEdgeSegments(11.9, 6, 6), {{0, 11.9}}, "shorter than dash + gap: solid");
    expectRanges(uniformEdgeSegments(6, 6, 6), {{0, 6}}, "no longer than a dash: solid");
    expectRanges(uniformEdgeSegments(50, 6, 0), {{0, 50}}, "no gap: solid");
    EXPECT_TRUE(uniformEdgeSegments(1e-6, 6, 6).isEmpty());
}

TEST(DashRangesTest, LoopsSpreadDashesEvenly) {
    QList<DashRange> tens;
    for (int i = 0; i < 10; ++i) {
        tens.append({i * 10.0, i * 10.0 + 5});
    }
    expectRanges(uniformLoopSegments(100, 5, 0, 5), tens, "phase 0");
    expectRanges(uniformLoopSegments(100, 5, 10, 5), tens, "a phase of one period");
    // A phase of 7 pushes the last dash across the start point, where it is split.
    const QList<DashRange> shifted = uniformLoopSegments(100, 5, 7, 5);
    ASSERT_EQ(shifted.size(), 11);
    EXPECT_EQ(shifted[0], (DashRange{7, 12}));
    EXPECT_NEAR(shifted[9].from, 97, 1e-9);
    EXPECT_EQ(shifted[9].to, 100);
    EXPECT_NEAR(shifted[10].to, 2, 1e-9);
    expectRanges(uniformLoopSegments(100, 5, -3, 5), shifted, "a negative phase counts from the end");
    // Room for fewer than two dashes, or no gap: solid.
    expectRanges(uniformLoopSegments(19, 5, 0, 5), {{0, 19}}, "short loop");
    expectRanges(uniformLoopSegments(100, 5, 0, 0), {{0, 100}}, "no gap");
    // Slightly longer gaps than asked when the length is not a whole number of periods.
    const QList<DashRange> stretched = uniformLoopSegments(105, 5, 0, 5);
    ASSERT_EQ(stretched.size(), 10);
    EXPECT_NEAR(stretched[1].from, 10.5, 1e-9);
}

QList<PaintRecord> paintBorder(const DashedBorder& border, QRectF rect, BoxShape shape = BoxShape::rectangle,
                               std::optional<BorderRadius> radius = std::nullopt) {
    RecordingPaintDevice device(200, 200);
    {
        QPainter painter(&device);
        border.paint(painter, rect, shape, radius);
    }
    return device.records();
}

BorderSide side(QRgb color, double width) { return BorderSide{QColor::fromRgba(color), width}; }

TEST(DashedBorderTest, PaintsNothingWithoutSidesOrRoom) {
    EXPECT_TRUE(paintBorder(DashedBorder::all(BorderSide::none(), 6), {0, 0, 40, 30}).isEmpty());
    EXPECT_TRUE(paintBorder(DashedBorder::all(side(0xFF000000, 0), 6), {0, 0, 40, 30}).isEmpty());
    EXPECT_TRUE(paintBorder(DashedBorder::all(side(0xFF000000, 1), 6), {0, 0, 1e-6, 30}).isEmpty());
    // Inset by half of 2 px sides on both ends, a 1.5 px box has no room left.
    EXPECT_TRUE(paintBorder(DashedBorder::all(side(0xFF000000, 2), 6), {0, 0, 1.5, 30}).isEmpty());
}

TEST(DashedBorderTest, EqualSidesAreDrawnInOneCall) {
    const DashedBorder border = DashedBorder::all(side(0xFF808080, 1), 6);
    const QList<PaintRecord> records = paintBorder(border, {0, 0, 40, 30});
    ASSERT_EQ(records.size(), 1);
    const PaintRecord& r = records[0];
    ASSERT_EQ(r.kind, PaintRecord::Kind::lines);
    EXPECT_EQ(r.pen.capStyle(), Qt::SquareCap);
    EXPECT_EQ(r.pen.widthF(), 1);
    EXPECT_EQ(r.pen.color().rgba(), 0xFF808080u);
    // Centre lines 0.5 in. Top edge 39 long: half dashes at both corners and two full dashes.
    EXPECT_EQ(r.lines[0], QLineF(0.5, 0.5, 3.5, 0.5));
    EXPECT_EQ(r.lines[1], QLineF(10.5, 0.5, 16.5, 0.5));
    EXPECT_EQ(r.lines[3], QLineF(36.5, 0.5, 39.5, 0.5));
    // The right edge starts where the top one ended, so the corner dash is whole.
    EXPECT_EQ(r.lines[4].p1(), QPointF(39.5, 0.5));
    EXPECT_EQ(r.lines.size(), 4 + 3 + 4 + 3);
}

TEST(DashedBorderTest, UnequalAndDisabledSides) {
    DashedBorder border = DashedBorder::all(side(0xFF0000FF, 1), 6);
    border.top = side(0xFFFF0000, 2);
    border.bottom = BorderSide::none();
    const QList<PaintRecord> records = paintBorder(border, {0, 0, 40, 30});
    ASSERT_EQ(records.size(), 3);  // top, right and left, each its own colour and width
    EXPECT_EQ(records[0].pen.color().rgba(), 0xFFFF0000u);
    EXPECT_EQ(records[0].pen.widthF(), 2);
    EXPECT_EQ(records[0].lines.first().p1(), QPointF(0.5, 1));
    for (const int i : {1, 2}) {
        EXPECT_EQ(records[i].pen.color().rgba(), 0xFF0000FFu);
        for (const QLineF& line : records[i].lines) {
            EXPECT_EQ(line.x1(), line.x2());  // vertical only: the bottom has no dashes at all
        }
    }
}

TEST(DashedBorderTest, RoundedBoxesAndCirclesGoAllTheWayAround) {
    DashedBorder border = DashedBorder::all(side(0xFF00CC55, 2), 4);
    border.top = BorderSide::none();
    // The first enabled side (right) colours the whole rounded outline.
    QList<PaintRecord> records = paintBorder(border, {0, 0, 60, 40}, BoxShape::rectangle, BorderRadius::circular(8));
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].kind, PaintRecord::Kind::path);
    EXPECT_EQ(records[0].pen.color().rgba(), 0xFF00CC55u);
    EXPECT_EQ(records[0].pen.widthF(), 2);
    EXPECT_EQ(records[0].brush.style(), Qt::NoBrush);
    EXPECT_GT(records[0].path.toSubpathPolygons().size(), 10);

    // An explicit zero radius takes the loop: even dashes around the rectangle, no corner halves.
    const DashedBorder even = DashedBorder::all(side(0xFF000000, 1), 5);
    records = paintBorder(even, {0, 0, 41, 41}, BoxShape::rectangle, BorderRadius{});
    ASSERT_EQ(records.size(), 1);
    ASSERT_EQ(records[0].kind, PaintRecord::Kind::path);
    const QList<QPolygonF> dashes = records[0].path.toSubpathPolygons();
    ASSERT_EQ(dashes.size(), 16);  // 160 around: 16 periods of 10
    EXPECT_EQ(dashes[0].first(), QPointF(0.5, 0.5));
    EXPECT_EQ(dashes[0].last(), QPointF(5.5, 0.5));

    // A circle in a 100 x 40 box: the shorter side's diameter, centred.
    records = paintBorder(even, {0, 0, 100, 40}, BoxShape::circle);
    ASSERT_EQ(records.size(), 1);
    for (const QPolygonF& dash : records[0].path.toSubpathPolygons()) {
        for (const QPointF& p : dash) {
            EXPECT_NEAR(std::hypot(p.x() - 50, p.y() - 20), 19.5, 0.15);  // chords of the flattened curve
        }
    }
    // A rounded outline with room for fewer than two periods is drawn solid.
    records = paintBorder(DashedBorder::all(side(0xFF000000, 1), 40), {0, 0, 30, 30}, BoxShape::rectangle,
                          BorderRadius::circular(4));
    ASSERT_EQ(records[0].path.toSubpathPolygons().size(), 1);
}

TEST(DashedBorderTest, OnePixelDashesStayInsideTheBox) {
    QImage image(60, 60, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        DashedBorder::all(side(0xFF000000, 1), 6).paint(painter, QRectF(10, 10, 40, 40));
    }
    const QRect box(10, 10, 40, 40);
    int inked = 0;
    for (int y = 0; y < 60; ++y) {
        for (int x = 0; x < 60; ++x) {
            if (qAlpha(image.pixel(x, y)) == 0) {
                continue;
            }
            ++inked;
            EXPECT_TRUE(box.contains(x, y)) << x << "," << y;
        }
    }
    EXPECT_GT(inked, 60);
    EXPECT_EQ(image.pixel(10, 10), 0xFF000000u);  // every corner is a full dash
    EXPECT_EQ(image.pixel(49, 49), 0xFF000000u);
}

TEST(DashedBorderTest, ScalingDimensionsEqualityAndText) {
    const DashedBorder border = DashedBorder::all(side(0xFF000000, 1), 6);
    EXPECT_EQ(border.scale(1), border);
    const DashedBorder doubled =
        DashedBorder{border.top, border.right, border.bottom, border.left, 6, std::nullopt, 1.5}.scale(2);
    EXPECT_EQ(doubled.dashLength, 12);
    EXPECT_EQ(doubled.resolvedSpace(), 12);
    EXPECT_EQ(doubled.phase, 3);
    EXPECT_EQ(doubled.top.width, 2);
    EXPECT_EQ(DashedBorder::all(side(0xFF000000, 1), 6, 2.0).scale(2).resolvedSpace(), 4);
    EXPECT_EQ(border.scale(0).top.style, BorderStyle::none);

    // An unset space equals one given as the dash length.
    const DashedBorder explicitSpace = DashedBorder::all(side(0xFF000000, 1), 6, 6.0);
    EXPECT_EQ(explicitSpace, border);
    EXPECT_EQ(qHash(explicitSpace), qHash(border));
    EXPECT_FALSE(DashedBorder::all(side(0xFF000000, 1), 6, 5.0) == border);

    // Room taken like a solid border: inside takes the width, centred half of it, outside none.
    EXPECT_EQ(border.dimensions(), QMarginsF(1, 1, 1, 1));
    BorderSide centred = side(0xFF000000, 2);
    centred.strokeAlign = BorderSide::kStrokeAlignCenter;
    BorderSide outside = side(0xFF000000, 2);
    outside.strokeAlign = BorderSide::kStrokeAlignOutside;
    EXPECT_EQ((DashedBorder{centred, outside, BorderSide::none(), border.left, 6, std::nullopt, 0}).dimensions(),
              QMarginsF(1, 1, 0, 0));

    EXPECT_EQ(border.toString(),
              "DashedBorder(all: BorderSide(color: 0xFF000000, width: 1.0, style: BorderStyle.solid, "
              "strokeAlign: -1.0), dashLength: 6.0, space: 6.0)");
    DashedBorder mixed = border;
    mixed.top = BorderSide::none();
    mixed.phase = 1.5;
    EXPECT_EQ(mixed.toString(),
              "DashedBorder(top: BorderSide(color: 0xFF000000, width: 0.0, style: BorderStyle.none, strokeAlign: "
              "-1.0), right: BorderSide(color: 0xFF000000, width: 1.0, style: BorderStyle.solid, strokeAlign: -1.0), "
              "bottom: BorderSide(color: 0xFF000000, width: 1.0, style: BorderStyle.solid, strokeAlign: -1.0), "
              "left: BorderSide(color: 0xFF000000, width: 1.0, style: BorderStyle.solid, strokeAlign: -1.0), "
              "dashLength: 6.0, space: 6.0, phase: 1.5)");
}

}  // namespace
}  // namespace qp
