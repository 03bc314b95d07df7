// Edits through the draw manager of one tab on a 500-item label (text items on a 300 x 200 mm
// label): one drag step of 200 selected items, one undo, one text edit of the selected text, and
// the memory of 100 history records (records share unchanged items). Goal: each edit <= 2 ms.
// Baseline: a deep copy of the 500-item list, what a record would cost without sharing.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QUuid>
#include <unordered_set>

#include "bench_editor_tab.h"
#include "bench_qt_main.h"
#include "fluxon_module/canvas/canvas_state.h"
#include "quillet_pro_pc/document/edit_save_template_state.h"
#include "quillet_pro_pc/pages/edit_main/draw_manager/canvas_state_share_draw_manager.h"

namespace {

using namespace qp;

constexpr int kItems = qp::bench::kEditorTabItems;
constexpr int kSelected = 200;

using Tab = qp::bench::EditorTab;

void BM_MoveStep200Selected(benchmark::State& state) {
    Tab tab(kSelected);
    double dx = 1;
    for (auto _ : state) {
        tab.draw->move(QPointF(dx, 0), false);
        dx = -dx;
    }
}
BENCHMARK(BM_MoveStep200Selected)->Unit(benchmark::kMillisecond);

void BM_UndoOneRecord(benchmark::State& state) {
    Tab tab(kSelected);
    for (int i = 0; i < 10; ++i) {
        tab.draw->move(QPointF(4, 0));
    }
    for (auto _ : state) {
        tab.draw->undo();
        state.PauseTiming();
        tab.draw->restore();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_UndoOneRecord)->Unit(benchmark::kMillisecond);

void BM_TextEditOfTheSelectedText(benchmark::State& state) {
    Tab tab(1);
    bool flip = false;
    for (auto _ : state) {
        tab.draw->upDateDrawText(flip ? QStringLiteral("Hello label") : QStringLiteral("Hello labels"));
        flip = !flip;
    }
}
BENCHMARK(BM_TextEditOfTheSelectedText)->Unit(benchmark::kMillisecond);

// 100 records, each after moving one item: the distinct item objects held by all records against
// the references they hold (a copy per record would hold as many objects as references).
void BM_HundredRecordsShareItems(benchmark::State& state) {
    for (auto _ : state) {
        Tab tab(1);
        for (int i = 0; i < CanvasState::kMaxRecords; ++i) {
            tab.draw->move(QPointF(4, 0));
        }
        const auto canvas = tab.draw->canvasState();
        std::unordered_set<const DrawAttributeItem*> distinct;
        qint64 references = 0;
        for (const DrawItemRefList& record : canvas->recordList()) {
            for (const DrawItemRef& item : record) {
                distinct.insert(item.get());
                ++references;
            }
        }
        state.counters["records"] = double(canvas->recordList().size());
        state.counters["itemObjects"] = double(distinct.size());
        state.counters["itemReferences"] = double(references);
    }
}
BENCHMARK(BM_HundredRecordsShareItems)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_BaselineDeepCopyOfTheList(benchmark::State& state) {
    Tab tab(kSelected);
    const auto canvas = tab.draw->canvasState();
    for (auto _ : state) {
        QList<DrawAttributeItem> copy;
        copy.reserve(kItems);
        for (const DrawItemRef& item : canvas->drawList()) {
            DrawAttributeItem value = *item;
            value.textItem->content.detach();
            copy.append(std::move(value));
        }
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_BaselineDeepCopyOfTheList)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return qp::bench::runWithApplication<QApplication>(argc, argv); }
