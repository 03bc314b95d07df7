// Cost of the templates table and of moving the anonymous user's rows into a new account: a bulk write of
// 10,000 templates (one transaction), the same rows written one by one (a commit each, on 500 rows), the
// list query, the registration merge of 1,000 templates and 1,000 label sizes, and the floor of them all: one
// commit.
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Transaction.h>
#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <optional>

#include "bench_app_session.h"
#include "bench_qt_main.h"
#include "bench_support.h"
#include "quillet_pro_pc/core/database/canvas_info_dao.h"
#include "quillet_pro_pc/core/database/pattern_data_dao.h"
#include "quillet_pro_pc/core/database/user_database_service.h"
#include "quillet_pro_pc/core/file_paths.h"
#include "quillet_pro_pc/core/global_callbacks.h"

namespace {

using namespace qp;
using bench::Session;

PatternData templateRow(int i) {
    PatternData d;
    d.localId = QString::number(1700000000000000LL + i);
    d.name = QStringLiteral("template %1").arg(i);
    d.lCreateTimestamp = d.localId;
    d.lUpdateTimestamp = d.localId;
    d.lTemplatePath = QStringLiteral("/templates/%1/pattern_data.json").arg(i);
    d.lImagePath = QStringLiteral("/templates/%1/pattern_pic.png").arg(i);
    d.width = 50;
    d.height = 30;
    return d;
}

// Closes the databases of a measurement outside the timed work: closing writes the journal back into the
// file, which the application does when the user logs out or the program ends, not as part of the write.
void closeUntimed(benchmark::State& state, std::optional<Session>& session) {
    state.PauseTiming();
    session.reset();
    state.ResumeTiming();
}

// Opens the database file (schema and indexes in place) before the timed work.
void openNow(PatternDataDao dao) { QCoro::waitFor(dao.queryPatternLocalLists()); }

std::vector<PatternData> templateRows(int count) {
    std::vector<PatternData> rows;
    rows.reserve(size_t(count));
    for (int i = 0; i < count; ++i) rows.push_back(templateRow(i));
    return rows;
}

QCoro::Task<void> insertTemplates(PatternDataDao dao, int count) {
    co_await dao.insertOrUpdatePatterns(templateRows(count));
}

QCoro::Task<void> insertTemplatesOneByOne(PatternDataDao dao, int count) {
    for (int i = 0; i < count; ++i) {
        co_await dao.insertOrUpdatePattern(templateRow(i));
    }
}

void BM_InsertTemplates(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        std::optional<Session> session(std::in_place);
        auto dao = DatabaseService::instance().patternDataDao();
        openNow(dao);
        state.ResumeTiming();
        QCoro::waitFor(insertTemplates(dao, count));
        closeUntimed(state, session);
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_InsertTemplates)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Each row its own commit, as single writes are: the per-row price a bulk write avoids.
void BM_InsertTemplatesOneByOne(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        std::optional<Session> session(std::in_place);
        auto dao = DatabaseService::instance().patternDataDao();
        openNow(dao);
        state.ResumeTiming();
        QCoro::waitFor(insertTemplatesOneByOne(dao, count));
        closeUntimed(state, session);
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_InsertTemplatesOneByOne)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ListTemplates(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    Session session;
    auto dao = DatabaseService::instance().patternDataDao();
    QCoro::waitFor(insertTemplates(dao, count));
    for (auto _ : state) {
        auto rows = QCoro::waitFor(dao.queryPatternLocalLists());
        benchmark::DoNotOptimize(rows.data());
        if (static_cast<int>(rows.size()) != count) {
            state.SkipWithError("wrong row count");
        }
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_ListTemplates)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

QCoro::Task<void> fillAnonymous(int count) {
    auto patterns = DatabaseService::instance().patternDataDao();
    auto sizes = DatabaseService::instance().canvasInfoDao();
    co_await patterns.insertOrUpdatePatterns(templateRows(count));
    std::vector<CanvasInfoCompanion> companions;
    for (int i = 0; i < count; ++i) {
        CanvasInfoData size;
        size.localId = QStringLiteral("size-%1").arg(i);
        size.useTimestamp = QString::number(1700000000000LL + i);
        size.width = 40 + i % 20;
        size.height = 30;
        companions.push_back(size.toCompanion(true));
    }
    co_await sizes.upsertCanvasInfos(std::move(companions));
}

// Per-row cost of the registration merge: templates and label sizes copied, then cleared.
void BM_MergeAnonymousRows(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        std::optional<Session> session(std::in_place);
        QCoro::waitFor(fillAnonymous(count));
        QCoro::waitFor(UserDatabaseService::instance().setCurrentUser(QStringLiteral("1001")));
        openNow(DatabaseService::instance().patternDataDao());
        state.ResumeTiming();
        QCoro::waitFor(GlobalCallbacks::onDefaultUserRegistered());
        closeUntimed(state, session);
    }
    state.SetItemsProcessed(state.iterations() * count * 2);
}
BENCHMARK(BM_MergeAnonymousRows)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor of every write: one commit of one row in a database file on the same disk, with the journal the
// application's databases keep (the write-ahead journal, synchronous at its default) and with SQLite's
// default rollback journal. The registration merge holds two of them (the account's copy and the anonymous
// clear).
void BM_CommitFloor(benchmark::State& state) {
    const bool writeAhead = state.range(0) != 0;
    QTemporaryDir dir;
    SQLite::Database db(dir.filePath(QStringLiteral("floor.db")).toStdString(),
                        SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    if (writeAhead) {
        db.exec("PRAGMA journal_mode = WAL");
    }
    db.exec("CREATE TABLE t (a INTEGER)");
    int64_t i = 0;
    for (auto _ : state) {
        SQLite::Transaction transaction(db);
        SQLite::Statement insert(db, "INSERT INTO t VALUES (?)");
        insert.bind(1, ++i);
        insert.exec();
        transaction.commit();
    }
    state.SetLabel(writeAhead ? "write-ahead journal" : "rollback journal");
}
BENCHMARK(BM_CommitFloor)->ArgName("writeAhead")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return qp::bench::runWithApplication<QCoreApplication>(argc, argv); }
