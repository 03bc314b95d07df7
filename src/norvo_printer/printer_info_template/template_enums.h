#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace qp {

// Command languages of a printer model, in declaration order.
enum class DeviceISA { unknown, TSPL, KPL, TSPLOld, CPCL, IPP, VXLINK, VXLINK_A4, COLORPRINT };

namespace DeviceISANames {
inline constexpr std::array<std::pair<DeviceISA, std::string_view>, 9> kTable{{
    {DeviceISA::unknown, "unknown"},
    {DeviceISA::TSPL, "TSPL"},
    {DeviceISA::KPL, "KPL"},
    {DeviceISA::TSPLOld, "TSPLOld"},
    {DeviceISA::CPCL, "CPCL"},
    {DeviceISA::IPP, "IPP"},
    {DeviceISA::VXLINK, "VXLINK"},
    {DeviceISA::VXLINK_A4, "VXLINK_A4"},
    {DeviceISA::COLORPRINT, "COLORPRINT"},
}};
}  // namespace DeviceISANames

constexpr std::string_view deviceISAName(DeviceISA v) {
    for (const auto& [e, n] : DeviceISANames::kTable)
        if (e == v) return n;
    return "unknown";
}

// A name not in the table reads as `unknown`.
constexpr DeviceISA deviceISAFromName(std::string_view name) {
    for (const auto& [e, n] : DeviceISANames::kTable)
        if (n == name) return e;
    return DeviceISA::unknown;
}

// Orientation of the print head; JSON integers 0 and 1.
enum class PrinterHeadDirection { normal = 0, reverse = 1 };

constexpr int printerHeadDirectionValue(PrinterHeadDirection d) { return static_cast<int>(d); }

constexpr std::optional<PrinterHeadDirection> printerHeadDirectionFromValue(long long v) {
    if (v == 0) return PrinterHeadDirection::normal;
    if (v == 1) return PrinterHeadDirection::reverse;
    return std::nullopt;
}

// Byte substitution applied to raster data before compression.
enum class ValueReplaceUtil { standard, unknown };

constexpr std::string_view valueReplaceUtilName(ValueReplaceUtil v) {
    return v == ValueReplaceUtil::standard ? "standard" : "unknown";
}

// A name other than "standard" reads as `unknown`.
constexpr ValueReplaceUtil valueReplaceUtilFromName(std::string_view name) {
    return name == "standard" ? ValueReplaceUtil::standard : ValueReplaceUtil::unknown;
}

// Version of a printer's timer feature.
enum class PrinterTimerVersion { unknown, v1 };

constexpr std::string_view printerTimerVersionName(PrinterTimerVersion v) {
    return v == PrinterTimerVersion::v1 ? "v1" : "unknown";
}

}  // namespace qp
