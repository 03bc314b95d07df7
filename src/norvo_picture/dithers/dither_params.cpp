/*
 * Copies, serializes, prints and hashes one slider record; none of these functions changes the
 * record it is called on.
 */
#include "norvo_picture/dithers/dither_params.h"

#include <charconv>
#include <cmath>
#include <functional>
#include <string>

#include "fluxon_component/values/number_text.h"

namespace qp {

DitherParams DitherParams::copyWith(double newCurrentValue) const {
    DitherParams copy = *this;
    copy.currentValue = newCurrentValue;
    return copy;
}

nlohmann::ordered_json DitherParams::toJson() const {
    nlohmann::ordered_json j;
    j["name"] = name.toStdString();
    j["key"] = key.toStdString();
    j["maxValue"] = maxValue;
    j["minValue"] = minValue;
    j["defaultValue"] = defaultValue;
    j["currentValue"] = currentValue;
    if (step) {
        j["step"] = *step;
    } else {
        j["step"] = nullptr;
    }
    return j;
}

QString DitherParams::toString() const {
    return QStringLiteral("DitherParams{name: ") + name + QStringLiteral(", key: ") + key +
           QStringLiteral(", maxValue: ") + NumberText::doubleText(maxValue) + QStringLiteral(", minValue: ") +
           NumberText::doubleText(minValue) + QStringLiteral(", defaultValue: ") +
           NumberText::doubleText(defaultValue) + QStringLiteral(", currentValue: ") +
           NumberText::doubleText(currentValue) + QStringLiteral("}");
}

// Exclusive-or ignores order, and equal values cancel out: records that differ only by swapped
// minValue and maxValue hash alike, and 5 in both contributes nothing. Equality therefore has to
// be settled by operator==. An absent step adds 0.
std::size_t DitherParams::hash() const {
    const std::hash<double> hd;
    const std::hash<std::u16string_view> hs;
    auto hq = [&](const QString& s) {
        // Views the string's own UTF-16 units without a copy; the view ends with this expression,
        // while `s` is still alive.
        return hs(std::u16string_view(reinterpret_cast<const char16_t*>(s.utf16()), static_cast<size_t>(s.size())));
    };
    std::size_t h = hq(name) ^ hq(key) ^ hd(maxValue) ^ hd(minValue) ^ hd(defaultValue) ^ hd(currentValue);
    h ^= step ? hd(*step) : std::size_t{0};
    return h;
}

}  // namespace qp
