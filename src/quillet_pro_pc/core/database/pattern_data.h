// A row of the templates table.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

#include "fluxon_component/models/canvas_geometry.h"
#include "quillet_pro_pc/core/database/sql_value.h"
#include "quillet_pro_pc/core/pattern_type.h"

namespace SQLite {
class Statement;
}

namespace qp {

struct PatternData {
    QString cloudId;
    PatternType type = PatternType::mine;
    std::optional<QString> createTimestamp;
    std::optional<QString> updateTimestamp;
    std::optional<QString> templatePath;
    std::optional<QString> imagePath;
    double width = 0.0;
    double height = 0.0;
    QString name;
    CanvasShape shapeType = CanvasShape::rectangle;
    QString localId;
    std::optional<QString> lCreateTimestamp;
    std::optional<QString> lUpdateTimestamp;
    std::optional<QString> lTemplatePath;
    std::optional<QString> lImagePath;
    std::optional<QByteArray> bgUint8List;
    std::optional<QString> deviceId;
    std::optional<QString> commonTemplateId;

    bool operator==(const PatternData&) const = default;

    // The columns written for this row, in table order: every non-null field (a null field is left
    // out, so an insert takes the column default and an update keeps the stored value).
    SqlColumns toColumns() const;
    QString toString() const;

    // Reads the current row of a query over "pattern".
    static PatternData fromRow(SQLite::Statement& row);
};

}  // namespace qp
