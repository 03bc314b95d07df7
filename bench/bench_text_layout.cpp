// Cost of re-measuring a text item while the user types: every keystroke gives a new text (all
// caches miss), an unchanged text is measured from the caches (hit).
#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include "bench_qt_main.h"
#include "text_layout_kit/vek_text_item_measure.h"

namespace {

using namespace qp;

VEKTextItem typedText(int length) {
    VEKTextItem t;
    t.textStyle = TextStyleJson::defaultStyle();
    t.textStyle.fontFamily = QStringLiteral("DejaVu Sans");
    t.textStyle.fontSize = 5;
    t.sizeCalcMode = TextCalcMode::scaled;  // as a new text item
    t.singleCharPerLine = true;
    static const char* const words[] = {"label ", "printer ", "quick ", "thermal ", "paper ", "ribbon ", "12.50 "};
    QString text;
    for (int i = 0; text.size() < length; ++i) {
        text += QLatin1String(words[i % 7]);
    }
    text.truncate(length);
    t.content = text;
    return t;
}

// A box 50 mm wide, the usual label width.
const QSizeF kMaxSize(50, 10);

void BM_MeasureAfterTyping(benchmark::State& state) {
    VEKTextItem t = typedText(int(state.range(0)));
    const QString base = t.content.left(t.content.size() - 5);
    // Counted across runs, so that a repeated run never meets a text an earlier run measured.
    static qint64 keystroke = 0;
    for (auto _ : state) {
        // The last characters change with every keystroke, so the text has never been measured.
        t.content = base + QString::number(60466176 + keystroke++, 36).right(5);
        benchmark::DoNotOptimize(VekTextItemMeasure::measureSize(t, EditType::text, std::nullopt, kMaxSize, ""));
    }
    state.SetLabel("miss");
}
BENCHMARK(BM_MeasureAfterTyping)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_MeasureUnchanged(benchmark::State& state) {
    const VEKTextItem t = typedText(int(state.range(0)));
    VekTextItemMeasure::measureSize(t, EditType::text, std::nullopt, kMaxSize, "");
    for (auto _ : state) {
        benchmark::DoNotOptimize(VekTextItemMeasure::measureSize(t, EditType::text, std::nullopt, kMaxSize, ""));
    }
    state.SetLabel("hit");
}
BENCHMARK(BM_MeasureUnchanged)->Arg(500)->Arg(2000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return qp::bench::runWithApplication<QGuiApplication>(argc, argv); }
