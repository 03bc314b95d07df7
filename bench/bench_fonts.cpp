// Cost of making a label's fonts usable when it opens: the uploaded-font store registers the files of 50
// font rows with the text engine, then the missing-font check inspects the 50 fonts a label's texts name
// (the editor's path; goal under 0.5 s), beside the floor of registering the same 50 files with the text
// engine alone. Every run writes font files of new names, so that nothing an earlier run registered is
// skipped; the files are real fonts (DejaVu), each made distinct by a tail of its own.
#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>

#include <QFile>
#include <QGuiApplication>
#include <memory>
#include <optional>

#include "bench_app_session.h"
#include "bench_qt_main.h"
#include "fluxon_module/canvas/draw_attribute_item.h"
#include "fluxon_module/canvas/font_path_extension.h"
#include "quillet_pro_pc/core/file_paths.h"
#include "quillet_pro_pc/core/storage/credential_store.h"
#include "quillet_pro_pc/core/storage/user_storage_service.h"
#include "quillet_pro_pc/services/fonts/font_file_store.h"
#include "quillet_pro_pc/services/fonts/font_upload_manager.h"
#include "quillet_pro_pc/services/fonts/template_font_services.h"

namespace {

using namespace qp;

constexpr int kFonts = 50;

const char* const kFaces[] = {"DejaVuSans.ttf",           "DejaVuSans-Bold.ttf",     "DejaVuSans-Oblique.ttf",
                              "DejaVuSansMono.ttf",       "DejaVuSansMono-Bold.ttf", "DejaVuSerif.ttf",
                              "DejaVuSerif-Bold.ttf",     "DejaVuSansCondensed.ttf", "DejaVuSerifCondensed.ttf",
                              "DejaVuSans-ExtraLight.ttf"};

const QList<QByteArray>& faces() {
    static const QList<QByteArray> bytes = [] {
        QList<QByteArray> read;
        for (const char* face : kFaces) {
            QFile file(QStringLiteral("/usr/share/fonts/truetype/dejavu/") + QLatin1String(face));
            read << (file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
        }
        return read;
    }();
    return bytes;
}

struct FontRun {
    QStringList names;
    QList<QByteArray> bytes;
};

// 50 fonts of names no run used before; the engine reads the tables and ignores the tail.
FontRun freshFonts() {
    static qint64 run = 0;
    ++run;
    FontRun fonts;
    for (int i = 0; i < kFonts; ++i) {
        fonts.names << QStringLiteral("bench_%1_%2.ttf").arg(run).arg(i);
        fonts.bytes << faces()[i % faces().size()] + QByteArray::number(run * 1000 + i);
    }
    return fonts;
}

bool facesPresent(benchmark::State& state) {
    for (const QByteArray& face : faces()) {
        if (face.isEmpty()) {
            state.SkipWithError("the DejaVu fonts are not installed");
            return false;
        }
    }
    return true;
}

// The font store, the user's database and settings in a folder of their own, nobody logged in.
struct FontSession {
    bench::Session session;
    FontSession() {
        UserStorageService::setCredentialStore(std::make_shared<MemoryCredentialStore>());
        QCoro::waitFor(FilePaths::init(session.dir.filePath(QStringLiteral("appdata"))));
    }
};

QCoro::Task<int> preloadThenResolve(std::vector<FontNameItemData> rows, QList<DrawAttributeItem> items) {
    auto preloading = FontUploadManager::instance().preloadFonts(std::move(rows));
    co_await std::move(preloading);
    auto resolving = FontMissingResolver::resolve(std::move(items), {}, {});
    const FontMissingReport report = co_await std::move(resolving);
    co_return report.count();
}

void BM_PreloadAndResolveFifty(benchmark::State& state) {
    if (!facesPresent(state)) {
        return;
    }
    FontSession fonts;
    for (auto _ : state) {
        state.PauseTiming();
        const FontRun run = freshFonts();
        std::vector<FontNameItemData> rows;
        QList<DrawAttributeItem> items;
        for (int i = 0; i < kFonts; ++i) {
            QCoro::waitFor(FontFileStore::instance().save(run.names[i], run.bytes[i]));
            FontNameItemData row;
            row.id = i + 1;
            row.fontPath = run.names[i];
            rows.push_back(row);
            VEKTextItem text;
            text.content = QStringLiteral("Label %1").arg(i);
            text.fontPaths = QStringList{run.names[i]};
            items << ItemInit::drawAttributeItemDef(EditType::text, {30, 5}, {1, 1.0 + i}, {.textItem = text});
        }
        state.ResumeTiming();
        const int missing = bench::run(preloadThenResolve(std::move(rows), std::move(items)));
        if (missing != 0) {
            state.SkipWithError("fonts were reported missing");
        }
    }
    state.SetItemsProcessed(state.iterations() * kFonts);
}
// Few runs: every run registers 50 more fonts with the process's font database.
BENCHMARK(BM_PreloadAndResolveFifty)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadFontBaseline(benchmark::State& state) {
    if (!facesPresent(state)) {
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        const FontRun run = freshFonts();
        state.ResumeTiming();
        for (int i = 0; i < kFonts; ++i) {
            if (!QCoro::waitFor(FontPathExtension::loadFont(run.names[i], run.bytes[i]))) {
                state.SkipWithError("a font was refused");
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * kFonts);
}
BENCHMARK(BM_LoadFontBaseline)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return qp::bench::runWithApplication<QGuiApplication>(argc, argv); }
