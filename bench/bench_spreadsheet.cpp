// Spreadsheet reading on large files made by bench/make_big_xlsx.py (folder in
// QP_SPREADSHEET_BENCH_DIR, default /tmp/qp-spreadsheet-bench):
// - the full parse entry on a 100,000 x 10 xlsx beside a plain libzip + pugixml read of the same
//   sheet (unzip, parse, visit every cell), measured in the same run;
// - the pattern xlsx reader alone; the entry on CSV 100,000 x 10 and xls 65,535 x 10.
// - every input that once broke a reader (tests/fixtures/spreadsheets/regressions) through the
//   parse entry and the data table's column widths of what it reads, one benchmark per file
//   (BM_Regression/<file>).
// Each benchmark reports the process's peak resident memory so far (run one filter per process for
// the peak of one benchmark). Compare with bench/openpyxl_read.py.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <zip.h>

#include <QCoreApplication>
#include <QFile>
#include <cstring>
#include <pugixml.hpp>

#include "excel_core/binding/excel_semantics.h"
#include "excel_core/parse/excel_parser.h"
#include "excel_core/readers/xlsx_zip_strategy.h"
#include "excel_core/spreadsheet_regressions.h"
#include "support/event_loop.h"

namespace {

QString benchFile(const char* name) {
    const QByteArray dir = qgetenv("QP_SPREADSHEET_BENCH_DIR");
    return QString::fromLocal8Bit(dir.isEmpty() ? QByteArray("/tmp/qp-spreadsheet-bench") : dir) + QLatin1Char('/') +
           QLatin1String(name);
}

bool present(benchmark::State& state, const QString& path) {
    if (!QFile::exists(path)) {
        state.SkipWithError("input missing: run bench/make_big_xlsx.py first");
        return false;
    }
    return true;
}

void reportPeak(benchmark::State& state) {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_MiB"] = double(usage.ru_maxrss) / 1024.0;
}

void parseEntry(benchmark::State& state, const char* name) {
    const QString path = benchFile(name);
    if (!present(state, path)) {
        return;
    }
    qint64 rows = 0;
    for (auto _ : state) {
        qp::ExcelParser::instance().facade().clearCache();
        const qp::ExcelSheetList sheets = qp::test::await(qp::ExcelParser::instance().parseAllSheets(path));
        rows = sheets.isEmpty() ? 0 : sheets.first().data.size();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = double(rows);
    reportPeak(state);
}

void BM_ParseEntry_Xlsx100k(benchmark::State& state) { parseEntry(state, "big.xlsx"); }
void BM_ParseEntry_Csv100k(benchmark::State& state) { parseEntry(state, "big.csv"); }
void BM_ParseEntry_Xls65k(benchmark::State& state) { parseEntry(state, "big.xls"); }

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray unzipEntry(zip_t* archive, const char* name) {
    QByteArray out;
    zip_stat_t stat;
    if (zip_stat(archive, name, 0, &stat) != 0) {
        return out;
    }
    out.resize(qsizetype(stat.size));
    zip_file_t* file = zip_fopen(archive, name, 0);
    zip_fread(file, out.data(), stat.size);
    zip_fclose(file);
    return out;
}

// The floor: unzip the shared strings and the sheet, parse both, visit every cell's value.
void BM_PlainLibzipPugixml_Xlsx100k(benchmark::State& state) {
    const QString path = benchFile("big.xlsx");
    if (!present(state, path)) {
        return;
    }
    qint64 visited = 0;
    for (auto _ : state) {
        const QByteArray bytes = readFile(path);
        zip_error_t error;
        zip_source_t* source = zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &error);
        zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
        QByteArray strings = unzipEntry(archive, "xl/sharedStrings.xml");
        QByteArray sheet = unzipEntry(archive, "xl/worksheets/sheet1.xml");
        zip_discard(archive);
        pugi::xml_document stringsDoc;
        stringsDoc.load_buffer_inplace(strings.data(), size_t(strings.size()));
        std::vector<const char*> shared;
        for (pugi::xml_node si : stringsDoc.document_element().children("si")) {
            shared.push_back(si.child("t").child_value());
        }
        pugi::xml_document sheetDoc;
        sheetDoc.load_buffer_inplace(sheet.data(), size_t(sheet.size()));
        visited = 0;
        size_t length = 0;
        for (pugi::xml_node row : sheetDoc.document_element().child("sheetData").children("row")) {
            for (pugi::xml_node c : row.children("c")) {
                const char* v = c.child("v").child_value();
                if (std::strcmp(c.attribute("t").value(), "s") == 0) {
                    const size_t i = size_t(std::atoi(v));
                    v = i < shared.size() ? shared[i] : "";
                } else if (std::strcmp(c.attribute("t").value(), "inlineStr") == 0) {
                    v = c.child("is").child("t").child_value();
                }
                length += std::strlen(v);
                ++visited;
            }
        }
        benchmark::DoNotOptimize(length);
    }
    state.counters["cells"] = double(visited);
    reportPeak(state);
}

void BM_XlsxZipReader_Xlsx100k(benchmark::State& state) {
    const QString path = benchFile("big.xlsx");
    if (!present(state, path)) {
        return;
    }
    qint64 rows = 0;
    for (auto _ : state) {
        const qp::ExcelSheetList sheets = qp::XlsxZipStrategy::parseBytes(readFile(path));
        rows = sheets.isEmpty() ? 0 : sheets.first().data.size();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = double(rows);
    reportPeak(state);
}

// One regression input through the parse entry, to its data or its error, and the column widths the
// data table lays out for each sheet read.
void regression(benchmark::State& state, const QString& file) {
    const auto [bytes, name] = qp::test::spreadsheetRegression(file);
    if (bytes.isEmpty()) {
        state.SkipWithError("regression input missing");
        return;
    }
    qint64 rows = -1;
    for (auto _ : state) {
        qp::ExcelParser::instance().facade().clearCache();
        try {
            const qp::ExcelSheetList sheets =
                qp::test::await(qp::ExcelParser::instance().parseAllSheetsFromBytes(bytes, name));
            rows = sheets.isEmpty() ? 0 : sheets.first().data.size();
            for (const qp::ExcelSheetInfo& sheet : sheets) {
                benchmark::DoNotOptimize(qp::ExcelSemantics::columnWidths(840, sheet.columnNames(), sheet.data));
            }
        } catch (const qp::ExcelParseException&) {
            rows = -1;  // refused
        }
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = double(rows);
    reportPeak(state);
}

}  // namespace

BENCHMARK(BM_PlainLibzipPugixml_Xlsx100k)->Unit(benchmark::kMillisecond)->Iterations(6);
BENCHMARK(BM_ParseEntry_Xlsx100k)->Unit(benchmark::kMillisecond)->Iterations(6);
BENCHMARK(BM_XlsxZipReader_Xlsx100k)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_ParseEntry_Csv100k)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_ParseEntry_Xls65k)->Unit(benchmark::kMillisecond)->MinTime(3);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    for (const QString& file : qp::test::spreadsheetRegressionFiles()) {
        benchmark::RegisterBenchmark(("BM_Regression/" + file.toStdString()).c_str(), regression, file)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
