// Background description of a label size, stored as JSON text in the canvas sizes table.
#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

#include "fluxon_component/models/canvas_geometry.h"

namespace qp {

struct ShowBgItem {
    std::optional<QString> colorHex;
    BackgroundType type = BackgroundType::color;
    long long id = 0;
    QString title;
    QString thumbnail;
    // The image address record is owned by the label document model; it is carried as its JSON.
    std::optional<nlohmann::ordered_json> labelBackgroundImage;

    bool operator==(const ShowBgItem&) const = default;
};

// Throws nlohmann::json::exception (or std::invalid_argument) when a key holds a value of the wrong kind.
nlohmann::ordered_json ShowBgItemToJson(const ShowBgItem& item);
ShowBgItem ShowBgItemFromJson(const nlohmann::ordered_json& json);

}  // namespace qp
