// The six rotation choices of the image and PDF workspaces and the numbers they are stored under.
#pragma once

#include <QString>
#include <optional>

#include "fluxon_component/enums/enum_table.h"

namespace qp {

enum class RotateOptions {
    clockwise90,
    counterClockwise90,
    clockwise180,
    counterClockwise180,
    clockwise270,
    counterClockwise270,
};

// Stored numbers (what the PDF workspace writes to its settings). No rotation is stored as 0.
inline constexpr EnumTable<RotateOptions, 6, double> kRotateOptionsTable{
    "RotateOptions",
    {{
        {RotateOptions::clockwise90, "clockwise90", 1.0},
        {RotateOptions::counterClockwise90, "counterClockwise90", 2.0},
        {RotateOptions::clockwise180, "clockwise180", 180.0},
        {RotateOptions::counterClockwise180, "counterClockwise180", -180.0},
        {RotateOptions::clockwise270, "clockwise270", 270.0},
        {RotateOptions::counterClockwise270, "counterClockwise270", -270.0},
    }}};

inline constexpr double kNoRotationStoredNumber = 0.0;

// The signed angle in degrees each choice stands for (clockwise positive). The renderer compares
// these to tell a quarter turn clockwise from one counter-clockwise; no two choices share one.
constexpr double rotateDegrees(RotateOptions option) {
    switch (option) {
        case RotateOptions::clockwise90:
            return 90.0;
        case RotateOptions::counterClockwise90:
            return -90.0;
        case RotateOptions::clockwise180:
            return 180.0;
        case RotateOptions::counterClockwise180:
            return -180.0;
        case RotateOptions::clockwise270:
            return 270.0;
        case RotateOptions::counterClockwise270:
            return -270.0;
    }
    return 0.0;
}

namespace RotateOptionsExt {

// The stored number of a choice; 0 for no rotation.
constexpr double toJson(std::optional<RotateOptions> option) {
    return option ? kRotateOptionsTable.codeOf(*option) : kNoRotationStoredNumber;
}

// The choice stored under exactly `number`; no rotation for any other number.
constexpr std::optional<RotateOptions> fromJson(double number) { return kRotateOptionsTable.fromCode(number); }

}  // namespace RotateOptionsExt

inline QString toString(RotateOptions option) { return kRotateOptionsTable.toString(option); }

}  // namespace qp
