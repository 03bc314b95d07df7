#include "quillet_pro_pc/core/database/font_name_item_dao.h"

#include "fluxon_module/canvas/font_path_extension.h"
#include "quillet_pro_pc/core/database/sql_helpers.h"
#include "quillet_pro_pc/core/database/user_database_service.h"

namespace qp {

namespace {
std::vector<FontNameItemData> readAll(SQLite::Statement& query) {
    std::vector<FontNameItemData> rows;
    while (query.executeStep()) {
        rows.push_back(FontNameItemData::fromRow(query));
    }
    return rows;
}
}  // namespace

FontNameItemDao FontNameItemDao::forCurrentUser() { return FontNameItemDao(DatabaseService::instance().database()); }

QCoro::Task<void> FontNameItemDao::insertOrUpDateFontNameItem(FontNameItemData item) {
    const std::int64_t id = item.id;
    // Held by this call: the DAO may be gone once the first answer is awaited.
    const std::shared_ptr<AppDatabase> database = db_;
    auto found = co_await database->run<std::optional<FontNameItemData>>([id](SQLite::Database& db) {
        SQLite::Statement query(db, "SELECT * FROM \"font_name_item\" WHERE \"id\" = ?");
        query.bind(1, static_cast<int64_t>(id));
        return query.executeStep() ? std::optional(FontNameItemData::fromRow(query)) : std::nullopt;
    });
    // One write statement either way: a plain insert of a new id, or an update of every row of
    // that id with the count one above the stored one and the time now.
    const bool isNew = !found.has_value();
    FontNameItemData row = item;
    if (!isNew) {
        row.userNum = found->userNum + 1;
        row.lUpdateTime = nowMicrosText();
    }
    const SqlColumns columns = row.toColumns();
    // A named job: a lambda temporary inside the co_await expression is destroyed twice by this
    // compiler.
    std::function<void(SQLite::Database&)> job = [columns, id, isNew](SQLite::Database& db) {
        if (isNew) {
            sql::insert(db, "font_name_item", columns);
        } else {
            sql::update(db, "font_name_item", columns, "id", SqlValue(static_cast<std::int64_t>(id)));
        }
    };
    co_await database->run<void>(std::move(job));
}

QCoro::Task<bool> FontNameItemDao::deleteFontNameItem(FontNameItemData item) {
    const std::int64_t id = item.id;
    co_return co_await db_->run<bool>([id](SQLite::Database& db) {
        SQLite::Statement statement(db, "DELETE FROM \"font_name_item\" WHERE \"id\" = ?");
        statement.bind(1, static_cast<int64_t>(id));
        return statement.exec() > 0;
    });
}

QCoro::Task<std::vector<FontNameItemData>> FontNameItemDao::queryList() {
    co_return co_await db_->run<std::vector<FontNameItemData>>([](SQLite::Database& db) {
        SQLite::Statement query(db, "SELECT * FROM \"font_name_item\"");
        return readAll(query);
    });
}

QCoro::Task<std::vector<FontNameItemData>> FontNameItemDao::hasQueryFontPath(QString path) {
    std::vector<FontNameItemData> matches;
    for (auto& row : co_await queryList()) {
        if (FontPathExtension::isSameFontName(row.fontPath, path)) {
            matches.push_back(std::move(row));
        }
    }
    co_return matches;
}

QCoro::Task<std::vector<FontNameItemData>> FontNameItemDao::queryFontItemListByLUpdateTime() {
    co_return co_await db_->run<std::vector<FontNameItemData>>([](SQLite::Database& db) {
        SQLite::Statement query(db, "SELECT * FROM \"font_name_item\" ORDER BY \"l_update_time\" DESC LIMIT 20");
        return readAll(query);
    });
}

}  // namespace qp
