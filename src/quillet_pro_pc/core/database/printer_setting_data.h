// A row of the printer settings table.
#pragma once

#include <QString>
#include <cstdint>
#include <nlohmann/json.hpp>

#include "norvo_printer/enums/auto_dotted_type.h"
#include "norvo_printer/enums/paper_type.h"
#include "norvo_printer/printer_info_template/base_printer_info_template.h"
#include "quillet_pro_pc/core/database/sql_value.h"

namespace SQLite {
class Statement;
}

namespace qp {

struct PrinterSettingData {
    QString printerId;
    double offsetX = 0.0;
    double offsetY = 0.0;
    std::int64_t density = 0;
    double speed = 0.0;
    AutoDottedType autoDottedType = AutoDottedType::off;
    PaperType paperType = PaperType::gap;

    bool operator==(const PrinterSettingData&) const = default;

    SqlColumns toColumns() const;
    nlohmann::ordered_json toJson() const;
    QString toString() const;
    // Throws RowReadError when "paper_type" or "auto_dotted_type" holds an unknown code.
    static PrinterSettingData fromRow(SQLite::Statement& row);
};

namespace PrinterSettingInitExt {
// The template's defaults for a printer (not stored).
PrinterSettingData createDefault(const QString& printerId, BasePrinterInfoTemplate printerTemplate);
}  // namespace PrinterSettingInitExt

}  // namespace qp
