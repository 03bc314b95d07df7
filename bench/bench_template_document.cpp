// Cost of the template document's whole write and read chains on a large label: 300 items, 10 of
// them pictures of 2 MB each. Write: document JSON, encoding and both files of the template folder.
// Read: the file, decoding with the depth bound, inspection, upgrade, normalisation and the typed
// read. Baselines: a plain JSON encode and decode of the same text.
#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include "bench_app_session.h"
#include "bench_label_items.h"
#include "bench_qt_main.h"
#include "bench_support.h"
#include "quillet_pro_pc/core/file_paths.h"
#include "quillet_pro_pc/document/pattern_data_ext.h"
#include "quillet_pro_pc/document/pattern_model.h"
#include "quillet_pro_pc/document/template_document_json.h"
#include "quillet_pro_pc/document/template_file_manager.h"

namespace {

using namespace qp;
using bench::run;

constexpr int kItems = 300;
constexpr int kPictures = 10;
constexpr qsizetype kPictureBytes = 2 * 1024 * 1024;
const QString kLocalId = QStringLiteral("1700000000000001");

PatternModel largeDocument() {
    const QList<DrawAttributeItem> items = bench::largeLabelItems(kItems, kPictures, kPictureBytes);
    PatternCanvasInfoModel canvas;
    canvas.size = QSizeF(100, 150);
    return PatternModel::draw(canvas, items, {.createTime = QStringLiteral("1700000000000")});
}

struct Folder {
    QTemporaryDir dir;
    Folder() { QCoro::waitFor(FilePaths::init(dir.filePath(QStringLiteral("appdata")))); }
};

PatternData storedRow() {
    PatternData row;
    row.localId = kLocalId;
    row.lTemplatePath = TemplateFilePaths::documentRelativePath(kLocalId);
    row.lImagePath = TemplateFilePaths::thumbnailRelativePath(kLocalId);
    return row;
}

void BM_WriteTemplateFiles(benchmark::State& state) {
    Folder folder;
    const PatternModel document = largeDocument();
    const QByteArray png(64 * 1024, 'p');
    for (auto _ : state) {
        const auto paths = run(TemplateFileManagerString::writeTemplateDataFromFinderName(kLocalId, png, document));
        if (!paths) {
            state.SkipWithError("the template could not be written");
            return;
        }
    }
    state.counters["goal_s"] = 1.0;
}
BENCHMARK(BM_WriteTemplateFiles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_ReadTemplateDocument(benchmark::State& state) {
    Folder folder;
    const QByteArray png(64 * 1024, 'p');
    run(TemplateFileManagerString::writeTemplateDataFromFinderName(kLocalId, png, largeDocument()));
    const PatternData row = storedRow();
    for (auto _ : state) {
        const auto document = run(PatternDataModelArg::patternModelToData(row));
        if (!document || document->drawInfo.size() != kItems) {
            state.SkipWithError("the template could not be read");
            return;
        }
    }
    state.counters["goal_s"] = 1.0;
}
BENCHMARK(BM_ReadTemplateDocument)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// Peak resident memory of reading documents up to the caps (TemplateDocumentJson::kMaxBytes and
// kMaxValues) from their bytes, which are already in memory: decoding, the chain and the typed read.
// The goal: every accepted document stays under 1 GB at its peak.
enum class LargeDocument { tenPictures, picturesToSizeCap, emptyItems, textItems, textsToSizeCap, emptyArrays };

QByteArray largeDocumentBytes(LargeDocument kind) {
    constexpr qsizetype kPicture = 8 * 1024 * 1024;
    auto pictures = [](int count) {
        PatternCanvasInfoModel canvas;
        canvas.size = QSizeF(100, 150);
        const PatternModel document = PatternModel::draw(canvas, bench::largeLabelItems(count, count, kPicture));
        return QByteArray::fromStdString(document.toJson().dump());
    };
    // `count` copies of `value` in the array under `key` of a document with an empty canvas.
    auto repeated = [](const char* key, const QByteArray& value, qint64 count) {
        QByteArray text = QByteArray(R"({"canvasInfo":{},")") + key + R"(":[)";
        text.reserve(text.size() + (value.size() + 1) * count + 2);
        for (qint64 i = 0; i < count; ++i) {
            text += value;
            text += ',';
        }
        text.chop(1);
        return text + "]}";
    };
    // The document object, its canvas and the array are values too.
    const qint64 values = TemplateDocumentJson::kMaxValues - 3;
    switch (kind) {
        case LargeDocument::tenPictures:
            return pictures(10);
        case LargeDocument::picturesToSizeCap:
            return pictures(int(TemplateDocumentJson::kMaxBytes / (kPicture * 4 / 3)) - 1);
        case LargeDocument::emptyItems:
            return repeated("drawInfo", "{}", values);
        case LargeDocument::textItems:  // two values each
            return repeated("drawInfo", R"({"textItem":{}})", values / 2);
        case LargeDocument::textsToSizeCap: {
            const qsizetype length = TemplateDocumentJson::kMaxBytes / values - 4;
            return repeated("unknownKey", '"' + QByteArray(length, 't') + '"', values);
        }
        case LargeDocument::emptyArrays:
            return repeated("drawInfo", "[]", 40'000'000);
    }
    return {};
}

void BM_ReadLargeDocumentPeak(benchmark::State& state) {
    static const char* const names[] = {"ten 8 MB pictures", "pictures to the size cap", "empty items",
                                        "text items",        "texts to the size cap",    "120 MB of empty arrays"};
    const QByteArray bytes = largeDocumentBytes(LargeDocument(state.range(0)));
    const double baselineMb = bench::startResidentPeak();
    bool read = false;
    for (auto _ : state) {
        try {
            const PatternModel document = PatternModel::fromJson(TemplateDocumentJson::decodeObject(bytes));
            read = true;
            benchmark::DoNotOptimize(document.drawInfo.size());
        } catch (const std::exception& e) {
            state.SetLabel(std::string(names[state.range(0)]) + " refused: " + std::string(e.what()).substr(0, 80));
        }
    }
    const double peakMb = bench::residentPeakMb() - baselineMb;
    if (read) {
        state.SetLabel(names[state.range(0)]);
    }
    state.counters["document_MiB"] = double(bytes.size()) / (1024 * 1024);
    state.counters["read"] = read ? 1 : 0;
    state.counters["peak_beyond_bytes_MiB"] = peakMb;
    state.counters["peak_MiB"] = peakMb + double(bytes.size()) / (1024 * 1024);
}
BENCHMARK(BM_ReadLargeDocumentPeak)->DenseRange(0, 5)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Baselines: the JSON text of the same document encoded and decoded by the JSON library alone.
void BM_BaselinePlainJsonDump(benchmark::State& state) {
    const ojson json = largeDocument().toJson();
    for (auto _ : state) {
        benchmark::DoNotOptimize(json.dump());
    }
}
BENCHMARK(BM_BaselinePlainJsonDump)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_BaselinePlainJsonParse(benchmark::State& state) {
    const std::string text = largeDocument().toJson().dump();
    for (auto _ : state) {
        benchmark::DoNotOptimize(ojson::parse(text));
    }
    state.counters["bytes"] = double(text.size());
}
BENCHMARK(BM_BaselinePlainJsonParse)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv) { return qp::bench::runWithApplication<QCoreApplication>(argc, argv); }
