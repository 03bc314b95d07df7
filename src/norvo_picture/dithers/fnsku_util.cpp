/*
 * Describes label sheets from one static table and locates the labels on a rendered sheet. A
 * layout value indexes the table, and the row found there supplies the title, the name and a sheet
 * record with its paper. A file name is turned into a layout by comparing it with the table's
 * titles. The page search takes its paper size, label size and counts from that record, finds the
 * printed area, measures the first label in it and lays out an even grid from that measurement.
 */
#include "norvo_picture/dithers/fnsku_util.h"

#include <cmath>
#include <functional>

#include "fluxon_component/values/number_text.h"
#include "norvo_picture/dithers/dither_params.h"
#include "norvo_picture/dithers/print_image_preparation.h"

namespace qp {

QString BasePaper::toString() const {
    return QStringLiteral("BasePaper{ width: ") + NumberText::doubleText(width()) + QStringLiteral(", height: ") +
           NumberText::doubleText(height()) + QStringLiteral(", name: ") + name() + QStringLiteral("}");
}

namespace FnskuTypeExt {

using enum FnskuType;
using enum PaperKind;

// Rows must follow the order of the enumerators, because entry() uses the enumerator's number as
// the index. Sizes are in millimetres, and columns times rows gives the count in an "-up" title: 3
// x 7 = 21, 4 x 11 = 44.
const std::array<Entry, 12> kTable{{
    {fnsku_21_up_labels_63_5_x_38_1_mm_on_A4, "fnsku_21_up_labels_63_5_x_38_1_mm_on_A4",
     "21-up labels 63.5 x 38.1 mm on A4", a4, 63.5, 38.1, 3, 7},
    {fnsku_24_up_labels_63_5_x_33_9_mm_on_A4, "fnsku_24_up_labels_63_5_x_33_9_mm_on_A4",
     "24-up labels 63.5 x 33.9 mm on A4", a4, 63.5, 33.9, 3, 8},
    {fnsku_24_up_labels_64_6_x_33_8_mm_on_A4, "fnsku_24_up_labels_64_6_x_33_8_mm_on_A4",
     "24-up labels 64.6 x 33.8 mm on A4", a4, 64.6, 33.8, 3, 8},
    {fnsku_24_up_labels_66_x_33_9_mm_on_A4, "fnsku_24_up_labels_66_x_33_9_mm_on_A4", "24-up labels 66 x 33.9 mm on A4",
     a4, 66, 33.9, 3, 8},
    {fnsku_24_up_labels_66_x_35_mm_on_A4, "fnsku_24_up_labels_66_x_35_mm_on_A4", "24-up labels 66 x 35 mm on A4", a4,
     66, 35, 3, 8},
    {fnsku_24_up_labels_70_x_36_mm_on_A4, "fnsku_24_up_labels_70_x_36_mm_on_A4", "24-up labels 70 x 36 mm on A4", a4,
     70, 36, 3, 8},
    {fnsku_24_up_labels_70_x_37_mm_on_A4, "fnsku_24_up_labels_70_x_37_mm_on_A4", "24-up labels 70 x 37 mm on A4", a4,
     70, 37, 3, 8},
    {fnsku_27_up_labels_63_5_x_29_6_mm_on_A4, "fnsku_27_up_labels_63_5_x_29_6_mm_on_A4",
     "27-up labels 63.5 x 29.6 mm on A4", a4, 63.5, 29.6, 3, 9},
    {fnsku_30_up_labels_1x1_5_8_on_US_Letter, "fnsku_30_up_labels_1x1_5_8_on_US_Letter",
     "30-up labels 1x1 5 8 on US Letter", usLetter, 66.675, 25.4, 3, 10},
    {fnsku_40_up_labels_52_5_x_29_7_mm_on_A4, "fnsku_40_up_labels_52_5_x_29_7_mm_on_A4",
     "40-up labels 52.5 x 29.7 mm on A4", a4, 52.5, 29.7, 4, 10},
    {fnsku_44_up_labels_48_5_x_25_4_mm_on_A4, "fnsku_44_up_labels_48_5_x_25_4_mm_on_A4",
     "44-up labels 48.5 x 25.4 mm on A4", a4, 48.5, 25.4, 4, 11},
    // Four by three inches; the height is held as 3 × 25.4 (76.19999999999999).
    {fba_3_1_3_x_4_inches_on_US_Letter, "fba_3_1_3_x_4_inches_on_US_Letter", "3 1 3 x 4 inches on US Letter", usLetter,
     101.6, 3 * 25.4, 2, 3},
}};

// A value outside the table makes at() throw std::out_of_range instead of reading past the end.
const Entry& entry(FnskuType type) {
    // Entries sit at their enumerator's position (checked by the tests).
    return kTable.at(static_cast<size_t>(type));
}

QString title(FnskuType type) {
    const auto t = entry(type).title;
    // The length is passed along because a string_view does not promise a terminating zero.
    return QString::fromLatin1(t.data(), static_cast<qsizetype>(t.size()));
}

QString toString(FnskuType type) {
    const auto n = entry(type).name;
    return QStringLiteral("FnskuType.") + QString::fromLatin1(n.data(), static_cast<qsizetype>(n.size()));
}

FnskuPaper fnskuPaper(FnskuType type) { return FnskuPaper::fromFnskuType(type); }

}  // namespace FnskuTypeExt

FnskuPaper FnskuPaper::fromFnskuType(FnskuType type) {
    const FnskuTypeExt::Entry& e = FnskuTypeExt::entry(type);
    std::shared_ptr<const BasePaper> paper;
    // Any kind other than a4 gets US Letter here, so a new PaperKind needs its own branch.
    if (e.paper == FnskuTypeExt::PaperKind::a4) {
        paper = std::make_shared<A4Paper>();
    } else {
        paper = std::make_shared<USLetterPaper>();
    }
    return FnskuPaper{std::move(paper), e.labelWidth, e.labelHeight, e.columns, e.rows};
}

// Equal records hash equally, as operator== needs. Exclusive-or ignores order, so swapping the two
// counts gives the same hash; such records are told apart by ==.
size_t FnskuPaper::hashCode() const {
    return std::hash<const BasePaper*>{}(paper.get()) ^ std::hash<double>{}(labelWidth) ^
           std::hash<double>{}(labelHeight) ^ std::hash<int>{}(labelCountX) ^ std::hash<int>{}(labelCountY);
}

QString FnskuPaper::toString() const {
    // A default-constructed record has no paper, hence the null check.
    return QStringLiteral("FnskuPaper{paper: ") + (paper ? paper->toString() : QStringLiteral("null")) +
           QStringLiteral(", labelWidth: ") + NumberText::doubleText(labelWidth) + QStringLiteral(", labelHeight: ") +
           NumberText::doubleText(labelHeight) + QStringLiteral(", labelCountX: ") + QString::number(labelCountX) +
           QStringLiteral(", labelCountY: ") + QString::number(labelCountY) + QStringLiteral("}");
}

namespace FnskuUtil {

std::optional<FnskuType> getFnskuTypeFromFileName(const QString& fileName) {
    for (const auto& e : FnskuTypeExt::kTable) {
        // Only the beginning has to match, so a suffix or extension may follow the title, but a
        // folder path in front prevents a match. No title is the beginning of another, so at most
        // one row fits.
        if (fileName.startsWith(FnskuTypeExt::title(e.value), Qt::CaseSensitive)) {
            return e.value;
        }
    }
    return std::nullopt;
}

// The matrix is taken by value, which keeps the pixels alive across the suspensions but shares
// them with the caller, who must not alter them until the task ends. Errors reach the caller when
// the task is awaited.
QCoro::Task<QList<EdgeRect>> getLabelRectsInPageAsync(cv::Mat page, FnskuType type) {
    static const char* const kNoLabels = "no labels found on page";
    const double W = page.cols;
    const double H = page.rows;
    const FnskuPaper P = FnskuTypeExt::fnskuPaper(type);
    const int cx = P.labelCountX;
    const int cy = P.labelCountY;

    auto findingArea = CvImageUtils::getMainRectWithoutWhiteBorderAsync(page);
    const CvImageUtils::IntEdges A = co_await std::move(findingArea);
    if (A.left < 0) {
        throw LabelSheetError(kNoLabels);  // a blank page
    }
    const double areaWidth = A.right - A.left;
    const double areaHeight = A.bottom - A.top;

    // The nominal label size scaled from the paper to the page, at most an equal share of the area.
    const double w0 = std::min(P.labelWidth * W / P.paper->width(), areaWidth / cx);
    const double h0 = std::min(P.labelHeight * H / P.paper->height(), areaHeight / cy);
    // Rounding down keeps the cell within its share of the area. With 21-up labels on an A4 page
    // 2100 pixels wide and an area 1950 wide, the width is min(63.5 * 2100 / 210, 1950 / 3) =
    // min(635, 650) = 635.
    const int cellWidth = static_cast<int>(std::trunc(w0));
    const int cellHeight = static_cast<int>(std::trunc(h0));
    // An area with fewer pixels than labels along an axis gives a cell of size 0, for example 2 /
    // 3 cut to 0, which could not be cropped.
    if (cellWidth <= 0 || cellHeight <= 0) {
        throw LabelSheetError(kNoLabels);
    }

    // The first label's own content measures the label size.
    CvImageUtils::IntEdges F;
    {
        cv::Mat firstCell = page(cv::Rect(A.left, A.top, cellWidth, cellHeight)).clone();
        auto findingLabel = CvImageUtils::getMainRectWithoutWhiteBorderAsync(firstCell);
        F = co_await std::move(findingLabel);
    }
    // Just the size of the content is used; its offset inside the cell is dropped, since the grid
    // starts at the area's corner.
    const double lw = F.right - F.left;
    const double lh = F.bottom - F.top;
    if (!(lw > 0) || !(lh > 0)) {
        throw LabelSheetError(kNoLabels);
    }

    // Evenly spaced, the outer labels on the area's edges.
    const double gx = (areaWidth - cx * lw) / (cx - 1);
    // The table has at least 2 columns and 3 rows, so neither divisor is zero.
    const double gy = (areaHeight - cy * lh) / (cy - 1);
    QList<EdgeRect> rects;
    rects.reserve(cx * cy);
    for (int i = 0; i < cx; ++i) {
        for (int j = 0; j < cy; ++j) {
            // Positions stay fractional so that rounding does not build up. With an area 1950 wide
            // and 3 labels of 635, the gap is 45 / 2 = 22.5, the lefts lie at 0, 657.5 and 1315
            // from the area's edge, and the last label ends at 1950.
            const double left = A.left + i * (gx + lw);
            const double top = A.top + j * (gy + lh);
            rects.append(EdgeRect::fromLTRB(left, top, left + lw, top + lh));
        }
    }
    co_return rects;
}

}  // namespace FnskuUtil

}  // namespace qp
