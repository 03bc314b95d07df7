// The per-user SQLite database: one cached instance per user id, opened lazily on its own worker.
#pragma once

#include <SQLiteCpp/Database.h>
#include <qcoro/qcorotask.h>

#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "quillet_pro_pc/core/database/database_worker.h"
#include "quillet_pro_pc/core/database/table_schema.h"

namespace qp {

// Schema operations offered to the creation and migration steps; runs on the database worker.
class Migrator {
  public:
    explicit Migrator(SQLite::Database& db) : db_(db) {}
    void createAll();
    void createTable(const TableSchema& table);
    void addColumn(const TableSchema& table, const char* column);
    SQLite::Database& database() { return db_; }

  private:
    SQLite::Database& db_;
};

struct MigrationStep {
    QString description;
    std::function<void(Migrator&)> action;
};

class DatabaseMigrations {
  public:
    // Runs every step from `fromVersion` + 1 up to `toVersion`; a failing step is logged and raised.
    static void migrate(Migrator& migrator, int fromVersion, int toVersion);
    static const std::map<int, MigrationStep>& migrations();

  private:
    static void migrateV1ToV2(Migrator& migrator);
    static void migrateV2ToV3(Migrator& migrator);
    static bool hasTable(Migrator& migrator);
    static bool hasColumn(Migrator& migrator);
};

class AppDatabase {
  public:
    static constexpr int schemaVersion = 3;
    static constexpr const char* kFileName = "quillet_pro.db";

    // The cached live instance of the user, or a new unopened one that is cached.
    static std::shared_ptr<AppDatabase> getInstance(const QString& userId);
    static QCoro::Task<void> closeUser(QString userId);
    // Closes the user's instance and deletes its file, "-wal", "-shm" and the folder when left empty.
    static QCoro::Task<bool> deleteUserDatabaseFile(QString userId);
    // User id → whether that cached instance is open, in insertion order.
    static std::vector<std::pair<QString, bool>> getActiveInstances();
    static QString activeInstancesText();
    // "<database folder>/users/<userId>/quillet_pro.db".
    static QString databaseFilePath(const QString& userId);
    // Drops every cached instance (their workers finish their queues and stop). For tests and shutdown.
    static void resetInstances();

    ~AppDatabase();

    const QString& userId() const { return userId_; }
    bool isClosed() const { return closed_; }
    QCoro::Task<void> close();

    // Runs a statement job on this database's worker, opening the file first when needed.
    template <typename T>
    QCoro::Task<T> run(std::function<T(SQLite::Database&)> job) {
        return worker_->run<T>(std::move(job));
    }

    // Table descriptions.
    const TableSchema& canvasInfo() const { return AppTables::canvasInfo(); }
    const TableSchema& pattern() const { return AppTables::pattern(); }
    const TableSchema& materialInfo() const { return AppTables::materialInfo(); }
    const TableSchema& fontNameItem() const { return AppTables::fontNameItem(); }
    const TableSchema& printerSetting() const { return AppTables::printerSetting(); }
    const TableSchema& nFCPattern() const { return AppTables::nfcPattern(); }
    const TableSchema& pdfHistory() const { return AppTables::pdfHistory(); }

  private:
    explicit AppDatabase(QString userId);
    static std::vector<std::pair<QString, std::shared_ptr<AppDatabase>>>& instances();

    QString userId_;
    bool closed_ = false;
    std::unique_ptr<DatabaseWorker> worker_;
};

}  // namespace qp
