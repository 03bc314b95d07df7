// The remembered print-preview choice (its direction). The print subsystem owns the full model.
#pragma once

#include <nlohmann/json.hpp>
#include <stdexcept>

namespace qp {

struct PrintPreviewSettingModel {
    long long directionType = 0;

    bool operator==(const PrintPreviewSettingModel&) const = default;

    nlohmann::ordered_json toJson() const { return nlohmann::ordered_json{{"directionType", directionType}}; }

    static PrintPreviewSettingModel fromJson(const nlohmann::ordered_json& json) {
        if (!json.is_object() || !json.contains("directionType") || !json["directionType"].is_number_integer()) {
            throw std::invalid_argument("PrintPreviewSettingModel: \"directionType\" must be an integer");
        }
        return {json["directionType"].get<long long>()};
    }
};

}  // namespace qp
