// A row of the fonts table "font_name_item": a catalogue or uploaded font the user has used.
#pragma once

#include <QString>
#include <cstdint>
#include <nlohmann/json.hpp>

#include "quillet_pro_pc/core/database/sql_value.h"

namespace SQLite {
class Statement;
}

namespace qp {

struct FontNameItemData {
    std::int64_t id = 0;
    QString name;
    QString value;
    std::int64_t typeId = 0;
    QString fontPath;
    QString fontImage;
    QString updateTime;
    QString createTime;
    // Local time of last use, microseconds since the epoch in decimal.
    QString lUpdateTime;
    std::int64_t userNum = 0;

    bool operator==(const FontNameItemData&) const = default;
    size_t hashCode() const;
    QString toString() const;

    // Exactly the keys "id", "name", "value", "typeId", "fontPath", "fontImage", "updateTime",
    // "createTime", "lUpdateTime", "userNum".
    nlohmann::ordered_json toJson() const;
    // Every key is required with a value of its kind; raises JsonTypeError otherwise.
    static FontNameItemData fromJson(const nlohmann::ordered_json& json);

    SqlColumns toColumns() const;
    static FontNameItemData fromRow(SQLite::Statement& row);
};

namespace FontNameItemServerExt {
// A row from the server's JSON of a font: "id", "name", "typeId" required; texts default to empty;
// "lUpdateTime" when a string, else now; "userNum" truncated, 0 when absent or null. A value of the
// wrong kind (or a missing required key) raises JsonTypeError.
FontNameItemData fromServerJson(const nlohmann::ordered_json& json);
}  // namespace FontNameItemServerExt

// The current time as decimal microseconds since the epoch.
QString nowMicrosText();

}  // namespace qp
