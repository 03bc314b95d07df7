// Material (clip-art) catalogue entries of the server. The material payload itself is the label
// document model's `VEKMaterialItem`.
#pragma once

#include <QString>
#include <cstdint>
#include <nlohmann/json.hpp>

#include "fluxon_module/canvas/vek_material_item.h"

namespace qp {

// A material or border category of the server's catalogue.
struct VEKMaterialTypeItem {
    std::int64_t id = 0;
    QString typeName;

    bool operator==(const VEKMaterialTypeItem&) const = default;
    static VEKMaterialTypeItem fromJson(const nlohmann::ordered_json& json);
};

}  // namespace qp
