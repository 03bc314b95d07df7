// Fixture for the persistence tests: a temporary database folder and settings file, fresh services.
#pragma once

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <exception>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "quillet_pro_pc/core/database/app_database.h"
#include "quillet_pro_pc/core/database/user_database_service.h"
#include "quillet_pro_pc/core/file_paths.h"
#include "quillet_pro_pc/core/storage/app_setting_storage_service.h"
#include "quillet_pro_pc/core/storage/credential_store.h"
#include "quillet_pro_pc/core/storage/storage_service.h"
#include "quillet_pro_pc/core/storage/user_storage_service.h"
#include "support/event_loop.h"
#include "support/qstring_print.h"

namespace qp::test {

// Like `await`, but an error of the task is raised here instead of leaving the nested loop running.
template <typename T>
T awaitSafe(QCoro::Task<T>&& task) {
    // Lives in this frame, which outlasts the wrapper because waitFor returns only once the
    // wrapper has finished.
    std::exception_ptr error;
    // The task and the error pointer are passed as parameters, not captured: a coroutine keeps its
    // parameters in its own frame, whereas captures belong to the lambda object.
    auto wrapper = [](QCoro::Task<T> inner, std::exception_ptr* err) -> QCoro::Task<std::optional<T>> {
        try {
            co_return co_await std::move(inner);
        } catch (...) {
            *err = std::current_exception();
            // Finishing normally after an error lets waitFor's event loop end; the empty optional
            // stands in for the missing value.
            co_return std::nullopt;
        }
    };
    std::optional<T> result = QCoro::waitFor(wrapper(std::move(task), &error));
    if (error) {
        std::rethrow_exception(error);
    }
    // The optional is empty only when an error was stored, so the rethrow above has to come before
    // this dereference.
    return std::move(*result);
}

// Void tasks need their own overload, since std::optional<void> does not exist; the stored error
// alone tells whether the task failed.
inline void awaitSafe(QCoro::Task<void>&& task) {
    std::exception_ptr error;
    auto wrapper = [](QCoro::Task<void> inner, std::exception_ptr* err) -> QCoro::Task<void> {
        try {
            co_await std::move(inner);
        } catch (...) {
            *err = std::current_exception();
        }
    };
    QCoro::waitFor(wrapper(std::move(task), &error));
    if (error) {
        std::rethrow_exception(error);
    }
}

class PersistFixture : public ::testing::Test {
  protected:
    // The reset must come first, because it also clears the database folder and the credential
    // store that the next lines set. A derived SetUp has to call this one before it opens a
    // database.
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        resetAll();
        FilePaths::setDatabaseFolderPath(dir_.filePath(QStringLiteral("db_data")));
        UserStorageService::setCredentialStore(std::make_shared<MemoryCredentialStore>());
    }

    // Runs while dir_ still exists, as the fixture object is destroyed only after TearDown.
    void TearDown() override { resetAll(); }

    // These services are shared by the whole process, so without the reset a test could see the
    // instances, paths or credentials of the one before it.
    static void resetAll() {
        AppDatabase::resetInstances();
        DatabaseService::resetInstance();
        UserDatabaseService::resetInstance();
        StorageService::resetInstance();
        AppSettingStorageService::resetNotifiers();
        UserStorageService::setCredentialStore(nullptr);
        FilePaths::setDatabaseFolderPath(QString());
    }

    QString settingsPath() const { return dir_.filePath(QStringLiteral("settings.ini")); }
    void initStorage() { awaitSafe(StorageService::instance().init(settingsPath())); }
    void initDatabaseService() {
        initStorage();
        awaitSafe(DatabaseService::instance().initialize());
    }

    static QString userFile(const QString& userId) { return AppDatabase::databaseFilePath(userId); }

    // A second, independent connection to a user's file (the oracle for what was written).
    static std::unique_ptr<SQLite::Database> raw(const QString& userId) {
        // SQLite can create the file but not its parent folders, so they are made first.
        QDir().mkpath(QFileInfo(userFile(userId)).absolutePath());
        return std::make_unique<SQLite::Database>(userFile(userId).toStdString(),
                                                  SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    }

    // Makes sure the database of `db` is open (and its schema created) by running a trivial statement.
    static void touch(const std::shared_ptr<AppDatabase>& db) {
        awaitSafe(db->run<int>([](SQLite::Database& d) { return d.execAndGet("SELECT 1").getInt(); }));
    }

    static int userVersion(SQLite::Database& db) { return db.execAndGet("PRAGMA user_version").getInt(); }

    // Returns the first column of the first row as text. No row and a SQL null both give "<null>",
    // which stays distinct from an empty string.
    static std::string scalarText(SQLite::Database& db, const std::string& sql) {
        SQLite::Statement q(db, sql);
        if (!q.executeStep() || q.getColumn(0).isNull()) {
            return "<null>";
        }
        return q.getColumn(0).getString();
    }

    QTemporaryDir dir_;
};

// The DAO tests: the default user's database, open with its schema, in db_.
class DaoFixture : public PersistFixture {
  protected:
    void SetUp() override {
        PersistFixture::SetUp();
        db_ = AppDatabase::getInstance(QStringLiteral("default_user"));
        // Creates the tables up front, so that a test can insert through raw() before its first
        // DAO call.
        touch(db_);
    }
    void TearDown() override {
        // Drops the fixture's own reference before the base class resets the shared instances, so
        // that it does not keep the database alive past the reset.
        db_.reset();
        PersistFixture::TearDown();
    }

    std::shared_ptr<AppDatabase> db_;
};

}  // namespace qp::test
