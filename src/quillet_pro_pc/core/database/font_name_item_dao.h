// Data-access object of the fonts table. No operation catches errors: they reach the caller.
#pragma once

#include <qcoro/qcorotask.h>

#include <memory>
#include <vector>

#include "quillet_pro_pc/core/database/app_database.h"
#include "quillet_pro_pc/core/database/font_name_item_data.h"

namespace qp {

class FontNameItemDao {
  public:
    explicit FontNameItemDao(std::shared_ptr<AppDatabase> db) : db_(std::move(db)) {}
    // Bound to the current user's database at the moment of the call.
    static FontNameItemDao forCurrentUser();

    // A new id is inserted as given; a stored id is overwritten with the use count one above the
    // stored one and the last-use time now.
    QCoro::Task<void> insertOrUpDateFontNameItem(FontNameItemData item);
    // True when at least one row with the item's id was deleted.
    QCoro::Task<bool> deleteFontNameItem(FontNameItemData item);
    QCoro::Task<std::vector<FontNameItemData>> queryList();
    // The rows whose font path names the same file as `path`.
    QCoro::Task<std::vector<FontNameItemData>> hasQueryFontPath(QString path);
    // At most 20 rows, most recently used first ("l_update_time" descending in text order).
    QCoro::Task<std::vector<FontNameItemData>> queryFontItemListByLUpdateTime();

  private:
    std::shared_ptr<AppDatabase> db_;
};

}  // namespace qp
