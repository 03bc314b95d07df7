/*
 * Builds single label items, paints them off screen and judges the result by sampling or counting
 * dark and white pixels. The helpers at the top make items with fixed ids and sizes in mm, and
 * paintItem turns one into an image through CanvasCaseItemWidget, the same entry point for text,
 * dates, shapes, pictures and materials. Where work should be reused, a test passes an
 * ItemRenderCache in the context and reads its counters instead of pixels. Dates take their time
 * from a clock in the context, while a hand-driven tick source stands in for the timer. The
 * closing tests run stored picture inputs through the fuzz body and the decoder.
 */
#include "quillet_pro_pc/render/item_renderers.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <QBuffer>
#include <QImageReader>
#include <QPainter>

#include "../../widgets/widget_test_support.h"
#include "fluxon_module/canvas/vek_text_item.h"
#include "quillet_pro_pc/render/canvas_case_item_widget.h"
#include "text_layout_core/scaled_text_layout.h"

namespace qp {
namespace {

using test::pngOf;

// A 30 x 10 mm item becomes 300 x 100 px, and the tests below multiply mm by this to find the
// pixel they sample.
constexpr double kScale = 10;  // px per mm

// The item painted alone at its own box on white, kScale px per mm.
QImage paintItem(const DrawAttributeItem& item, const ItemRenderContext& context = {}, QColor ground = Qt::white) {
    // Rounded up so that a box with a fractional pixel size keeps its last, partly covered row and
    // column.
    QImage image(int(std::ceil(item.size.width() * kScale)), int(std::ceil(item.size.height() * kScale)),
                 QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so counts would be meaningless without this fill.
    image.fill(ground);
    QPainter painter(&image);
    painter.scale(kScale, kScale);
    // Works on a copy so the caller's item keeps its origin. With the origin at zero the box
    // starts at the image's top left corner; an item placed at (5, 13) mm would otherwise be drawn
    // partly outside an image of only its own size.
    DrawAttributeItem placed = item;
    placed.origin = {};
    CanvasCaseItemWidget::paint(painter, placed, context);
    return image;
}

// A default QRect is null and means the whole image. QRect's bottom() and right() are the last row
// and column inside it, hence the <= in both loops. An area must lie within the image, as
// pixelColor is not valid outside it.
int countPixelsOfRenderers(const QImage& image, const std::function<bool(QColor)>& test, QRect area = {}) {
    if (area.isNull()) {
        area = image.rect();
    }
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            n += test(image.pixelColor(x, y));
        }
    }
    return n;
}
// The alpha test matters because a fully transparent pixel has grey value 0 and would otherwise
// count as dark. Pixels between the limits of dark and white, such as soft glyph edges, count as
// neither.
bool dark(QColor c) { return qGray(c.rgb()) < 128 && c.alpha() > 128; }
bool white(QColor c) { return c.red() > 230 && c.green() > 230 && c.blue() > 230; }

// The id is fixed, so a test that puts two of these items in one cache has to rename one.
DrawAttributeItem textItem(const QString& content, QSizeF size = {30, 10}) {
    DrawAttributeItem item;
    item.id = QStringLiteral("text");
    item.editType = EditType::text;
    item.size = size;
    item.color = QColor(Qt::black);
    VEKTextItem text;
    text.content = content;
    text.textStyle.fontSize = 6;
    text.textStyle.color = QColor(Qt::black);
    item.textItem = text;
    return item;
}

// Passing a corner does not mean it is drawn: the shape type decides whether the radius is used,
// and the rectangle test relies on that.
DrawAttributeItem shapeItem(ShapeType type, QSizeF size, double stroke, double corner = -1) {
    DrawAttributeItem item;
    item.id = QStringLiteral("shape");
    item.editType = EditType::shape;
    item.size = size;
    item.color = QColor(Qt::black);
    VEKShapeItem shape;
    shape.shapeType = type;
    shape.strokeWidth = stroke;
    shape.roundedCorner = corner;
    item.shapeItem = shape;
    return item;
}

// ---- dates ----

class ManualTicks : public DateTickSource {
  public:
    void addListener(const Listener& l) override { listeners.push_back(l); }
    void removeListener(const Listener& l) override { std::erase(listeners, l); }
    // Runs over a copy of the list, because a listener may add or remove listeners while it is
    // called, which would invalidate the iteration over the member itself.
    void tick() {
        const auto copy = listeners;
        for (const auto& l : copy) {
            (*l)();
        }
    }
    std::vector<Listener> listeners;
};

// Built on a text item, so it carries both a text and a date part. The stored 2020 text lies far
// from the 2026 clock of the test, which makes it plain which of the two was shown.
DrawAttributeItem dateItem(bool live) {
    DrawAttributeItem item = textItem(QStringLiteral("2020/01/01 00:00:00"), {50, 10});
    item.id = QStringLiteral("date");
    item.editType = EditType::date;
    VEKDateItem date;
    date.isRealTime = live;
    item.dateItem = date;
    return item;
}

TEST(ItemRenderersTest, LiveDateFollowsTheClockAndTicksOnlyWhileLive) {
    QDateTime now(QDate(2026, 3, 1), QTime(10, 0, 0));
    ItemRenderContext context;
    // Captures now by reference, so moving the variable forward is enough to change the time seen
    // by the next paint.
    context.clock = [&] { return now; };
    ManualTicks ticks;
    QStringList repainted;
    // Declared after ticks and repainted, so it is destroyed first; it unregisters from ticks on
    // the way out and its callback writes to repainted.
    LiveDateRefresher refresher(ticks, [&](const QString& id) { repainted << id; });

    DrawAttributeItem live = dateItem(true);
    // The plain text item goes in as well, to show that it is not reported: the tick below asks
    // for a repaint of "date" alone.
    refresher.sync({live, textItem("x")});
    EXPECT_EQ(ticks.listeners.size(), 1u);
    const QImage before = paintItem(live, context);
    // The clock moves before the tick, the order in which a repaint started by the tick would find
    // the new time.
    now = now.addSecs(1);
    ticks.tick();
    EXPECT_EQ(repainted, QStringList{"date"});
    EXPECT_EQ(TextContainerWidget::shownText(live, now), "2026/03/01 10:00:01");
    EXPECT_NE(paintItem(live, context), before);

    // Turning the live setting off stops the ticks; a non-live date shows its stored text.
    const DrawAttributeItem fixed = dateItem(false);
    // The new list replaces the earlier one. With no live date left in it, the listener is
    // dropped.
    refresher.sync({fixed});
    EXPECT_TRUE(ticks.listeners.empty());
    const QImage still = paintItem(fixed, context);
    now = now.addSecs(60);
    EXPECT_EQ(paintItem(fixed, context), still);
    EXPECT_EQ(TextContainerWidget::shownText(fixed, now), "2020/01/01 00:00:00");

    // Registers again after having stopped, so stopping is not final, and there is again exactly
    // one listener.
    refresher.sync({live});
    EXPECT_EQ(ticks.listeners.size(), 1u);
}

TEST(ItemRenderersTest, RefresherUnregistersWhenItGoes) {
    ManualTicks ticks;
    {
        // The inner scope ends the refresher while ticks lives on. A listener left behind would
        // call into a destroyed object at the next tick.
        LiveDateRefresher refresher(ticks, [](const QString&) {});
        refresher.sync({dateItem(true)});
        EXPECT_EQ(ticks.listeners.size(), 1u);
    }
    EXPECT_TRUE(ticks.listeners.empty());
}

// ---- text ----

TEST(ItemRenderersTest, ReverseTextIsCutOutOfABlockInBothLayouts) {
    for (const TextCalcMode mode : {TextCalcMode::legacy, TextCalcMode::scaled}) {
        SCOPED_TRACE(int(mode));
        DrawAttributeItem normal = textItem(QStringLiteral("HELLO"));
        normal.textItem->sizeCalcMode = mode;
        // Copied after the layout mode is set, so the pair differs in reverseWrite alone.
        DrawAttributeItem reverse = normal;
        reverse.reverseWrite = true;
        // Normal text: black glyphs on white; most of the box stays white.
        const QImage n = paintItem(normal);
        // 300 x 100 px gives 30000, so more than 15000 must be white here and dark in the reversed
        // picture. The lower limit of 50 shows that glyphs were drawn at all, without depending on
        // the font.
        const int total = n.width() * n.height();
        EXPECT_GT(countPixelsOfRenderers(n, white), total / 2);
        EXPECT_GT(countPixelsOfRenderers(n, dark), 50);
        // Reverse text on white paper: the block is black and the glyphs let the paper through.
        const QImage r = paintItem(reverse);
        EXPECT_GT(countPixelsOfRenderers(r, dark), total / 2);
        EXPECT_GT(countPixelsOfRenderers(r, white), 50);
    }
}

TEST(ItemRenderersTest, TextLayoutIsKeptAcrossPaintsAtAnyZoom) {
    ItemRenderCache cache;
    ItemRenderContext context;
    context.cache = &cache;
    DrawAttributeItem scaled = textItem(QStringLiteral("zoom"));
    scaled.textItem->sizeCalcMode = TextCalcMode::scaled;
    DrawAttributeItem legacy = textItem(QStringLiteral("pan"));
    // The cache is trimmed by item id, so the two items need different ones to be kept and dropped
    // separately.
    legacy.id = QStringLiteral("legacy");
    for (double zoom : {0.5, 1.0, 3.0}) {
        QImage image(200, 200, QImage::Format_ARGB32);
        QPainter painter(&image);
        // Pan and zoom both change from round to round, since neither may cause a new layout.
        painter.translate(17 * zoom, 5);
        painter.scale(zoom, zoom);
        CanvasCaseItemWidget::paintAll(painter, {scaled, legacy}, context);
    }
    // Two items painted at three zooms give 2 layouts, not 6, in either layout mode.
    EXPECT_EQ(cache.counters().textLayouts, 2);
    legacy.textItem->content = QStringLiteral("changed");
    QImage image(200, 200, QImage::Format_ARGB32);
    QPainter painter(&image);
    CanvasCaseItemWidget::paintAll(painter, {scaled, legacy}, context);
    // Only the item with new content is laid out again, taking the count from 2 to 3; the
    // unchanged one is still served from the cache.
    EXPECT_EQ(cache.counters().textLayouts, 3);
    cache.retainOnly({QStringLiteral("legacy")});
    EXPECT_EQ(cache.size(), 1);
}

// ---- shapes ----

TEST(ItemRenderersTest, RectangleKeepsSquareCornersAndOnlyARoundedRectangleUsesTheRadius) {
    const QSizeF box(30, 20);
    const double stroke = 1;
    // The outline's corner lies at the inner inset (1 + stroke / 2) from the box corner.
    const int corner = int((1 + stroke / 2) * kScale);
    // The same radius of 4 is given to both types, so only the type can explain the different
    // corners. The sampled point is pixel (15, 15), as 1 + 0.5 mm is 1.5 mm.
    const QImage rect = paintItem(shapeItem(ShapeType::rectangle, box, stroke, 4));
    EXPECT_TRUE(dark(rect.pixelColor(corner, corner)));
    const QImage rounded = paintItem(shapeItem(ShapeType::roundedRectangle, box, stroke, 4));
    // A 4 mm arc passes about 1.66 mm from the square corner, 4 x (sqrt 2 - 1), which is more than
    // the half stroke of 0.5 mm, so this pixel stays paper.
    EXPECT_TRUE(white(rounded.pixelColor(corner, corner)));
    EXPECT_TRUE(dark(rounded.pixelColor(int(box.width() * kScale / 2), corner)));
}

TEST(ItemRenderersTest, CircleInANonSquareBoxIsAnEllipse) {
    const QSizeF box(40, 20);
    const QImage image = paintItem(shapeItem(ShapeType::circle, box, 1));
    const int inset = int(1.5 * kScale);
    // Touches the inset area's left and top edges at their middles, not its corner.
    EXPECT_TRUE(dark(image.pixelColor(inset, image.height() / 2)));
    // The box is twice as wide as high. A true circle would reach the top middle but stay well
    // away from the left edge, so the two dark points together prove an ellipse.
    EXPECT_TRUE(dark(image.pixelColor(image.width() / 2, inset)));
    EXPECT_TRUE(white(image.pixelColor(inset, inset)));
    EXPECT_TRUE(white(image.pixelColor(image.width() / 2, image.height() / 2)));
}

TEST(ItemRenderersTest, TriangleHasNoInsetOtherShapesKeepOnePlusHalfTheStroke) {
    // With a stroke of 2 the three results are 0 for the triangle, half the stroke (1) for the
    // line, and 1 plus half the stroke (2) for the ellipse.
    EXPECT_EQ(ShowShapeWidget::innerInset(VEKShapeItem{.strokeWidth = 2, .shapeType = ShapeType::triangle}), 0);
    EXPECT_EQ(ShowShapeWidget::innerInset(VEKShapeItem{.strokeWidth = 2, .shapeType = ShapeType::line}), 1);
    EXPECT_EQ(ShowShapeWidget::innerInset(VEKShapeItem{.strokeWidth = 2, .shapeType = ShapeType::ellipse}), 2);
    const QSizeF box(20, 20);
    const QImage triangle = paintItem(shapeItem(ShapeType::triangle, box, 1));
    // The base is stroked along the box's bottom edge.
    EXPECT_GT(countPixelsOfRenderers(triangle, dark, QRect(0, triangle.height() - 3, triangle.width(), 3)), 20);
    const QImage rect = paintItem(shapeItem(ShapeType::rectangle, box, 1));
    // Nothing within 1 mm of the box's edge.
    EXPECT_EQ(countPixelsOfRenderers(rect, dark, QRect(0, 0, rect.width(), int(kScale) - 1)), 0);
    // The outline's middle lies 1.5 mm in and the stroke reaches 0.5 mm outwards, so ink starts at
    // 10 px. Checking 9 px leaves one pixel for edge smoothing.
    EXPECT_EQ(countPixelsOfRenderers(rect, dark, QRect(0, 0, int(kScale) - 1, rect.height())), 0);
}

TEST(ItemRenderersTest, ShapePainterMapping) {
    // The dash list {0, -1} has no usable lengths and yields an empty pattern, meaning a solid
    // line, while {2, 1} below passes through unchanged. The radius of 3 survives only for the
    // rounded rectangle; the plain one gets 0.
    const ShapePainter solid = buildShapePainter(Qt::red, {0, -1}, ShapeType::roundedRectangle, 3, 0.5);
    EXPECT_EQ(solid.shape, GuideShape::roundedRectangle);
    EXPECT_EQ(solid.cornerRadius, 3);
    EXPECT_TRUE(solid.dashPattern.isEmpty());
    EXPECT_EQ(buildShapePainter(Qt::red, {}, ShapeType::rectangle, 3, 1).cornerRadius, 0);
    EXPECT_EQ(buildShapePainter(Qt::red, {}, ShapeType::circle, 3, 1).shape, GuideShape::ellipse);
    EXPECT_EQ(buildShapePainter(Qt::red, {}, ShapeType::line, 3, 1).shape, GuideShape::line);
    EXPECT_EQ(buildShapePainter(Qt::red, {2, 1}, ShapeType::triangle, 3, 1).dashPattern, (QList<double>{2, 1}));
}

// ---- pictures and materials ----

DrawAttributeItem pictureItemOfRenderers(std::optional<QByteArray> dithered) {
    // With nullopt the dithered image stays unset, which is a different case from bytes that
    // cannot be decoded. The test below covers both.
    DrawAttributeItem item;
    item.id = QStringLiteral("picture");
    item.editType = EditType::picture;
    item.size = {10, 10};
    VEKPictureItem picture;
    if (dithered) {
        picture.imageModel.afterDitherImageModel = NpFileImage{*dithered, 8, 8};
    }
    item.pictureItem = picture;
    return item;
}

TEST(ItemRenderersTest, PictureShowsItsDitheredBytesStretchedAndNothingWithoutThem) {
    ItemRenderCache cache;
    ItemRenderContext context;
    context.cache = &cache;
    const QImage image = paintItem(pictureItemOfRenderers(pngOf(Qt::black)), context);
    EXPECT_EQ(countPixelsOfRenderers(image, dark), image.width() * image.height());
    // A second, separately built item with the same id and bytes must reuse the first decode, so
    // the counter stays at 1.
    paintItem(pictureItemOfRenderers(pngOf(Qt::black)), context);
    EXPECT_EQ(cache.counters().pictureDecodes, 1);
    for (const auto& bytes : {std::optional<QByteArray>(), std::optional<QByteArray>(QByteArray("not a picture"))}) {
        const QImage none = paintItem(pictureItemOfRenderers(bytes));
        EXPECT_EQ(countPixelsOfRenderers(none, white), none.width() * none.height());
    }
}

TEST(ItemRenderersTest, PictureDecoderRefusesOversizedPicturesBeforeDecoding) {
    // A valid PNG header announcing 40000 x 40000 pixels, with the pixel data of 1 x 1.
    QByteArray header = pngOf(Qt::black, {1, 1});
    // In a PNG the width starts at byte 16 and the height at byte 20, both as four bytes with the
    // highest first. 00 00 9C 40 is 40000.
    for (int at : {16, 20}) {
        header[at] = 0;
        header[at + 1] = 0;
        header[at + 2] = char(0x9C);
        header[at + 3] = 0x40;
    }
    // The checksum covers the chunk type at byte 12 and the 13 data bytes after it, 17 in all, and
    // is stored at byte 29. It must be renewed or the header would be rejected as damaged, not as
    // too large.
    const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef*>(header.constData() + 12), 17));
    for (int i = 0; i < 4; ++i) {
        header[29 + i] = char((crc >> (24 - 8 * i)) & 0xFF);
    }
    QBuffer probe(&header);
    probe.open(QIODevice::ReadOnly);
    // Shows that Qt itself accepts the header and reads the size from it, so the refusal below is
    // due to the size.
    ASSERT_EQ(QImageReader(&probe).size(), QSize(40000, 40000));
    EXPECT_TRUE(ItemPictureDecoder::decodePicture(header).isNull());
    EXPECT_FALSE(ItemPictureDecoder::decodePicture(pngOf(Qt::red)).isNull());
}

TEST(ItemRenderersTest, MaterialDrawsItsLoadedDrawingAndNothingWhenMissing) {
    DrawAttributeItem item;
    item.id = QStringLiteral("decal");
    item.editType = EditType::decal;
    item.size = {10, 5};
    item.materialItem = VEKMaterialItem{};
    const QImage missing = paintItem(item);
    EXPECT_EQ(countPixelsOfRenderers(missing, white), missing.width() * missing.height());
    item.materialItem->svgOriginalBytes =
        QByteArray(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 4 4"><rect width="4" height="4"/></svg>)");
    // The box is 100 x 50 px and more than 4500 of its 5000 pixels must be dark. A square drawing
    // that kept its proportions would cover only 2500.
    const QImage drawn = paintItem(item);
    // Stretched to the whole (non-square) box.
    EXPECT_GT(countPixelsOfRenderers(drawn, dark), drawn.width() * drawn.height() * 9 / 10);
    item.materialItem->svgOriginalBytes = QByteArray("<svg");
    EXPECT_NO_FATAL_FAILURE(paintItem(item));
}

TEST(ItemRenderersTest, ItemIsTurnedAboutItsCentre) {
    DrawAttributeItem bar = shapeItem(ShapeType::line, {20, 4}, 1);
    bar.origin = {5, 13};
    bar.angle = 90;
    QImage image(300, 300, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.scale(kScale, kScale);
    // Painted directly, because paintItem would reset the origin. Turned by 90 degrees, the 20 x 4
    // mm box covers 13 to 17 mm across and 5 to 25 mm down; pixel (80, 150) would be on the line
    // if it were not turned.
    CanvasCaseItemWidget::paint(painter, bar, {});
    painter.end();
    // The centre is (15, 15) mm: a vertical line through it.
    EXPECT_TRUE(dark(image.pixelColor(150, 100)));
    EXPECT_TRUE(dark(image.pixelColor(150, 200)));
    EXPECT_TRUE(white(image.pixelColor(80, 150)));
}

}  // namespace
}  // namespace qp

#include "item_picture_fuzz_body.h"
#include "support/fuzz_replay.h"

namespace qp {
namespace {

// The body returns false when a decoded picture exceeds the side or pixel caps, and draws what
// loads as a drawing into a 24 x 24 image.
TEST(ItemPictureFuzzReplay, CorpusAndRegressions) {
    EXPECT_GE(test::replayFuzzInputs(QStringLiteral("item_pictures"), fuzz::readItemPicture), 6);
}

TEST(ItemPictureHostile, OversizedPicturesAreRefusedAndDrawingsLoad) {
    EXPECT_TRUE(
        ItemPictureDecoder::decodePicture(test::fixtureBytes("item_pictures/fuzz_corpus/png-40000-square-header.png"))
            .isNull());
    EXPECT_NE(ItemPictureDecoder::loadDrawing(test::fixtureBytes("item_pictures/fuzz_corpus/decal.svg")), nullptr);
}

}  // namespace
}  // namespace qp
