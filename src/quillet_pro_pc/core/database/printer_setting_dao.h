// Data-access object of the printer settings table.
#pragma once

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

#include "quillet_pro_pc/core/database/app_database.h"
#include "quillet_pro_pc/core/database/printer_setting_data.h"

namespace qp {

class PrinterSettingDao {
  public:
    explicit PrinterSettingDao(std::shared_ptr<AppDatabase> db) : db_(std::move(db)) {}

    QCoro::Task<std::optional<PrinterSettingData>> getPrinterSettingByPrinterId(QString printerId);
    // The stored row, or the template defaults, stored at first use (returned even when storing fails).
    QCoro::Task<PrinterSettingData> getOrCreatePrinterSettingByPrinterId(QString printerId,
                                                                         BasePrinterInfoTemplate printerTemplate);
    // Overwrites the stored row of that printer; a printer without a row changes nothing. Never fails.
    QCoro::Task<void> updatePrinterSetting(PrinterSettingData row);

  private:
    std::shared_ptr<AppDatabase> db_;
};

}  // namespace qp
