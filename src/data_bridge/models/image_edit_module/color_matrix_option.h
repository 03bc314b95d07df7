// 4 x 5 colour matrices (rows red, green, blue, alpha; columns weigh red, green, blue, alpha, then an
// offset in 0..255 units) and the slider ranges of the crop dialog's adjustments.
#pragma once

#include <QString>
#include <array>
#include <optional>
#include <vector>

namespace qp {

struct ColorMatrixOption {
    std::array<double, 20> values{};

    static ColorMatrixOption identity();
    static ColorMatrixOption scale(double r, double g, double b);
    static ColorMatrixOption brightness(double x);
    // Diagonal x, offsets (1 - x) * 127.5.
    static ColorMatrixOption contrast(double x);
    // Luminance weights 0.213, 0.715, 0.072 scaled by 1 - x, x added on the diagonal.
    static ColorMatrixOption saturation(double x);

    // this x other as 5 x 5 matrices: applied to a colour, `other` acts first and this second.
    ColorMatrixOption concat(const ColorMatrixOption& other) const;
    // Exactly the identity, value by value.
    bool canIgnore() const;

    std::vector<double> toList() const { return std::vector<double>(values.begin(), values.end()); }

    bool operator==(const ColorMatrixOption&) const = default;
};

namespace ColorMatrixOptionList {
// The identity concatenated with every element that is not ignorable, in list order: [M1, M2] gives
// M1 x M2 (a colour passes M2 first).
ColorMatrixOption toCombinedOption(const std::vector<ColorMatrixOption>& list);
std::vector<double> toCombinedMatrix(const std::vector<ColorMatrixOption>& list);
}  // namespace ColorMatrixOptionList

enum class ImageAdjustmentMode { brightness, contrast, saturation };
QString toString(ImageAdjustmentMode mode);

// A slider value: rounded to `decimalNumber` fraction digits and kept within min..max.
struct NumericRange {
    double min = 0;
    double max = 0;
    double step = 0;
    int decimalNumber = 0;
    double value = 0;

    QString toString() const;
    bool operator==(const NumericRange&) const = default;
};

// A range that drives one adjustment. Its minimum is always 0; `mode` is not part of equality.
struct FilterNumericRange : NumericRange {
    ImageAdjustmentMode mode = ImageAdjustmentMode::brightness;

    FilterNumericRange() = default;
    FilterNumericRange(ImageAdjustmentMode mode, double max, double step, int decimalNumber, double value);

    // value clamped to 0..max.
    double uValue() const;
    // round(max / step), halves away from zero.
    int divisionsI() const;
    // x written with decimalNumber fraction digits (an exact tie goes to the larger magnitude), read
    // back and clamped to 0..max.
    double nValue(double x) const;
    FilterNumericRange nNumericRange(double x) const { return copyWith(nValue(x)); }
    FilterNumericRange copyWith(double value) const;
    // The raw value's matrix of the range's mode.
    ColorMatrixOption colorMatrixOption() const;

    bool operator==(const FilterNumericRange& other) const {
        return static_cast<const NumericRange&>(*this) == static_cast<const NumericRange&>(other);
    }
};

// brightness 0..2 step 0.05 (2 digits), contrast 0..4 step 0.1 (1 digit), saturation 0..2 step 0.05
// (2 digits), every value 1.0.
const std::vector<FilterNumericRange>& defaultAdjustmentRanges();

// The crop ratio choices of the dialog, in this order.
enum class ImageEditorCropType {
    custom,
    free,
    proportion_1_1,
    proportion_4_6,
    proportion_6_4,
    proportion_3_4,
    proportion_4_3
};
QString toString(ImageEditorCropType type);

}  // namespace qp
