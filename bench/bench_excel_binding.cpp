// Printing a spreadsheet-bound label: resolvePrintPages over 10,000 selected rows of a label with five
// bound text items (each re-measured per page) and five unbound ones, beside the floor of copying the
// label's item list once per row (BM_CopyItemListsFloor). pages/s is the figure that matters.
// The data table of the spreadsheet dialog on the 100,000-row big.xlsx of bench/make_big_xlsx.py
// (folder in QP_SPREADSHEET_BENCH_DIR, default /tmp/qp-spreadsheet-bench), bound to five items of a
// 500-item label: a search keystroke and a row toggle, each with the repaint of the visible rows,
// beside that repaint alone (BM_Table100kRepaintFloor). Goal: each step < 16 ms.
// A resize of the data table (the column widths laid out again, then the visible rows drawn) on the
// 100,000 x 10 big.xlsx, on the 16,384-column CSV of the spreadsheet regressions and on one whose
// 100,000 cells are one long text (BM_TableResize_<sheet>). Goal: < 16 ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QTableView>
#include <functional>
#include <memory>

#include "bench_app_session.h"
#include "bench_editor_tab.h"
#include "bench_qt_main.h"
#include "excel_core/spreadsheet_regressions.h"
#include "quillet_pro_pc/document/excel/excel_binding_storage.h"
#include "quillet_pro_pc/document/excel/excel_content_resolver.h"
#include "quillet_pro_pc/document/excel/excel_state.h"
#include "quillet_pro_pc/document/item_defaults.h"
#include "quillet_pro_pc/pages/edit_main/excel/excel_data_dialog.h"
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

// The table page over the app-wide spreadsheet state holding a sheet, for a tab whose first five
// items are bound to its first five columns.
struct BigTable {
    qp::bench::Session session;  // the binding snapshot each row toggle stores goes to a real settings file
    qp::bench::EditorTab tab{0};
    qp::Observable<int> requests{0};
    std::unique_ptr<qp::ExcelDataTablePage> page;
    QImage frame;

    // big.xlsx of bench/make_big_xlsx.py.
    static QString input() {
        const QByteArray dir = qgetenv("QP_SPREADSHEET_BENCH_DIR");
        return QString::fromLocal8Bit(dir.isEmpty() ? QByteArray("/tmp/qp-spreadsheet-bench") : dir) +
               QStringLiteral("/big.xlsx");
    }
    BigTable() : BigTable([](qp::ExcelState& excel) { return excel.loadFile(input()); }) {}
    explicit BigTable(const std::function<QCoro::Task<void>(qp::ExcelState&)>& load) {
        qp::ExcelState& excel = qp::ExcelState::instance();
        excel.attachStorageKey(tab.id);
        qp::test::await(load(excel));
        QList<qp::ExcelBinding> bindings;
        for (int i = 0; i < kBound; ++i) {
            bindings.append(
                qp::ExcelBinding{QStringLiteral("item-%1").arg(i), excel.columns().value(i), QString(), true});
        }
        excel.setBindings(bindings);
        page = std::make_unique<qp::ExcelDataTablePage>(
            tab.id, [] {}, [] {}, requests);
        page->resize(952, 520);
        page->show();
        QCoreApplication::processEvents();
        frame = QImage(page->view()->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        repaint();
    }
    ~BigTable() {
        page.reset();
        qp::ExcelState::instance().clear();
    }
    // What a frame of the table costs: the visible rows drawn again.
    void repaint() { page->view()->viewport()->render(&frame); }
};

bool haveBigTable(benchmark::State& bench) {
    if (!QFile::exists(BigTable::input())) {
        bench.SkipWithError("input missing: run bench/make_big_xlsx.py first");
        return false;
    }
    return true;
}

void BM_Table100kSearchKeystroke(benchmark::State& bench) {
    if (!haveBigTable(bench)) {
        return;
    }
    BigTable table;
    QLineEdit* search = table.page->searchField();
    search->setText(QStringLiteral("商品 1"));
    bool longer = false;
    for (auto _ : bench) {
        // One typed character, then its deletion: the matches are coloured and the rows redrawn.
        longer = !longer;
        search->setText(longer ? QStringLiteral("商品 12") : QStringLiteral("商品 1"));
        table.repaint();
    }
}
BENCHMARK(BM_Table100kSearchKeystroke)->Unit(benchmark::kMillisecond);

void BM_Table100kRowToggle(benchmark::State& bench) {
    if (!haveBigTable(bench)) {
        return;
    }
    BigTable table;
    // Row 5 goes out of the print selection and comes back as the current row: the state, the
    // label's five bound items and the table each time. The tab's snapshot is written once per turn of
    // the event loop, after the frame: that write is timed apart (snapshot_write_ms, its mean).
    double writing = 0;
    for (auto _ : bench) {
        table.page->toggleRow(5);
        table.repaint();
        bench.PauseTiming();
        QElapsedTimer write;
        write.start();
        qp::ExcelBindingStorage::flush();
        writing += double(write.nsecsElapsed()) / 1e6;
        bench.ResumeTiming();
    }
    bench.counters["snapshot_write_ms"] = benchmark::Counter(writing, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_Table100kRowToggle)->Unit(benchmark::kMillisecond);

// One step of dragging the dialog's edge: the page one pixel wider or narrower, its column widths
// laid out again and the visible rows drawn.
void resizeSteps(benchmark::State& bench, BigTable& table) {
    const QSize size = table.page->size();
    bool wider = false;
    for (auto _ : bench) {
        wider = !wider;
        table.page->resize(size + QSize(wider ? 1 : 0, 0));
        table.repaint();
    }
    bench.counters["columns"] = double(qp::ExcelState::instance().columns().size());
}

void BM_TableResize_Rows100k(benchmark::State& bench) {
    if (!haveBigTable(bench)) {
        return;
    }
    BigTable table;
    resizeSteps(bench, table);
}
BENCHMARK(BM_TableResize_Rows100k)->Unit(benchmark::kMillisecond);

// The header row of 16,384 names over 100 one-cell rows.
void BM_TableResize_Columns16384(benchmark::State& bench) {
    const auto [bytes, name] =
        qp::test::spreadsheetRegression(QStringLiteral("csv-wide-header-column-widths-hang.csv.gz"));
    BigTable table([&](qp::ExcelState& excel) { return excel.loadBytes(bytes, name); });
    resizeSteps(bench, table);
}
BENCHMARK(BM_TableResize_Columns16384)->Unit(benchmark::kMillisecond);

// One column over 100,000 rows that all name one shared text of 60 MiB (cut to a cell's 32,767
// characters as it is read).
void BM_TableResize_LongTexts(benchmark::State& bench) {
    const auto [bytes, name] =
        qp::test::spreadsheetRegression(QStringLiteral("xlsx-long-shared-text-column-widths-hang.xlsx.gz"));
    BigTable table([&](qp::ExcelState& excel) { return excel.loadBytes(bytes, name); });
    resizeSteps(bench, table);
}
BENCHMARK(BM_TableResize_LongTexts)->Unit(benchmark::kMillisecond);

void BM_Table100kRepaintFloor(benchmark::State& bench) {
    if (!haveBigTable(bench)) {
        return;
    }
    BigTable table;
    for (auto _ : bench) {
        table.repaint();
    }
}
BENCHMARK(BM_Table100kRepaintFloor)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return qp::bench::runWithApplication<QApplication>(argc, argv); }
