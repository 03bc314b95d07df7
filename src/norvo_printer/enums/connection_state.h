#pragma once

#include <QString>
#include <string_view>

namespace qp {

// Link state of a connector.
enum class ConnectionState { connected, disconnected };

constexpr std::string_view connectionStateName(ConnectionState s) {
    return s == ConnectionState::connected ? "connected" : "disconnected";
}

// State of the adapter behind a connector (Bluetooth radio, network).
enum class ConnectorState { on, off, turningOn, turningOff, unauthorized, disable };

constexpr std::string_view connectorStateName(ConnectorState s) {
    switch (s) {
        case ConnectorState::on:
            return "on";
        case ConnectorState::off:
            return "off";
        case ConnectorState::turningOn:
            return "turningOn";
        case ConnectorState::turningOff:
            return "turningOff";
        case ConnectorState::unauthorized:
            return "unauthorized";
        case ConnectorState::disable:
            return "disable";
    }
    return "disable";
}

// "TypeName.value", the text form of every SDK enum value.
inline QString sdkEnumText(std::string_view typeName, std::string_view valueName) {
    return QString::fromLatin1(typeName.data(), static_cast<qsizetype>(typeName.size())) + QLatin1Char('.') +
           QString::fromLatin1(valueName.data(), static_cast<qsizetype>(valueName.size()));
}

}  // namespace qp
