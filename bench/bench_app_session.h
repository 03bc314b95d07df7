// What the benchmarks of the application's stores share: a fresh database folder, settings file and
// services for one measurement, and a way to wait for one of their tasks on a nested event loop.
#pragma once

#include <qcoro/qcorotask.h>

#include <QEventLoop>
#include <QTemporaryDir>
#include <optional>

#include "quillet_pro_pc/core/database/user_database_service.h"
#include "quillet_pro_pc/core/file_paths.h"
#include "quillet_pro_pc/core/storage/storage_service.h"

namespace qp::bench {

struct Session {
    QTemporaryDir dir;

    Session() {
        reset();
        FilePaths::setDatabaseFolderPath(dir.filePath(QStringLiteral("db_data")));
        QCoro::waitFor(StorageService::instance().init(dir.filePath(QStringLiteral("settings.ini"))));
        QCoro::waitFor(DatabaseService::instance().initialize());
    }
    ~Session() { reset(); }

    static void reset() {
        AppDatabase::resetInstances();
        DatabaseService::resetInstance();
        UserDatabaseService::resetInstance();
        StorageService::resetInstance();
    }
};

// The task's result, waited for on a nested event loop (workers and the database report back through it).
template <typename T>
T run(QCoro::Task<T> task) {
    std::optional<T> result;
    QEventLoop loop;
    auto body = [&]() -> QCoro::Task<void> {
        result.emplace(co_await std::move(task));
        loop.quit();
    };
    auto started = body();
    if (!result) {
        loop.exec();
    }
    return std::move(*result);
}

}  // namespace qp::bench
