#pragma once

#include <array>
#include <string_view>
#include <utility>

namespace qp {

// Transports of the printer session, in declaration order.
enum class ConnectType { wifiAp, ble, classicBluetooth, socket, winUsb, macLibusb, unknown };

namespace ConnectTypeNames {
inline constexpr std::array<std::pair<ConnectType, std::string_view>, 7> kTable{{
    {ConnectType::wifiAp, "wifiAp"},
    {ConnectType::ble, "ble"},
    {ConnectType::classicBluetooth, "classicBluetooth"},
    {ConnectType::socket, "socket"},
    {ConnectType::winUsb, "winUsb"},
    {ConnectType::macLibusb, "macLibusb"},
    {ConnectType::unknown, "unknown"},
}};
}  // namespace ConnectTypeNames

constexpr std::string_view connectTypeName(ConnectType t) {
    for (const auto& [v, n] : ConnectTypeNames::kTable)
        if (v == t) return n;
    return "unknown";
}

// A name not in the table reads as `unknown`.
constexpr ConnectType connectTypeFromName(std::string_view name) {
    for (const auto& [v, n] : ConnectTypeNames::kTable)
        if (n == name) return v;
    return ConnectType::unknown;
}

}  // namespace qp
