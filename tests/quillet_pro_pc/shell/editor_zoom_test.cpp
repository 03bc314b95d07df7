// The zoom a new label opens with in the running main window: the label fits the canvas at the
// default window size and at the smallest one, and "Reset zoom" brings it back there.
#include <QTest>

#include "quillet_pro_pc/config/app_config.h"
#include "quillet_pro_pc/document/edit_save_template_state.h"
#include "quillet_pro_pc/pages/edit_main/canvas/canvas_gesture_widget.h"
#include "quillet_pro_pc/pages/edit_main/canvas_manager/canvas_manager.h"
#include "quillet_pro_pc/pages/edit_main/edit_main_screen.h"
#include "quillet_pro_pc/pages/edit_main/label_size_dialog/edit_canvas_info_widget.h"
#include "quillet_pro_pc/pages/edit_main/label_tab.h"
#include "quillet_pro_pc/widgets/buttons/app_button.h"
#include "quillet_pro_pc/widgets/canvas_scale_widget.h"
#include "shell_fixture.h"
#include "ui_kit/gesture/tap_and_long_press_button.h"

namespace qp::test {
namespace {

// Each window size in an application of its own.
class EditorZoomTest : public ShellFixture, public ::testing::WithParamInterface<QSize> {
  protected:
    void SetUp() override {
        ShellFixture::SetUp();
        startApp();
        window_ = WindowManager::instance().window();
        QApplication::setActiveWindow(window_);
        ASSERT_TRUE(spinUntil([this] { return window_->isVisible() && QApplication::focusWidget() != nullptr; }));
        settle();
    }

    // Opens New Label with Ctrl+N and creates the label it offers.
    EditMainScreen* createLabel() {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_N, Qt::ControlModifier);
        settle();
        DialogRoute* route = RootNavigator::instance().top();
        auto* sizes = route ? route->findChild<EditCanvasInfoWidget*>() : nullptr;
        if (!sizes || !spinUntil([sizes] { return !sizes->isLoading(); }, std::chrono::seconds(20))) {
            return nullptr;
        }
        QTest::keyClick(sizes->createButton(), Qt::Key_Space);
        EditMainScreen* screen = nullptr;
        spinUntil(
            [&] {
                screen = nullptr;
                for (EditMainScreen* s : window_->findChildren<EditMainScreen*>()) {
                    if (s->isVisible() && s->isStarted()) {
                        screen = s;
                    }
                }
                return screen != nullptr && RootNavigator::instance().routes().empty();
            },
            std::chrono::seconds(20));
        settle();
        return screen;
    }

    AppWindow* window_ = nullptr;
};

// The label's box on the canvas, in the canvas widget's pixels.
QRectF labelOnCanvas(const CanvasGestureWidget& canvas) {
    const CanvasViewport viewport = canvas.viewport();
    return viewport.toScreen(QRectF(QPointF(0, 0), viewport.label));
}

TEST_P(EditorZoomTest, ANewLabelFitsTheCanvasAndResetZoomFitsItAgain) {
    const QSize windowSize = GetParam();
    window_->resize(windowSize);
    settle();
    ASSERT_EQ(window_->size(), windowSize);
    EditMainScreen* screen = createLabel();
    ASSERT_NE(screen, nullptr);
    auto* canvas = screen->findChild<CanvasGestureWidget*>();
    ASSERT_NE(canvas, nullptr);
    const auto manager = screen->tab().canvasManager();

    // The size New Label offers, then a wide 60 x 40 mm label and a tall one, each set as the
    // label size dialog sets it.
    CanvasInfoData row = screen->tab().saveState()->canvasInfoModel();
    std::vector<QSizeF> labels{QSizeF(row.width, row.height), QSizeF(60, 40), QSizeF(40, 100)};
    for (const QSizeF& label : labels) {
        SCOPED_TRACE(QStringLiteral("label %1 x %2 mm").arg(label.width()).arg(label.height()).toStdString());
        if (label != QSizeF(row.width, row.height)) {
            row.width = label.width();
            row.height = label.height();
            manager->upDataCanvasInfoModel(row);
            settle();
        }
        const QRectF area = canvas->rect();
        const QRectF fitted = labelOnCanvas(*canvas);
        EXPECT_TRUE(area.contains(fitted))
            << "label " << fitted.x() << "," << fitted.y() << " " << fitted.width() << " x " << fitted.height()
            << " in a canvas of " << area.width() << " x " << area.height();
        // Fitted, not lost in a corner: one side fills most of the canvas's side.
        EXPECT_TRUE(fitted.width() > area.width() / 2 || fitted.height() > area.height() / 2)
            << fitted.width() << " x " << fitted.height() << " in " << area.width() << " x " << area.height();
        EXPECT_EQ(
            canvas->findChild<CanvasScaleWidget*>()->findChild<QLabel*>(QStringLiteral("CanvasScaleValue"))->text(),
            QStringLiteral("100%"));

        // Zoomed in, the label outgrows that box; "Reset zoom" puts it back.
        auto* scale = canvas->findChild<CanvasScaleWidget*>();
        for (int i = 0; i < 4; ++i) {
            QTest::keyClick(scale->scaleUpButton(), Qt::Key_Space);
        }
        settle();
        ASSERT_GT(labelOnCanvas(*canvas).width(), fitted.width());
        QTest::keyClick(scale->resetButton(), Qt::Key_Space);
        settle();
        EXPECT_EQ(labelOnCanvas(*canvas), fitted);
    }
}

// The default window size and the smallest one.
INSTANTIATE_TEST_SUITE_P(WindowSizes, EditorZoomTest,
                         ::testing::Values(QSize(1440, 810), kWindowMinSize(QSizeF(3840, 2160)).toSize()),
                         [](const ::testing::TestParamInfo<QSize>& info) {
                             return std::to_string(info.param.width()) + "x" + std::to_string(info.param.height());
                         });

}  // namespace
}  // namespace qp::test
