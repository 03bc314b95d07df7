/*
 * Converts the spreadsheet binding of a payload to JSON and back, and to readable text.
 * ExcelDataItem leaves its two name pairs to ExcelFieldModel's methods, so both pairs share one
 * JSON form.
 */
#include "fluxon_module/canvas/excel_data_item.h"

namespace qp {

ExcelFieldModel ExcelFieldModel::fromJson(const ojson& map) {
    // A missing name becomes an empty string here, although the object holding the pair is
    // required by ExcelDataItem::fromJson.
    return {LabelJson::readString(map, "originName", QString()), LabelJson::readString(map, "displayName", QString())};
}

ojson ExcelFieldModel::toJson() const {
    ojson j = ojson::object();
    j["originName"] = LabelJson::text(originName);
    j["displayName"] = LabelJson::text(displayName);
    return j;
}

QString ExcelFieldModel::toString() const {
    return QStringLiteral("ExcelFieldModel:\noriginName:") + originName + QStringLiteral("\ndisplayName:") +
           displayName + QStringLiteral("\n");
}

ExcelDataItem ExcelDataItem::fromJson(const ojson& map) {
    ExcelDataItem e;
    e.fileId = LabelJson::requireString(map, "fileId");
    e.sheetName = ExcelFieldModel::fromJson(LabelJson::requireObject(map, "sheetName"));
    e.cellName = ExcelFieldModel::fromJson(LabelJson::requireObject(map, "cellName"));
    e.showCellName = LabelJson::readBool(map, "showCellName", true);
    return e;
}

ojson ExcelDataItem::toJson() const {
    ojson j = ojson::object();
    j["fileId"] = LabelJson::text(fileId);
    j["sheetName"] = sheetName.toJson();
    j["cellName"] = cellName.toJson();
    j["showCellName"] = showCellName;
    return j;
}

QString ExcelDataItem::toString() const {
    // No line break stands before cellName and showCellName because each nested text already ends
    // with one. One arg call fills all four places, so a "%2" inside fileId stays as it is.
    return QStringLiteral("ExcelDataItem:\nfileId:%1\nsheetName:%2cellName:%3showCellName:%4\n")
        .arg(fileId, sheetName.toString(), cellName.toString(), showCellName ? "true" : "false");
}

}  // namespace qp
