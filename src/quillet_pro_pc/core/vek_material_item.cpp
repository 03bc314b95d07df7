#include "quillet_pro_pc/core/vek_material_item.h"

#include <stdexcept>
#include <string>

namespace qp {

namespace {
using Json = nlohmann::ordered_json;

const Json* field(const Json& json, const char* key) {
    auto it = json.find(key);
    return it == json.end() || it->is_null() ? nullptr : &*it;
}

double number(const Json& json, const char* key, double fallback) {
    const Json* v = field(json, key);
    if (!v) {
        return fallback;
    }
    if (!v->is_number()) {
        throw std::runtime_error(std::string("\"") + key + "\" is not a number");
    }
    return v->get<double>();
}

QString text(const Json& json, const char* key, bool required) {
    const Json* v = field(json, key);
    if (!v) {
        if (required) {
            throw std::runtime_error(std::string("missing \"") + key + "\"");
        }
        return {};
    }
    if (!v->is_string()) {
        throw std::runtime_error(std::string("\"") + key + "\" is not a string");
    }
    return QString::fromStdString(v->get<std::string>());
}
}  // namespace

Json VEKMaterialItem::toJson() const {
    Json j = Json::object();
    j["id"] = id;
    j["name"] = name.toStdString();
    j["imagePath"] = imagePath.toStdString();
    j["typeId"] = typeId;
    j["width"] = width;
    j["height"] = height;
    j["format"] = static_cast<int>(format);
    return j;
}

VEKMaterialItem VEKMaterialItem::fromJson(const Json& json) {
    if (!json.is_object()) {
        throw std::runtime_error("a material item is not a JSON object");
    }
    VEKMaterialItem item;
    item.id = static_cast<std::int64_t>(number(json, "id", 0));
    item.name = text(json, "name", false);
    item.imagePath = text(json, "imagePath", true);
    if (!field(json, "typeId")) {
        throw std::runtime_error("missing \"typeId\"");
    }
    item.typeId = static_cast<std::int64_t>(number(json, "typeId", 0));
    item.width = number(json, "width", 0);
    item.height = number(json, "height", 0);
    item.format = static_cast<int>(number(json, "format", 1)) == 0 ? VEKMaterialFormat::png : VEKMaterialFormat::svg;
    return item;
}

QString VEKMaterialItem::toJsonStr() const { return QString::fromStdString(toJson().dump()); }

VEKMaterialItem VEKMaterialItem::fromJsonStr(const QString& text) { return fromJson(Json::parse(text.toStdString())); }

VEKMaterialTypeItem VEKMaterialTypeItem::fromJson(const Json& json) {
    if (!json.is_object()) {
        throw std::runtime_error("a category is not a JSON object");
    }
    return {static_cast<std::int64_t>(number(json, "id", 0)), text(json, "typeName", false)};
}

}  // namespace qp
