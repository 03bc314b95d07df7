/*
 * Reads, replaces and deletes rows of the pdf_history table, while passwords go through a separate
 * credential store addressed by the file's path. A write settles the passwords with the store
 * first and then runs one database transaction, because the store's answers decide what the
 * password column may hold. A read goes the other way round: the rows come first, then passwords
 * missing from the column are looked up one by one. Database work is handed to the shared
 * AppDatabase as jobs, and the store is awaited outside of them. Times are whole UTC seconds in
 * the table.
 */
#include "quillet_pro_pc/core/database/pdf_history_dao.h"

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <map>

#include "quillet_pro_pc/core/database/user_database_service.h"
#include "quillet_pro_pc/core/storage/user_storage_service.h"

namespace qp {

namespace {

// The table has no fractions of a second, so a date written at 1700000000.750 comes back as
// 1700000000 and no longer compares equal to the one passed in.
QDateTime fromSeconds(qint64 s) { return QDateTime::fromSecsSinceEpoch(s, Qt::UTC); }

std::optional<QString> optText(SQLite::Statement& q, const char* column) {
    const auto c = q.getColumn(column);
    return c.isNull() ? std::nullopt : std::optional<QString>(QString::fromStdString(c.getString()));
}

// SQLite hands out NULL as an empty text, so without this check a row lacking its path would pass
// as one with an empty path.
QString requiredText(SQLite::Statement& q, const char* column) {
    const auto c = q.getColumn(column);
    if (c.isNull()) {
        throw std::runtime_error(std::string("pdf_history.") + column + " is null");
    }
    return QString::fromStdString(c.getString());
}

// The same check for numbers: a NULL added_at would otherwise read as 0, which fromSeconds turns
// into 1 January 1970.
qint64 requiredInt(SQLite::Statement& q, const char* column) {
    const auto c = q.getColumn(column);
    if (c.isNull()) {
        throw std::runtime_error(std::string("pdf_history.") + column + " is null");
    }
    return c.getInt64();
}

// Only file_created_at, password and bookmark_data may be NULL. A NULL elsewhere throws, which
// ends the whole getAllPdfHistory job rather than skipping the row.
PdfHistoryData readRow(SQLite::Statement& q) {
    PdfHistoryData d;
    d.id = requiredInt(q, "id");
    d.path = requiredText(q, "path");
    d.name = requiredText(q, "name");
    d.displayName = requiredText(q, "display_name");
    d.size = requiredInt(q, "size");
    if (!q.getColumn("file_created_at").isNull()) {
        d.fileCreatedAt = fromSeconds(q.getColumn("file_created_at").getInt64());
    }
    d.addedAt = fromSeconds(requiredInt(q, "added_at"));
    d.lastAccessedAt = fromSeconds(requiredInt(q, "last_accessed_at"));
    d.password = optText(q, "password");
    d.bookmarkData = optText(q, "bookmark_data");
    return d;
}

}  // namespace

// Unset optional fields stay in the object as null, so the set of keys does not vary. Dates leave
// in milliseconds: an added_at of 1700000000 in the table becomes 1700000000000 here.
nlohmann::ordered_json PdfHistoryData::toJson() const {
    nlohmann::ordered_json j;
    j["id"] = id;
    j["path"] = path.toStdString();
    j["name"] = name.toStdString();
    j["displayName"] = displayName.toStdString();
    j["size"] = size;
    j["fileCreatedAt"] = fileCreatedAt ? nlohmann::ordered_json(fileCreatedAt->toMSecsSinceEpoch()) : nullptr;
    j["addedAt"] = addedAt.toMSecsSinceEpoch();
    j["lastAccessedAt"] = lastAccessedAt.toMSecsSinceEpoch();
    j["bookmarkData"] = bookmarkData ? nlohmann::ordered_json(bookmarkData->toStdString()) : nullptr;
    return j;
}

QString PdfHistoryData::toString() const {
    return QStringLiteral(
               "PdfHistoryData(id: %1, path: %2, name: %3, displayName: %4, size: %5, fileCreatedAt: %6, "
               "addedAt: %7, lastAccessedAt: %8, bookmarkData: %9)")
        .arg(id)
        .arg(path, name, displayName)
        .arg(size)
        .arg(fileCreatedAt ? fileCreatedAt->toString(Qt::ISODate) : QStringLiteral("null"),
             addedAt.toString(Qt::ISODate), lastAccessedAt.toString(Qt::ISODate),
             bookmarkData.value_or(QStringLiteral("null")));
}

// The returned DAO keeps the database that was current at the time of the call, so it should be
// fetched anew after a user switch.
PdfHistoryDao PdfHistoryDao::current() { return PdfHistoryDao(DatabaseService::instance().database()); }

QCoro::Task<std::vector<PdfHistoryData>> PdfHistoryDao::getAllPdfHistory() {
    // Jobs are named before they are awaited: a lambda inside a co_await expression is destroyed twice
    // by this compiler.
    std::function<std::vector<PdfHistoryData>(SQLite::Database&)> select = [](SQLite::Database& db) {
        // Access times are whole seconds, so ties are possible; the id as second key keeps the
        // order of such rows stable.
        SQLite::Statement q(db, "SELECT * FROM \"pdf_history\" ORDER BY \"last_accessed_at\" DESC, \"id\" DESC");
        std::vector<PdfHistoryData> out;
        while (q.executeStep()) {
            out.push_back(readRow(q));
        }
        return out;
    };
    auto rows = co_await db_->run<std::vector<PdfHistoryData>>(select);
    const std::shared_ptr<CredentialStore> store = UserStorageService::credentialStore();
    for (PdfHistoryData& row : rows) {
        if (row.password) {
            continue;  // an older row: the column's password is still used
        }
        // Awaited row by row, so a long history means as many store reads as there are rows
        // without a password in the column.
        row.password = co_await store->read(credentialKey(row.path));
    }
    co_return rows;
}

QCoro::Task<void> PdfHistoryDao::batchInsertOrUpdatePdfHistory(std::vector<PdfHistoryCompanion> companions) {
    // The database and the store are held by this call: the DAO is often a temporary
    // (`PdfHistoryDao::current().…`) that is gone once the first credential store answer is awaited.
    const std::shared_ptr<AppDatabase> db = db_;
    const std::shared_ptr<CredentialStore> store = UserStorageService::credentialStore();
    // Per path: whether the column may be emptied (the store holds the password or none is set).
    std::map<QString, bool> columnCleared;
    // The store has to answer before the write job is built, as the job cannot await it and needs
    // to know which password columns it may empty.
    for (const PdfHistoryCompanion& c : companions) {
        if (!c.path.present) {
            throw std::invalid_argument("pdf_history.path is required");
        }
        // An absent field and a present null end up the same: the stored password is removed and
        // the column may be emptied.
        const std::optional<QString> password = c.password.present ? c.password.value : std::nullopt;
        bool confirmed = true;
        if (password) {
            confirmed = co_await store->write(credentialKey(c.path.value), *password);
        } else {
            co_await store->remove(credentialKey(c.path.value));
        }
        // One answer per path: when a path is listed twice, the later answer applies to both of
        // its writes.
        columnCleared[c.path.value] = confirmed;
    }
    // Both containers are captured by value, so the job does not depend on the locals of this
    // coroutine.
    std::function<bool(SQLite::Database&)> write = [companions, columnCleared](SQLite::Database& db) {
        // Leaving the job by an exception before commit() rolls back the rows already written, so
        // the table gets the whole batch or none of it.
        SQLite::Transaction transaction(db);
        for (const PdfHistoryCompanion& c : companions) {
            if (!c.name.present || !c.displayName.present || !c.size.present) {
                throw std::invalid_argument("pdf_history: name, display_name and size are required");
            }
            std::optional<std::string> keptPassword;
            // The old password must be fetched before the INSERT OR REPLACE below, which deletes
            // the row holding it. at() finds every path because the loop above made an entry for
            // each companion.
            if (!columnCleared.at(c.path.value)) {
                SQLite::Statement old(db, "SELECT \"password\" FROM \"pdf_history\" WHERE \"path\" = ?");
                old.bind(1, c.path.value.toStdString());
                if (old.executeStep() && !old.getColumn(0).isNull()) {
                    keptPassword = old.getColumn(0).getString();
                }
            }
            // The id is not among the columns, so a replaced row does not carry its old one over.
            // A NULL bound for either of the two times becomes the current time in seconds through
            // COALESCE.
            SQLite::Statement q(
                db,
                "INSERT OR REPLACE INTO \"pdf_history\" (\"path\", \"name\", \"display_name\", \"size\", "
                "\"file_created_at\", \"added_at\", \"last_accessed_at\", \"password\", \"bookmark_data\") "
                "VALUES (?, ?, ?, ?, ?, COALESCE(?, CAST(strftime('%s','now') AS INTEGER)), "
                "COALESCE(?, CAST(strftime('%s','now') AS INTEGER)), ?, ?)");
            q.bind(1, c.path.value.toStdString());
            q.bind(2, c.name.value.toStdString());
            q.bind(3, c.displayName.value.toStdString());
            q.bind(4, static_cast<int64_t>(c.size.value));
            if (c.fileCreatedAt.present && c.fileCreatedAt.value) {
                q.bind(5, static_cast<int64_t>(c.fileCreatedAt.value->toSecsSinceEpoch()));
            } else {
                // bind() with an index alone binds NULL; the other unset fields below use it too.
                q.bind(5);
            }
            if (c.addedAt.present) {
                q.bind(6, static_cast<int64_t>(c.addedAt.value.toSecsSinceEpoch()));
            } else {
                q.bind(6);
            }
            if (c.lastAccessedAt.present) {
                q.bind(7, static_cast<int64_t>(c.lastAccessedAt.value.toSecsSinceEpoch()));
            } else {
                q.bind(7);
            }
            // The column gets its own earlier content or NULL, never the companion's password. If
            // the store refuses "b" while the column holds "a", the column keeps "a".
            if (keptPassword) {
                q.bind(8, *keptPassword);
            } else {
                q.bind(8);
            }
            // An absent bookmark is written as NULL, not kept from the replaced row, so a caller
            // that wants to keep it must pass it in.
            if (c.bookmarkData.present && c.bookmarkData.value) {
                q.bind(9, c.bookmarkData.value->toStdString());
            } else {
                q.bind(9);
            }
            q.exec();
        }
        transaction.commit();
        return true;
    };
    co_await db->run<bool>(write);
}

QCoro::Task<int> PdfHistoryDao::deletePdfHistoryByPath(QString path) {
    std::function<int(SQLite::Database&)> remove = [path](SQLite::Database& db) {
        SQLite::Statement q(db, "DELETE FROM \"pdf_history\" WHERE \"path\" = ?");
        q.bind(1, path.toStdString());
        // For a DELETE, exec() gives the number of rows removed, 0 when the path is unknown.
        return q.exec();
    };
    const int deleted = co_await db_->run<int>(remove);
    const std::shared_ptr<CredentialStore> store = UserStorageService::credentialStore();
    // Runs after the row is gone and also when no row matched, so a password without a row is
    // removed too. If the delete raises, this is not reached.
    co_await store->remove(credentialKey(path));
    co_return deleted;
}

}  // namespace qp
