// Printing a spreadsheet-bound label: resolvePrintPages over 10,000 selected rows of a label with five
// bound text items (each re-measured per page) and five unbound ones, beside the floor of copying the
// label's item list once per row (BM_CopyItemListsFloor). pages/s is the figure that matters.
#include <benchmark/benchmark.h>

#include <QApplication>

#include "bench_qt_main.h"
#include "quillet_pro_pc/pages/edit_main/item/item_defaults.h"
#include "quillet_pro_pc/utils/excel/excel_content_resolver.h"
#include "quillet_pro_pc/utils/excel/excel_state.h"
#include "support/event_loop.h"

namespace {

constexpr int kRows = 10000;
constexpr int kBound = 5;

QList<qp::DrawAttributeItem> labelItems() {
    QList<qp::DrawAttributeItem> items;
    for (int i = 0; i < 2 * kBound; ++i) {
        qp::VEKTextItem text;
        text.content = QStringLiteral("item %1").arg(i);
        qp::DrawAttributeItem item =
            qp::ItemInit::drawAttributeItemDef(qp::EditType::text, {40, 5}, {1, 1.0 + 6 * i}, {.textItem = text});
        item.id = QStringLiteral("i%1").arg(i);
        items.append(item);
    }
    return items;
}

qp::ExcelState& loadedState() {
    static qp::ExcelState state;
    static bool ready = false;
    if (!ready) {
        QByteArray csv = "A,B,C,D,E\n";
        for (int r = 0; r < kRows; ++r) {
            const QByteArray n = QByteArray::number(r);
            csv += "name " + n + ",code " + n + ",city " + n + "," + n + ",note " + n + "\n";
        }
        qp::test::await(state.loadBytes(csv, QStringLiteral("big.csv")));
        const QStringList columns{"A", "B", "C", "D", "E"};
        QList<qp::ExcelBinding> bindings;
        for (int i = 0; i < kBound; ++i) {
            bindings.append(qp::ExcelBinding{QStringLiteral("i%1").arg(2 * i), columns[i], QString(), true});
        }
        state.setBindings(bindings);
        ready = true;
    }
    return state;
}

void BM_ResolvePrintPages(benchmark::State& bench) {
    qp::ExcelState& state = loadedState();
    const QList<qp::DrawAttributeItem> items = labelItems();
    qsizetype pages = 0;
    for (auto _ : bench) {
        const QList<qp::ExcelPrintPage> resolved = qp::ExcelContentResolver::resolvePrintPages(items, state);
        pages = resolved.size();
        benchmark::DoNotOptimize(resolved.data());
    }
    bench.counters["pages/s"] = benchmark::Counter(double(pages), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ResolvePrintPages)->Unit(benchmark::kMillisecond);

void BM_CopyItemListsFloor(benchmark::State& bench) {
    const QList<qp::DrawAttributeItem> items = labelItems();
    for (auto _ : bench) {
        QList<QList<qp::DrawAttributeItem>> copies;
        copies.reserve(kRows);
        for (int r = 0; r < kRows; ++r) {
            QList<qp::DrawAttributeItem> copy;
            copy.reserve(items.size());
            for (const qp::DrawAttributeItem& item : items) {
                copy.append(item);
            }
            copies.append(std::move(copy));
        }
        benchmark::DoNotOptimize(copies.data());
    }
    bench.counters["pages/s"] = benchmark::Counter(double(kRows), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_CopyItemListsFloor)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return qp::bench::runWithApplication<QApplication>(argc, argv); }
