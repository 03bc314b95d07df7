// The string table: reading the shipped string file into memory (goal: at most 10 ms on one core),
// and 100,000 lookups, half of them keys of the table and half texts no entry has (goal: at most
// 20 ms). The baseline is the same number of plain hash lookups in a QHash of the keys.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <vector>

#include "bench_qt_main.h"
#include "quillet_pro_pc/l10n/current_language.h"
#include "quillet_pro_pc/l10n/generated/app_localizations.h"
#include "quillet_pro_pc/l10n/translate_keys.h"

namespace {

using namespace qp;

QByteArray shippedFile() {
    (void)StringTable::instance();  // registers the compiled-in resource
    QFile file(QStringLiteral(":/l10n/strings.json"));
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// Keys of the table and texts that are none, interleaved.
std::vector<QString> mixedLookups(int count) {
    std::vector<QString> keys;
    for (const StringTable::Entry& entry : StringTable::instance().entries()) {
        keys.push_back(entry.key);
    }
    std::vector<QString> lookups;
    lookups.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        lookups.push_back(i % 2 == 0 ? keys[std::size_t(i / 2) % keys.size()]
                                     : QStringLiteral("Not a key %1").arg(i % 997));
    }
    return lookups;
}

void BM_LoadStringFile(benchmark::State& state) {
    const QByteArray bytes = shippedFile();
    for (auto _ : state) {
        StringTable table = StringTable::parse(bytes);
        benchmark::DoNotOptimize(table.entries().size());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
}
BENCHMARK(BM_LoadStringFile)->Unit(benchmark::kMillisecond);

void BM_Lookups100k(benchmark::State& state) {
    const std::vector<QString> lookups = mixedLookups(100000);
    TranslationScope::setRootViewMounted(true);
    CurrentLanguage::set(SupportedLanguage::german);
    for (auto _ : state) {
        qsizetype total = 0;
        for (const QString& key : lookups) {
            total += translate(key).size();
        }
        benchmark::DoNotOptimize(total);
    }
    TranslationScope::setRootViewMounted(false);
}
BENCHMARK(BM_Lookups100k)->Unit(benchmark::kMillisecond);

void BM_Lookups100kBaseline(benchmark::State& state) {
    const std::vector<QString> lookups = mixedLookups(100000);
    QHash<QString, QString> plain;
    for (const StringTable::Entry& entry : StringTable::instance().entries()) {
        plain.insert(entry.key, entry.texts[std::size_t(LocalizationTable::de)]);
    }
    for (auto _ : state) {
        qsizetype total = 0;
        for (const QString& key : lookups) {
            total += plain.value(key, key).size();
        }
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_Lookups100kBaseline)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return qp::bench::runWithApplication<QCoreApplication>(argc, argv); }
