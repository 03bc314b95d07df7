/*
 * Moves the default user's templates and canvas rows into the current user's database. The work is
 * two separate transactions on two databases: the copy is committed to the account first, and only
 * then are the source tables cleared. A failure in the copy therefore leaves the source untouched,
 * and one in the clear leaves the data in both places. Errors are logged and raised again.
 */
#include "quillet_pro_pc/core/database/registration_merge.h"

#include <SQLiteCpp/Transaction.h>

#include <stdexcept>
#include <vector>

#include "quillet_pro_pc/core/database/canvas_info_dao.h"
#include "quillet_pro_pc/core/database/pattern_data_dao.h"
#include "quillet_pro_pc/core/database/user_database_service.h"
#include "quillet_pro_pc/core/error_text.h"
#include "quillet_pro_pc/utils/logger/app_logger.h"

namespace qp::RegistrationMerge {

namespace {

// Both anonymous tables, read with errors raised: an unreadable row must stop the move, or the clear
// that follows would lose it.
struct AnonymousRows {
    std::vector<PatternData> templates;
    std::vector<CanvasInfoCompanion> sizes;
};

// The parameter is a reference used across awaits, so the caller's pointer must outlive this task;
// moveDefaultUserData awaits it with a local.
QCoro::Task<AnonymousRows> readAnonymousRows(const std::shared_ptr<AppDatabase>& anonymous) {
    AnonymousRows rows;
    rows.templates = co_await PatternDataDao(anonymous).queryStrict(std::nullopt, std::nullopt);
    AppLogger::info(
        QStringLiteral("[PatternDataDao] found %1 templates of the default user").arg(rows.templates.size()));
    const std::vector<CanvasInfoData> sizes = co_await CanvasInfoDao(anonymous).queryAll(true);
    AppLogger::info(QStringLiteral("[CanvasInfoDao] found %1 canvas rows of the default user").arg(sizes.size()));
    // Null fields are left out, so a new row takes the column defaults and an updated row keeps its own.
    rows.sizes.reserve(sizes.size());
    for (const CanvasInfoData& size : sizes) {
        rows.sizes.push_back(size.toCompanion(true));
    }
    co_return rows;
}

}  // namespace

QCoro::Task<void> moveDefaultUserData() {
    // With no user id the comparison is false and the move goes on, with "null" in the log; the
    // database check below still applies.
    const auto current = UserDatabaseService::instance().currentUserId();
    if (current == QString::fromLatin1(kDefaultUserId)) {
        AppLogger::info(QStringLiteral("[RegistrationMerge] the current user is the default user, nothing to move"));
        co_return;
    }
    const QString user = current.value_or(QStringLiteral("null"));
    // Both databases are held from here on, so a user switch during the awaits does not change
    // where the rows go.
    const std::shared_ptr<AppDatabase> account = DatabaseService::instance().database();
    const std::shared_ptr<AppDatabase> anonymous =
        DatabaseService::instance().getDatabaseForUser(QString::fromLatin1(kDefaultUserId));
    try {
        // The id check above does not cover every case where both pointers are the same database.
        // Copying it onto itself and then clearing it would delete the data.
        if (anonymous == account) {
            throw std::logic_error("the target database is the default user's own database");
        }
        AppLogger::info(
            QStringLiteral("[RegistrationMerge] moving templates and canvas data from the default user to %1")
                .arg(user));
        AnonymousRows rows = co_await readAnonymousRows(anonymous);
        auto copy = [rows = std::move(rows)](SQLite::Database& db) {
            // Templates and canvas rows share one transaction, so a failing row in either table
            // leaves the account as it was.
            SQLite::Transaction transaction(db);
            PatternDataDao::writeRows(db, rows.templates);
            CanvasInfoDao::writeCompanions(db, rows.sizes);
            transaction.commit();
        };
        co_await account->run<void>(copy);
        AppLogger::info(QStringLiteral("[RegistrationMerge] templates and canvas data copied to %1").arg(user));
    } catch (const std::exception& e) {
        AppLogger::error(QStringLiteral("[RegistrationMerge] moving the default user's data failed") + errorSuffix(e));
        // Raising again also keeps the clear below from running after a failed copy.
        throw;
    }
    try {
        auto clear = [](SQLite::Database& db) {
            SQLite::Transaction transaction(db);
            // A DELETE without a condition empties the table; exec() returns the number of rows
            // removed, which is kept for the log.
            const int templates = db.exec("DELETE FROM \"pattern\"");
            db.exec("DELETE FROM \"canvas_info\"");
            transaction.commit();
            return templates;
        };
        const int cleared = co_await anonymous->run<int>(clear);
        AppLogger::info(
            QStringLiteral("[RegistrationMerge] cleared %1 templates and the canvas data of the default user")
                .arg(cleared));
    } catch (const std::exception& e) {
        AppLogger::error(QStringLiteral("[RegistrationMerge] clearing the default user's data failed") +
                         errorSuffix(e));
        throw;
    }
}

}  // namespace qp::RegistrationMerge
