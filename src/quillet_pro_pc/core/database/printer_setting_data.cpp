/*
 * Translates printer settings between the struct and its table row, JSON and text forms, and
 * builds the defaults for a printer that has no row yet. toColumns and fromRow mirror each other:
 * a column added to one must be added to the other under the same name, or its value is lost on
 * the way.
 */
#include "quillet_pro_pc/core/database/printer_setting_data.h"

#include "quillet_pro_pc/core/database/converters.h"
#include "quillet_pro_pc/core/database/sql_helpers.h"

namespace qp {

SqlColumns PrinterSettingData::toColumns() const {
    // The two enums are stored as the numbers their converters give, widened to 64 bits like
    // density; fromRow reverses this with the same converters.
    return {
        {"printer_id", printerId},
        {"offset_x", offsetX},
        {"offset_y", offsetY},
        {"density", density},
        {"speed", speed},
        {"auto_dotted_type", std::int64_t(AutoDottedTypeConverter::toSql(autoDottedType))},
        {"paper_type", std::int64_t(PaperTypeConverter::toSql(paperType))},
    };
}

nlohmann::ordered_json PrinterSettingData::toJson() const {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["printerId"] = printerId.toStdString();
    json["offsetX"] = offsetX;
    json["offsetY"] = offsetY;
    json["density"] = density;
    json["speed"] = speed;
    // JSON takes the enums' own codes, not the database converters, so a change to the stored form
    // does not by itself alter this output.
    json["autoDottedType"] = autoDottedTypeCode(autoDottedType);
    json["paperType"] = paperTypeCode(paperType);
    return json;
}

QString PrinterSettingData::toString() const {
    return QStringLiteral(
               "PrinterSettingData(printerId: %1, offsetX: %2, offsetY: %3, density: %4, speed: %5, "
               "autoDottedType: %6, paperType: %7)")
        .arg(printerId)
        .arg(offsetX)
        .arg(offsetY)
        .arg(density)
        .arg(speed)
        .arg(autoDottedTypeCode(autoDottedType))
        .arg(paperTypeCode(paperType));
}

PrinterSettingData PrinterSettingData::fromRow(SQLite::Statement& row) {
    PrinterSettingData d;
    d.printerId = sql::text(row.getColumn("printer_id"));
    // SQLite reads a NULL number as 0, so an empty offset, density or speed gives 0 rather than an
    // error.
    d.offsetX = row.getColumn("offset_x").getDouble();
    d.offsetY = row.getColumn("offset_y").getDouble();
    d.density = row.getColumn("density").getInt64();
    d.speed = row.getColumn("speed").getDouble();
    // Unlike the plain numbers above, a code that matches no enum value throws, so no half-read
    // settings are returned.
    d.autoDottedType = AutoDottedTypeConverter::fromSql(row.getColumn("auto_dotted_type").getInt64());
    d.paperType = PaperTypeConverter::fromSql(row.getColumn("paper_type").getInt64());
    return d;
}

namespace PrinterSettingInitExt {

// Combines the template's values with the printer's id without touching the database;
// getOrCreatePrinterSettingByPrinterId does the storing.
PrinterSettingData createDefault(const QString& printerId, BasePrinterInfoTemplate printerTemplate) {
    PrinterSettingData d;
    d.printerId = printerId;
    d.paperType = printerTemplate.defaultPaperType();
    d.offsetX = BasePrinterInfoTemplateExt::defaultXOffsetMm(printerTemplate);
    d.offsetY = BasePrinterInfoTemplateExt::defaultYOffsetMm(printerTemplate);
    d.density = printerTemplate.defaultDensity;
    d.speed = printerTemplate.defaultSpeed;
    // The one setting besides the id that does not come from the template: it starts as off
    // whatever the printer.
    d.autoDottedType = AutoDottedType::off;
    return d;
}

}  // namespace PrinterSettingInitExt

}  // namespace qp
