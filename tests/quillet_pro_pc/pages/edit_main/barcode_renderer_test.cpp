/*
 * Checks barcode drawing from the rule table up to the painted item. Rule checks come first:
 * verify and normalize on each kind, then what happens when the generator fails. The middle part
 * renders items through codeItem at print resolution and reads them back with two independent
 * decoders, so the symbols are judged by what a scanner would see. The last part paints into
 * images and measures pixels: the substitute data and its badge, text alignment, margins and
 * scaling. Sizes are in millimetres, and a painter scale or a dots-per-millimetre figure turns
 * them into pixels.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QSvgRenderer>

#include "code_decoders.h"
#include "quillet_pro_pc/render/barcode/barcode_symbology.h"
#include "quillet_pro_pc/render/barcode/render_barcode.h"
#include "quillet_pro_pc/render/barcode/show_code_widget.h"

namespace qp {
namespace {

// PDF417 counts as two-dimensional here, so codeItem gives it the twoCode edit type and a square
// 30 x 30 mm default box, the same as the matrix kinds.
bool isTwoDimensional(CodeEncodingType t) {
    return t == CodeEncodingType::qrCode || t == CodeEncodingType::pdf417 || t == CodeEncodingType::dataMatrix ||
           t == CodeEncodingType::aztec;
}

// Builds the smallest item the code widget can draw: a text part holding the content and a code
// part holding the kind. The id "code" matters, because the scaling test at the end looks up the
// render cache under it.
DrawAttributeItem codeItem(CodeEncodingType type, const QString& content, QSizeF size = {},
                           PTextPosition textPosition = PTextPosition::bottom,
                           CodeTextAlignment alignment = CodeTextAlignment::center) {
    const bool twoD = isTwoDimensional(type);
    DrawAttributeItem item;
    item.id = QStringLiteral("code");
    item.editType = twoD ? EditType::twoCode : EditType::oneCode;
    // QSizeF is empty when either side is zero or negative, and the default argument is such a
    // size. A test that leaves the size out gets 30 x 30 mm or 70 x 18 mm, while a tiny but
    // positive box such as 0.6 x 0.6 mm is kept as given.
    item.size = size.isEmpty() ? (twoD ? QSizeF(30, 30) : QSizeF(70, 18)) : size;
    VEKTextItem text;
    text.content = content;
    text.textStyle.fontSize = 3;
    item.textItem = text;
    VEKCodeItem code;
    code.barCodeType = type;
    code.textPosition = textPosition;
    code.textAlignment = alignment;
    item.codeItem = code;
    return item;
}

// ---- verification, normalisation and names: our own rule table ----

TEST(BarcodeSymbologyTest, VerificationFollowsTheRuleTableNotTheGenerator) {
    struct Case {
        CodeEncodingType type;
        QString data;
        bool valid;
    };
    // The fixed-length kinds accept the data with or without its check digit, but a given digit
    // must be right. For 590123412345 the digits in odd places add up to 17 and those in even
    // places to 22; 17 + 3 x 22 = 83, so the check digit is 7. The form ending in 7 passes and the
    // one ending in 0 fails. Interleaved 2 of 5 encodes digits in pairs, hence the refusal of five
    // digits.
    const Case cases[] = {
        {CodeEncodingType::ean13, QStringLiteral("12345"), false},  // zint would read an add-on
        {CodeEncodingType::ean13, QStringLiteral("590123412345"), true},
        {CodeEncodingType::ean13, QStringLiteral("5901234123457"), true},
        {CodeEncodingType::ean13, QStringLiteral("5901234123450"), false},  // wrong check digit
        {CodeEncodingType::ean13, QStringLiteral("59012341234A"), false},
        {CodeEncodingType::ean8, QStringLiteral("1234567"), true},
        {CodeEncodingType::ean8, QStringLiteral("123456"), false},  // zint would pad it
        {CodeEncodingType::upcA, QStringLiteral("03600029145"), true},
        {CodeEncodingType::upcA, QStringLiteral("036000291452"), true},
        {CodeEncodingType::upcA, QStringLiteral("036000291453"), false},
        {CodeEncodingType::itf25, QStringLiteral("12345"), false},  // zint would pad it
        {CodeEncodingType::itf25, QStringLiteral("123456"), true},
        {CodeEncodingType::itf25, QStringLiteral("12345A"), false},
        {CodeEncodingType::code39, QStringLiteral("ABC-12 $/+%."), true},
        {CodeEncodingType::code39, QStringLiteral("abc"), false},
        {CodeEncodingType::code93, QStringLiteral("abc!"), true},
        {CodeEncodingType::code128, QStringLiteral("Hello 128"), true},
        {CodeEncodingType::code128, QStringLiteral("caf\u00e9"), false},
        {CodeEncodingType::codaBar, QStringLiteral("123-$:/.+"), true},
        {CodeEncodingType::codaBar, QStringLiteral("A123B"), true},
        {CodeEncodingType::codaBar, QStringLiteral("12A3"), false},
        {CodeEncodingType::qrCode, QStringLiteral("标签打印 label"), true},
        {CodeEncodingType::qrCode, QString(3000, QLatin1Char('x')), false},
        {CodeEncodingType::aztec, QStringLiteral("x"), true},
    };
    for (const auto& c : cases) {
        // verify returns an error when the content is refused and nothing when it is accepted, so
        // the result is negated before it is compared with the expected validity.
        EXPECT_EQ(!Barcode::of(c.type).verify(c.data).has_value(), c.valid)
            << Barcode::of(c.type).name().toStdString() << " " << c.data.left(20).toStdString();
    }
    for (auto type : {CodeEncodingType::qrCode, CodeEncodingType::code128, CodeEncodingType::ean13}) {
        EXPECT_TRUE(Barcode::of(type).verify({}).has_value()) << "empty content never verifies";
    }
}

TEST(BarcodeSymbologyTest, NormaliseCompletesTheEanFamilyOnly) {
    EXPECT_EQ(Barcode::of(CodeEncodingType::ean13).normalize("590123412345"), "5901234123457");
    // A wrong check digit is recomputed from the first twelve digits, not kept or refused: the
    // trailing 0 becomes 7. Code that needs to tell the user about a wrong digit has to call
    // verify on the content before normalising it.
    EXPECT_EQ(Barcode::of(CodeEncodingType::ean13).normalize("5901234123450"), "5901234123457");
    EXPECT_EQ(Barcode::of(CodeEncodingType::ean8).normalize("1234567"), "12345670");
    EXPECT_EQ(Barcode::of(CodeEncodingType::upcA).normalize("03600029145"), "036000291452");
    // Content too short to complete comes back unchanged, with no padding and no error, so a
    // normalised string is not by itself proof of valid content.
    EXPECT_EQ(Barcode::of(CodeEncodingType::ean13).normalize("12345"), "12345");
    EXPECT_EQ(Barcode::of(CodeEncodingType::code128).normalize("12345"), "12345");
    // The minimum length leaves out the check digit: 12 of the 13 digits for EAN-13 and 7 of the 8
    // for EAN-8.
    EXPECT_EQ(Barcode::of(CodeEncodingType::ean13).minLength(), 12);
    EXPECT_EQ(Barcode::of(CodeEncodingType::ean8).minLength(), 7);
    EXPECT_EQ(Barcode::of(CodeEncodingType::ean13).name(), "EAN 13");
}

TEST(BarcodeSymbologyTest, GeneratorFailuresAreReportedNotThrown) {
    QList<QString> reported;
    // The reporter is shared by all RenderBarcode users and this lambda holds a reference to a
    // local list. It has to be replaced before the test returns, or a later failure would write to
    // a list that no longer exists.
    RenderBarcode::setErrorReporter([&](const BarcodeError& e) { reported << e.message; });
    QImage image(200, 200, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // A verified linear code in a box too low for bars and text.
    const RenderBarcode tooLow(QStringLiteral("123456"), Barcode::of(CodeEncodingType::code128), Qt::black, true,
                               TextStyle{.fontSize = 5}, 0, CodeTextAlignment::center);
    // The inner check runs inside the outer one, so a single call proves both halves of the
    // contract: paint does not throw, and it returns the error as a value.
    EXPECT_NO_THROW(EXPECT_TRUE(tooLow.paint(painter, QSizeF(40, 4)).has_value()));
    // A matrix item smaller than one millimetre: its SVG box rounds down to nothing.
    ItemRenderContext context;
    EXPECT_NO_THROW(ShowCodeWidget::paint(painter, codeItem(CodeEncodingType::qrCode, "x", QSizeF(0.6, 0.6)), context));
    BarcodeError error;
    // Called directly, toSvg signals failure by an empty result and puts the reason in the error
    // passed as its last argument.
    EXPECT_FALSE(Barcode::of(CodeEncodingType::qrCode).toSvg("x", 0, 0, false, 5, 0, Qt::black, &error));
    EXPECT_FALSE(error.message.isEmpty());
    RenderBarcode::setErrorReporter({});
    // Three calls were made with the reporter installed, yet two reports are expected: one for
    // each of the paint calls, while the direct toSvg call hands its error to the caller.
    EXPECT_EQ(reported.size(), 2);
}

TEST(BarcodeSymbologyTest, SvgHasTheRequestedViewBoxAndDrawsWithQtSvg) {
    const auto svg = Barcode::of(CodeEncodingType::qrCode).toSvg("hello", 20, 20, false, 5, 0, Qt::black);
    // The result is dereferenced below, so the test must stop here if there is no SVG.
    ASSERT_TRUE(svg);
    EXPECT_TRUE(svg->contains("viewBox=\"0 0 20 20\""));
    QSvgRenderer renderer(*svg);
    ASSERT_TRUE(renderer.isValid());
    EXPECT_EQ(renderer.viewBoxF(), QRectF(0, 0, 20, 20));
}

// ---- every kind decodes from a print-resolution drawing ----

struct DecodeCase {
    CodeEncodingType type;
    QString content;
    std::string expected;                     // zxing-cpp
    std::optional<std::string> zbarExpected;  // none: zbar does not read the kind
};

// The parameter is the print resolution in dots per millimetre.
class BarcodeDecodeTest : public ::testing::TestWithParam<double> {};

TEST_P(BarcodeDecodeTest, EveryKindDecodesToItsNormalisedContent) {
    const double dotsPerMm = GetParam();
    // The two expectations differ where the decoders report differently. For Codabar zbar includes
    // the start and stop characters, A and B, around 123456, and it gives UPC-A as a
    // thirteen-digit EAN with a leading 0. The EAN and UPC contents are given without a check
    // digit, so reading one back also proves that it was added. Each matrix kind and PDF417 has a
    // Chinese text as well, to cover content outside Latin-1.
    const DecodeCase cases[] = {
        {CodeEncodingType::qrCode, QStringLiteral("Quillet QR 42"), "Quillet QR 42", "Quillet QR 42"},
        {CodeEncodingType::qrCode, QStringLiteral("标签打印机"), "标签打印机", "标签打印机"},
        {CodeEncodingType::pdf417, QStringLiteral("PDF417 label"), "PDF417 label", std::nullopt},
        {CodeEncodingType::pdf417, QStringLiteral("中文标签"), "中文标签", std::nullopt},
        {CodeEncodingType::dataMatrix, QStringLiteral("DM-2026"), "DM-2026", std::nullopt},
        {CodeEncodingType::dataMatrix, QStringLiteral("数据矩阵"), "数据矩阵", std::nullopt},
        {CodeEncodingType::aztec, QStringLiteral("Aztec 7"), "Aztec 7", std::nullopt},
        {CodeEncodingType::aztec, QStringLiteral("阿兹特克"), "阿兹特克", std::nullopt},
        {CodeEncodingType::code128, QStringLiteral("Quillet-128"), "Quillet-128", "Quillet-128"},
        {CodeEncodingType::code39, QStringLiteral("CODE39 A"), "CODE39 A", "CODE39 A"},
        {CodeEncodingType::code93, QStringLiteral("CODE93"), "CODE93", "CODE93"},
        {CodeEncodingType::ean8, QStringLiteral("1234567"), "12345670", "12345670"},
        {CodeEncodingType::ean13, QStringLiteral("590123412345"), "5901234123457", "5901234123457"},
        {CodeEncodingType::codaBar, QStringLiteral("123456"), "123456", "A123456B"},
        {CodeEncodingType::upcA, QStringLiteral("03600029145"), "036000291452", "0036000291452"},
        {CodeEncodingType::itf25, QStringLiteral("12345678"), "12345678", "12345678"},
    };
    const QString folder = QStringLiteral(QP_ARTIFACT_DIR "/barcodes");
    QDir().mkpath(folder);
    // The running number keeps file names apart when a kind occurs twice, as QR does; the
    // resolution at the end of the name keeps the two parameter runs from overwriting each other.
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(Barcode::of(c.type).name().toStdString() + " " + c.content.toStdString());
        const QImage image = test::renderThresholded(codeItem(c.type, c.content), dotsPerMm);
        // Kept for inspection.
        image.save(
            QStringLiteral("%1/%2_%3_%4.png").arg(folder).arg(index++).arg(Barcode::of(c.type).name()).arg(dotsPerMm));
        // Comparing optionals makes an unreadable image fail as a plain mismatch, with no need to
        // test for a result first.
        EXPECT_EQ(test::decodeZxing(image), std::optional<std::string>(c.expected));
        if (c.zbarExpected) {
            EXPECT_EQ(test::decodeZbar(image), c.zbarExpected);
        }
    }
}

// 8 and 12 dots per millimetre are about 203 and 305 dpi. The coarser one is the harder case,
// since narrow bars get fewer dots.
INSTANTIATE_TEST_SUITE_P(PrintResolutions, BarcodeDecodeTest, ::testing::Values(8.0, 12.0));

// ---- substitutes and the error badge ----

TEST(ShowCodeWidgetTest, InvalidContentDrawsDigitsWithTheBadgeAndEmptyContentASample) {
    struct Case {
        CodeEncodingType type;
        QString content;
        QString data;
        bool badge;
    };
    // Refused content is turned into digits the kind accepts. EAN-13 fills 12345 with zeros up to
    // its twelve data digits, Interleaved 2 of 5 gets one zero to make the count even, and EAN-8
    // cuts eleven digits down to seven. Empty content yields the sample 123456 without a badge,
    // because nothing wrong has been typed yet.
    const Case cases[] = {
        {CodeEncodingType::ean13, "12345", "123450000000", true}, {CodeEncodingType::itf25, "12345", "123450", true},
        {CodeEncodingType::code128, "", "123456", false},         {CodeEncodingType::code39, "ab7", "007", true},
        {CodeEncodingType::ean8, "12345678901", "1234567", true}, {CodeEncodingType::code128, "fine", "fine", false},
    };
    for (const auto& c : cases) {
        const auto plan = ShowCodeWidget::plan(codeItem(c.type, c.content));
        ASSERT_TRUE(plan);
        EXPECT_EQ(*plan, (ShowCodeWidget::CodePlan{c.data, c.badge})) << c.content.toStdString();
    }
    // The EAN-13 substitute gets its check digit from the generator, and still decodes.
    const QImage image = test::renderThresholded(codeItem(CodeEncodingType::ean13, "12345", QSizeF(70, 30)), 8);
    // The badge sits at mid-height over the bars and would spoil the scan. Bars carry the same
    // data at each height, so the top third, about 10 of the 30 mm, is enough to read.
    QImage withoutBadge = image.copy(0, 0, image.width(), image.height() / 3);
    // The plan holds twelve digits, 123450000000. Their weighted sum is (1 + 3 + 5) + 3 x (2 + 4)
    // = 27, so the check digit added on drawing is 3.
    EXPECT_EQ(test::decodeZxing(withoutBadge), std::optional<std::string>("1234500000003"));
    // An item without a code part has no plan at all, which differs from empty content, where a
    // sample is planned.
    EXPECT_FALSE(ShowCodeWidget::plan(DrawAttributeItem{}).has_value());
}

TEST(ShowCodeWidgetTest, BadgeIsWhiteOnRedOnTheCanvasAndBlackOnWhiteInPrint) {
    auto countRed = [](const QImage& image) {
        int red = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // Each comparison adds 0 or 1. The badge red, with 255, 82 and 82, passes the
                // limits; white fails on green and blue, and black fails on red.
                red += c.red() > 200 && c.green() < 120 && c.blue() < 120;
            }
        }
        return red;
    };
    // The five-digit EAN is there to bring up the badge. At 10 pixels per millimetre the 60 x 20
    // mm item fills the 600 x 200 image exactly, so pixel positions can be worked out from
    // millimetres.
    auto draw = [](ShowItemType look) {
        DrawAttributeItem item = codeItem(CodeEncodingType::ean13, "12345", QSizeF(60, 20));
        QImage image(600, 200, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.scale(10, 10);
        ItemRenderContext context;
        context.showItemType = look;
        ShowCodeWidget::paint(painter, item, context);
        return image;
    };
    const QImage canvas = draw(ShowItemType::canvas);
    const QImage print = draw(ShowItemType::print);
    EXPECT_GT(countRed(canvas), 500);
    EXPECT_EQ(countRed(print), 0);
    // The pill's top padding (1 mm above the 3 mm text, centred at y = 100 px) over the bars.
    EXPECT_EQ(print.pixelColor(300, 79), QColor(Qt::white));
    // The text is 30 px high around row 100, so it covers rows 85 to 115, and the padding above it
    // starts at row 75. Row 79 therefore hits the pill's own colour and no glyph, even if the font
    // changes a little.
    EXPECT_EQ(canvas.pixelColor(300, 79), QColor::fromRgba(0xFFFF5252));
}

// ---- text under the bars ----

// The leftmost and rightmost ink columns in a band of rows.
std::pair<int, int> inkColumns(const QImage& image, int top, int bottom) {
    // These start values lie outside the image, so a band without ink returns the width and -1, a
    // first column greater than the last.
    int first = image.width();
    int last = -1;
    for (int y = top; y < bottom; ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // qGray ignores alpha, so a transparent pixel would count as black ink. Images passed
            // in must be filled with white before painting.
            if (qGray(image.pixel(x, y)) < 128) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
        }
    }
    return {first, last};
}

TEST(RenderBarcodeTest, JustifiedTextSpansTheSymbolWidthWithEqualGaps) {
    const double scale = 10;  // px per mm
    auto draw = [&](CodeTextAlignment alignment) {
        QImage image(int(40 * scale), int(20 * scale), QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.scale(scale, scale);
        TextStyle style;
        // A named font: the ink of the outer digits sits this close to the symbol's edges in it,
        // whatever default font the application has at the time.
        style.fontFamily = QStringLiteral("DejaVu Sans");
        style.fontSize = 4;
        style.color = QColor(Qt::black);
        const RenderBarcode render(QStringLiteral("1234"), Barcode::of(CodeEncodingType::code128), Qt::black, true,
                                   style, 1, alignment);
        EXPECT_FALSE(render.paint(painter, QSizeF(40, 20)).has_value());
        return image;
    };
    const QImage justified = draw(CodeTextAlignment::justify);
    // Rows 150 to 199 are the lowest 5 mm, where the 4 mm text stands. The bars must stay out of
    // this band, since they span the symbol and would hide any difference between the alignments.
    const auto [first, last] = inkColumns(justified, int(15 * scale), int(20 * scale));
    EXPECT_LE(first, int(0.6 * scale));
    EXPECT_GE(last, int(39.4 * scale));
    const auto [cFirst, cLast] = inkColumns(draw(CodeTextAlignment::center), int(15 * scale), int(20 * scale));
    // Centred text has to stay within the middle half, columns 100 to 300 of 400, which tells it
    // apart from justified text reaching within 6 px of both edges.
    EXPECT_GT(cFirst, int(10 * scale));
    EXPECT_LT(cLast, int(30 * scale));
    const auto [lFirst, lLast] = inkColumns(draw(CodeTextAlignment::left), int(15 * scale), int(20 * scale));
    EXPECT_LE(lFirst, int(0.6 * scale));
    EXPECT_LT(lLast, int(20 * scale));
}

TEST(ShowCodeWidgetTest, TextPositionNoneHasNoMarginAndBottomKeepsOne) {
    const double scale = 10;
    auto lowestBar = [&](PTextPosition position) {
        DrawAttributeItem item = codeItem(CodeEncodingType::code128, "123456", QSizeF(40, 15), position);
        QImage image(int(40 * scale), int(15 * scale), QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.scale(scale, scale);
        ShowCodeWidget::paint(painter, item, {});
        painter.end();
        // The first column is a bar (start character): how far down it reaches.
        int y = 0;
        // The height is tested before the pixel is read, so a bar that reaches the bottom edge
        // ends the loop at the image height and not with a read outside the image.
        while (y < image.height() && qGray(image.pixel(1, y)) < 128) {
            ++y;
        }
        return y;
    };
    // Without text the bars fill the whole 15 mm box, so all 150 rows are dark.
    EXPECT_EQ(lowestBar(PTextPosition::none), int(15 * scale));
    // Bars end above the text (3 mm) and the bottom margin (at least 1 mm).
    EXPECT_LE(lowestBar(PTextPosition::bottom), int((15 - 3 - 1) * scale));
}

TEST(ShowCodeWidgetTest, MatrixSymbolFromARoundedDownSvgIsScaledUpToFitItsBox) {
    const double scale = 10;
    DrawAttributeItem item = codeItem(CodeEncodingType::qrCode, "20.7", QSizeF(20.7, 20.7));
    // The image is 22 mm wide, a little more than the item, so a symbol drawn too large would show
    // in the measurement and not be cut off at the edge.
    QImage image(int(22 * scale), int(22 * scale), QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.scale(scale, scale);
    ItemRenderCache cache;
    ItemRenderContext context;
    context.cache = &cache;
    ShowCodeWidget::paint(painter, item, context);
    painter.end();
    // The cached key shows the size the SVG was made for: 20.7 mm is rounded down to 20.
    ASSERT_TRUE(cache.entry("code").codeKey);
    EXPECT_EQ(cache.entry("code").codeKey->size, QSizeF(20, 20));
    const auto [first, last] = inkColumns(image, 0, image.height());
    // Both columns are inclusive, hence the + 1. The box is 20.7 mm or 207 px wide; a symbol drawn
    // at the rounded size would give 200 and miss the tolerance of 2.
    EXPECT_NEAR(last - first + 1, 207, 2);
}

}  // namespace
}  // namespace qp
