// PDF pages as pictures: page sizes, opening with passwords, rendering and the failures, on files
// written by QPdfWriter, Ghostscript and qpdf.
#include "norvo_picture/dithers/pdf_utils.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QFile>
#include <cmath>
#include <limits>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "dither_test_support.h"
#include "norvo_picture/utils/np_logger.h"
#include "pdf_test_support.h"
#include "support/byte_test_util.h"
#include "support/event_loop.h"

namespace qp {
namespace {

using test::await;
using test::errorOf;
using test::kPdfFixtures;
using test::kProtectedPassword;
using test::PasswordScript;
using test::scriptedPasswords;

// Decodes the PNG bytes with their alpha channel kept: IMREAD_UNCHANGED leaves four channels,
// where the default mode would drop alpha and give three. The bytes are copied into a vector
// because imdecode takes its input as an OpenCV array. Bytes that do not decode give an empty Mat,
// so callers check the type or size before reading pixels.
cv::Mat decodeUnchanged(const NpFileImage& image) {
    const std::vector<uchar> bytes(image.fileBytes.begin(), image.fileBytes.end());
    return cv::imdecode(bytes, cv::IMREAD_UNCHANGED);
}

// Takes the position as fractions of the width and height, x first, while at() wants the row
// first. Both fractions must stay below 1, because 1 would index one past the last row or column.
// On a 600 x 300 picture (0.2, 0.2) reads column 120, row 60.
cv::Vec4b pixelAt(const cv::Mat& bgra, double fx, double fy) {
    return bgra.at<cv::Vec4b>(static_cast<int>(fy * bgra.rows), static_cast<int>(fx * bgra.cols));
}

// Channel order is blue, green, red, alpha. Alpha is 255 in both colours, so a comparison with
// either one also requires the pixel to be opaque.
const cv::Vec4b kWhite(255, 255, 255, 255);
const cv::Vec4b kBlack(0, 0, 0, 255);

// Every pixel opaque.
bool allOpaque(const cv::Mat& bgra) {
    // The picture must have four channels, as channels[3] is read unchecked. Alpha is split off
    // first because minMaxLoc works on a single channel; 255 is the top of the 8-bit range, so a
    // minimum of 255 means no pixel is lower.
    std::vector<cv::Mat> channels;
    cv::split(bgra, channels);
    double lowest = 0;
    cv::minMaxLoc(channels[3], &lowest);
    return lowest == 255;
}

// The script is shared: the provider made by scriptedPasswords holds the same object, so a test
// can read the count of requests or refill the answers after the PdfUtils was built. An empty list
// answers each request with no password.
std::shared_ptr<PasswordScript> script(QList<std::optional<QString>> answers) {
    auto s = std::make_shared<PasswordScript>();
    s->answers = std::move(answers);
    return s;
}

// --- sizes ---------------------------------------------------------------------------------------

TEST(PdfPageSizes, ContainOrLessInFitsWithoutEnlargingAndKeepsTheRatio) {
    using SizeContainsIn::containOrLessIn;
    // Sizes inside the 2000 x 2000 box, its edge included, stay as they are; larger ones shrink by
    // one factor for both sides. For example 3000 x 1000 is scaled by 2000/3000 to 2000 x 666.67.
    const struct {
        QSizeF in;
        QSizeF out;
    } cases[] = {
        {{100, 50}, {100, 50}},
        {{2000, 2000}, {2000, 2000}},
        {{3000, 1000}, {2000, 2000.0 / 3}},
        {{1000, 3000}, {2000.0 / 3, 2000}},
        {{4000, 3000}, {2000, 1500}},
        {{3000, 4000}, {1500, 2000}},  // capped by the width first, still too tall
    };
    for (const auto& c : cases) {
        const QSizeF got = containOrLessIn(c.in);
        EXPECT_DOUBLE_EQ(got.width(), c.out.width()) << c.in.width() << "x" << c.in.height();
        EXPECT_DOUBLE_EQ(got.height(), c.out.height()) << c.in.width() << "x" << c.in.height();
    }
    // Ten widths by nine heights, growing by different factors so that the ratios vary from wide
    // to tall. The box limit allows a tiny rounding error, but the comparison with the input
    // allows none: a size must not grow even by rounding.
    for (double w = 50; w < 9000; w *= 1.7) {
        for (double h = 50; h < 9000; h *= 1.9) {
            const QSizeF got = containOrLessIn({w, h});
            EXPECT_LE(got.width(), 2000 + 1e-9);
            EXPECT_LE(got.height(), 2000 + 1e-9);
            EXPECT_LE(got.width(), w);
            EXPECT_LE(got.height(), h);
            // The tolerance is scaled by the ratio itself, so very wide and very tall pages are
            // held to the same relative precision.
            EXPECT_NEAR(got.width() / got.height(), w / h, 1e-9 * w / h);
        }
    }
}

TEST(PdfPageSizes, BitmapSizesOfKnownPages) {
    // Pages are scaled at 300 dpi, then shrunk to fit 2000 x 2000, and fractions of a pixel are
    // cut off, not rounded. US Letter would be 2550 x 3300, so it shrinks to 1545.45 x 2000 and
    // gives 1545 x 2000. A page 0.1 pt wide makes 0.42 pixel and so has no bitmap: the expected {}
    // is the invalid default QSize, also used for zero and NaN sides.
    const struct {
        const char* name;
        QSizeF points;
        QSize bitmap;
    } cases[] = {
        {"A4", {595.28, 841.89}, {1414, 2000}},
        {"whole-point A4", {595, 842}, {1413, 2000}},
        {"US Letter", {612, 792}, {1545, 2000}},
        {"2 x 1 in", {144, 72}, {600, 300}},
        {"4 x 6 in (height just below 1800)", {288, 432}, {1200, 1799}},
        {"capped by the width", {1000, 200}, {2000, 400}},
        {"narrower than a pixel", {0.1, 72}, {}},
        {"no width", {0, 72}, {}},
        {"not a number", {std::numeric_limits<double>::quiet_NaN(), 72}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PdfPageRender::sizesOf(c.points).bitmap, c.bitmap) << c.name;
    }
    // The dpi is the one left after shrinking: 2000 pixels over 841.89 pt is 2000 * 72 / 841.89 =
    // 171.04. The size in millimetres comes from the points alone: 595.28 / 72 * 25.4 = 210.0.
    const PdfPageRender::Sizes a4 = PdfPageRender::sizesOf({595.28, 841.89});
    EXPECT_NEAR(a4.dpi, 171.04, 0.01);
    EXPECT_NEAR(a4.sizeMm.width(), 210.0, 0.01);

    // QtPdf's single-precision 595.28 read as it comes would lose the last row; the adapter's
    // shortest decimal gives the page its own size back.
    const double w = static_cast<float>(595.28);
    // Widened back to double, the values carry the single-precision error. The scaled height then
    // lands just under 2000 and is cut to 1999.
    const double h = static_cast<float>(841.89);
    EXPECT_EQ(PdfPageRender::sizesOf({w, h}).bitmap, QSize(1414, 1999));
    // Exact equality is intended: the result must be the same double as the literal, or the size
    // calculation could again fall on the wrong side of a whole pixel.
    EXPECT_EQ(PdfNumbers::singlePrecisionDecimal(w), 595.28);
    EXPECT_EQ(PdfNumbers::singlePrecisionDecimal(h), 841.89);
}

// --- rendering -----------------------------------------------------------------------------------

class PdfRenderTest : public ::testing::Test {
  protected:
    // The tests count log lines, so every level has to be on. The level is shared by the whole
    // process, which is why it is saved here and put back in TearDown.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        previousLevel = NPLogger::level();
        NPLogger::setLevel(NPLogger::Level::all);
    }
    void TearDown() override { NPLogger::setLevel(previousLevel); }

    QTemporaryDir dir;
    // Initialised because GoogleTest runs TearDown even when SetUp stopped at its assertion,
    // before the level was saved.
    NPLogger::Level previousLevel{};
};

TEST_F(PdfRenderTest, PagesOfEverySizeComeBackInPageOrderOnOpaqueWhite) {
    // A black square from 10 % to 30 % of each side; nothing else.
    const auto square = [](QSizeF points) {
        // The size is captured by value: writePdf calls this function only after square has
        // returned, when its parameter is gone.
        return test::PdfTestPage{points, [points](QPainter& p) {
                                     p.fillRect(QRectF(points.width() * 0.1, points.height() * 0.1,
                                                       points.width() * 0.2, points.height() * 0.2),
                                                Qt::black);
                                 }};
    };
    const QString path = test::writePdf(
        dir, "sizes.pdf",
        {square({612, 792}), square({144, 72}), square({288, 432}), square({1000, 200}), square({595, 842})});
    // The five sizes all differ, so a page returned in the wrong place fails the size check at its
    // index.
    const QList<QSize> expected{{1545, 2000}, {600, 300}, {1200, 1799}, {2000, 400}, {1413, 2000}};

    test::LogCapture log;
    auto passwords = script({});
    PdfUtils pdf(path, scriptedPasswords(passwords));
    const QList<NpPdfPage> pages = await(pdf.renderAllPdfPages());
    ASSERT_EQ(pages.size(), expected.size());
    for (qsizetype i = 0; i < pages.size(); ++i) {
        const NpFileImage& image = pages[i].image;
        EXPECT_EQ(image.type, NpFileImageType::png);
        EXPECT_EQ(QSize(image.width, image.height), expected[i]) << "page " << i;
        const cv::Mat bgra = decodeUnchanged(image);
        // This must stop the test on failure, because the pixel reads below treat each element as
        // four bytes and would misread any other type.
        ASSERT_EQ(bgra.type(), CV_8UC4) << "page " << i;
        EXPECT_EQ(QSize(bgra.cols, bgra.rows), expected[i]) << "page " << i;
        EXPECT_TRUE(allOpaque(bgra)) << "page " << i;
        // The point (0.2, 0.2) is the centre of the square, well away from its blended edges. The
        // first and last pixels are checked as well, to show that the white background reaches the
        // outermost rows and columns.
        EXPECT_EQ(pixelAt(bgra, 0.2, 0.2), kBlack) << "page " << i;
        EXPECT_EQ(pixelAt(bgra, 0.7, 0.7), kWhite) << "page " << i;
        EXPECT_EQ(pixelAt(bgra, 0, 0), kWhite) << "page " << i;
        EXPECT_EQ(bgra.at<cv::Vec4b>(bgra.rows - 1, bgra.cols - 1), kWhite) << "page " << i;
    }
    EXPECT_EQ(passwords->asked, 0);

    // Each rendered page logs one line with its original size and one with its render time, so
    // five pages give five of each. The lines are matched by their exact text, including the space
    // after the colon, and a change of wording in the renderer has to be made here too.
    int sizeLines = 0;
    int timeLines = 0;
    for (const QString& line : log.lines()) {
        sizeLines += line.contains(QStringLiteral("页面原始大小：")) ? 1 : 0;
        timeLines += (line.contains(QStringLiteral("渲染时间： ")) && line.endsWith(QStringLiteral("ms"))) ? 1 : 0;
    }
    EXPECT_EQ(sizeLines, 5);
    EXPECT_EQ(timeLines, 5);
}

TEST_F(PdfRenderTest, GhostscriptA4PageAndItsPasswordProtectedCopy) {
    // The bar spans x 72..272 pt and y 720..770 pt from the bottom of the 595.28 x 841.89 pt page.
    const auto barCentre = [](const cv::Mat& m) {
        // PDF y runs up from the bottom and picture rows run down from the top, hence 841.89 - 745
        // for the bar's middle. In the 1414 x 2000 bitmap this is row 230, column 408.
        return m.at<cv::Vec4b>(static_cast<int>((841.89 - 745) / 841.89 * m.rows),
                               static_cast<int>(172 / 595.28 * m.cols));
    };
    PdfUtils plain(kPdfFixtures + "/a4_page.pdf", scriptedPasswords(script({})));
    const QList<NpPdfPage> pages = await(plain.renderAllPdfPages());
    ASSERT_EQ(pages.size(), 1);
    EXPECT_EQ(QSize(pages[0].image.width, pages[0].image.height), QSize(1414, 2000));
    const cv::Mat page = decodeUnchanged(pages[0].image);
    EXPECT_EQ(barCentre(page), kBlack);
    EXPECT_EQ(pixelAt(page, 0.5, 0.9), kWhite);
    EXPECT_TRUE(allOpaque(page));

    // The third answer must stay unused: two requests show that asking goes on after a wrong
    // password and ends with the right one.
    auto passwords = script({QStringLiteral("wrong"), kProtectedPassword, QStringLiteral("never asked")});
    PdfUtils locked(kPdfFixtures + "/a4_page_protected.pdf", scriptedPasswords(passwords));
    const QList<NpPdfPage> unlocked = await(locked.renderAllPdfPages());
    EXPECT_EQ(passwords->asked, 2);
    ASSERT_EQ(unlocked.size(), 1);
    const cv::Mat same = decodeUnchanged(unlocked[0].image);
    ASSERT_EQ(same.size(), page.size());
    // NORM_INF is the largest difference in any channel of any pixel, so 0 means identical
    // pictures. It needs equal sizes, which the assertion above ensures.
    EXPECT_EQ(cv::norm(same, page, cv::NORM_INF), 0);
}

// The argument of renderPdfPages is the last page index, inclusive: 0 renders one page and -1
// none. An empty range is settled before anything is opened, so no password is asked for.
TEST_F(PdfRenderTest, EmptyRangesGiveEmptyListsAndIndexesOutsideThePagesFail) {
    auto passwords = script({kProtectedPassword});
    PdfUtils locked(kPdfFixtures + "/a4_page_protected.pdf", scriptedPasswords(passwords));
    EXPECT_TRUE(await(locked.renderPdfPages(-1)).isEmpty());
    EXPECT_FALSE(locked.isOpen());
    EXPECT_EQ(passwords->asked, 0);

    // The script holds a single password, so these calls must share one opening: an index out of
    // range must leave the document usable for the getPdfPage(0) below.
    EXPECT_THROW(await(locked.renderPdfPages(1)), std::out_of_range);
    EXPECT_THROW(await(locked.getPdfPage(-1)), std::out_of_range);
    const PdfPage first = await(locked.getPdfPage(0));
    EXPECT_EQ(first.pointSize, QSizeF(595.28, 841.89));

    PdfUtils empty(kPdfFixtures + "/no_pages.pdf", scriptedPasswords(script({})));
    EXPECT_EQ(await(empty.pageCount()), 0);
    EXPECT_TRUE(await(empty.renderAllPdfPages()).isEmpty());
}

TEST_F(PdfRenderTest, APageWithoutBitmapFailsTheWholeCall) {
    // The second page is a tenth of a point wide: less than one pixel.
    const QString path = test::writeFile(
        dir, "thin.pdf",
        test::handWrittenPdf({"/MediaBox [0 0 144 72]", "/MediaBox [0 0 0.1 72]", "/MediaBox [0 0 72 72]"}));
    test::LogCapture log;
    PdfUtils pdf(path, scriptedPasswords(script({})));
    // One failing page discards the good ones too: the call throws and gives no partial list. The
    // object stays usable, as the next call renders the first page alone.
    EXPECT_EQ(errorOf([&] { await(pdf.renderAllPdfPages()); }), "render pdf page failed");
    EXPECT_EQ(await(pdf.renderPdfPages(0)).size(), 1);
    // The failed page still logs its render time.
    int timeLines = 0;
    for (const QString& line : log.lines()) {
        timeLines += line.contains(QStringLiteral("渲染时间： ")) ? 1 : 0;
    }
    // Three lines come from the first call, which also renders the page after the failing one, and
    // one from the second call.
    EXPECT_EQ(timeLines, 4);
}

// --- opening -------------------------------------------------------------------------------------

TEST_F(PdfRenderTest, PasswordAnswersThatGiveUpFailAndTheNextUseAsksAgain) {
    const QString lockedPath = kPdfFixtures + "/a4_page_protected.pdf";

    // A wrong password leads to another request, while no answer means giving up, which ends in
    // the password error. Nothing stays open afterwards.
    auto passwords = script({QStringLiteral("wrong"), std::nullopt});
    PdfUtils pdf(lockedPath, scriptedPasswords(passwords));
    EXPECT_EQ(errorOf([&] { await(pdf.pageCount()); }), "Failed to load PDF document IncorrectPassword");
    EXPECT_EQ(passwords->asked, 2);
    EXPECT_FALSE(pdf.isOpen());

    // Refills the script that the provider already holds. The count carries on, so the third
    // request shows that the failed opening was not remembered and the next use started a new one.
    passwords->answers = {kProtectedPassword};
    EXPECT_EQ(await(pdf.pageCount()), 1);
    EXPECT_EQ(passwords->asked, 3);
    EXPECT_TRUE(pdf.isOpen());

    // A provider that fails ends the opening with its own failure.
    auto cancelling = script({QStringLiteral("!")});
    PdfUtils cancelled(lockedPath, scriptedPasswords(cancelling));
    EXPECT_EQ(errorOf([&] { await(cancelled.pageCount()); }), "password dialog cancelled");
    EXPECT_FALSE(cancelled.isOpen());

    // No provider at all: the password error stands.
    PdfUtils without(lockedPath, nullptr);
    EXPECT_EQ(errorOf([&] { await(without.pageCount()); }), "Failed to load PDF document IncorrectPassword");
}

TEST_F(PdfRenderTest, OtherOpenErrorsNameTheQtPdfError) {
    const QByteArray whole = test::readFile(kPdfFixtures + "/a4_page.pdf");
    // A FIFO would hold the opening until something writes into it: like a directory, it is no file.
    const QString fifo = dir.filePath("fifo.pdf");
    // Owner-only access is enough. The call takes the path as bytes in the file system's encoding,
    // hence encodeName.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const struct {
        const char* name;
        QString path;
        std::string error;
    } cases[] = {
        {"missing", dir.filePath("missing.pdf"), "Failed to load PDF document FileNotFound"},
        {"truncated", test::writeFile(dir, "truncated.pdf", whole.left(40)),
         "Failed to load PDF document InvalidFileFormat"},
        {"not a PDF", test::writeFile(dir, "note.pdf", "just some text\n"),
         "Failed to load PDF document InvalidFileFormat"},
        {"directory", dir.path(), "Failed to load PDF document FileNotFound"},
        {"FIFO", fifo, "Failed to load PDF document FileNotFound"},
    };
    for (const auto& c : cases) {
        auto passwords = script({});
        PdfUtils pdf(c.path, scriptedPasswords(passwords));
        EXPECT_EQ(errorOf([&] { await(pdf.renderAllPdfPages()); }), c.error) << c.name;
        // These failures have nothing to do with a password, so the provider must not be asked,
        // even though one is set.
        EXPECT_EQ(passwords->asked, 0) << c.name;
        EXPECT_FALSE(pdf.isOpen()) << c.name;
    }
}

TEST_F(PdfRenderTest, OverlappingFirstUsesOpenOnceAndDisposeMakesTheNextUseOpenAgain) {
    auto passwords = script({kProtectedPassword, kProtectedPassword});
    PdfUtils pdf(kPdfFixtures + "/a4_page_protected.pdf", scriptedPasswords(passwords));
    // QCoro tasks start running when called, so the first opening is already waiting for its
    // password when the second call comes in. The script answers only after a turn of the event
    // loop, which keeps the two overlapped; the second must join that opening and not ask again.
    auto first = pdf.pageCount();
    auto second = pdf.pageCount();
    EXPECT_EQ(await(std::move(first)), 1);
    EXPECT_EQ(await(std::move(second)), 1);
    EXPECT_EQ(passwords->asked, 1);

    await(pdf.dispose());
    EXPECT_FALSE(pdf.isOpen());
    await(pdf.dispose());  // nothing open: nothing to do

    // Disposing also forgets the accepted password: the new opening takes the script's second
    // answer.
    EXPECT_EQ(await(pdf.pageCount()), 1);
    EXPECT_EQ(passwords->asked, 2);
}

TEST_F(PdfRenderTest, PagesInTurnArriveInPageOrderEachWithThePixelsItsPngDecodesTo) {
    const std::vector<QSizeF> points{{144, 72}, {612, 792}, {288, 432}, {72, 144}, {1000, 200}};
    std::vector<test::PdfTestPage> pages;
    for (const QSizeF& p : points) {
        pages.push_back({p, [p](QPainter& painter) {
                             painter.fillRect(QRectF(p.width() * 0.1, p.height() * 0.1, 20, 10), Qt::black);
                         }});
    }
    PdfUtils pdf(test::writePdf(dir, "five.pdf", pages), nullptr);
    QList<int> indexes;
    QList<QSize> sizes;
    // The sink is a coroutine, and what its lambda captures lives in the lambda object, not in the
    // coroutine. It is therefore a named local that outlives the awaited render.
    PdfPageSink sink = [&](NpPdfPage page, DecodedPicture pixels, int index, int count) -> QCoro::Task<bool> {
        EXPECT_EQ(count, 5);
        indexes << index;
        sizes << QSize(page.image.width, page.image.height);
        const cv::Mat decoded = decodeUnchanged(page.image);
        EXPECT_TRUE(pixels && pixels->type() == CV_8UC4 && pixels->size() == decoded.size()) << "page " << index;
        // A plain if guards the comparison because the ASSERT macros contain a return statement,
        // which a coroutine does not allow. Without it a null picture would be dereferenced, or
        // norm would throw on unequal sizes.
        if (pixels && pixels->size() == decoded.size()) {
            EXPECT_EQ(cv::norm(*pixels, decoded, cv::NORM_INF), 0) << "page " << index;
        }
        co_return true;
    };
    await(pdf.renderPdfPagesInTurn(sink));
    EXPECT_EQ(indexes, QList<int>({0, 1, 2, 3, 4}));
    EXPECT_EQ(sizes, QList<QSize>({{600, 300}, {1545, 2000}, {1200, 1799}, {300, 600}, {2000, 400}}));
}

TEST_F(PdfRenderTest, PagesInTurnStopWhenNoMoreAreWantedOrAtTheFirstFailingPage) {
    // The third page of the second document is a tenth of a point wide: less than one pixel.
    const QString six =
        test::writeFile(dir, "six.pdf", test::handWrittenPdf(QList<QByteArray>(6, "/MediaBox [0 0 72 72]")));
    const QString thin = test::writeFile(
        dir, "thin.pdf",
        test::handWrittenPdf({"/MediaBox [0 0 72 72]", "/MediaBox [0 0 72 72]", "/MediaBox [0 0 0.1 72]",
                              "/MediaBox [0 0 72 72]", "/MediaBox [0 0 72 72]"}));
    const struct {
        const char* name;
        QString path;
        int wanted;  // pages the sink takes before it wants no more
        QList<int> handed;
        std::string error;
        int measured;  // pages asked of the helper at most: two beyond the last one handed on
    } cases[] = {
        {"stopped after two pages", six, 2, {0, 1}, "<no exception>", 4},
        {"every page wanted", six, 6, {0, 1, 2, 3, 4, 5}, "<no exception>", 6},
        {"third page fails", thin, 5, {0, 1}, "render pdf page failed", 4},
    };
    // Wanting n pages means the sink returns false on its nth call: with 2 wanted it answers true,
    // then false. Asking two pages ahead allows at most 2 + 2 = 4 measured pages there, and the
    // same in the failing document, where two pages were handed on before the third failed.
    for (const auto& c : cases) {
        test::LogCapture log;
        PdfUtils pdf(c.path, nullptr);
        QList<int> handed;
        PdfPageSink sink = [&](NpPdfPage, DecodedPicture, int index, int) -> QCoro::Task<bool> {
            handed << index;
            co_return handed.size() < c.wanted;
        };
        EXPECT_EQ(errorOf([&] { await(pdf.renderPdfPagesInTurn(sink)); }), c.error) << c.name;
        EXPECT_EQ(handed, c.handed) << c.name;
        // The pages asked for ahead when the sink stops are dropped; none after them is asked for.
        await(pdf.dispose());
        int measured = 0;
        for (const QString& line : log.lines()) {
            measured += line.contains(QStringLiteral("页面原始大小：")) ? 1 : 0;
        }
        // How far the asking ahead got depends on timing, so only bounds are checked. The lower
        // one holds because a page is measured before it is handed on.
        EXPECT_LE(measured, c.measured) << c.name;
        EXPECT_GE(measured, c.handed.size()) << c.name;
    }
}

TEST_F(PdfRenderTest, TheObjectMayGoWhileItsRenderRuns) {
    const QString path = test::writePdf(dir, "one.pdf", {{{144, 72}, nullptr}});
    // Declared outside the block so that the task outlives the PdfUtils. The render has started by
    // the time the block ends, so whatever it still needs must be kept alive by the render itself
    // and not by the destroyed object.
    QCoro::Task<QList<NpPdfPage>> rendering;
    {
        PdfUtils pdf(path, scriptedPasswords(script({})));
        rendering = pdf.renderAllPdfPages();
    }
    const QList<NpPdfPage> pages = await(std::move(rendering));
    ASSERT_EQ(pages.size(), 1);
    EXPECT_EQ(QSize(pages[0].image.width, pages[0].image.height), QSize(600, 300));
}

}  // namespace
}  // namespace qp
