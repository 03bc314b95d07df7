// Cost of merging the user's label sizes with the server's list: 1,000 local rows and 1,000 server
// rows, half of them sizes the device does not have yet. Every stored row goes through the
// serialised store over the real table. Baseline: the same number of plain inserts through the DAO.
#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>

#include <QCoreApplication>
#include <QUuid>

#include "bench_app_session.h"
#include "bench_qt_main.h"
#include "quillet_pro_pc/core/database/canvas_info_dao.h"
#include "quillet_pro_pc/document/canvas_info_ext.h"
#include "quillet_pro_pc/document/canvas_info_model_provider.h"

namespace {

using namespace qp;
using bench::run;
using bench::Session;

constexpr int kRows = 1000;

CanvasInfoData sizeRow(int i) {
    CanvasInfoData row;
    row.localId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    row.width = 10 + i * 0.5;
    row.height = 20;
    row.name = QStringLiteral("size %1").arg(i);
    row.useNum = i % 7;
    row.useTimestamp = QString::number(1700000000000LL + i);
    row.lUpdateTimestamp = QStringLiteral("1");
    row.cUpdateTimestamp = QStringLiteral("1");
    return row;
}

QCoro::Task<QList<CanvasInfoData>> storeLocal() {
    QList<CanvasInfoData> local;
    CanvasInfoDao dao = DatabaseService::instance().canvasInfoDao();
    for (int i = 0; i < kRows; ++i) {
        auto insert = dao.createCanvasInfo(sizeRow(i).toCompanion(false));
        if (auto row = co_await std::move(insert)) {
            local << *row;
        }
    }
    co_return local;
}

// Half the server rows match local sizes (a mix of changed and unchanged ones), half are new.
QList<CanvasInfoData> serverList(const QList<CanvasInfoData>& local) {
    QList<CanvasInfoData> server;
    for (int i = 0; i < kRows; ++i) {
        if (i % 2 == 0) {
            CanvasInfoData row = local[i];
            row.cloudId = QString::number(i + 1);
            row.cUpdateTimestamp = i % 4 == 0 ? QStringLiteral("2") : QStringLiteral("1");
            row.lUpdateTimestamp = i % 8 == 0 ? QStringLiteral("3") : QStringLiteral("1");
            server << row;
        } else {
            CanvasInfoData row = sizeRow(kRows + i);
            row.cloudId = QString::number(i + 1);
            server << row;
        }
    }
    return server;
}

void BM_MergeLabelSizeLists(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        Session session;
        const QList<CanvasInfoData> local = run(storeLocal());
        const QList<CanvasInfoData> server = serverList(local);
        state.ResumeTiming();
        const QList<CanvasInfoData> merged = run(CanvasInfoModelList::mergeList(local, server));
        if (merged.size() != kRows + kRows / 2) {
            state.SkipWithError("the merge lost rows");
            return;
        }
    }
    state.counters["goal_s"] = 2.0;
}
BENCHMARK(BM_MergeLabelSizeLists)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Baseline: the rows the merge stores, inserted through the DAO one by one without the lookup.
void BM_BaselinePlainInserts(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        Session session;
        state.ResumeTiming();
        run(storeLocal());
    }
}
// One pass: a commit per row makes it the slowest part of the suite.
BENCHMARK(BM_BaselinePlainInserts)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) { return qp::bench::runWithApplication<QCoreApplication>(argc, argv); }
