/*
 * Captures whole labels to PNG and checks the pixels and the data returned with them. Two routes
 * are compared. CaptureDataItem::save with captureWidget gives a thumbnail of the label with its
 * background and pictures, while CaptureDataItem::print with captureWidgetAndPictures gives a page
 * without them and returns the pictures as a separate list. The print route also writes the page's
 * serial text into the capture data it is given, so those tests keep it in a variable and read it
 * after the capture. Both routes are coroutines that await runs to their result.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <functional>

#include "../../widgets/widget_test_support.h"
#include "quillet_pro_pc/render/capture/canvas_to_image_widget.h"
#include "support/event_loop.h"

namespace qp {
namespace {

using test::await;
using test::pngOf;

int countPixels(const QImage& image, const std::function<bool(QColor)>& test) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            n += test(image.pixelColor(x, y));
        }
    }
    return n;
}
// The alpha limit keeps nearly transparent pixels out of the count, whatever colour they store.
bool red(QColor c) { return c.alpha() > 200 && c.red() > 200 && c.green() < 120 && c.blue() < 120; }
// Print pages have a transparent background, and a transparent pixel usually stores black. Without
// the alpha test the empty page would count as ink.
bool ink(QColor c) { return c.alpha() > 128 && qGray(c.rgb()) < 128; }

// Decoding checks that the bytes really are a PNG. The conversion to one fixed format matters
// because QImage equality also compares the format, so equal pixels in two formats would not
// match.
QImage png(const QByteArray& bytes) {
    QImage image = QImage::fromData(bytes, "PNG");
    EXPECT_FALSE(image.isNull());
    return image.convertToFormat(QImage::Format_ARGB32);
}

DrawAttributeItem shape(QRectF box) {
    DrawAttributeItem item;
    item.id = QStringLiteral("shape");
    item.editType = EditType::shape;
    item.origin = box.topLeft();
    item.size = box.size();
    item.color = QColor(Qt::black);
    VEKShapeItem payload;
    payload.shapeType = ShapeType::rectangle;
    payload.strokeWidth = 1;
    item.shapeItem = payload;
    return item;
}

// The angle is in degrees, while the capture returns it in radians. The payload is a plain black 8
// x 8 image, so its place on the label can be tested with a single pixel.
DrawAttributeItem picture(QString id, QRectF box, double angle, bool shown = true) {
    DrawAttributeItem item;
    item.id = std::move(id);
    item.editType = EditType::picture;
    item.origin = box.topLeft();
    item.size = box.size();
    item.angle = angle;
    item.isShow = shown;
    VEKPictureItem payload;
    payload.imageModel.afterDitherImageModel = NpFileImage{pngOf(Qt::black), 8, 8};
    item.pictureItem = payload;
    return item;
}

// The start number is text because its length sets the padding: "007" gives three digits.
DrawAttributeItem serial(QString start, qint64 interval) {
    DrawAttributeItem item;
    item.id = QStringLiteral("serial");
    item.editType = EditType::serialNumber;
    item.origin = {2, 2};
    item.size = {30, 8};
    item.color = QColor(Qt::black);
    VEKSerialNumberItem payload;
    payload.prefixStr = QStringLiteral("N-");
    payload.suffixStr = QStringLiteral("/B");
    payload.startNumber = std::move(start);
    payload.interval = interval;
    item.serialNumberItem = payload;
    VEKTextItem text;
    // This text fits neither the start number nor any page used below, so a capture that failed to
    // replace it would be noticed.
    text.content = QStringLiteral("N-001/B");
    text.textStyle.fontSize = 5;
    text.textStyle.color = QColor(Qt::black);
    item.textItem = text;
    return item;
}

// Five digits are too few for an EAN-13, so this item is drawn with substitute data and the error
// badge.
DrawAttributeItem invalidEan(QPointF at) {
    DrawAttributeItem item;
    item.id = QStringLiteral("code");
    item.editType = EditType::oneCode;
    item.origin = at;
    item.size = {40, 15};
    VEKTextItem text;
    text.content = QStringLiteral("12345");
    text.textStyle.fontSize = 3;
    item.textItem = text;
    VEKCodeItem code;
    code.barCodeType = CodeEncodingType::ean13;
    item.codeItem = code;
    return item;
}

TEST(CanvasCaptureTest, ImageIsTheLabelAtThePixelRatioWhateverTheWindow) {
    struct Case {
        QSizeF label;
        double ratio;
        QSize pixels;
    };
    // Partial pixels are rounded up so that no edge of the label is lost: 40.05 mm x 8 = 320.4
    // becomes 321.
    const Case cases[] = {
        {{50, 30}, 8, {400, 240}},
        {{50, 30}, 12, {600, 360}},
        // Larger than any window: never cut.
        {{300, 200}, 12, {3600, 2400}},
        {{40.05, 30}, 8, {321, 240}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ratio);
        const CanvasGeometry geometry = CanvasGeometry::rectangle(c.label);
        // There are no items here, so the size can come from the label geometry alone and not from
        // what is drawn on it.
        EXPECT_EQ(png(await(CanvasToImageWidget::captureWidget(CaptureDataItem::save({}, geometry, c.ratio)))).size(),
                  c.pixels);
        CaptureDataItem page = CaptureDataItem::print({shape({1, 1, 10, 10})}, geometry, 1, c.ratio);
        EXPECT_EQ(png(await(CanvasToImageWidget::captureWidgetAndPictures(page)).image).size(), c.pixels);
    }
}

TEST(CanvasCaptureTest, PrintPageShowsThePagesSerialTextAndLeavesItInTheCallersItems) {
    const CanvasGeometry geometry = CanvasGeometry::rectangle({40, 12});
    // Page 1 already adds one interval: 7 + 1 x 5 = 12, written 012. Page 3 gives 7 + 3 x 5 = 22,
    // written 022.
    CaptureDataItem first = CaptureDataItem::print({serial(QStringLiteral("007"), 5)}, geometry, 1, 8);
    CaptureDataItem third = CaptureDataItem::print({serial(QStringLiteral("007"), 5)}, geometry, 3, 8);
    const PreviewCanvasItem firstPage = await(CanvasToImageWidget::captureWidgetAndPictures(first));
    const PreviewCanvasItem thirdPage = await(CanvasToImageWidget::captureWidgetAndPictures(third));
    // start + page x interval, padded to the start's length, between prefix and suffix.
    EXPECT_EQ(third.items[0].textItem->content, QStringLiteral("N-022/B"));
    EXPECT_EQ(third.items[0].serialNumberItem->page, 3);
    EXPECT_EQ(first.items[0].textItem->content, QStringLiteral("N-012/B"));
    // The image is the page's text: the same as drawing the changed items, not page 1.
    const QImage expected = CanvasToImageWidget(CaptureDataItem::print(third.items, geometry, 3, 8)).render();
    EXPECT_EQ(png(thirdPage.image), expected.convertToFormat(QImage::Format_ARGB32));
    EXPECT_NE(png(thirdPage.image), png(firstPage.image));
    // Two blank images would pass the equality check above, so this one makes sure that text was
    // drawn.
    EXPECT_GT(countPixels(png(thirdPage.image), ink), 20);
}

TEST(CanvasCaptureTest, PicturesAreReturnedApartWithRectangleAndAngle) {
    const CanvasGeometry geometry = CanvasGeometry::rectangle({60, 40});
    const QList<DrawAttributeItem> items = {picture(QStringLiteral("p1"), {5, 5, 20, 10}, 30), shape({40, 20, 15, 15}),
                                            picture(QStringLiteral("p2"), {30, 2, 8, 8}, 0),
                                            picture(QStringLiteral("hidden"), {0, 30, 8, 8}, 0, false)};
    CaptureDataItem page = CaptureDataItem::print(items, geometry, 1, 8);
    const PreviewCanvasItem captured = await(CanvasToImageWidget::captureWidgetAndPictures(page));
    // The hidden picture is left out and the other two keep their item order, with the shape
    // between them skipped. The test must stop on a wrong size, since the list is indexed below.
    ASSERT_EQ(captured.pictures.size(), 2);
    // The rectangle is the unrotated box in millimetres; whoever places the picture has to apply
    // the angle separately.
    EXPECT_EQ(captured.pictures[0].rect, QRectF(5, 5, 20, 10));
    EXPECT_NEAR(captured.pictures[0].radian, M_PI / 6, 1e-12);
    EXPECT_EQ(captured.pictures[0].imageModel, items[0].pictureItem->imageModel);
    EXPECT_EQ(captured.pictures[1].rect, QRectF(30, 2, 8, 8));
    EXPECT_EQ(captured.pictures[1].radian, 0);

    // The page image has the shape but nothing where the pictures lie; the thumbnail has both.
    const QImage image = png(captured.image);
    // This is the centre of the first picture: (5 + 10, 5 + 5) mm at 8 pixels per millimetre.
    // Turning a picture about its centre leaves that point covered, so the same pixel works for
    // the thumbnail check below.
    EXPECT_EQ(image.pixelColor(15 * 8, 10 * 8).alpha(), 0);
    EXPECT_EQ(image.pixelColor(34 * 8, 6 * 8).alpha(), 0);
    EXPECT_GT(countPixels(image.copy(40 * 8, 20 * 8, 15 * 8, 15 * 8), ink), 100);
    const QImage thumbnail = png(await(CanvasToImageWidget::captureWidget(CaptureDataItem::save(items, geometry, 8))));
    EXPECT_TRUE(ink(thumbnail.pixelColor(15 * 8, 10 * 8)));
    EXPECT_TRUE(ink(thumbnail.pixelColor(34 * 8, 6 * 8)));
}

TEST(CanvasCaptureTest, RoundLabelThumbnailIsTransparentOutsideTheCircle) {
    CanvasGeometry geometry = CanvasGeometry::rectangle({40, 40});
    geometry.shapeType = CanvasShape::circle;
    CanvasBackground background;
    background.type = BackgroundType::color;
    background.colorHex = QStringLiteral("FF3366CC");
    geometry.background = background;
    const QImage image =
        png(await(CanvasToImageWidget::captureWidget(CaptureDataItem::save({shape({0, 0, 40, 40})}, geometry, 10))));
    ASSERT_EQ(image.size(), QSize(400, 400));
    // The point (50, 50) is the telling one. It lies 150 px from the centre both ways, about 212
    // px in all, so it is outside the radius of 200 although well inside the square. The corners
    // also show that the square shape's outline is cut off by the circle.
    for (const QPoint corner : {QPoint(2, 2), QPoint(397, 2), QPoint(2, 397), QPoint(397, 397), QPoint(50, 50)}) {
        EXPECT_EQ(image.pixelColor(corner).alpha(), 0) << corner.x() << "," << corner.y();
    }
    // The colour string is read with alpha first, and the square is drawn as an outline, so the
    // background shows through at the centre.
    EXPECT_EQ(image.pixelColor(200, 200), QColor::fromRgba(0xFF3366CC));
    EXPECT_EQ(image.pixelColor(200, 3).alpha(), 255);

    // A print page leaves the background out.
    CaptureDataItem page = CaptureDataItem::print({}, geometry, 1, 10);
    EXPECT_EQ(png(await(CanvasToImageWidget::captureWidgetAndPictures(page)).image).pixelColor(200, 200).alpha(), 0);
}

TEST(CanvasCaptureTest, InvalidCodeBadgeIsBlackOnWhiteInPrintAndWhiteOnRedInTheThumbnail) {
    const CanvasGeometry geometry = CanvasGeometry::rectangle({50, 25});
    CaptureDataItem page = CaptureDataItem::print({invalidEan({5, 5})}, geometry, 1, 8);
    const QImage print = png(await(CanvasToImageWidget::captureWidgetAndPictures(page)).image);
    const QImage thumbnail =
        png(await(CanvasToImageWidget::captureWidget(CaptureDataItem::save({invalidEan({5, 5})}, geometry, 8))));
    EXPECT_EQ(countPixels(print, red), 0);
    // Having no red would also be true of an empty page, so the print image must contain dark
    // pixels as well.
    EXPECT_GT(countPixels(print, ink), 100);
    EXPECT_GT(countPixels(thumbnail, red), 300);
}

TEST(CanvasCaptureTest, PrintPageGoesToTheDebugSaverUnderItsName) {
    QList<std::pair<QByteArray, QString>> saved;
    // The saver is a shared function object, and this one refers to a local list. It must be a
    // coroutine, hence the co_return.
    CanvasToImageWidget::debugImageSaver() = [&saved](QByteArray png, QString name) -> QCoro::Task<void> {
        saved.append({png, name});
        co_return;
    };
    CaptureDataItem page = CaptureDataItem::print({shape({1, 1, 5, 5})}, CanvasGeometry::rectangle({10, 10}), 1, 8);
    const PreviewCanvasItem captured = await(CanvasToImageWidget::captureWidgetAndPictures(page));
    // Cleared before the first ASSERT, because a failing ASSERT leaves the test at once and later
    // captures would then call a saver whose list is gone.
    CanvasToImageWidget::debugImageSaver() = nullptr;
    ASSERT_EQ(saved.size(), 1);
    // The saver receives the very PNG bytes that are returned to the caller, not a second
    // encoding.
    EXPECT_EQ(saved[0].first, captured.image);
    EXPECT_EQ(saved[0].second, QStringLiteral("preview_canvas"));
}

}  // namespace
}  // namespace qp
