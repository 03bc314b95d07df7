// Data-access object of the canvas sizes table.
#pragma once

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

#include "quillet_pro_pc/core/database/app_database.h"
#include "quillet_pro_pc/core/database/canvas_info_data.h"

namespace qp {

class CanvasInfoDao {
  public:
    explicit CanvasInfoDao(std::shared_ptr<AppDatabase> db) : db_(std::move(db)) {}

    // Inserts the companion and reads the row back; a companion without a local id is refused.
    QCoro::Task<std::optional<CanvasInfoData>> createCanvasInfo(CanvasInfoCompanion companion);
    QCoro::Task<std::optional<CanvasInfoData>> getCanvasInfoByLocalId(QString localId);
    // The first row in list order ("use_timestamp" descending) of exactly this width, height and
    // shape; none when there is none (unreadable rows are skipped) or on error.
    QCoro::Task<std::optional<CanvasInfoData>> getCanvasInfoBySize(double width, double height, CanvasShape shape);
    // Every row in one transaction, in order: written over the first stored row of the same width,
    // height and shape (keeping that row's local id; given back when a row changed), else inserted
    // and given back as read. A row whose write fails gives none (logged); the others stay. A failed
    // transaction raises.
    QCoro::Task<std::vector<std::optional<CanvasInfoData>>> storeBySize(std::vector<CanvasInfoData> rows);
    QCoro::Task<bool> updateCanvasInfoByLocalId(QString localId, CanvasInfoCompanion companion);
    QCoro::Task<bool> updateCanvasName(QString localId, QString name);
    QCoro::Task<bool> deleteCanvasInfoByLocalId(QString localId);
    // Every readable row, "use_timestamp" descending (NULLs last); an unreadable row is skipped and logged.
    QCoro::Task<std::vector<CanvasInfoData>> getAllCanvasInfo();
    QCoro::Task<bool> clearAllCanvasInfo();
    QCoro::Task<bool> upsertCanvasInfo(CanvasInfoCompanion companion);
    // The same for many rows in one transaction: a failing row rolls every row back and the error is raised.
    QCoro::Task<void> upsertCanvasInfos(std::vector<CanvasInfoCompanion> companions);
    // Empties the anonymous user's table; errors are raised.
    QCoro::Task<void> clearDefaultUserData();
    // Copies every anonymous row into this DAO's database; raises on any unreadable row or failed write.
    QCoro::Task<void> mergeLocalDataToCurrentUser();
    // Every row in list order; `strict` raises on an unreadable row instead of skipping it.
    QCoro::Task<std::vector<CanvasInfoData>> queryAll(bool strict);

    // The writes of upsertCanvasInfos on the worker's connection, inside the caller's transaction.
    static void writeCompanions(SQLite::Database& db, const std::vector<CanvasInfoCompanion>& companions);

    const std::shared_ptr<AppDatabase>& database() const { return db_; }

  private:
    std::shared_ptr<AppDatabase> db_;
};

}  // namespace qp
