/*
 * Defines the four page rotations in quarter-turn steps and turns each into its identifier text,
 * usable in constant expressions, with "rotate0" returned for a value outside the enumerators.
 */
#pragma once

#include <string_view>

namespace qp {

// Rotation of a printed page.
enum class PrintRotateType { rotate0, rotate90, rotate180, rotate270 };

constexpr std::string_view printRotateTypeName(PrintRotateType t) {
    switch (t) {
        case PrintRotateType::rotate0:
            return "rotate0";
        case PrintRotateType::rotate90:
            return "rotate90";
        case PrintRotateType::rotate180:
            return "rotate180";
        case PrintRotateType::rotate270:
            return "rotate270";
    }
    return "rotate0";
}

}  // namespace qp
