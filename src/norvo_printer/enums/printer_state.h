#pragma once

#include <array>
#include <string_view>

namespace qp {

// Printer states, in index order.
enum class PrinterState {
    printing,
    lidOpen,
    outOfPaper,
    outOfVoltage,
    overheat,
    normal,
    idle,
    busy,
    stuckPaper,
    garbledCharacters,
    bufferEmpty,
    bufferInsufficient,
    motorStall,
    colorMismatch,
};

inline constexpr std::array<std::string_view, 14> kPrinterStateNames{
    "printing", "lidOpen",    "outOfPaper",        "outOfVoltage", "overheat",           "normal",     "idle",
    "busy",     "stuckPaper", "garbledCharacters", "bufferEmpty",  "bufferInsufficient", "motorStall", "colorMismatch"};

constexpr std::string_view printerStateName(PrinterState s) { return kPrinterStateNames[static_cast<size_t>(s)]; }

}  // namespace qp
