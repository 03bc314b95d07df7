// One fuzz input for the server-environment marker file: the bytes read as a marker. Reading may
// refuse malformed JSON with any std::exception (the start then keeps the build-time environment);
// a marker it accepts names one of the options and reads the same when written back.
#pragma once

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>

#include "quillet_pro_pc/debug/debug_env_switch.h"

namespace qp::fuzz {

inline bool readEnvMarker(const uint8_t* data, size_t size) {
    const std::vector<DebugEnvOption> options{{QStringLiteral("release"), QStringLiteral("r")},
                                              {QStringLiteral("test"), QStringLiteral("t")},
                                              {QStringLiteral("local"), QStringLiteral("l")}};
    std::optional<ServerEnvMarker> marker;
    try {
        marker = DebugEnvSwitch::parseMarker(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), options);
    } catch (const std::exception&) {
        return true;
    }
    if (!marker) {
        return true;
    }
    const bool known = std::any_of(options.begin(), options.end(), [&](const auto& o) { return o.id == marker->env; });
    nlohmann::ordered_json again;
    again["env"] = marker->env.toStdString();
    again["pendingWipe"] = marker->pendingWipe;
    const auto reread = DebugEnvSwitch::parseMarker(QByteArray::fromStdString(again.dump()), options);
    return known && reread == marker;
}

}  // namespace qp::fuzz
