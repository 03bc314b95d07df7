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

// The display text of each state (a source text the application translates before showing it).
inline constexpr std::array<std::string_view, 14> kPrinterStateTexts{
    "正在打印", "纸仓盖开", "缺纸", "缺电",     "过热",       "正常",     "空闲",
    "忙碌",     "卡纸",     "乱码", "缓存区空", "缓存区不足", "电机失步", "数据颜色与墨盒颜色不匹配"};

constexpr std::string_view printerStateText(PrinterState s) { return kPrinterStateTexts[static_cast<size_t>(s)]; }

}  // namespace qp
