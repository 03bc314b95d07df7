/*
 * Reads a catalogue category from JSON, keeping the default for a missing or null key and throwing
 * std::runtime_error for a wrong type.
 */
#include "quillet_pro_pc/core/vek_material_item.h"

#include <stdexcept>
#include <string>

#include "fluxon_component/values/json_read.h"

namespace qp {

namespace {
using Json = nlohmann::ordered_json;

// Treating null as missing lets the caller test one pointer, which refers into json and must not
// outlive it.
const Json* field(const Json& json, const char* key) {
    auto it = json.find(key);
    return it == json.end() || it->is_null() ? nullptr : &*it;
}
}  // namespace

VEKMaterialTypeItem VEKMaterialTypeItem::fromJson(const Json& json) {
    if (!json.is_object()) {
        throw std::runtime_error("a category is not a JSON object");
    }
    VEKMaterialTypeItem item;
    // Without an id the item keeps 0, so 0 can also mean that none was sent.
    if (const Json* id = field(json, "id")) {
        if (!id->is_number()) {
            throw std::runtime_error("\"id\" is not a number");
        }
        item.id = LabelJson::truncateToInt(*id);
    }
    if (const Json* name = field(json, "typeName")) {
        if (!name->is_string()) {
            throw std::runtime_error("\"typeName\" is not a string");
        }
        item.typeName = QString::fromStdString(name->get<std::string>());
    }
    return item;
}

}  // namespace qp
