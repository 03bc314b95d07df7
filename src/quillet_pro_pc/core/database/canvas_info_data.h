// A row of the canvas sizes table, its partial-row form and its camelCase JSON.
#pragma once

#include <QByteArray>
#include <QSizeF>
#include <QString>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>

#include "fluxon_component/models/canvas_geometry.h"
#include "quillet_pro_pc/core/canvas_info_enter_type.h"
#include "quillet_pro_pc/core/database/sql_value.h"
#include "quillet_pro_pc/core/show_bg_item.h"

namespace SQLite {
class Statement;
}

namespace qp {

struct CanvasInfoCompanion {
    Value<QString> localId;
    Value<QString> cloudId;
    Value<std::optional<QString>> useTimestamp;
    Value<std::optional<QString>> cUpdateTimestamp;
    Value<std::optional<QString>> cCreateTimestamp;
    Value<std::optional<QString>> lUpdateTimestamp;
    Value<std::optional<QString>> lCreateTimestamp;
    Value<std::optional<QString>> deviceId;
    Value<double> width;
    Value<double> height;
    Value<QString> name;
    Value<CanvasShape> shapeType;
    Value<QString> nameInch;
    Value<CanvasInfoEnterType> type;
    Value<std::int64_t> useNum;
    Value<std::optional<QByteArray>> bgUint8List;
    Value<std::optional<ShowBgItem>> bgItem;

    bool operator==(const CanvasInfoCompanion&) const = default;
    // The present columns in table order, converted for SQL.
    SqlColumns toColumns() const;
};

struct CanvasInfoData {
    QString localId;
    QString cloudId;
    std::optional<QString> useTimestamp;
    std::optional<QString> cUpdateTimestamp;
    std::optional<QString> cCreateTimestamp;
    std::optional<QString> lUpdateTimestamp;
    std::optional<QString> lCreateTimestamp;
    std::optional<QString> deviceId;
    double width = 0.0;
    double height = 0.0;
    QString name;
    CanvasShape shapeType = CanvasShape::rectangle;
    QString nameInch;
    CanvasInfoEnterType type = CanvasInfoEnterType::edit;
    std::int64_t useNum = 0;
    std::optional<QByteArray> bgUint8List;
    std::optional<ShowBgItem> bgItem;

    bool operator==(const CanvasInfoData&) const = default;

    // Every non-null field is present; a null field is absent when `nullToAbsent`, else present as NULL.
    CanvasInfoCompanion toCompanion(bool nullToAbsent) const;
    QString toString() const;

    // Reads the current row of a query over "canvas_info"; throws RowReadError for an unreadable row.
    static CanvasInfoData fromRow(SQLite::Statement& row);
};

namespace CanvasInfoServerExt {
// The camelCase JSON of a row; the background item is not part of it.
nlohmann::ordered_json toServerJson(const CanvasInfoData& row);
// Throws std::invalid_argument when a key holds a value of the wrong JSON type.
CanvasInfoData fromServerJson(const nlohmann::ordered_json& json);
}  // namespace CanvasInfoServerExt

namespace CanvasInfoModel {
// A new unsaved row for a size in millimetres, named after today's local date.
CanvasInfoData def(const std::optional<ShowBgItem>& bgItem, const std::optional<QByteArray>& bgUint8List,
                   CanvasShape shape, QSizeF size);
}  // namespace CanvasInfoModel

}  // namespace qp
