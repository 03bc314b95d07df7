// Label sheets: the twelve sheet layouts that shipping and warehouse labels come on, their
// geometry, recognising a layout from a file name and finding the labels on a rendered sheet.
#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <array>
#include <memory>
#include <opencv2/core.hpp>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "norvo_picture/models/image_edit_module/crop_transform_template.h"

namespace qp {

// A sheet of paper (sizes in millimetres). Papers compare by identity only: two paper objects are
// equal when they are the same object.
class BasePaper {
  public:
    virtual ~BasePaper() = default;
    virtual double width() const = 0;
    virtual double height() const = 0;
    virtual QString name() const = 0;
    // "BasePaper{ width: 210.0, height: 297.0, name: A4}"
    QString toString() const;
};

class A4Paper final : public BasePaper {
  public:
    double width() const override { return 210; }
    double height() const override { return 297; }
    QString name() const override { return QStringLiteral("A4"); }
};

class USLetterPaper final : public BasePaper {
  public:
    double width() const override { return 215.9; }
    double height() const override { return 279.4; }
    QString name() const override { return QStringLiteral("US Letter"); }
};

enum class FnskuType {
    fnsku_21_up_labels_63_5_x_38_1_mm_on_A4,
    fnsku_24_up_labels_63_5_x_33_9_mm_on_A4,
    fnsku_24_up_labels_64_6_x_33_8_mm_on_A4,
    fnsku_24_up_labels_66_x_33_9_mm_on_A4,
    fnsku_24_up_labels_66_x_35_mm_on_A4,
    fnsku_24_up_labels_70_x_36_mm_on_A4,
    fnsku_24_up_labels_70_x_37_mm_on_A4,
    fnsku_27_up_labels_63_5_x_29_6_mm_on_A4,
    fnsku_30_up_labels_1x1_5_8_on_US_Letter,
    fnsku_40_up_labels_52_5_x_29_7_mm_on_A4,
    fnsku_44_up_labels_48_5_x_25_4_mm_on_A4,
    fba_3_1_3_x_4_inches_on_US_Letter,
};

// One sheet layout: the paper, one label's size in millimetres and the labels across and down.
struct FnskuPaper {
    std::shared_ptr<const BasePaper> paper;
    double labelWidth = 0;
    double labelHeight = 0;
    int labelCountX = 0;
    int labelCountY = 0;

    // A new record with a new paper object each time.
    static FnskuPaper fromFnskuType(FnskuType type);

    // The same paper object, exactly equal label sizes and equal counts.
    bool operator==(const FnskuPaper&) const = default;
    // The hashes of the five fields combined by exclusive-or (the paper by identity).
    size_t hashCode() const;
    QString toString() const;
};

namespace FnskuTypeExt {

enum class PaperKind { a4, usLetter };

struct Entry {
    FnskuType value;
    std::string_view name;
    std::string_view title;
    PaperKind paper;
    double labelWidth;
    double labelHeight;
    int columns;
    int rows;
};

// The layouts in their order.
extern const std::array<Entry, 12> kTable;

const Entry& entry(FnskuType type);
// The title shown to the user and matched against file names.
QString title(FnskuType type);
// "FnskuType." + the value's name.
QString toString(FnskuType type);
FnskuPaper fnskuPaper(FnskuType type);

}  // namespace FnskuTypeExt

// No labels on a page: it is blank, or its first label holds nothing.
class LabelSheetError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

namespace FnskuUtil {

// The first layout, in table order, whose title the file name begins with (case-sensitive).
std::optional<FnskuType> getFnskuTypeFromFileName(const QString& fileName);

// The label rectangles (page pixels; left, top, right, bottom) on a rendered sheet given as an
// 8-bit one-channel grey matrix: column by column from the left, top to bottom within a column.
// A page without content, or whose first label holds nothing, fails with LabelSheetError
// "no labels found on page".
QCoro::Task<QList<EdgeRect>> getLabelRectsInPageAsync(cv::Mat page, FnskuType type);

}  // namespace FnskuUtil

}  // namespace qp
