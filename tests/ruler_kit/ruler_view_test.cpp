// Painting one ruler (recorded engine calls and rendered pixels), the ruler view's repaint and
// label-cache rules, and the overlay's layout of rulers and corner pieces.
#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QImage>
#include <QMouseEvent>
#include <QTest>
#include <cmath>
#include <limits>

#include "ruler_kit/ruler_overlay.h"
#include "ruler_kit/ruler_painter.h"
#include "ruler_kit/ruler_widget.h"
#include "support/recording_paint_device.h"

namespace qp {
namespace {

using test::PaintRecord;
using test::RecordingPaintDevice;

// Written as alpha, red, green, blue, the same layout QImage::pixel returns, so pixels compare
// directly.
constexpr QRgb kBorder = 0xFFE6E6E6;
constexpr QRgb kWhite = 0xFFFFFFFF;

// A top ruler of the canvas: 3 px per mm, the paper (20 mm) starting 30 px in.
RulerPaintFields topRuler(double length = 300) {
    RulerPaintFields f;
    f.axis = Qt::Horizontal;
    f.config.anchor = RulerTickAnchor::end;
    // With the scale below, a value of v mm lands on pixel 30 + 3 * v. The paper covers pixels
    // 30..90, and the expected positions in the painter tests follow from this.
    f.origin = 30;
    f.scale = 3;
    f.paperLength = 20;
    // The visible range is in ruler pixels, unlike the highlight, which is in units along the
    // paper.
    f.visibleRange = RulerRange{0, length};
    return f;
}

// The painter is taken by reference because painting changes it: the tests afterwards read its
// lastLength and its label cache.
QList<PaintRecord> record(RulerPainter& painter, QSizeF size) {
    RecordingPaintDevice device(int(size.width()), int(size.height()));
    {
        // The inner block ends the QPainter before the records are read and before the device goes
        // away; a device must outlive the painter active on it.
        QPainter p(&device);
        painter.paint(p, size);
    }
    return device.records();
}

// The tick line drawn at `position` along a horizontal ruler, with the pen it was drawn with.
struct TickLine {
    QLineF line;
    QPen pen;
};
// Returns a copy of the first match, so the result does not depend on the records staying alive.
std::optional<TickLine> tickLineAt(const QList<PaintRecord>& records, double position) {
    for (const PaintRecord& r : records) {
        if (r.kind != PaintRecord::Kind::lines) {
            continue;
        }
        for (const QLineF& line : r.lines) {
            // Requiring equal x at both ends skips the border of a horizontal ruler, which runs
            // along the ruler and not across it.
            if (line.x1() == line.x2() && std::fabs(line.x1() - position) < 1e-9) {
                return TickLine{line, r.pen};
            }
        }
    }
    return std::nullopt;
}

// The text must match exactly. The pointer refers into records and dangles once that list is
// reassigned.
const PaintRecord* textRecord(const QList<PaintRecord>& records, const QString& text) {
    for (const PaintRecord& r : records) {
        if (r.kind == PaintRecord::Kind::text && r.text == text) {
            return &r;
        }
    }
    return nullptr;
}

QImage render(QWidget& w) {
    QImage image(w.size(), QImage::Format_ARGB32);
    // A new QImage holds uninitialised memory, so it is cleared before the widget draws on it.
    image.fill(Qt::transparent);
    w.render(&image);
    return image;
}

// Checks one ruler from back to front: faces, band, ticks, labels, border. The recorded order
// matters because what is drawn later covers what came before.
TEST(RulerPainterTest, FacesBandTicksAndBorderInOrder) {
    RulerPaintFields f = topRuler();
    f.config.style.outOfPaperZone = RulerZoneStyle{QColor(Qt::red), std::nullopt};
    f.config.style.highlightZone.opacity = 0.5;  // so that highlighted ticks can be told apart
    f.highlight = RulerRange{5, 10};             // pixels 45..60
    // No label cache is handed in here; the painter then provides its own.
    RulerPainter painter(f, nullptr);
    const QList<PaintRecord> records = record(painter, {300, 20});
    EXPECT_EQ(painter.lastLength(), 300);

    QList<PaintRecord> rects;
    for (const PaintRecord& r : records) {
        if (r.kind == PaintRecord::Kind::rects) {
            rects.append(r);
        }
    }
    // Three fills are expected in painting order: the whole ruler in the out-of-paper colour, the
    // paper over it, and the highlight band over both.
    ASSERT_EQ(rects.size(), 3);
    EXPECT_EQ(rects[0].rects, QList<QRectF>{QRectF(0, 0, 300, 20)});  // out of paper
    EXPECT_EQ(rects[0].brush.color(), QColor(Qt::red));
    // The paper starts at its origin, 30, and is 20 mm * 3 = 60 px wide.
    EXPECT_EQ(rects[1].rects, QList<QRectF>{QRectF(30, 0, 60, 20)});  // over the paper
    EXPECT_EQ(rects[1].brush.color().rgba(), kWhite);
    EXPECT_EQ(rects[2].rects, QList<QRectF>{QRectF(45, 0, 15, 20)});  // the selected item's band
    // Compared without alpha, because the zone's opacity of 0.5 fades the band as well.
    EXPECT_EQ(rects[2].brush.color().rgb(), QColor::fromRgba(0xFFECFAF2).rgb());

    // Ticks grow from the far edge (anchor end): major 0.3 of the breadth, minor 0.2.
    const std::optional<TickLine> major = tickLineAt(records, 30);
    ASSERT_TRUE(major);
    // The breadth is 20, so a major tick is 0.3 * 20 = 6 long and runs from 20 to 14. The minor
    // tick at 33 is 0.2 * 20 = 4 long and ends at 16.
    EXPECT_EQ(major->line, QLineF(30, 20, 30, 14));
    EXPECT_EQ(major->pen.widthF(), 0.5);
    // A flat cap ends the line exactly at its end point; a square or round one would lengthen the
    // tick by half the pen width.
    EXPECT_EQ(major->pen.capStyle(), Qt::FlatCap);
    EXPECT_EQ(tickLineAt(records, 33)->line, QLineF(33, 20, 33, 16));
    // Ticks exactly at the band's ends take the highlight style; their neighbours do not.
    for (const double p : {45.0, 48.0, 60.0}) {
        EXPECT_NEAR(tickLineAt(records, p)->pen.color().alphaF(), 0.5, 1e-3) << p;
    }
    // These are ticks 4, 11 and -1 mm. The last lies off the paper, where the zone's red
    // background leaves the tick colour alone.
    for (const double p : {42.0, 63.0, 27.0}) {
        EXPECT_EQ(tickLineAt(records, p)->pen.color().rgba(), 0xFF999999u) << p;
    }
    // The label of tick 10 mm at pixel 60 lies inside the band: faded too.
    EXPECT_NEAR(textRecord(records, "10")->pen.color().alphaF(), 0.5, 1e-3);
    // Tick 20 mm is at pixel 90, past the band's end at 60, so its label keeps full opacity.
    EXPECT_EQ(textRecord(records, "20")->pen.color().rgba(), 0xFF999999u);

    // The border comes last so that neither faces nor ticks cover it. Centred on 19.5 with width
    // 1, it fills exactly the pixel row 19.
    const PaintRecord& border = records.last();
    ASSERT_EQ(border.kind, PaintRecord::Kind::lines);
    EXPECT_EQ(border.lines[0], QLineF(0, 19.5, 300, 19.5));
    EXPECT_EQ(border.pen.color().rgba(), kBorder);
    EXPECT_EQ(border.pen.widthF(), 1.0);
}

TEST(RulerPainterTest, BandIsClippedToTheRuler) {
    struct Case {
        RulerRange highlight;
        std::optional<QRectF> band;
    };
    // In pixels the ranges are -30..45, 60..630, 630..930 and -60..-15. The first two are cut to
    // the ruler's 0..300, giving widths 45 and 240; the other two miss it and must leave no band
    // at all.
    for (const Case& c : {Case{{-20, 5}, QRectF(0, 0, 45, 20)}, Case{{10, 200}, QRectF(60, 0, 240, 20)},
                          Case{{200, 300}, std::nullopt}, Case{{-30, -15}, std::nullopt}}) {
        RulerPaintFields f = topRuler();
        f.config.style.highlightZone.opacity = 0.5;
        f.highlight = c.highlight;
        RulerPainter painter(f, nullptr);
        const QList<PaintRecord> records = record(painter, {300, 20});
        QList<QRectF> bands;
        for (const PaintRecord& r : records) {
            // The band is recognised by its colour alone, since its alpha is reduced; the other
            // faces here are not of that colour.
            if (r.kind == PaintRecord::Kind::rects && r.brush.color().rgb() == QColor::fromRgba(0xFFECFAF2).rgb()) {
                bands.append(r.rects);
            }
        }
        if (!c.band) {
            EXPECT_TRUE(bands.isEmpty()) << c.highlight.start;
            // No tick uses the highlight style.
            for (const PaintRecord& r : records) {
                // The highlight's opacity is the one source of transparency in this setup, so an
                // opaque pen in each record shows that no tick or label took that style.
                EXPECT_EQ(r.pen.color().alpha(), 255) << c.highlight.start;
            }
        } else {
            EXPECT_EQ(bands, QList<QRectF>{*c.band}) << c.highlight.start;
        }
    }
}

// In paperRange mode the out-of-paper zone plays no part: its red background is set here just to
// show that it is not painted.
TEST(RulerPainterTest, PaperRangeModeHasOneFace) {
    RulerPaintFields f = topRuler();
    f.config.mode = RulerMode::paperRange;
    f.config.style.outOfPaperZone = RulerZoneStyle{QColor(Qt::red), std::nullopt};
    RulerPainter painter(f, nullptr);
    const QList<PaintRecord> records = record(painter, {300, 20});
    const QList<PaintRecord> rects = [&] {
        QList<PaintRecord> found;
        for (const PaintRecord& r : records) {
            if (r.kind == PaintRecord::Kind::rects) {
                found.append(r);
            }
        }
        return found;
    }();
    ASSERT_EQ(rects.size(), 1);
    EXPECT_EQ(rects[0].brush.color().rgba(), kWhite);
    EXPECT_FALSE(tickLineAt(records, 27));  // before the paper: no ticks
    // Nothing at all for a ruler of no length or breadth.
    RulerPainter empty(topRuler(), nullptr);
    // The same painter is used for both sizes; a zero in either direction must suppress faces and
    // border as well as ticks.
    EXPECT_TRUE(record(empty, {0, 20}).isEmpty());
    EXPECT_TRUE(record(empty, {300, 0}).isEmpty());
}

TEST(RulerPainterTest, LabelsStayInsideTheRuler) {
    // The arguments are the tick position, the label width and the ruler length. The centre is
    // held between width / 2 and length - width / 2, so 98 becomes 100 - 5 = 95. In the last case
    // the upper limit, 4 - 5 = -1, falls below the lower one and the lower one wins.
    EXPECT_EQ(RulerPainter::labelCentre(0, 10, 100), 5);
    EXPECT_EQ(RulerPainter::labelCentre(50, 10, 100), 50);
    EXPECT_EQ(RulerPainter::labelCentre(98, 10, 100), 95);
    EXPECT_EQ(RulerPainter::labelCentre(2, 10, 4), 5);  // shorter than the label: centred at half its width

    // Horizontal, anchor end: label "0" at the ruler's start is moved fully inside, its box dy below the edge.
    RulerPaintFields f = topRuler(100);
    // Tick 0 now sits on pixel 0, where a centred label would lose its left half.
    f.origin = 0;
    RulerPainter start(f, nullptr);
    QList<PaintRecord> records = record(start, {100, 20});
    // The layout is taken from the cache the painter has just drawn with, so the expected numbers
    // use the same font and size as the drawing.
    const RulerLabelLayout zero = start.textLayoutCache()->layout("0", f.config.style.labelStyle);
    const PaintRecord* text = textRecord(records, "0");
    ASSERT_NE(text, nullptr);
    // The record holds the baseline in the painter's coordinates at that moment; mapping it
    // through the transform gives device pixels.
    EXPECT_NEAR(text->transform.map(text->textBaseline).x(), 0, 0.01);
    const QFontMetricsF metrics(zero.font);
    // The label box starts 2 px below the edge. Its height is shared out in the ratio of ascent to
    // descent, which puts the baseline at the ascent's share.
    const double baseline = 2 + zero.height * metrics.ascent() / (metrics.ascent() + metrics.descent());
    EXPECT_NEAR(text->transform.map(text->textBaseline).y(), baseline, 1.0);
    EXPECT_EQ(zero.height, 10);  // font size 10 at line height 1.0
    EXPECT_EQ(zero.font.pixelSize(), 10);

    // Label "10" on the very end of the ruler ends at the end.
    f.origin = 70;
    RulerPainter end(f, nullptr);
    // Reassigning the list invalidates the pointer text taken above; look records up again after
    // this.
    records = record(end, {100, 20});
    const double w10 = end.textLayoutCache()->layout("10", f.config.style.labelStyle).width;
    EXPECT_NEAR(textRecord(records, "10")->textBaseline.x(), 100 - w10, 0.01);

    // Vertical, anchor end (the left ruler): turned to read upwards about its centre (h/2 + dx, c).
    RulerPaintFields v = topRuler(300);
    v.axis = Qt::Vertical;
    RulerPainter vertical(v, nullptr);
    // The size is given as width by height, so the long side of a vertical ruler comes second.
    records = record(vertical, {20, 300});
    const PaintRecord* label = textRecord(records, "10");
    ASSERT_NE(label, nullptr);
    const RulerLabelLayout ten = vertical.textLayoutCache()->layout("10", v.config.style.labelStyle);
    // In a QTransform the text's unit x vector maps to (m11, m12). The pair (0, -1) is a quarter
    // turn anticlockwise on a screen whose y axis points down.
    EXPECT_NEAR(label->transform.m11(), 0, 1e-9);
    EXPECT_NEAR(label->transform.m12(), -1, 1e-9);  // the text's x axis points up the screen
    const QFontMetricsF tenMetrics(ten.font);
    const double baselineFromTop = ten.height * tenMetrics.ascent() / (tenMetrics.ascent() + tenMetrics.descent());
    // The centre is found from the baseline start: half the width along, back up to the top of the
    // box, then half the height down. The transform then turns that point into ruler pixels.
    const QPointF centre = label->transform.map(
        QPointF(label->textBaseline.x() + ten.width / 2, label->textBaseline.y() - baselineFromTop + ten.height / 2));
    EXPECT_NEAR(centre.y(), 60, 0.01);  // tick 10 mm at pixel 60
    EXPECT_NEAR(centre.x(), ten.height / 2, 1.0);
}

TEST(RulerPainterTest, RepaintsOnlyOnChangedInput) {
    const RulerPaintFields base = topRuler();
    const RulerPainter old(base, nullptr);
    // Two painters built separately from equal fields count as unchanged, so the comparison is by
    // value.
    EXPECT_FALSE(RulerPainter(base, nullptr).shouldRepaint(old));
    // Each entry changes one field and must trigger a repaint by itself. A new paint field needs
    // an entry here, or a comparison that overlooks it goes unnoticed.
    const std::function<void(RulerPaintFields&)> changes[] = {
        [](RulerPaintFields& f) { f.axis = Qt::Vertical; },
        [](RulerPaintFields& f) { f.config.unit = RulerUnit::inch; },
        [](RulerPaintFields& f) { f.config.style.tickColor = Qt::black; },
        [](RulerPaintFields& f) { f.origin += 1; },
        [](RulerPaintFields& f) { f.scale = 2; },
        [](RulerPaintFields& f) { f.paperLength = 21; },
        [](RulerPaintFields& f) {
            f.highlight = RulerRange{1, 2};
        },
        [](RulerPaintFields& f) { f.visibleRange = std::nullopt; },
    };
    for (const auto& change : changes) {
        // Starting from base each time keeps earlier changes from hiding a later one that has no
        // effect.
        RulerPaintFields changed = base;
        change(changed);
        EXPECT_TRUE(RulerPainter(changed, nullptr).shouldRepaint(old));
    }
}

// The main extent is the width for a horizontal ruler and the height for a vertical one. Unless it
// is finite and above zero, the whole size collapses to 0 by 0.
TEST(RulerWidgetTest, PaintSizeNeedsABoundedMainExtent) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(RulerWidget::paintSizeFor(Qt::Horizontal, {inf, 20}), QSizeF(0, 0));
    EXPECT_EQ(RulerWidget::paintSizeFor(Qt::Horizontal, {std::nan(""), 20}), QSizeF(0, 0));
    EXPECT_EQ(RulerWidget::paintSizeFor(Qt::Horizontal, {0, 20}), QSizeF(0, 0));
    EXPECT_EQ(RulerWidget::paintSizeFor(Qt::Vertical, {20, inf}), QSizeF(0, 0));
    EXPECT_EQ(RulerWidget::paintSizeFor(Qt::Vertical, {20, 300}), QSizeF(20, 300));
    EXPECT_EQ(RulerWidget::paintSizeFor(Qt::Horizontal, {300, 20}), QSizeF(300, 20));
}

TEST(RulerWidgetTest, KeepsLabelsUntilTheConfigChanges) {
    RulerWidget ruler(topRuler());
    ruler.resize(300, 20);
    const QImage image = render(ruler);
    EXPECT_EQ(image.pixel(150, 19), kBorder);
    // Pixel 166 lies between ticks 45 and 46 mm, at 165 and 168, and clear of the labels at 150
    // and 180. It is past the paper, so the default out-of-paper face is white too.
    EXPECT_EQ(image.pixel(166, 5), kWhite);
    const auto cache = ruler.textLayoutCache();
    // The cache fills while painting, so the count has to be taken after the first render.
    const qsizetype laidOut = cache->size();
    EXPECT_GT(laidOut, 0);
    EXPECT_TRUE(cache->contains("0", ruler.fields().config.style.labelStyle));
    // Repainting at the same zoom lays out no text.
    render(ruler);
    EXPECT_EQ(cache->size(), laidOut);

    const int requests = ruler.repaintRequests();
    ruler.setFields(topRuler());
    // Setting equal fields must not ask for a repaint.
    EXPECT_EQ(ruler.repaintRequests(), requests);

    RulerPaintFields selected = topRuler();
    selected.highlight = RulerRange{2, 8};
    ruler.setFields(selected);
    EXPECT_EQ(ruler.repaintRequests(), requests + 1);
    // A changed highlight repaints the ruler but leaves the config as it was, so the same cache
    // stays with its entries.
    EXPECT_EQ(ruler.textLayoutCache(), cache);
    EXPECT_EQ(cache->size(), laidOut);

    RulerPaintFields inches = selected;
    inches.config.unit = RulerUnit::inch;
    ruler.setFields(inches);
    EXPECT_EQ(ruler.repaintRequests(), requests + 2);
    // A changed config empties the cache in place, which the handle taken earlier can see. Nothing
    // has been rendered since, so it has not been refilled.
    EXPECT_EQ(cache->size(), 0);
}

// A canvas under the overlay that counts presses reaching it.
class PressCounter : public QWidget {
  public:
    using QWidget::QWidget;
    int presses = 0;

  protected:
    // The base handler would ignore the press and let it travel on to the parent; leaving it out
    // keeps the press here, counted once.
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

RulerOverlayFields canvasFields() {
    // At scale 4 the paper covers 200 by 120 px from (40, 60). The selection is in millimetres on
    // the paper: x 5..25 and y 10..18.
    RulerOverlayFields f;
    f.paperSize = QSizeF(50, 30);
    f.scale = 4;
    f.paperOrigin = QPointF(40, 60);
    f.selection = QRectF(5, 10, 20, 8);
    return f;
}

// A shown window holding the overlay, so that resizing it lays the overlay out at once.
struct Host {
    explicit Host(RulerOverlayFields fields, QSize size = {400, 300}) {
        window.resize(400, 300);
        // The window is the overlay's Qt parent and deletes it, so the plain pointer is valid as
        // long as the Host lives.
        overlay = new RulerOverlay(std::move(fields), &window);
        // The overlay gets its own size, apart from the window's, so a test can start it at 0 by
        // 0.
        overlay->setGeometry(QRect(QPoint(0, 0), size));
        window.show();
    }
    QWidget window;
    RulerOverlay* overlay = nullptr;
};

TEST(RulerOverlayTest, ShowsNothingWithoutRoomSidesOrPaper) {
    Host host(canvasFields(), QSize(0, 0));
    RulerOverlay& overlay = *host.overlay;
    EXPECT_TRUE(overlay.stackedChildren().isEmpty());
    overlay.resize(400, 300);
    EXPECT_NE(overlay.rulerOf(RulerOverlaySide::startX), nullptr);
    // Each change starts from fresh canvas fields, so one missing input has to be enough: no
    // sides, no width or a negative height. A bad height removes the top ruler along with the left
    // one.
    for (const auto& change : std::initializer_list<std::function<void(RulerOverlayFields&)>>{
             [](RulerOverlayFields& f) { f.config.sides.clear(); },
             [](RulerOverlayFields& f) { f.paperSize.setWidth(0); },
             [](RulerOverlayFields& f) { f.paperSize.setHeight(-1); }}) {
        RulerOverlayFields f = canvasFields();
        change(f);
        overlay.setFields(f);
        EXPECT_TRUE(overlay.stackedChildren().isEmpty());
    }
}

TEST(RulerOverlayTest, CanvasRulersAndCorner) {
    Host host(canvasFields());
    RulerOverlay& overlay = *host.overlay;
    RulerWidget* left = overlay.rulerOf(RulerOverlaySide::startX);
    RulerWidget* top = overlay.rulerOf(RulerOverlaySide::startY);
    ASSERT_TRUE(left && top);
    EXPECT_EQ(overlay.rulerOf(RulerOverlaySide::endX), nullptr);
    // Both rulers run the full length of their side and so overlap in the 20 by 20 square at the
    // top left, which the corner piece then covers.
    EXPECT_EQ(left->geometry(), QRect(0, 0, 20, 300));
    EXPECT_EQ(top->geometry(), QRect(0, 0, 400, 20));

    const RulerPaintFields& l = left->fields();
    EXPECT_EQ(l.axis, Qt::Vertical);
    EXPECT_EQ(l.config.anchor, RulerTickAnchor::end);
    EXPECT_EQ(l.config.mode, RulerMode::fullScreen);
    EXPECT_EQ(l.origin, 60);
    EXPECT_EQ(l.paperLength, 30);
    EXPECT_EQ(l.scale, 4);
    // The left ruler takes the vertical part of the selection, 10 to 10 + 8, in millimetres from
    // the paper's edge. Its visible range, by contrast, is its own height in pixels.
    EXPECT_EQ(l.highlight, (RulerRange{10, 18}));
    EXPECT_EQ(l.visibleRange, (RulerRange{0, 300}));
    const RulerPaintFields& t = top->fields();
    EXPECT_EQ(t.axis, Qt::Horizontal);
    EXPECT_EQ(t.origin, 40);
    EXPECT_EQ(t.paperLength, 50);
    EXPECT_EQ(t.highlight, (RulerRange{5, 25}));

    RulerCorner* corner = overlay.cornerOf(RulerOverlaySide::startX, RulerOverlaySide::startY);
    ASSERT_NE(corner, nullptr);
    EXPECT_EQ(corner->geometry(), QRect(0, 0, 20, 20));
    // The stacking list runs from bottom to top, so the last entry is the one in front.
    EXPECT_EQ(overlay.stackedChildren().last(), corner);  // above both rulers

    const QImage image = render(overlay);
    EXPECT_EQ(image.pixel(5, 5), kWhite);    // the corner square
    EXPECT_EQ(image.pixel(19, 5), kBorder);  // its right line continues the left ruler's
    EXPECT_EQ(image.pixel(5, 19), kBorder);  // its bottom line continues the top ruler's
    EXPECT_EQ(image.pixel(250, 19), kBorder);
    EXPECT_EQ(image.pixel(19, 250), kBorder);
    // Selected item's band on the top ruler: 40 + 5 * 4 .. 40 + 25 * 4 px.
    EXPECT_EQ(image.pixel(90, 3), 0xFFECFAF2u);
    // Pixel 150 is 27.5 mm: past the band's end at 140 but still on the paper, which reaches 240.
    // Both probes lie between ticks and away from the labels.
    EXPECT_EQ(image.pixel(150, 3), kWhite);
}

TEST(RulerOverlayTest, RebuildRepaintsOnlyWhatChanged) {
    Host host(canvasFields());
    RulerOverlay& overlay = *host.overlay;
    RulerWidget* top = overlay.rulerOf(RulerOverlaySide::startY);
    render(overlay);
    const auto cache = top->textLayoutCache();
    const qsizetype laidOut = cache->size();
    // The later comparison means little unless the first render has put labels into the cache.
    ASSERT_GT(laidOut, 0);
    const int requests = top->repaintRequests();

    overlay.setFields(canvasFields());
    EXPECT_EQ(top->repaintRequests(), requests);

    RulerOverlayFields moved = canvasFields();
    moved.selection = QRectF(1, 1, 2, 2);
    overlay.setFields(moved);
    // The overlay updates the widget it already has; a new one would lose the label cache and the
    // repaint count.
    EXPECT_EQ(overlay.rulerOf(RulerOverlaySide::startY), top);
    EXPECT_EQ(top->repaintRequests(), requests + 1);
    EXPECT_EQ(cache->size(), laidOut);

    // The unit is set on the overlay's fields, not in its config, and must still reach the ruler's
    // config and thereby empty the label cache.
    moved.unit = RulerUnit::inch;
    overlay.setFields(moved);
    EXPECT_EQ(top->fields().config.unit, RulerUnit::inch);
    EXPECT_EQ(cache->size(), 0);
}

TEST(RulerOverlayTest, FourSidesAndTheirCorners) {
    RulerOverlayFields f = canvasFields();
    f.config.sides = {RulerOverlaySide::startX, RulerOverlaySide::endX, RulerOverlaySide::startY,
                      RulerOverlaySide::endY};
    Host host(f);
    RulerOverlay& overlay = *host.overlay;
    RulerWidget* right = overlay.rulerOf(RulerOverlaySide::endX);
    RulerWidget* bottom = overlay.rulerOf(RulerOverlaySide::endY);
    ASSERT_TRUE(right && bottom);
    EXPECT_EQ(right->geometry(), QRect(380, 0, 20, 300));
    // On the right and bottom rulers the start edge is the one facing the canvas, so ticks there
    // also grow from the inner side.
    EXPECT_EQ(right->fields().config.anchor, RulerTickAnchor::start);
    EXPECT_EQ(bottom->geometry(), QRect(0, 280, 400, 20));
    EXPECT_EQ(bottom->fields().config.anchor, RulerTickAnchor::start);

    using S = RulerOverlaySide;
    const RulerBorderStyle line{QColor::fromRgba(kBorder), 1.0};
    // A corner draws a line just where it continues a neighbouring ruler's border. At the top
    // right that is the top ruler's bottom line; at the bottom left it is the left ruler's right
    // line.
    EXPECT_EQ(overlay.cornerOf(S::endX, S::startY)->look().bottom, line);
    EXPECT_EQ(overlay.cornerOf(S::endX, S::startY)->look().right, std::nullopt);
    EXPECT_EQ(overlay.cornerOf(S::startX, S::endY)->look().right, line);
    EXPECT_EQ(overlay.cornerOf(S::startX, S::endY)->look().bottom, std::nullopt);
    EXPECT_EQ(overlay.cornerOf(S::endX, S::endY)->geometry(), QRect(380, 280, 20, 20));
    // Rulers first, then the four corners above them.
    const QList<QWidget*> stacked = overlay.stackedChildren();
    ASSERT_EQ(stacked.size(), 8);
    // The cast gives null for anything but a corner, so positions 4 to 7 must be corners.
    for (int i = 4; i < 8; ++i) {
        EXPECT_NE(qobject_cast<RulerCorner*>(stacked[i]), nullptr);
    }

    // Without a border in the style the corners draw no lines.
    f.config.style.border = std::nullopt;
    overlay.setFields(f);
    EXPECT_EQ(overlay.cornerOf(S::startX, S::startY)->look().right, std::nullopt);
    EXPECT_EQ(overlay.cornerOf(S::startX, S::startY)->look().bottom, std::nullopt);
}

TEST(RulerOverlayTest, PointerInputReachesTheCanvasBeneath) {
    QWidget window;
    window.resize(400, 300);
    auto* canvas = new PressCounter(&window);
    canvas->setGeometry(0, 0, 400, 300);
    // Created after the canvas under the same parent, the overlay is stacked above it and would
    // normally take the clicks.
    auto* overlay = new RulerOverlay(canvasFields(), &window);
    overlay->setGeometry(0, 0, 400, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The click goes to the window, not to a widget, so Qt itself picks the receiver as it does
    // for real input. Sending it to the canvas directly would prove nothing about the overlay.
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(200, 10));  // over the top ruler
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(10, 10));   // over the corner
    EXPECT_EQ(canvas->presses, 2);
}

}  // namespace
}  // namespace qp
