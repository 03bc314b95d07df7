// Label sheets: the layout table, recognition from file names and the label rectangles found on
// drawn and rendered sheets.
#include <gtest/gtest.h>

#include <QFont>
#include <opencv2/imgproc.hpp>

#include "norvo_picture/dithers/cv_image_utils.h"
#include "norvo_picture/dithers/fnsku_util.h"
#include "pdf_test_support.h"
#include "support/event_loop.h"

namespace qp {
namespace {

using test::await;
using enum FnskuType;

// --- the layout table ----------------------------------------------------------------------------

TEST(LabelSheetLayouts, TitlesPapersSizesAndCounts) {
    // The expected values are written out here, not taken from kTable, so an accidental change to
    // the table shows up. The order of the rows matters too, since a row's position is compared
    // with its enum value.
    const struct {
        FnskuType type;
        const char* title;
        const char* paper;
        double width;
        double height;
        int columns;
        int rows;
    } table[] = {
        {fnsku_21_up_labels_63_5_x_38_1_mm_on_A4, "21-up labels 63.5 x 38.1 mm on A4", "A4", 63.5, 38.1, 3, 7},
        {fnsku_24_up_labels_63_5_x_33_9_mm_on_A4, "24-up labels 63.5 x 33.9 mm on A4", "A4", 63.5, 33.9, 3, 8},
        {fnsku_24_up_labels_64_6_x_33_8_mm_on_A4, "24-up labels 64.6 x 33.8 mm on A4", "A4", 64.6, 33.8, 3, 8},
        {fnsku_24_up_labels_66_x_33_9_mm_on_A4, "24-up labels 66 x 33.9 mm on A4", "A4", 66, 33.9, 3, 8},
        {fnsku_24_up_labels_66_x_35_mm_on_A4, "24-up labels 66 x 35 mm on A4", "A4", 66, 35, 3, 8},
        {fnsku_24_up_labels_70_x_36_mm_on_A4, "24-up labels 70 x 36 mm on A4", "A4", 70, 36, 3, 8},
        {fnsku_24_up_labels_70_x_37_mm_on_A4, "24-up labels 70 x 37 mm on A4", "A4", 70, 37, 3, 8},
        {fnsku_27_up_labels_63_5_x_29_6_mm_on_A4, "27-up labels 63.5 x 29.6 mm on A4", "A4", 63.5, 29.6, 3, 9},
        {fnsku_30_up_labels_1x1_5_8_on_US_Letter, "30-up labels 1x1 5 8 on US Letter", "US Letter", 66.675, 25.4, 3,
         10},
        {fnsku_40_up_labels_52_5_x_29_7_mm_on_A4, "40-up labels 52.5 x 29.7 mm on A4", "A4", 52.5, 29.7, 4, 10},
        {fnsku_44_up_labels_48_5_x_25_4_mm_on_A4, "44-up labels 48.5 x 25.4 mm on A4", "A4", 48.5, 25.4, 4, 11},
        {fba_3_1_3_x_4_inches_on_US_Letter, "3 1 3 x 4 inches on US Letter", "US Letter", 101.6, 76.19999999999999, 2,
         3},
    };
    // The counts must agree before the loop starts, because it indexes kTable with positions from
    // this table. A shorter kTable would otherwise be read past its end.
    ASSERT_EQ(std::size(table), FnskuTypeExt::kTable.size());
    for (size_t i = 0; i < std::size(table); ++i) {
        const auto& row = table[i];
        // Together with the next check this ties the enum value, the position in kTable and the
        // entry stored there to one another. Inserting a layout in the middle of only one of them
        // breaks the match.
        EXPECT_EQ(static_cast<size_t>(row.type), i);
        EXPECT_EQ(FnskuTypeExt::kTable[i].value, row.type);
        EXPECT_EQ(FnskuTypeExt::title(row.type), QString::fromLatin1(row.title));
        const FnskuPaper p = FnskuTypeExt::fnskuPaper(row.type);
        EXPECT_EQ(p.paper->name(), QString::fromLatin1(row.paper)) << row.title;
        // Sizes are compared exactly, with no tolerance, so a literal here must be the very double
        // that the layout yields.
        EXPECT_EQ(p.labelWidth, row.width) << row.title;
        EXPECT_EQ(p.labelHeight, row.height) << row.title;
        // Where a title starts with a label count, columns times rows must give it: 3 x 7 = 21 for
        // the first row and 4 x 11 = 44 for the 44-up sheet.
        EXPECT_EQ(p.labelCountX, row.columns) << row.title;
        EXPECT_EQ(p.labelCountY, row.rows) << row.title;
    }
    EXPECT_EQ(FnskuTypeExt::toString(fnsku_24_up_labels_66_x_35_mm_on_A4),
              QStringLiteral("FnskuType.fnsku_24_up_labels_66_x_35_mm_on_A4"));
    // In doubles 3 * 25.4 is 76.19999999999999 and not 76.2, so the height has to be compared with
    // the same product or with all of those digits.
    EXPECT_EQ(FnskuTypeExt::fnskuPaper(fba_3_1_3_x_4_inches_on_US_Letter).labelHeight, 3 * 25.4);
}

TEST(LabelSheetLayouts, TextsOfPapersAndLayouts) {
    // Whole numbers keep their decimal part in the text, so a width of 210 is written as 210.0.
    EXPECT_EQ(A4Paper().toString(), QStringLiteral("BasePaper{ width: 210.0, height: 297.0, name: A4}"));
    EXPECT_EQ(USLetterPaper().toString(), QStringLiteral("BasePaper{ width: 215.9, height: 279.4, name: US Letter}"));
    EXPECT_EQ(FnskuPaper::fromFnskuType(fba_3_1_3_x_4_inches_on_US_Letter).toString(),
              QStringLiteral("FnskuPaper{paper: BasePaper{ width: 215.9, height: 279.4, name: US Letter}, "
                             "labelWidth: 101.6, labelHeight: 76.19999999999999, labelCountX: 2, labelCountY: 3}"));
}

TEST(LabelSheetLayouts, RecordsAreEqualOnlyWithTheSamePaperObject) {
    // Both calls ask for the same layout, yet each gives a record with a paper object of its own.
    // The records compare paper by identity, so two A4 sheets with the same numbers are unequal.
    const FnskuPaper a = FnskuPaper::fromFnskuType(fnsku_21_up_labels_63_5_x_38_1_mm_on_A4);
    const FnskuPaper b = FnskuPaper::fromFnskuType(fnsku_21_up_labels_63_5_x_38_1_mm_on_A4);
    EXPECT_NE(a, b);
    EXPECT_NE(a.paper, b.paper);

    // A copy shares the paper object of its source, which makes it equal. Equal records must also
    // give equal hash codes, or they could not serve as keys in a hash table.
    FnskuPaper copy = a;
    EXPECT_EQ(copy, a);
    EXPECT_EQ(copy.hashCode(), a.hashCode());
    copy.labelHeight = 38.2;
    EXPECT_NE(copy, a);
    // The copy is reset first, so that the next inequality comes from the row count alone and not
    // from the height changed before.
    copy = a;
    copy.labelCountY = 8;
    EXPECT_NE(copy, a);
}

TEST(LabelSheetLayouts, RecognisedFromTheStartOfAFileName) {
    const QString type4 = FnskuTypeExt::title(fnsku_24_up_labels_66_x_35_mm_on_A4);
    // A name counts only if it begins with a complete title in the same letter case. Text after
    // the title is ignored, while text before it, lower case, a title one character short or an
    // empty name gives no layout.
    const struct {
        QString name;
        std::optional<FnskuType> type;
    } cases[] = {
        {type4 + QStringLiteral(" batch 20240117.pdf"), fnsku_24_up_labels_66_x_35_mm_on_A4},
        {type4, fnsku_24_up_labels_66_x_35_mm_on_A4},
        {QStringLiteral("shipment ") + type4 + QStringLiteral(".pdf"), std::nullopt},
        {type4.toLower() + QStringLiteral(".pdf"), std::nullopt},
        {type4.left(type4.size() - 1), std::nullopt},
        {QString(), std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FnskuUtil::getFnskuTypeFromFileName(c.name), c.type) << c.name.toStdString();
    }
    // No title hides another: each title gives its own layout.
    for (const auto& e : FnskuTypeExt::kTable) {
        EXPECT_EQ(FnskuUtil::getFnskuTypeFromFileName(FnskuTypeExt::title(e.value) + QStringLiteral(".pdf")), e.value);
    }
}

// --- label rectangles ----------------------------------------------------------------------------

// A white page with a one-pixel frame per label: `columns` × `rows` frames of w × h pixels at the
// given pitches from (left, top).
cv::Mat sheetOfFrames(cv::Size page, int left, int top, int w, int h, int pitchX, int pitchY, int columns, int rows) {
    // The page size is given as width and height, and the background is 255, so that only the
    // black frames and texts count as ink.
    cv::Mat m(page, CV_8UC1, cv::Scalar(255));
    for (int i = 0; i < columns; ++i) {
        for (int j = 0; j < rows; ++j) {
            // A one-pixel outline drawn from a Rect stays inside it, so a frame 380 pixels wide
            // that starts at 100 has its right edge at 479. That is why the tests expect left +
            // 379 and top + 209.
            cv::rectangle(m, cv::Rect(left + i * pitchX, top + j * pitchY, w, h), cv::Scalar(0), 1);
            // The text puts ink inside the frame, as on a real label, and must not change the
            // rectangle that is found.
            cv::putText(m, "X0", cv::Point(left + i * pitchX + 20, top + j * pitchY + h / 2), cv::FONT_HERSHEY_SIMPLEX,
                        1.0, cv::Scalar(0), 2);
        }
    }
    return m;
}

TEST(LabelRectsInPage, EvenlySpacedOverTheContentAreaColumnByColumn) {
    // First label 380 × 210 pixels (lw = 379, lh = 209); the content area is 1199 pixels wide, so
    // gx = (1199 - 3 × 379) / 2 = 31 and column 1 starts at A.left + 410.
    const cv::Mat page = sheetOfFrames({1414, 2000}, 100, 150, 380, 210, 410, 229, 3, 7);
    // The rows work out like the columns: the content runs from 150 to 1524 + 209 = 1733, so it is
    // 1583 pixels high. The gap is (1583 - 7 x 209) / 6 = 20, and 209 + 20 gives back the drawn
    // pitch of 229.
    const QList<EdgeRect> rects =
        await(FnskuUtil::getLabelRectsInPageAsync(page, fnsku_21_up_labels_63_5_x_38_1_mm_on_A4));
    // The count must hold before the loops index the list.
    ASSERT_EQ(rects.size(), 21);
    int k = 0;
    // The outer loop runs over columns because the list goes down one column before it moves
    // right: rects[6] is the bottom label of column 0 and rects[7] the top label of column 1, with
    // its left edge at 510.
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 7; ++j, ++k) {
            const double left = 100 + i * 410;
            const double top = 150 + j * 229;
            EXPECT_EQ(rects[k], EdgeRect::fromLTRB(left, top, left + 379, top + 209)) << "column " << i << " row " << j;
        }
    }

    // Type 11: two columns of three, column 0 first.
    const cv::Mat letter = sheetOfFrames({1545, 2000}, 100, 100, 600, 500, 700, 550, 2, 3);
    // Across, the content is 1299 pixels wide and two labels of 599 leave one gap of 101, so
    // column 1 starts at 100 + 700. Down, 1599 - 3 x 499 leaves 102 for two gaps of 51, which
    // gives steps of 550.
    const QList<EdgeRect> six = await(FnskuUtil::getLabelRectsInPageAsync(letter, fba_3_1_3_x_4_inches_on_US_Letter));
    ASSERT_EQ(six.size(), 6);
    const double lefts[] = {100, 100, 100, 800, 800, 800};
    const double tops[] = {100, 650, 1200, 100, 650, 1200};
    for (int n = 0; n < 6; ++n) {
        EXPECT_EQ(six[n], EdgeRect::fromLTRB(lefts[n], tops[n], lefts[n] + 599, tops[n] + 499)) << n;
    }
}

TEST(LabelRectsInPage, PagesWithoutLabelsFail) {
    // Turns the outcome into a text that can be compared. Only LabelSheetError is caught, so an
    // exception of another type leaves the lambda and fails the test.
    const auto errorFor = [](const cv::Mat& page) -> std::string {
        try {
            await(FnskuUtil::getLabelRectsInPageAsync(page, fnsku_21_up_labels_63_5_x_38_1_mm_on_A4));
        } catch (const LabelSheetError& e) {
            return e.what();
        }
        // This text differs from the expected message, so a search that wrongly succeeds shows up
        // as a mismatch.
        return "no error";
    };
    const cv::Mat blank(2000, 1414, CV_8UC1, cv::Scalar(255));
    EXPECT_EQ(errorFor(blank), "no labels found on page");

    // Ink in two far corners only: the first cell holds nothing.
    cv::Mat corners = blank.clone();
    // at() takes the row first, so the dots lie at x = 1300, y = 100 and at x = 100, y = 1900.
    // They span a content area of 1200 x 1800 pixels whose top left part is empty. The clone above
    // matters because a plain Mat copy would share its pixels with blank.
    corners.at<uchar>(100, 1300) = 0;
    corners.at<uchar>(1900, 100) = 0;
    EXPECT_EQ(errorFor(corners), "no labels found on page");

    // A single dot: the content area has no size.
    cv::Mat dot = blank.clone();
    // With one dot the left and right edges of the ink coincide, as do top and bottom, so there is
    // no area to divide into cells.
    dot.at<uchar>(500, 500) = 0;
    EXPECT_EQ(errorFor(dot), "no labels found on page");
}

TEST(LabelRectsInPage, RenderedSheetGivesOneRectanglePerLabel) {
    // An A4 page (595 × 842 pt) with 3 × 7 framed labels of 176 × 104 pt carrying text, 11 pt
    // apart across and 10 pt down, the grid centred.
    QTemporaryDir dir;
    // The directory is removed when dir goes out of scope, so dir has to outlive the reading of
    // the PDF.
    ASSERT_TRUE(dir.isValid());
    const double labelW = 176, labelH = 104, pitchX = 187, pitchY = 114;
    // Three columns have two pitches between them, so the grid is 2 x 187 + 176 = 550 pt wide and
    // left0 is 22.5. Likewise it is 6 x 114 + 104 = 788 pt high, which makes top0 27.
    const double left0 = (595 - (2 * pitchX + labelW)) / 2;
    const double top0 = (842 - (6 * pitchY + labelH)) / 2;
    const QString path = test::writePdf(
        dir, "sheet.pdf", {{{595, 842}, [&](QPainter& p) {
                                p.setPen(QPen(Qt::black, 1));
                                QFont font(QStringLiteral("DejaVu Sans"));
                                font.setPixelSize(12);
                                p.setFont(font);
                                for (int i = 0; i < 3; ++i) {
                                    for (int j = 0; j < 7; ++j) {
                                        const QRectF r(left0 + i * pitchX, top0 + j * pitchY, labelW, labelH);
                                        p.drawRect(r);
                                        // The text box is 10 units smaller on every side, so the
                                        // frame remains the outermost ink of the label and decides
                                        // its rectangle.
                                        p.drawText(r.adjusted(10, 10, -10, -10), Qt::AlignCenter,
                                                   QStringLiteral("X00%1-%2\nNew - Made in 2024").arg(i).arg(j));
                                    }
                                }
                            }}});
    PdfUtils pdf(path, nullptr);
    const QList<NpPdfPage> pages = await(pdf.renderAllPdfPages());
    ASSERT_EQ(pages.size(), 1);
    const cv::Mat grey = CvImageUtils::decodeImageSync(pages[0].image.fileBytes);
    // The label search gets one 8-bit channel here, as it does from the drawn sheets above. A
    // colour image would not be the same kind of input.
    ASSERT_EQ(grey.type(), CV_8UC1);

    const QList<EdgeRect> rects =
        await(FnskuUtil::getLabelRectsInPageAsync(grey, fnsku_21_up_labels_63_5_x_38_1_mm_on_A4));
    ASSERT_EQ(rects.size(), 21);
    // Each rectangle lies on its own label's frame (outer edges, half the pen outside the path),
    // within a few pixels; the labels are some 25 pixels apart, so no rectangle reaches another.
    const double scale = grey.rows / 842.0;
    // The allowance in pixels covers edges that fall between pixels when points are scaled. It
    // must stay well below the gap between labels, or a rectangle that reaches into the neighbour
    // could pass.
    const double tolerance = 3;
    int k = 0;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 7; ++j, ++k) {
            // The pen is 1 pt wide and centred on the path, so the ink starts 0.5 pt before it.
            // For the first label the left edge is (22.5 - 0.5) x scale = 22 x scale, and the
            // right edge is (22.5 + 176 + 0.5) x scale = 199 x scale.
            const double l = (left0 + i * pitchX - 0.5) * scale;
            const double t = (top0 + j * pitchY - 0.5) * scale;
            const double r = (left0 + i * pitchX + labelW + 0.5) * scale;
            const double b = (top0 + j * pitchY + labelH + 0.5) * scale;
            const EdgeRect& got = rects[k];
            EXPECT_NEAR(got.left, l, tolerance) << "column " << i << " row " << j;
            EXPECT_NEAR(got.top, t, tolerance) << "column " << i << " row " << j;
            EXPECT_NEAR(got.right, r, tolerance) << "column " << i << " row " << j;
            EXPECT_NEAR(got.bottom, b, tolerance) << "column " << i << " row " << j;
        }
    }
}

}  // namespace
}  // namespace qp
