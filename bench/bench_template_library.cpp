// The template library's work on many rows: sorting by name, with the name keys (pinyin of the
// Chinese names included) computed inside the measured time, beside the same sort by time; and the
// local template list from the database to its first painted grid.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QList>
#include <QPixmap>
#include <random>
#include <thread>

#include "bench_app_session.h"
#include "bench_qt_main.h"
#include "quillet_pro_pc/core/database/pattern_data_dao.h"
#include "quillet_pro_pc/document/template_file_manager.h"
#include "quillet_pro_pc/pages/pattern_screen/chinese_pinyin.h"
#include "quillet_pro_pc/pages/pattern_screen/pattern_list_view.h"
#include "quillet_pro_pc/pages/pattern_screen/pattern_sort.h"
#include "quillet_pro_pc/pages/pattern_screen/shared_pattern_base_page.h"

namespace {

// Half Chinese names (two to six characters of common ones, sometimes followed by a number), half
// Latin ones of mixed case with digits and symbols, in a fixed random order.
QList<qp::PatternData> mixedRows(int count) {
    static const QString han = QStringLiteral(
        "北京上海广州深圳标签价格商品名称日期生产批次条码二维码食品饮料茶叶咖啡水果蔬菜肉类冷藏仓库货架"
        "东南西北中大小长宽高红黄蓝绿白黑新旧快递地址电话客户订单数量重量规格說明書門國會學");
    static const QString latin = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 -_#");
    std::mt19937 random(20240601);
    QList<qp::PatternData> rows;
    rows.reserve(count);
    for (int i = 0; i < count; ++i) {
        qp::PatternData row;
        const int length = 2 + int(random() % 5);
        const QString& alphabet = i % 2 == 0 ? han : latin;
        for (int c = 0; c < length; ++c) {
            row.name.append(alphabet.at(qsizetype(random() % alphabet.size())));
        }
        if (random() % 3 == 0) {
            row.name.append(QStringLiteral(" %1").arg(random() % 100));
        }
        row.updateTimestamp = QString::number(1600000000000LL + qint64(random() % 100000000));
        rows.append(row);
    }
    return rows;
}

void BM_SortByName(benchmark::State& state) {
    const QList<qp::PatternData> rows = mixedRows(int(state.range(0)));
    qp::PatternSortTypeExt::sort(qp::PatternSortType::nameAsc, rows.mid(0, 10));  // builds the pinyin rules once
    for (auto _ : state) {
        benchmark::DoNotOptimize(qp::PatternSortTypeExt::sort(qp::PatternSortType::nameAsc, rows));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SortByName)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The first name sort in a thread: the pinyin rules built and every character's reading looked up
// anew, as the first sort after a start of the application does.
void BM_SortByNameFirstTime(benchmark::State& state) {
    const QList<qp::PatternData> rows = mixedRows(int(state.range(0)));
    for (auto _ : state) {
        std::thread fresh(
            [&rows] { benchmark::DoNotOptimize(qp::PatternSortTypeExt::sort(qp::PatternSortType::nameAsc, rows)); });
        fresh.join();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SortByNameFirstTime)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Baseline: the pinyin of the same rows' Chinese names with the rules run over each whole name, the
// straightforward way (the sort itself not included).
void BM_PinyinWholeNames(benchmark::State& state) {
    const QList<qp::PatternData> rows = mixedRows(int(state.range(0)));
    qp::ChinesePinyin::transcribeWhole(QStringLiteral("北京"));
    for (auto _ : state) {
        for (const qp::PatternData& row : rows) {
            if (qp::PatternNameSortKey::of(row.name).group == 2) {
                benchmark::DoNotOptimize(qp::ChinesePinyin::transcribeWhole(row.name.trimmed().toLower()));
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PinyinWholeNames)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// The same rows by time: what the default order costs.
void BM_SortByTime(benchmark::State& state) {
    const QList<qp::PatternData> rows = mixedRows(int(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(qp::PatternSortTypeExt::sort(qp::PatternSortType::timeDesc, rows));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SortByTime)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// A database of `count` local templates whose thumbnails (400 x 300 PNG files, 50 different ones)
// lie in the template folder, as saved templates have them.
struct LocalLibrary {
    qp::bench::Session session;
    QList<qp::PatternData> rows;

    explicit LocalLibrary(int count) {
        QCoro::waitFor(qp::FilePaths::init(session.dir.filePath(QStringLiteral("appdata"))));
        for (int i = 0; i < 50; ++i) {
            QImage picture(400, 300, QImage::Format_RGB32);
            picture.fill(QColor::fromHsv(i * 7, 120, 230));
            const QString relative = qp::TemplateFilePaths::thumbnailRelativePath(QString::number(1000 + i));
            QDir().mkpath(QFileInfo(QDir(qp::FilePaths::appDataRootPath()).filePath(relative)).absolutePath());
            picture.save(QDir(qp::FilePaths::appDataRootPath()).filePath(relative));
        }
        std::vector<qp::PatternData> stored;
        const QList<qp::PatternData> named = mixedRows(count);
        for (int i = 0; i < count; ++i) {
            qp::PatternData row = named[i];
            row.localId = QString::number(1700000000000000LL + i);
            row.lUpdateTimestamp = row.localId;
            row.width = 40 + i % 60;
            row.height = 30;
            row.lTemplatePath = qp::TemplateFilePaths::documentRelativePath(QString::number(1000 + i % 50));
            row.lImagePath = qp::TemplateFilePaths::thumbnailRelativePath(QString::number(1000 + i % 50));
            stored.push_back(row);
        }
        QCoro::waitFor(qp::DatabaseService::instance().patternDataDao().insertOrUpdatePatterns(stored));
    }
};

// From creating the local list page to its first painted grid: the database query, the keyword
// filter, the default sort and the cards in view (thumbnails decoded for them only), painted into
// a 1200 x 800 window. The "cards" counter is the number of cards built, whatever the row count.
void BM_LocalListToFirstPaint(benchmark::State& state) {
    LocalLibrary library(int(state.range(0)));
    QWidget window;
    window.resize(1200, 800);
    window.show();
    qsizetype cards = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        auto* page = new qp::MineLocalPattern(&window);
        page->setGeometry(0, 0, 1200, 800);
        page->show();
        while (!page->listView() || page->listView()->cards().isEmpty()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        const QPixmap painted = window.grab();
        benchmark::DoNotOptimize(painted.cacheKey());
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        cards = page->listView()->cards().size();
        delete page;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.counters["cards"] = double(cards);
    state.counters["rows"] = double(state.range(0));
}
BENCHMARK(BM_LocalListToFirstPaint)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond)->UseManualTime();

// Baseline: the same rows from the database with a card built (and its thumbnail decoded) for every
// row, the straightforward grid.
void BM_LocalListAllCardsBaseline(benchmark::State& state) {
    LocalLibrary library(int(state.range(0)));
    QWidget window;
    window.resize(1200, 800);
    window.show();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const std::vector<qp::PatternData> rows =
            qp::bench::run(qp::DatabaseService::instance().patternDataDao().queryPatternLocalLists());
        auto* holder = new QWidget(&window);
        int y = 0;
        for (const qp::PatternData& row : rows) {
            auto* card = new qp::PatternPreviewWidget(row, true, {}, holder);
            card->setGeometry(20, y, 470, qp::PatternPreviewWidget::kHeight);
            y += qp::PatternPreviewWidget::kHeight + 20;
        }
        holder->setGeometry(0, 0, 1200, 800);
        holder->show();
        const QPixmap painted = window.grab();
        benchmark::DoNotOptimize(painted.cacheKey());
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        delete holder;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
BENCHMARK(BM_LocalListAllCardsBaseline)->Arg(5000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) { return qp::bench::runWithApplication<QApplication>(argc, argv); }
