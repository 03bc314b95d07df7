/*
 * Stores, lists, renames and deletes label-size rows in the local database, keeping one row per
 * width, height and shape when storing. Both storing methods run under one shared lock and turn
 * exceptions into empty results after logging them. Listing, renaming and deleting take no lock
 * and let exceptions reach the caller.
 */
#include "quillet_pro_pc/document/canvas_info_model_provider.h"

#include "quillet_pro_pc/core/database/canvas_info_dao.h"
#include "quillet_pro_pc/core/database/user_database_service.h"
#include "quillet_pro_pc/document/canvas_info_ext.h"
#include "quillet_pro_pc/utils/logger/app_logger.h"

namespace qp {

// The function-local static gives all callers the same mutex, created on first use.
AsyncMutex& CanvasInfoModelProvider::lock() {
    static AsyncMutex mutex;
    return mutex;
}

QCoro::Task<std::optional<CanvasInfoData>> CanvasInfoModelProvider::insertOrUpdateModel(CanvasInfoData row,
                                                                                        bool isUse) {
    auto locking = lock().scopedLock();
    // The guard lives until the coroutine ends and so covers both the lookup and the write.
    // Without it, two stores of the same new size could both find nothing and both insert a row.
    auto guard = co_await std::move(locking);
    try {
        CanvasInfoDao dao = DatabaseService::instance().canvasInfoDao();
        auto lookup = dao.getCanvasInfoBySize(row.width, row.height, row.shapeType);
        const std::optional<CanvasInfoData> same = co_await std::move(lookup);
        // A new size keeps the use count it came with; isUse matters only for a size already
        // stored.
        if (!same) {
            auto insert = dao.createCanvasInfo(row.toCompanion(false));
            co_return co_await std::move(insert);
        }
        // The given row replaces the stored values, but the stored local id survives, so
        // references to it stay valid. With a stored count of 4 and a given count of 1, a use
        // gives 5 and a plain update gives 1.
        CanvasInfoData stored = row;
        stored.localId = same->localId;
        if (isUse) {
            stored.useNum = same->useNum + 1;
        }
        auto update = dao.updateCanvasInfoByLocalId(same->localId, stored.toCompanion(false));
        const bool changed = co_await std::move(update);
        co_return changed ? std::optional<CanvasInfoData>(stored) : std::nullopt;
    } catch (const std::exception& e) {
        AppLogger::error(QStringLiteral("[CanvasInfoModelProvider] storing a label size failed"), &e);
        co_return std::nullopt;
    }
}

QCoro::Task<QList<std::optional<CanvasInfoData>>> CanvasInfoModelProvider::insertOrUpdateModels(
    QList<CanvasInfoData> rows) {
    // An empty list returns before the lock is taken or the database is touched.
    if (rows.isEmpty()) {
        co_return {};
    }
    auto locking = lock().scopedLock();
    auto guard = co_await std::move(locking);
    const qsizetype count = rows.size();
    try {
        CanvasInfoDao dao = DatabaseService::instance().canvasInfoDao();
        auto store = dao.storeBySize(std::vector<CanvasInfoData>(rows.begin(), rows.end()));
        const std::vector<std::optional<CanvasInfoData>> stored = co_await std::move(store);
        co_return QList<std::optional<CanvasInfoData>>(stored.begin(), stored.end());
    } catch (const std::exception& e) {
        AppLogger::error(QStringLiteral("[CanvasInfoModelProvider] storing label sizes failed"), &e);
        // On failure there is still one entry per given row, so three rows give three empty
        // entries.
        co_return QList<std::optional<CanvasInfoData>>(count, std::nullopt);
    }
}

QCoro::Task<QList<CanvasInfoData>> CanvasInfoModelProvider::queryCanvasInfoModelListToType(
    std::optional<CanvasInfoEnterType> type) {
    CanvasInfoDao dao = DatabaseService::instance().canvasInfoDao();
    auto query = dao.getAllCanvasInfo();
    const std::vector<CanvasInfoData> rows = co_await std::move(query);
    // The type affects only the order: rows of other types stay in the list.
    co_return CanvasInfoModelList::customSortAndDuplicateRemoval(QList<CanvasInfoData>(rows.begin(), rows.end()), type);
}

// Renaming, like deleting, finds the row by its local id and not by its size, so the row passed in
// must carry the stored id.
QCoro::Task<bool> CanvasInfoModelProvider::renameToCanvasInfoModel(CanvasInfoData row) {
    CanvasInfoDao dao = DatabaseService::instance().canvasInfoDao();
    auto rename = dao.updateCanvasName(row.localId, row.name);
    co_return co_await std::move(rename);
}

QCoro::Task<bool> CanvasInfoModelProvider::deleteToCanvasInfoModel(CanvasInfoData row) {
    CanvasInfoDao dao = DatabaseService::instance().canvasInfoDao();
    auto removal = dao.deleteCanvasInfoByLocalId(row.localId);
    co_return co_await std::move(removal);
}

}  // namespace qp
