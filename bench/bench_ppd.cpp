// Parsing a generated 1 MB PPD with 300 options, none of them with a current choice, so every
// option's default is looked up. Goal: under 100 ms per parse. BM_PlainDefaultSearches is the
// baseline: the same 300 defaults found with one search of the whole text each. Before timing, the
// parse's defaults are checked against those searches.
#include <benchmark/benchmark.h>

#include <QString>

#include "hostspool/printer_process_commands.h"

namespace {

// 30 groups of 10 options; each option has its default line and choices with long invocations,
// filled up to about 1 MB with choices of the last options.
QString generatedPpd(QStringList* names) {
    QString text = QStringLiteral("*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*% Generated for the benchmark.\n");
    const QString invocation = QStringLiteral(
                                   "<</cupsCompression 1/cupsRowCount 0/cupsRowFeed 0/cupsRowStep 0>>"
                                   "setpagedevice %% ") +
                               QString(160, u'x');
    int option = 0;
    for (int group = 0; group < 30; ++group) {
        text += QStringLiteral("*OpenGroup: Group%1/Group %1\n").arg(group);
        for (int i = 0; i < 10; ++i, ++option) {
            const QString name = QStringLiteral("Option%1.%2").arg(option).arg(group);
            names->append(name);
            text += QStringLiteral("*OpenUI *%1/Option %2: PickOne\n*OrderDependency: 10 AnySetup *%1\n")
                        .arg(name)
                        .arg(option);
            text += QStringLiteral("*Default%1: Choice%2\n").arg(name).arg(option % 13);
            const int choices = 13;
            for (int c = 0; c < choices; ++c) {
                text += QStringLiteral("*%1 Choice%2/Choice %2: \"%3\"\n").arg(name).arg(c).arg(invocation);
            }
            text += QStringLiteral("*%1 Long/Long: \"%2\n%2\"\n*End\n").arg(name, invocation);
            text += QStringLiteral("*CloseUI: *%1\n").arg(name);
        }
        text += QStringLiteral("*CloseGroup: Group%1\n").arg(group);
    }
    while (text.size() < 1024 * 1024) {
        text += QStringLiteral("*% ") + invocation + QLatin1Char('\n');
    }
    return text;
}

struct Fixture {
    QString text;
    QStringList names;
    bool agrees = true;

    Fixture() {
        text = generatedPpd(&names);
        std::vector<qp::PPDPrinterGroup> groups;
        std::vector<qp::PPDPrinterOption> ungrouped;
        qp::PrinterProcessCommands::parsePPDContent(text, {}, groups, ungrouped);
        int checked = 0;
        for (const auto& group : groups) {
            for (const auto& option : group.options) {
                agrees = agrees &&
                         option.currentValue == qp::PrinterProcessCommands::findDefaultValueInPPD(text, option.name) &&
                         !option.currentValue.isEmpty();
                ++checked;
            }
        }
        agrees = agrees && checked == names.size();
    }
};

const Fixture& fixture() {
    static const Fixture f;
    return f;
}

void BM_ParsePpd(benchmark::State& state) {
    const Fixture& f = fixture();
    if (!f.agrees) {
        state.SkipWithError("the parse's defaults differ from the plain search");
        return;
    }
    for (auto _ : state) {
        std::vector<qp::PPDPrinterGroup> groups;
        std::vector<qp::PPDPrinterOption> ungrouped;
        qp::PrinterProcessCommands::parsePPDContent(f.text, {}, groups, ungrouped);
        benchmark::DoNotOptimize(groups.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * f.text.size() * 2);
    state.counters["options"] = double(f.names.size());
}
BENCHMARK(BM_ParsePpd)->Unit(benchmark::kMillisecond);

void BM_PlainDefaultSearches(benchmark::State& state) {
    const Fixture& f = fixture();
    for (auto _ : state) {
        for (const QString& name : f.names) {
            QString value = qp::PrinterProcessCommands::findDefaultValueInPPD(f.text, name);
            benchmark::DoNotOptimize(value.data());
        }
    }
    state.counters["options"] = double(f.names.size());
}
BENCHMARK(BM_PlainDefaultSearches)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
