// A row of the materials table "material_info": a decal material the user has placed.
#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

#include "fluxon_module/canvas/edit_type.h"
#include "quillet_pro_pc/core/vek_material_item.h"

namespace SQLite {
class Statement;
}

namespace qp {

struct MaterialInfoData {
    // "7" followed by the material's id.
    QString id;
    std::optional<QString> updateTime;
    EditType editType = EditType::text;
    VEKMaterialItem materialItem;

    bool operator==(const MaterialInfoData&) const = default;
    nlohmann::ordered_json toJson() const;
    QString toString() const;
    static MaterialInfoData fromRow(SQLite::Statement& row);
};

}  // namespace qp
