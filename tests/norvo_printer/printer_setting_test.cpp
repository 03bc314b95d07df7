/*
 * Checks PrinterSetting as a plain value: the page size under rotation, equality together with
 * hashing, and the text form. Each test starts from the same sample, and fields it leaves out keep
 * their defaults.
 */
#include "norvo_printer/printer_info_template/printer_setting.h"

#include <gtest/gtest.h>

#include <unordered_set>

using namespace qp;

namespace {
PrinterSetting sample() {
    return PrinterSetting{.speed = 4, .density = 8, .paperType = PaperType::gap, .paperWidth = 40, .paperHeight = 30};
}
}  // namespace

TEST(PrinterSetting, RotatedPageSizeSwapsForQuarterTurns) {
    const auto s = sample();
    EXPECT_EQ(s.oriPageSize(), QSizeF(40, 30));
    EXPECT_EQ(s.rotatedPageSize(PrintRotateType::rotate90), QSizeF(30, 40));
    EXPECT_EQ(s.rotatedPageSize(PrintRotateType::rotate270), QSizeF(30, 40));
    EXPECT_EQ(s.rotatedPageSize(PrintRotateType::rotate0), QSizeF(40, 30));
    EXPECT_EQ(s.rotatedPageSize(PrintRotateType::rotate180), QSizeF(40, 30));
}

TEST(PrinterSetting, EqualityAndHashCoverEveryField) {
    const auto a = sample();
    auto b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    b.xOffset = 0.5;
    EXPECT_NE(a, b);
    // Going back to a leaves one difference at a time; otherwise the xOffset change alone would
    // keep the two unequal.
    b = a;
    b.feedLengthBeforePrintTattoo = 1;
    EXPECT_NE(a, b);
    b = a;
    b.autoDottedType = AutoDottedType::auto_;
    EXPECT_NE(a, b);
    b = a;
    b.yReference = -0.0;  // equal to 0.0, so it must hash alike
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    // The set drops b only if both halves agree: an equal hash leads to a, and operator== then
    // finds the duplicate.
    std::unordered_set<PrinterSetting> set{a, b};
    EXPECT_EQ(set.size(), 1u);
}

TEST(PrinterSetting, TextForm) {
    auto s = sample();
    s.xReference = 1.25;
    s.autoDottedType = AutoDottedType::on;
    // Whole lengths print with a decimal, 40 as 40.0, while density prints as the integer 8.
    EXPECT_EQ(s.toString(),
              "PrinterSetting{speed: 4.0, density: 8, paperType: PaperType.gap, paperWidth: 40.0, paperHeight: 30.0, "
              "xOffset: 0.0, yOffset: 0.0, xReference: 1.25, yReference: 0.0, autoDottedType: AutoDottedType.on, "
              "feedLengthBeforePrintTattoo: 0.0}");
}
