// The property column of a tab on a 500-item label (text items on a 300 x 200 mm label) with one
// text selected: one "Content" keystroke stored through the draw manager with the column following
// it, and the column's refresh alone. Goal: the keystroke <= 2 ms, so typing stays within a frame
// together with the canvas repaint. Baseline: the same keystroke stored without a column.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QUuid>

#include "bench_editor_tab.h"
#include "bench_qt_main.h"
#include "fluxon_module/canvas/canvas_state.h"
#include "quillet_pro_pc/document/edit_save_template_state.h"
#include "quillet_pro_pc/pages/edit_main/draw_manager/canvas_state_share_draw_manager.h"
#include "quillet_pro_pc/pages/edit_main/panels/pattern_item_info.h"
#include "quillet_pro_pc/pages/edit_main/panels/text_info_side.h"

namespace {

using namespace qp;

using Tab = qp::bench::EditorTab;

void BM_ContentKeystrokeWithTheColumn(benchmark::State& state) {
    Tab tab(1);
    PatternItemInfo column(*tab.tab);
    column.resize(PatternItemInfo::kWidth, 900);
    column.show();
    auto* panel = qobject_cast<TextInfoSide*>(column.content());
    if (panel == nullptr) {
        state.SkipWithError("no text panel");
        return;
    }
    bool flip = false;
    for (auto _ : state) {
        // What a keystroke in "Content" does: the text goes to the store, the column follows it.
        tab.draw->upDateDrawText(flip ? QStringLiteral("Hello label") : QStringLiteral("Hello labels"));
        flip = !flip;
    }
    if (column.content() != panel) {
        state.SkipWithError("the panel was built anew");
    }
}
BENCHMARK(BM_ContentKeystrokeWithTheColumn)->Unit(benchmark::kMillisecond);

void BM_ColumnRefreshOnly(benchmark::State& state) {
    Tab tab(1);
    PatternItemInfo column(*tab.tab);
    column.show();
    for (auto _ : state) {
        column.refresh();
    }
}
BENCHMARK(BM_ColumnRefreshOnly)->Unit(benchmark::kMillisecond);

void BM_BaselineKeystrokeWithoutTheColumn(benchmark::State& state) {
    Tab tab(1);
    bool flip = false;
    for (auto _ : state) {
        tab.draw->upDateDrawText(flip ? QStringLiteral("Hello label") : QStringLiteral("Hello labels"));
        flip = !flip;
    }
}
BENCHMARK(BM_BaselineKeystrokeWithoutTheColumn)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return qp::bench::runWithApplication<QApplication>(argc, argv); }
