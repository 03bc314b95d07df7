// The label canvas of one tab with a 500-item label (300 x 200 mm: texts, shapes, linear and matrix
// codes) in a 1600 x 1000 work area, and the print capture of a 100 x 150 mm label with 20 items.
// Goals: hit test <= 1 ms; one drag step (a move through the draw manager and the repaint) <= 16 ms,
// also when the dragged item is bound to a spreadsheet column and carries the hatching;
// one zoom step <= 16 ms; a 500-item template from its JSON to the first painted frame <= 500 ms;
// print capture at 8 dots/mm >= 25 pages/s, PNG included.
// Baselines: the repaint of the same work area with an empty label (what any frame costs), and the
// print page drawn the same way but written by Qt's own PNG writer.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QUuid>

#include "bench_qt_main.h"
#include "fluxon_module/canvas/canvas_state.h"
#include "quillet_pro_pc/document/edit_save_template_state.h"
#include "quillet_pro_pc/document/excel/excel_state.h"
#include "quillet_pro_pc/pages/edit_main/canvas/canvas_gesture_widget.h"
#include "quillet_pro_pc/pages/edit_main/canvas_manager/canvas_manager.h"
#include "quillet_pro_pc/pages/edit_main/draw_manager/canvas_state_share_draw_manager.h"
#include "quillet_pro_pc/pages/edit_main/excel/excel_association.h"
#include "quillet_pro_pc/pages/edit_main/label_tab.h"
#include "quillet_pro_pc/render/capture/canvas_to_image_widget.h"

namespace {

using namespace qp;

constexpr QSize kWorkArea(1600, 1000);

DrawAttributeItem labelItem(int i, double xStep, double yStep, int columns) {
    const QPointF origin((i % columns) * xStep, (i / columns) * yStep);
    DrawAttributeItem item;
    VEKTextItem text;
    text.textStyle.fontSize = 3;
    switch (i % 10) {
        case 0: {
            VEKCodeItem code;
            code.barCodeType = CodeEncodingType::code128;
            text.content = QStringLiteral("C%1").arg(i);
            item = ItemInit::drawAttributeItemDef(EditType::oneCode, {xStep - 2, yStep - 1}, origin,
                                                  {.textItem = text, .codeItem = code});
            break;
        }
        case 1: {
            VEKCodeItem code;
            code.barCodeType = CodeEncodingType::qrCode;
            text.content = QStringLiteral("https://example.com/%1").arg(i);
            item = ItemInit::drawAttributeItemDef(EditType::twoCode, {yStep - 1, yStep - 1}, origin,
                                                  {.textItem = text, .codeItem = code});
            break;
        }
        case 2:
        case 3: {
            VEKShapeItem shape;
            shape.shapeType = i % 10 == 2 ? ShapeType::rectangle : ShapeType::ellipse;
            item =
                ItemInit::drawAttributeItemDef(EditType::shape, {xStep - 2, yStep - 1}, origin, {.shapeItem = shape});
            break;
        }
        default:
            text.content = QStringLiteral("Item %1 标签").arg(i);
            text.sizeCalcMode = TextCalcMode::scaled;
            item = ItemInit::drawAttributeItemDef(EditType::text, {xStep - 2, yStep - 1}, origin, {.textItem = text},
                                                  ScaleMode::widthOnly);
            break;
    }
    item.id = QStringLiteral("item-%1").arg(i);
    item.selected = false;
    return item;
}

// 500 items in a 20 x 25 grid over a 300 x 200 mm label.
QList<DrawAttributeItem> bigLabel() {
    QList<DrawAttributeItem> items;
    for (int i = 0; i < 500; ++i) {
        items.append(labelItem(i, 15, 8, 20));
    }
    return items;
}

PatternModel document(const QList<DrawAttributeItem>& items, QSizeF size) {
    PatternCanvasInfoModel canvas;
    canvas.size = size;
    return PatternModel::draw(canvas, items);
}

// A tab of the editor with its canvas view, laid out in the work area and shown.
struct Tab {
    std::shared_ptr<LabelTab> tab;
    std::shared_ptr<CanvasStateShareDrawManager> draw;
    std::unique_ptr<CanvasGestureWidget> view;
    QImage frame{kWorkArea, QImage::Format_ARGB32_Premultiplied};

    explicit Tab(const PatternModel& model) {
        CanvasArgItem arg;
        arg.patternModel = model;
        arg.patternData.name = QStringLiteral("bench");
        tab = LabelTab::create(QUuid::createUuid().toString(QUuid::WithoutBraces), arg);
        draw = tab->drawManager();
        draw->initArgItem(arg);
        tab->canvasManager()->resetInitState();
        view = std::make_unique<CanvasGestureWidget>(*tab);
        view->resize(kWorkArea);
        view->show();
    }
    ~Tab() { view.reset(); }
    void paint() { view->render(&frame); }
};

void BM_HitTest(benchmark::State& state) {
    Tab tab(document(bigLabel(), {300, 200}));
    tab.draw->checkItemOrOutSide(tab.draw->allDrawList().at(250));
    const QPointF point = tab.view->mapToGlobal(tab.view->viewport().toScreen(QPointF(152, 101)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(tab.view->hitTest(point, CanvasGestureIntent::drag));
    }
}
BENCHMARK(BM_HitTest)->Unit(benchmark::kMillisecond);

void BM_DragStep(benchmark::State& state) {
    Tab tab(document(bigLabel(), {300, 200}));
    tab.draw->checkItemOrOutSide(tab.draw->allDrawList().at(250));
    tab.paint();
    double dx = 3;
    for (auto _ : state) {
        tab.draw->move(QPointF(dx, 0), false);
        tab.paint();
        dx = -dx;
    }
}
BENCHMARK(BM_DragStep)->Unit(benchmark::kMillisecond);

// The same drag with the dragged item bound to a spreadsheet column: its selection frame carries the
// diagonal hatching of bound items.
void BM_DragStepHatched(benchmark::State& state) {
    installExcelBinding();
    Tab tab(document(bigLabel(), {300, 200}));
    const DrawAttributeItem dragged = tab.draw->allDrawList().at(250);
    ExcelState& excel = ExcelState::instance();
    excel.attachStorageKey(tab.tab->id());
    excel.setBindings({ExcelBinding{dragged.id, QStringLiteral("Name"), QString(), true}});
    tab.draw->checkItemOrOutSide(dragged);
    tab.paint();
    double dx = 3;
    for (auto _ : state) {
        tab.draw->move(QPointF(dx, 0), false);
        tab.paint();
        dx = -dx;
    }
    excel.setBindings({});
}
BENCHMARK(BM_DragStepHatched)->Unit(benchmark::kMillisecond);

void BM_ZoomStep(benchmark::State& state) {
    Tab tab(document(bigLabel(), {300, 200}));
    tab.paint();
    int delta = 5;
    int steps = 0;
    for (auto _ : state) {
        tab.view->changeScaleByPercent(delta);
        tab.paint();
        if (++steps % 20 == 0) {
            delta = -delta;
        }
    }
}
BENCHMARK(BM_ZoomStep)->Unit(benchmark::kMillisecond);

void BM_BaselineRepaintOfAnEmptyLabel(benchmark::State& state) {
    Tab tab(document({}, {300, 200}));
    for (auto _ : state) {
        tab.paint();
    }
}
BENCHMARK(BM_BaselineRepaintOfAnEmptyLabel)->Unit(benchmark::kMillisecond);

void BM_OpenTemplateToFirstFrame(benchmark::State& state) {
    const std::string json = document(bigLabel(), {300, 200}).toJson().dump();
    for (auto _ : state) {
        const PatternModel model = PatternModel::fromJson(nlohmann::ordered_json::parse(json));
        auto tab = std::make_unique<Tab>(model);
        tab->paint();
        state.PauseTiming();
        tab.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenTemplateToFirstFrame)->Unit(benchmark::kMillisecond);

QList<DrawAttributeItem> shippingLabel() {
    QList<DrawAttributeItem> items;
    for (int i = 0; i < 20; ++i) {
        items.append(labelItem(i, 48, 14, 2));
    }
    return items;
}

void BM_PrintCapture100x150At8(benchmark::State& state) {
    const QList<DrawAttributeItem> items = shippingLabel();
    const CanvasGeometry geometry = CanvasGeometry::rectangle({100, 150});
    for (auto _ : state) {
        CaptureDataItem page = CaptureDataItem::print(items, geometry, 1, 8);
        // Without a debug saver the capture runs to its end before returning.
        (void)CanvasToImageWidget::captureWidgetAndPictures(page);
    }
    CaptureDataItem page = CaptureDataItem::print(items, geometry, 1, 8);
    const QImage image = CanvasToImageWidget(page).render();
    state.counters["bytes"] = double(CanvasToImageWidget::encodePng(image).size());
    state.counters["pages/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PrintCapture100x150At8)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same page drawn without encoding: what the PNG adds.
void BM_PrintPageRenderOnly(benchmark::State& state) {
    const QList<DrawAttributeItem> items = shippingLabel();
    const CanvasGeometry geometry = CanvasGeometry::rectangle({100, 150});
    for (auto _ : state) {
        const CanvasToImageWidget widget(CaptureDataItem::print(items, geometry, 1, 8));
        benchmark::DoNotOptimize(widget.render());
    }
}
BENCHMARK(BM_PrintPageRenderOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same page drawn and written by Qt's own PNG writer (every row filter tried on every row).
void BM_BaselinePageThroughQtsPngWriter(benchmark::State& state) {
    const QList<DrawAttributeItem> items = shippingLabel();
    const CanvasGeometry geometry = CanvasGeometry::rectangle({100, 150});
    for (auto _ : state) {
        const QImage page = CanvasToImageWidget(CaptureDataItem::print(items, geometry, 1, 8)).render();
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        page.save(&buffer, "PNG");
        benchmark::DoNotOptimize(bytes);
        state.counters["bytes"] = double(bytes.size());
    }
    state.counters["pages/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BaselinePageThroughQtsPngWriter)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return qp::bench::runWithApplication<QApplication>(argc, argv); }
