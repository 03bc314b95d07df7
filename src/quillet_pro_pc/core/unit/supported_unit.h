// Display units of lengths, with the code stored in the settings and sent to the server.
#pragma once

#include <QString>
#include <array>
#include <utility>

namespace qp {

enum class SupportedUnit { mm, inch };

// mm = 1, inch = 2: the stored default "1" selects millimetres.
inline constexpr std::array<std::pair<SupportedUnit, int>, 2> kSupportedUnitCodes{{
    {SupportedUnit::mm, 1},
    {SupportedUnit::inch, 2},
}};

constexpr int unitCode(SupportedUnit unit) {
    for (const auto& [value, code] : kSupportedUnitCodes) {
        if (value == unit) {
            return code;
        }
    }
    return 1;
}

namespace SupportedUnitExt {

// The unit whose code in decimal equals `text`; else "mm" / "inch" by name; else millimetres.
inline SupportedUnit fromString(const QString& text) {
    for (const auto& [value, code] : kSupportedUnitCodes) {
        if (QString::number(code) == text) {
            return value;
        }
    }
    if (text == QLatin1String("inch")) {
        return SupportedUnit::inch;
    }
    return SupportedUnit::mm;
}

}  // namespace SupportedUnitExt

}  // namespace qp
