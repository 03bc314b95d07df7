// Data-access object of the templates table.
#pragma once

#include <qcoro/qcorotask.h>

#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

#include "quillet_pro_pc/core/database/app_database.h"
#include "quillet_pro_pc/core/database/pattern_data.h"

namespace qp {

class PatternDataDao {
  public:
    explicit PatternDataDao(std::shared_ptr<AppDatabase> db) : db_(std::move(db)) {}

    // Inserts the row when its local id is new, else updates every row of that local id (null fields
    // keep the stored values). False when the insert failed; errors of the lookup and update are raised.
    QCoro::Task<bool> insertOrUpdatePattern(PatternData data);
    // The same for many rows in one transaction: a failing row (its insert included) rolls every row back
    // and the error is raised.
    QCoro::Task<void> insertOrUpdatePatterns(std::vector<PatternData> rows);
    // Rows newest local update first (NULLs last); an empty cloud id is no filter. Empty on error.
    QCoro::Task<std::vector<PatternData>> queryPatternLists(std::optional<PatternType> type = std::nullopt,
                                                            std::optional<QString> cloudId = std::nullopt);
    QCoro::Task<std::vector<PatternData>> queryPatternLocalLists();
    QCoro::Task<std::optional<PatternData>> queryPatternItemToCouldID(QString cloudId);
    QCoro::Task<std::optional<PatternData>> modifyName(QString name, PatternData data);
    // False for an empty list or when nothing matched; errors are raised.
    QCoro::Task<bool> deletePatternsByLocalIDS(QStringList ids);
    QCoro::Task<void> clearDefaultUserData();
    QCoro::Task<void> mergeLocalDataToCurrentUser();
    // The list query with errors raised.
    QCoro::Task<std::vector<PatternData>> queryStrict(std::optional<PatternType> type, std::optional<QString> cloudId);

    // The writes of insertOrUpdatePatterns on the worker's connection, inside the caller's transaction:
    // a failing row raises.
    static void writeRows(SQLite::Database& db, const std::vector<PatternData>& rows);

    const std::shared_ptr<AppDatabase>& database() const { return db_; }

  private:
    std::shared_ptr<AppDatabase> db_;
};

}  // namespace qp
