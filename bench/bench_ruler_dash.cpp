// Painting the canvas rulers and dashing guide outlines. Rulers: one 20 px ruler 4000 px long,
// horizontal or vertical, at the densest zoom of every tick level, with the label cache already
// warm (goal: under 1 ms per ruler paint). Dashing: the outline of a 3000 x 2000 px ellipse with the
// pattern (1, 1), cold (goal: under 5 ms) and from the shared cache (goal: microseconds).
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <memory>

#include "ruler_kit/ruler_painter.h"
#include "shape_painter/dash_path.h"
#include "shape_painter/shape_painter.h"

namespace {

using namespace qp;

constexpr double kLength = 4000;
constexpr double kThickness = 20;

struct Level {
    const char* name;
    RulerUnit unit;
    double scale;  // pixels per millimetre: the lower bound of the level, where its ticks are densest
};
constexpr Level kLevels[] = {
    {"mm_50", RulerUnit::mm, 0.08},     {"mm_10", RulerUnit::mm, 0.4},    {"mm_5", RulerUnit::mm, 0.8},
    {"mm_2", RulerUnit::mm, 1.5},       {"mm_1", RulerUnit::mm, 2.5},     {"in_1", RulerUnit::inch, 1.0},
    {"in_0.25", RulerUnit::inch, 2.48}, {"in_0.1", RulerUnit::inch, 5.0},
};

void BM_RulerPaint(benchmark::State& state) {
    const Level& level = kLevels[state.range(0)];
    const bool horizontal = state.range(1) == 0;
    RulerPaintFields fields;
    fields.axis = horizontal ? Qt::Horizontal : Qt::Vertical;
    fields.config.unit = level.unit;
    fields.config.anchor = RulerTickAnchor::end;
    fields.origin = 300;
    fields.scale = level.scale;
    fields.paperLength = 3000 / level.scale;  // the paper covers most of the ruler
    fields.highlight = RulerRange{100 / level.scale, 900 / level.scale};
    fields.visibleRange = RulerRange{0, kLength};
    const QSizeF size = horizontal ? QSizeF(kLength, kThickness) : QSizeF(kThickness, kLength);
    QImage image(size.toSize(), QImage::Format_ARGB32_Premultiplied);
    RulerPainter painter(fields, std::make_shared<RulerTextLayoutCache>());
    {
        QPainter p(&image);
        painter.paint(p, size);  // warms the label cache
    }
    for (auto _ : state) {
        QPainter p(&image);
        painter.paint(p, size);
    }
    state.SetLabel(std::string(level.name) + (horizontal ? " horizontal" : " vertical"));
    state.counters["labels"] = double(painter.textLayoutCache()->size());
}
BENCHMARK(BM_RulerPaint)
    ->ArgsProduct({benchmark::CreateDenseRange(0, std::size(kLevels) - 1, 1), {0, 1}})
    ->Unit(benchmark::kMicrosecond);

ShapePainter ellipsePainter() {
    ShapePainter p;
    p.shape = GuideShape::ellipse;
    p.dashPattern = {1, 1};
    return p;
}
const QSizeF kEllipse(3000, 2000);

void BM_DashEllipseCold(benchmark::State& state) {
    const ShapePainter p = ellipsePainter();
    DashPathCache& cache = DashPathCache::instance();
    qsizetype elements = 0;
    for (auto _ : state) {
        cache.clear();
        const QPainterPath path = cache.pathFor(p, kEllipse);
        elements = path.elementCount();
        benchmark::DoNotOptimize(elements);
    }
    state.counters["pathElements"] = double(elements);
}
BENCHMARK(BM_DashEllipseCold)->Unit(benchmark::kMillisecond);

void BM_DashEllipseFromCache(benchmark::State& state) {
    const ShapePainter p = ellipsePainter();
    DashPathCache& cache = DashPathCache::instance();
    cache.clear();
    cache.pathFor(p, kEllipse);
    for (auto _ : state) {
        const QPainterPath path = cache.pathFor(p, kEllipse);
        benchmark::DoNotOptimize(path.elementCount());
    }
}
BENCHMARK(BM_DashEllipseFromCache)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    if (::benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
