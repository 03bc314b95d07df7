/*
 * Builds 4 x 5 colour matrices for brightness, contrast and saturation, and multiplies them into
 * one. A FilterNumericRange picks the factory by its mode, and toCombinedOption folds the
 * resulting matrices with concat. Entries lie row by row, so row r, column c is values[r * 5 + c].
 * Rounding and clamping happen in nValue, by way of decimal text; colorMatrixOption takes the
 * stored value as it is.
 */
#include "data_bridge/models/image_edit_module/color_matrix_option.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace qp {

ColorMatrixOption ColorMatrixOption::identity() {
    return ColorMatrixOption{{1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0}};
}

ColorMatrixOption ColorMatrixOption::scale(double r, double g, double b) {
    ColorMatrixOption m;
    m.values[0] = r;
    m.values[6] = g;
    m.values[12] = b;
    m.values[18] = 1;
    return m;
}

ColorMatrixOption ColorMatrixOption::brightness(double x) { return scale(x, x, x); }

ColorMatrixOption ColorMatrixOption::contrast(double x) {
    ColorMatrixOption m = identity();
    // The offset keeps mid-grey fixed: x = 2 gives -127.5, so 127.5 maps to 2 * 127.5 - 127.5 =
    // 127.5.
    const double offset = (1 - x) * 127.5;
    m.values[0] = m.values[6] = m.values[12] = x;
    m.values[4] = m.values[9] = m.values[14] = offset;
    return m;
}

ColorMatrixOption ColorMatrixOption::saturation(double x) {
    // The three weights add up to 1, so each colour row sums to s + x = 1 and greys keep their
    // value. At x = 0 the three rows are equal and the result is grey.
    const double s = 1 - x;
    const double lum[3] = {0.213 * s, 0.715 * s, 0.072 * s};
    ColorMatrixOption m;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) m.values[size_t(r * 5 + c)] = lum[c];
        m.values[size_t(r * 5 + r)] += x;
    }
    m.values[18] = 1;
    return m;
}

ColorMatrixOption ColorMatrixOption::concat(const ColorMatrixOption& other) const {
    ColorMatrixOption out;
    auto a = [this](int r, int c) { return values[size_t(r * 5 + c)]; };
    auto b = [&other](int r, int c) { return other.values[size_t(r * 5 + c)]; };
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 5; ++c) {
            double sum = 0;
            for (int k = 0; k < 4; ++k) sum += a(r, k) * b(k, c);
            // The implied fifth row is 0 0 0 0 1, so this matrix's own offset joins only the last
            // column. Order matters: brightness(2).concat(contrast(2)) has offset 2 * -127.5 =
            // -255, the reverse only -127.5.
            if (c == 4) sum += a(r, 4);
            out.values[size_t(r * 5 + c)] = sum;
        }
    }
    return out;
}

bool ColorMatrixOption::canIgnore() const { return *this == identity(); }

namespace ColorMatrixOptionList {

ColorMatrixOption toCombinedOption(const std::vector<ColorMatrixOption>& list) {
    ColorMatrixOption result = ColorMatrixOption::identity();
    for (const auto& m : list) {
        // A slider at 1.0 yields exactly the identity and is skipped here; an empty list gives the
        // identity too.
        if (!m.canIgnore()) {
            result = result.concat(m);
        }
    }
    return result;
}

std::vector<double> toCombinedMatrix(const std::vector<ColorMatrixOption>& list) {
    return toCombinedOption(list).toList();
}

}  // namespace ColorMatrixOptionList

QString toString(ImageAdjustmentMode mode) {
    switch (mode) {
        case ImageAdjustmentMode::brightness:
            return QStringLiteral("ImageAdjustmentMode.brightness");
        case ImageAdjustmentMode::contrast:
            return QStringLiteral("ImageAdjustmentMode.contrast");
        case ImageAdjustmentMode::saturation:
            return QStringLiteral("ImageAdjustmentMode.saturation");
    }
    return {};
}

QString toString(ImageEditorCropType type) {
    // Indexed by the enum's integer value: entries must follow the order of ImageEditorCropType,
    // and a new enumerator needs its name here, or the lookup runs past the end.
    static const char* names[] = {"custom",         "free",           "proportion_1_1", "proportion_4_6",
                                  "proportion_6_4", "proportion_3_4", "proportion_4_3"};
    return QStringLiteral("ImageEditorCropType.") + QString::fromLatin1(names[int(type)]);
}

QString NumericRange::toString() const {
    return QStringLiteral("NumericRange{\n  min: %1,\n  max: %2,\n  step: %3,\n  decimalNumber: %4,\n  value: %5\n}")
        .arg(min)
        .arg(max)
        .arg(step)
        .arg(decimalNumber)
        .arg(value);
}

FilterNumericRange::FilterNumericRange(ImageAdjustmentMode m, double mx, double st, int digits, double v) {
    min = 0;
    max = mx;
    step = st;
    decimalNumber = digits;
    value = v;
    mode = m;
}

// Needs max >= 0, since std::clamp is undefined when the bounds are reversed.
double FilterNumericRange::uValue() const { return std::clamp(value, 0.0, max); }

// Rounding absorbs the binary error of steps such as 0.05 (2 / 0.05 gives 40), which a bare cast
// could cut to 39. The step must not be 0.
int FilterNumericRange::divisionsI() const { return static_cast<int>(std::round((max - 0) / step)); }

namespace {

// The decimal text of x with `digits` fraction digits, rounding the exact binary value: below a tie
// down, at or above a tie away from zero.
std::string toFixed(double x, int digits) {
    // Infinity has no digits to round; its text still parses in nValue, which clamps it to 0 or
    // max.
    if (!std::isfinite(x)) {
        return std::to_string(x);
    }
    digits = std::clamp(digits, 0, 20);
    // Every double has a finite decimal expansion; 1100 fraction digits hold any of them exactly.
    // (to_chars does not depend on the process locale.)
    static thread_local char exact[1500];
    // At most 309 integer digits, the point and 1100 fraction digits are written, 1410 characters,
    // so the buffer suffices. The sign is put back at the end.
    const auto res = std::to_chars(exact, exact + sizeof exact, std::fabs(x), std::chars_format::fixed, 1100);
    std::string s(exact, res.ptr);
    const size_t dot = s.find('.');
    std::string intPart = s.substr(0, dot);
    std::string frac = s.substr(dot + 1);
    // Joined without the point so that a carry can run from the fraction into the integer part.
    std::string kept = intPart + frac.substr(0, size_t(digits));
    // One digit decides because the expansion is exact: 1.005 is stored slightly below that value,
    // so two digits give 1.00, while 0.125 is a true tie and gives 0.13.
    const bool roundUp = frac[size_t(digits)] >= '5';
    if (roundUp) {
        int i = int(kept.size()) - 1;
        while (i >= 0 && kept[size_t(i)] == '9') kept[size_t(i--)] = '0';
        // The carry passed the first digit: 9.996 with two digits keeps "999", turns it into
        // "000", then "1000", and ends as "10.00".
        if (i < 0) {
            kept.insert(kept.begin(), '1');
        } else {
            ++kept[size_t(i)];
        }
    }
    std::string out = kept.substr(0, kept.size() - size_t(digits));
    if (digits > 0) out += "." + kept.substr(kept.size() - size_t(digits));
    return (std::signbit(x) ? "-" : "") + out;
}

}  // namespace

double FilterNumericRange::nValue(double x) const {
    const std::string text = toFixed(x, decimalNumber);
    double parsed = 0;
    std::from_chars(text.data(), text.data() + text.size(), parsed);
    // Only the digit count shapes the result, not the step: with two digits and max 2, 1.037
    // becomes 1.04 and 2.3 becomes 2.
    return std::clamp(parsed, 0.0, max);
}

FilterNumericRange FilterNumericRange::copyWith(double v) const {
    return FilterNumericRange(mode, max, step, decimalNumber, v);
}

ColorMatrixOption FilterNumericRange::colorMatrixOption() const {
    switch (mode) {
        case ImageAdjustmentMode::brightness:
            return ColorMatrixOption::brightness(value);
        case ImageAdjustmentMode::contrast:
            return ColorMatrixOption::contrast(value);
        case ImageAdjustmentMode::saturation:
            return ColorMatrixOption::saturation(value);
    }
    return ColorMatrixOption::identity();
}

const std::vector<FilterNumericRange>& defaultAdjustmentRanges() {
    // ImageCropState takes its multiplication order from this list, so moving an entry changes the
    // combined matrix.
    static const std::vector<FilterNumericRange> ranges{
        FilterNumericRange(ImageAdjustmentMode::brightness, 2, 0.05, 2, 1.0),
        FilterNumericRange(ImageAdjustmentMode::contrast, 4, 0.1, 1, 1.0),
        FilterNumericRange(ImageAdjustmentMode::saturation, 2, 0.05, 2, 1.0),
    };
    return ranges;
}

}  // namespace qp
