// The payload of a material (clip-art) item: the label document model owns the full record; this
// carries what the materials table and the material services use.
#pragma once

#include <QString>
#include <cstdint>
#include <nlohmann/json.hpp>

namespace qp {

enum class VEKMaterialFormat { png = 0, svg = 1 };

struct VEKMaterialItem {
    std::int64_t id = 0;
    QString name;
    QString imagePath;
    std::int64_t typeId = 0;
    double width = 0;
    double height = 0;
    VEKMaterialFormat format = VEKMaterialFormat::svg;

    // Equality by id, name, imagePath, typeId, width and height (the format does not count).
    bool operator==(const VEKMaterialItem& o) const {
        return id == o.id && name == o.name && imagePath == o.imagePath && typeId == o.typeId && width == o.width &&
               height == o.height;
    }

    nlohmann::ordered_json toJson() const;
    // "imagePath" and "typeId" are required; the others default (id 0, empty name, sizes 0, svg).
    static VEKMaterialItem fromJson(const nlohmann::ordered_json& json);
    QString toJsonStr() const;
    // Fails when the text is not a JSON object.
    static VEKMaterialItem fromJsonStr(const QString& text);
};

// A material or border category of the server's catalogue.
struct VEKMaterialTypeItem {
    std::int64_t id = 0;
    QString typeName;

    bool operator==(const VEKMaterialTypeItem&) const = default;
    static VEKMaterialTypeItem fromJson(const nlohmann::ordered_json& json);
};

}  // namespace qp
