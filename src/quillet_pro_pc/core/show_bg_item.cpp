#include "quillet_pro_pc/core/show_bg_item.h"

#include <stdexcept>

#include "fluxon_component/values/saturating_cast.h"

namespace qp {

using nlohmann::ordered_json;

namespace {

ordered_json optText(const std::optional<QString>& text) {
    return text ? ordered_json(text->toStdString()) : ordered_json(nullptr);
}

QString requireText(const ordered_json& json, const char* key) {
    const auto it = json.find(key);
    if (it == json.end() || !it->is_string()) {
        throw std::invalid_argument(std::string("ShowBgItem: \"") + key + "\" must be a string");
    }
    return QString::fromStdString(it->get<std::string>());
}

}  // namespace

ordered_json ShowBgItemToJson(const ShowBgItem& item) {
    ordered_json json = ordered_json::object();
    json["colorHex"] = optText(item.colorHex);
    json["type"] = kBackgroundTypeTable.codeOf(item.type);
    json["id"] = item.id;
    json["title"] = item.title.toStdString();
    json["thumbnail"] = item.thumbnail.toStdString();
    json["labelBackgroundImage"] = item.labelBackgroundImage ? *item.labelBackgroundImage : ordered_json(nullptr);
    return json;
}

ShowBgItem ShowBgItemFromJson(const ordered_json& json) {
    if (!json.is_object()) {
        throw std::invalid_argument("ShowBgItem: not a JSON object");
    }
    ShowBgItem item;
    if (const auto it = json.find("colorHex"); it != json.end() && !it->is_null()) {
        if (!it->is_string()) {
            throw std::invalid_argument("ShowBgItem: \"colorHex\" must be a string");
        }
        item.colorHex = QString::fromStdString(it->get<std::string>());
    }
    item.type = BackgroundType::color;
    if (const auto it = json.find("type"); it != json.end() && it->is_number_integer()) {
        const long long code = it->get<long long>();
        for (const auto& entry : kBackgroundTypeTable.entries) {
            if (entry.code == code) {
                item.type = entry.value;
            }
        }
    }
    const auto idIt = json.find("id");
    if (idIt == json.end() || !idIt->is_number()) {
        throw std::invalid_argument("ShowBgItem: \"id\" must be a number");
    }
    item.id = saturatingCast<long long>(idIt->get<double>());
    item.title = requireText(json, "title");
    item.thumbnail = requireText(json, "thumbnail");
    if (const auto it = json.find("labelBackgroundImage"); it != json.end() && !it->is_null()) {
        item.labelBackgroundImage = *it;
    }
    return item;
}

}  // namespace qp
