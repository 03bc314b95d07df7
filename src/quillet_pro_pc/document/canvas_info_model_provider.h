// The store of the user's label sizes over the label-size table: one size per shape, width and
// height, written one at a time (or one batch at a time).
#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <optional>

#include "fluxon_component/async/async_mutex.h"
#include "quillet_pro_pc/core/database/canvas_info_data.h"

namespace qp {

class CanvasInfoModelProvider {
  public:
    // Inside the store's lock: when a stored row has the same shape, width and height, the row is
    // written over it (keeping its local id; with `isUse` its use count + 1) and given back when a
    // row changed; otherwise the row is inserted and given back as read. None on failure.
    static QCoro::Task<std::optional<CanvasInfoData>> insertOrUpdateModel(CanvasInfoData row, bool isUse = false);
    // insertOrUpdateModel (without `isUse`) of every row in order, inside one hold of the lock and one
    // transaction: the results in the rows' order.
    static QCoro::Task<QList<std::optional<CanvasInfoData>>> insertOrUpdateModels(QList<CanvasInfoData> rows);
    // Every stored row (most recently used first), sorted for the enter type, duplicates removed.
    static QCoro::Task<QList<CanvasInfoData>> queryCanvasInfoModelListToType(std::optional<CanvasInfoEnterType> type);
    // Writes the row's name to the row with its local id; true when a row changed.
    static QCoro::Task<bool> renameToCanvasInfoModel(CanvasInfoData row);
    // Deletes the row with its local id; true when one was deleted.
    static QCoro::Task<bool> deleteToCanvasInfoModel(CanvasInfoData row);

  private:
    static AsyncMutex& lock();
};

}  // namespace qp
