#include "quillet_pro_pc/core/app_window.h"

#include <gtest/gtest.h>

#include <QPaintEvent>
#include <QPainter>
#include <QString>
#include <QStringList>
#include <memory>

#include "support/event_loop.h"

namespace qp::test {
namespace {

// A content view that counts its paints.
class CountingView : public QWidget {
  public:
    int paints = 0;

  protected:
    void paintEvent(QPaintEvent*) override {
        ++paints;
        QPainter(this).fillRect(rect(), Qt::white);
    }
};

// Work that waits for the window's first frame runs after its content has painted, never before and once
// only; a step whose context is gone by then is skipped; while the window is hidden, or once its content has
// shown, a step runs at once.
TEST(AppWindowTest, StepsAfterTheFirstFrameWaitForTheContentsFirstPaint) {
    AppWindow window;
    auto* view = new CountingView;
    window.setContent(view);
    window.resize(320, 200);
    QStringList ran;
    window.afterFirstFrame(&window, [&] { ran << QStringLiteral("hidden"); });
    EXPECT_EQ(ran, QStringList{QStringLiteral("hidden")});

    window.show();
    int paintsWhenFirstRan = -1;
    window.afterFirstFrame(&window, [&] {
        paintsWhenFirstRan = view->paints;
        ran << QStringLiteral("first");
    });
    auto gone = std::make_unique<QObject>();
    window.afterFirstFrame(gone.get(), [&] { ran << QStringLiteral("gone"); });
    window.afterFirstFrame(&window, [&] { ran << QStringLiteral("second"); });
    gone.reset();
    EXPECT_FALSE(window.hasShownContent());
    EXPECT_EQ(ran.size(), 1);

    ASSERT_TRUE(spinUntil([&] { return ran.size() == 3; }));
    EXPECT_TRUE(window.hasShownContent());
    EXPECT_GE(paintsWhenFirstRan, 1);
    EXPECT_EQ(ran, (QStringList{QStringLiteral("hidden"), QStringLiteral("first"), QStringLiteral("second")}));

    window.afterFirstFrame(&window, [&] { ran << QStringLiteral("later"); });
    EXPECT_EQ(ran.back(), QStringLiteral("later"));
    const int paints = view->paints;
    view->update();
    ASSERT_TRUE(spinUntil([&] { return view->paints > paints; }));
    EXPECT_EQ(ran.size(), 4);
}

}  // namespace
}  // namespace qp::test
