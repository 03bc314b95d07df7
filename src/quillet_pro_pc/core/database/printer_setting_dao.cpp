/*
 * Loads, creates and overwrites the settings row of a printer. Each method runs its statement as a
 * job on the shared database and catches what the job raises, logs it and carries on with a
 * fallback, so callers learn of a database failure only through the log. Creation builds on the
 * lookup: defaults are made only when that finds nothing.
 */
#include "quillet_pro_pc/core/database/printer_setting_dao.h"

#include "quillet_pro_pc/core/database/sql_helpers.h"
#include "quillet_pro_pc/core/error_text.h"
#include "quillet_pro_pc/utils/logger/app_logger.h"

namespace qp {

QCoro::Task<std::optional<PrinterSettingData>> PrinterSettingDao::getPrinterSettingByPrinterId(QString printerId) {
    try {
        auto job1 = [printerId](SQLite::Database& db) -> std::optional<PrinterSettingData> {
            SQLite::Statement query(db, "SELECT * FROM \"printer_setting\" WHERE \"printer_id\" = ?");
            query.bind(1, printerId.toStdString());
            if (!query.executeStep()) {
                return std::nullopt;
            }
            // Throws for a row with an unknown enum code; the handler below then reports it like a
            // failed query.
            return PrinterSettingData::fromRow(query);
        };
        // Awaited inside the try block, so that errors of the job reach the handler instead of the
        // caller.
        co_return co_await db_->run<std::optional<PrinterSettingData>>(job1);
    } catch (const std::exception& e) {
        AppLogger::error(
            QStringLiteral("[PrinterSettingDao] querying the printer setting of %1 failed").arg(printerId) +
            errorSuffix(e));
        co_return std::nullopt;
    }
}

QCoro::Task<PrinterSettingData> PrinterSettingDao::getOrCreatePrinterSettingByPrinterId(
    QString printerId, BasePrinterInfoTemplate printerTemplate) {
    // An empty result means either no row or a failed read; in both cases the defaults are built
    // and an insert is attempted.
    if (auto stored = co_await getPrinterSettingByPrinterId(printerId)) {
        co_return *stored;
    }
    // Built outside the try block because it is returned even when the insert fails; the settings
    // then hold only for this caller.
    const PrinterSettingData row = PrinterSettingInitExt::createDefault(printerId, printerTemplate);
    try {
        const SqlColumns columns = row.toColumns();
        auto job2 = [columns](SQLite::Database& db) { sql::insert(db, "printer_setting", columns); };
        co_await db_->run<void>(job2);
    } catch (const std::exception& e) {
        AppLogger::error(
            QStringLiteral("[PrinterSettingDao] creating the default printer setting of %1 failed").arg(printerId) +
            errorSuffix(e));
    }
    co_return row;
}

QCoro::Task<void> PrinterSettingDao::updatePrinterSetting(PrinterSettingData row) {
    try {
        const SqlColumns columns = row.toColumns();
        const QString printerId = row.printerId;
        // The columns include printer_id as well, with the same value that selects the row, so the
        // key does not change.
        auto job3 = [columns, printerId](SQLite::Database& db) {
            sql::update(db, "printer_setting", columns, "printer_id", printerId);
        };
        co_await db_->run<void>(job3);
    } catch (const std::exception& e) {
        AppLogger::error(
            QStringLiteral("[PrinterSettingDao] updating the printer setting of %1 failed").arg(row.printerId) +
            errorSuffix(e));
    }
}

}  // namespace qp
