// Cost of recorded item changes on a large page: 200 items, 10 of them pictures of 2 MB each. The
// history shares item data with the live list, so its memory stays near one copy of the pictures.
#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>

#include <QCoreApplication>
#include <QFile>
#include <QSet>

#include "bench_label_items.h"
#include "bench_qt_main.h"
#include "fluxon_component/async/dependency_container.h"
#include "fluxon_module/canvas/canvas_state.h"

namespace {

using namespace qp;

// Builds a fresh canvas in each iteration, times only a run of small item moves, and then, with
// the timer paused, measures what the canvas holds. Counting distinct picture buffers shows
// whether the records share them, while the growth of resident memory also takes in everything
// else the changes allocate.
constexpr int kItems = 200;
constexpr int kPictures = 10;
constexpr qsizetype kPictureBytes = 2 * 1024 * 1024;
constexpr int kChanges = 150;

DrawItemList page() {
    DrawItemList items{ItemInit::multipleBox()};
    items << bench::largeLabelItems(kItems, kPictures, kPictureBytes);
    return items;
}

// Resident memory of the process in bytes.
double residentBytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QList<QByteArray> fields = statm.readAll().split(' ');
    // The second statm field counts resident pages, taken here as 4096 bytes each. Where the file
    // cannot be opened the result is 0.
    return fields.size() > 1 ? fields[1].toDouble() * 4096 : 0;
}

// Distinct picture buffers held by the live list and every record.
double pictureBytesHeld(const CanvasState& state) {
    // Keyed by address: copies of a QByteArray share one buffer until one is modified, so a shared
    // picture counts once however many records hold it.
    QSet<const char*> buffers;
    double bytes = 0;
    const auto count = [&](const DrawItemRefList& list) {
        for (const DrawItemRef& item : list) {
            if (!item->pictureItem) continue;
            const QByteArray& data = item->pictureItem->imageModel.editedImageModel.fileBytes;
            if (!buffers.contains(data.constData())) {
                buffers.insert(data.constData());
                bytes += double(data.size());
            }
        }
    };
    count(state.drawList());
    for (const DrawItemRefList& record : state.recordList()) {
        count(record);
    }
    return bytes;
}

void BM_RecordedChanges(benchmark::State& state) {
    const DrawItemList items = page();
    const double pictures = double(kPictures) * double(kPictureBytes);
    double heldRatio = 0;
    double residentGrowth = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto canvas = CanvasState::create();
        canvas->initDrawList(items);
        const double residentBefore = residentBytes();
        state.ResumeTiming();
        for (int change = 0; change < kChanges; ++change) {
            // Index 0 is the multipleBox item, so label items start at 1; 150 changes over 200
            // items touch each item at most once. The item is copied out so that the update cannot
            // alter its own input.
            const DrawAttributeItem item = *canvas->drawList()[1 + change % kItems];
            canvas->upDateDrawItem(true, item, std::nullopt, {.origin = item.origin + QPointF(0.5, 0)});
        }
        state.PauseTiming();
        // Measured before onClose, while the canvas is still intact; 1.0 means a single copy of
        // the 20 MiB of pictures.
        heldRatio = pictureBytesHeld(*canvas) / pictures;
        residentGrowth = residentBytes() - residentBefore;
        canvas->onClose();
        canvas.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kChanges);
    state.counters["picture_copies"] = heldRatio;
    state.counters["history_rss_MB"] = residentGrowth / (1024 * 1024);
}
BENCHMARK(BM_RecordedChanges)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return qp::bench::runWithApplication<QCoreApplication>(argc, argv); }
