// Dash patterns along paths, the guide outlines, painting, and the shared cache of dashed outlines.
#include "shape_painter/shape_painter.h"

#include <gtest/gtest.h>

#include <QImage>
#include <cmath>

#include "shape_painter/dash_path.h"
#include "support/recording_paint_device.h"

namespace qp {
namespace {

using test::PaintRecord;
using test::RecordingPaintDevice;

// Each subpath of a dashed path as its (start, end) distance along a horizontal line from x = 0.
QList<std::pair<double, double>> piecesAlongX(const QPainterPath& path) {
    QList<std::pair<double, double>> pieces;
    for (const QPolygonF& piece : path.toSubpathPolygons()) {
        pieces.append({piece.first().x(), piece.last().x()});
    }
    return pieces;
}

QPainterPath horizontalLine(double length) {
    QPainterPath path;
    path.moveTo(0, 0);
    path.lineTo(length, 0);
    return path;
}

using Pieces = QList<std::pair<double, double>>;

TEST(DashPathTest, PatternsAlongALine) {
    struct Case {
        QList<double> pattern;
        double length;
        Pieces pieces;
    };
    const Case cases[] = {
        {{4}, 20, {{0, 4}, {8, 12}, {16, 20}}},   // one element: equal dashes and gaps
        {{0, 5}, 20, {}},                         // the only positive element always falls on a gap
        {{3, 1}, 10, {{0, 3}, {4, 7}, {8, 10}}},  // the last dash is cut at the end
        // An odd pattern swaps roles on every second repetition: dash 3, gap 1, dash 2, gap 3, dash 1, gap 2 ...
        {{3, 1, 2}, 15, {{0, 3}, {4, 6}, {9, 10}, {12, 15}}},
        {{2, -1, 0, 3}, 12, {{0, 2}, {5, 7}, {10, 12}}},  // elements not above 0 are skipped without moving
    };
    for (const Case& c : cases) {
        const QPainterPath dashed = DashPath::dashStylePath(horizontalLine(c.length), c.pattern);
        EXPECT_EQ(piecesAlongX(dashed), c.pieces) << c.pattern.size();
    }
    // Nothing to dash with: the path itself.
    const QPainterPath line = horizontalLine(20);
    for (const QList<double>& solid : {QList<double>{}, QList<double>{0, 0}, QList<double>{-1, -4}}) {
        EXPECT_EQ(DashPath::dashStylePath(line, solid), line);
    }
}

TEST(DashPathTest, EveryContourStartsThePatternAfresh) {
    QPainterPath path = horizontalLine(6);
    path.moveTo(0, 10);
    path.lineTo(6, 10);
    const QList<QPolygonF> pieces = DashPath::dashStylePath(path, {4}).toSubpathPolygons();
    ASSERT_EQ(pieces.size(), 2);
    EXPECT_EQ(pieces[0], QPolygonF({QPointF(0, 0), QPointF(4, 0)}));
    EXPECT_EQ(pieces[1], QPolygonF({QPointF(0, 10), QPointF(4, 10)}));

    // Round a closed square of side 10 from its top-left corner: the dash turns the corner and the
    // closing edge is dashed too.
    QPainterPath square;
    square.addRect(0, 0, 10, 10);
    const QList<QPolygonF> around = DashPath::dashStylePath(square, {12, 6}).toSubpathPolygons();
    ASSERT_EQ(around.size(), 3);
    EXPECT_EQ(around[0], QPolygonF({QPointF(0, 0), QPointF(10, 0), QPointF(10, 2)}));
    EXPECT_EQ(around[1], QPolygonF({QPointF(10, 8), QPointF(10, 10), QPointF(0, 10)}));
    EXPECT_EQ(around[2].first(), QPointF(0, 4));
    EXPECT_EQ(around[2].last(), QPointF(0, 0));
}

TEST(ShapePainterTest, Outlines) {
    ShapePainter p;
    p.shape = GuideShape::line;
    EXPECT_EQ(p.outlineFor({40, 0}).toSubpathPolygons().first(), QPolygonF({QPointF(0, 0), QPointF(40, 0)}));
    p.axis = Qt::Vertical;
    EXPECT_EQ(p.outlineFor({40, 10}).toSubpathPolygons().first(), QPolygonF({QPointF(20, 0), QPointF(20, 10)}));

    p.shape = GuideShape::roundedRectangle;
    p.cornerRadius = 100;  // more than half the shorter side: a stadium of radius 10
    QPainterPath stadium;
    stadium.addRoundedRect(QRectF(0, 0, 40, 20), 10, 10);
    EXPECT_EQ(p.outlineFor({40, 20}), stadium);
    p.cornerRadius = -3;
    QPainterPath plain;
    plain.addRect(QRectF(0, 0, 40, 20));
    EXPECT_EQ(p.outlineFor({40, 20}), plain);

    p.shape = GuideShape::ellipse;
    EXPECT_EQ(p.outlineFor({40, 20}).boundingRect(), QRectF(0, 0, 40, 20));

    // The triangle alone is inset by half the stroke; a negative stroke insets it by 0.
    p.shape = GuideShape::triangle;
    p.strokeWidth = 4;
    EXPECT_EQ(p.outlineFor({40, 20}).toSubpathPolygons().first(),
              QPolygonF({QPointF(20, 2), QPointF(2, 18), QPointF(38, 18), QPointF(20, 2)}));
    p.strokeWidth = -4;
    EXPECT_EQ(p.outlineFor({40, 20}).toSubpathPolygons().first(),
              QPolygonF({QPointF(20, 0), QPointF(0, 20), QPointF(40, 20), QPointF(20, 0)}));
}

TEST(ShapePainterTest, PaintsTheDashedOutlineWithAStrokeOnly) {
    DashPathCache::instance().clear();
    ShapePainter p;
    p.shape = GuideShape::line;
    p.color = QColor::fromRgba(0xFF00CC55);
    p.strokeWidth = -2;
    p.dashPattern = {4};
    RecordingPaintDevice device(20, 10);
    {
        QPainter painter(&device);
        p.paint(painter, {20, 10});
        EXPECT_FALSE(painter.testRenderHint(QPainter::Antialiasing));  // the painter's state is restored
    }
    const QList<PaintRecord> paths = device.ofKind(PaintRecord::Kind::path);
    ASSERT_EQ(paths.size(), 1);
    EXPECT_EQ(paths[0].pen.color(), p.color);
    EXPECT_EQ(paths[0].pen.widthF(), 0);
    EXPECT_EQ(paths[0].pen.capStyle(), Qt::FlatCap);
    EXPECT_EQ(paths[0].pen.joinStyle(), Qt::MiterJoin);
    EXPECT_EQ(paths[0].brush.style(), Qt::NoBrush);
    EXPECT_EQ(paths[0].path.toSubpathPolygons().size(), 3);  // dashes at 0, 8 and 16

    // Real pixels: a 2 px dashed line across a 20 x 10 image.
    p.strokeWidth = 2;
    QImage image(20, 10, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        p.paint(painter, {20, 10});
    }
    EXPECT_EQ(image.pixel(2, 5), 0xFF00CC55u);
    EXPECT_EQ(qAlpha(image.pixel(6, 5)), 0);  // a gap
    EXPECT_EQ(qAlpha(image.pixel(2, 2)), 0);  // never filled
}

TEST(ShapePainterTest, EqualityAndRepaint) {
    ShapePainter a;
    a.dashPattern = {4, 2};
    ShapePainter b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    EXPECT_FALSE(b.shouldRepaint(a));
    b.dashPattern = {4, 2, 0};
    EXPECT_TRUE(b.shouldRepaint(a));
    b = a;
    b.cornerRadius = 1;
    EXPECT_TRUE(b.shouldRepaint(a));
}

TEST(DashPathCacheTest, SharedByEqualPaintersAndBoundedLeastRecentlyUsed) {
    DashPathCache& cache = DashPathCache::instance();
    cache.clear();
    ShapePainter a;
    a.shape = GuideShape::ellipse;
    a.dashPattern = {3, 3};
    const ShapePainter twin = a;
    QImage image(100, 100, QImage::Format_ARGB32);
    {
        QPainter painter(&image);
        a.paint(painter, {50, 40});
        twin.paint(painter, {50, 40});
    }
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_TRUE(cache.contains(twin, {50, 40}));

    // 63 more sizes fill the cache; touching the first keeps it when a 65th pair arrives.
    for (int i = 1; i < 64; ++i) {
        cache.pathFor(a, QSizeF(i, i));
    }
    EXPECT_EQ(cache.size(), 64u);
    cache.pathFor(twin, {50, 40});
    cache.pathFor(a, QSizeF(500, 500));
    EXPECT_EQ(cache.size(), 64u);
    EXPECT_TRUE(cache.contains(a, {50, 40}));
    EXPECT_FALSE(cache.contains(a, {1, 1}));  // the least recently used went
    EXPECT_TRUE(cache.contains(a, {2, 2}));
    // The cached path is the dashed outline.
    EXPECT_EQ(cache.pathFor(a, {50, 40}), DashPath::dashStylePath(a.outlineFor({50, 40}), a.dashPattern));
    cache.clear();
}

}  // namespace
}  // namespace qp
