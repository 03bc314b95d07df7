// One print queue of the system: its name and device URI (the URI is the printer's stable identity).
#pragma once

#include <QString>
#include <nlohmann/json.hpp>

namespace qp {

struct SystemProfilerModel {
    QString name;  // JSON "_name"
    QString uri;   // JSON "uri"

    // Both keys must hold texts; anything else fails with FormatException.
    static SystemProfilerModel fromJson(const nlohmann::ordered_json& json);
    nlohmann::ordered_json toJson() const;
    friend bool operator==(const SystemProfilerModel&, const SystemProfilerModel&) = default;
};

}  // namespace qp
