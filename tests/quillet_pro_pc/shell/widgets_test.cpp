/*
 * Checks where context menus open and when they open and close, how a sideways strip shares the
 * wheel and drags with the page around it, and which key presses match a shortcut. The placement
 * and shortcut checks call functions with plain values. The menu and strip checks build real
 * widgets in a host window and let the event loop run where a delay or a layout is involved. They
 * drive the menu mostly through its controller and panel, addressing entries by their index in the
 * list, and the strip through events sent to its viewport.
 */
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "../widgets/widget_test_support.h"
#include "quillet_pro_pc/core/main_tab/shortcuts_model.h"
#include "quillet_pro_pc/l10n/current_language.h"
#include "quillet_pro_pc/l10n/translate_keys.h"
#include "quillet_pro_pc/widgets/context_menu/app_context_menu.h"
#include "quillet_pro_pc/widgets/reverse_axis_scroll.h"

namespace qp::test {
namespace {

// Entries that are only measured or nested need no action, so onTap may stay empty.
AppContextMenuItemModel entry(const QString& title, std::function<void()> onTap = {}) {
    AppContextMenuItemModel item;
    item.title = title;
    item.onTap = std::move(onTap);
    return item;
}

TEST(ContextMenuLayout, EstimateAndEdgePlacement) {
    const QList<AppContextMenuItemModel> items = {entry("a"), entry("b"), AppContextMenuDividerModel(), entry("c")};
    // Three entries of 48 and a divider of 9 make 3 x 48 + 9 = 153. The next line shows the width
    // being capped at 400.
    EXPECT_EQ(AppContextMenuLayout::estimatedSize(items, 192), QSizeF(192, 153));
    EXPECT_EQ(AppContextMenuLayout::estimatedSize(items, 500).width(), 400);
    const QSizeF window(1000, 700);
    struct Case {
        QPointF point, expected;
    };
    // The menu is 192 x 153 in a window of 1000 x 700. At x = 900 it would end at 1092, so it
    // opens at 900 - 192 = 708. At y = 650 it would end at 803, so it is lifted to 700 - 8 - 153 =
    // 539. The two axes are settled independently, as the corner case shows.
    const Case cases[] = {
        {{100, 100}, {100, 100}},  // fits
        {{900, 100}, {708, 100}},  // crosses the right edge: opens to the left of the point
        {{100, 650}, {100, 539}},  // lifted to stay 8 above the bottom
        {{950, 690}, {758, 539}},  // bottom-right corner
        {{2, 2}, {8, 8}},          // kept 8 from the top-left
        {{100, -50}, {100, 8}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AppContextMenuLayout::adjustedPoint(c.point, {192, 153}, window), c.expected)
            << c.point.x() << "," << c.point.y();
    }
    // Below means the trigger's bottom edge, 10 + 24 = 34; the offset of 20 then moves the left
    // edge from 300 to 320.
    const QRectF trigger(300, 10, 24, 24);
    EXPECT_EQ(AppContextMenuLayout::openingPoint(trigger, AppContextMenuPosition::below, {20, 0}, 192),
              QPointF(320, 34));
    // Sub-menus: right unless crossing the right edge; left unless crossing the left edge.
    const QRectF panel(100, 50, 192, 200);
    // A gap of 8 separates the panels: 100 + 192 + 8 = 300. From 700 the sub-menu would reach
    // 1092, so it flips to 700 - 8 - 192 = 500. To the left, 400 gives 200, but 100 would give
    // -100, so that one flips to the right and lands on 300.
    EXPECT_EQ(AppContextMenuLayout::subMenuX(panel, 192, AppContextMenuDirection::right, 1000), 300);
    EXPECT_EQ(AppContextMenuLayout::subMenuX(QRectF(700, 50, 192, 200), 192, AppContextMenuDirection::right, 1000),
              500);
    EXPECT_EQ(AppContextMenuLayout::subMenuX(QRectF(400, 50, 192, 200), 192, AppContextMenuDirection::left, 1000), 200);
    EXPECT_EQ(AppContextMenuLayout::subMenuX(panel, 192, AppContextMenuDirection::left, 1000), 300);
}

TEST(ContextMenuLayout, ReadyMadeCardEntries) {
    int copies = 0;
    const auto copy = PatternContextMenuItems::copy([&copies] { ++copies; });
    EXPECT_EQ(copy.title, QStringLiteral("Copy"));
    copy.onTap();
    EXPECT_EQ(copies, 1);
    EXPECT_EQ(PatternContextMenuItems::rename({}).title, QStringLiteral("Rename"));
    // The delete entry keeps its red text under the pointer; only its background changes.
    const auto remove = PatternContextMenuItems::remove({});
    EXPECT_EQ(remove.title, QStringLiteral("Delete"));
    EXPECT_EQ(remove.textColor, QColor::fromRgba(0xFFFF4D4D));
    EXPECT_EQ(remove.hoverTextColor, QColor::fromRgba(0xFFFF4D4D));
    EXPECT_EQ(remove.hoverColor, QColor::fromRgba(0xFFFAE6E6));
}

class ContextMenuTest : public HostWindowTest {
  protected:
    // The tests rely on this order: index 0 is "First", 1 the divider and 2 the parent "More",
    // whose only child has index 0 in its own panel.
    ContextMenuTest() {
        AppContextMenuItemModel parent = entry(QStringLiteral("More"));
        parent.children = {entry(QStringLiteral("Inner"), [this] { ++innerTaps_; })};
        menu_ = new AppContextMenu(
            {entry(QStringLiteral("First"), [this] { ++taps_; }), AppContextMenuDividerModel(), parent},
            [](AppContextMenuController& controller) {
                auto* button = new QPushButton(QStringLiteral("open"));
                QObject::connect(button, &QPushButton::clicked, [&controller] { controller.toggle(); });
                return button;
            },
            AppContextMenuPosition::below, {}, AppContextMenuDirection::right, AppContextMenuPanelBuilders::fromTheme(),
            &window_);
        menu_->move(1100, 700);  // near the bottom-right corner
        menu_->show();
        settle();
    }
    AppContextMenu* menu_;
    int taps_ = 0;
    int innerTaps_ = 0;
};

TEST_F(ContextMenuTest, OpensInsideTheWindowAndBlocksReopeningFor50Ms) {
    menu_->controller().show();
    ASSERT_NE(menu_->panel(), nullptr);
    const QRect panel = menu_->panel()->geometry();
    // The trigger stands at x = 1100, so a menu 192 wide that opens to the left starts at about
    // 908; the 1 allows for rounding.
    EXPECT_LE(panel.left(), 1100 - 192 + 1);  // flipped to the left
    // Two entries and a divider are 48 * 2 + 9 = 105 high, and their lower edge has to stay 8
    // above the window's bottom at 800.
    EXPECT_LE(panel.top() + 48 * 2 + 9, 800 - 8);
    EXPECT_GE(panel.left(), 8);

    menu_->controller().hide();
    EXPECT_FALSE(menu_->controller().isShowing());
    menu_->controller().show();  // within the close block
    EXPECT_FALSE(menu_->controller().isShowing());
    // Once the block has passed, a toggle opens it.
    ASSERT_TRUE(spinUntil([&] {
        // A toggle refused during the block leaves the menu closed, so it can be repeated. The
        // first one that works ends the loop at once, before another could close the menu again.
        menu_->controller().toggle();
        return menu_->controller().isShowing();
    }));

    // A press outside closes it; the trigger's own toggle then falls in the block.
    QTest::mouseClick(menu_->trigger(), Qt::LeftButton);
    settle();
    EXPECT_FALSE(menu_->controller().isShowing());
}

TEST_F(ContextMenuTest, ChoosingRunsTheActionThenClosesAndSubMenusWait100Ms) {
    menu_->controller().show();
    AppContextMenuPanel* panel = menu_->panel();
    ASSERT_NE(panel, nullptr);
    // Tapping the divider or the parent entry does nothing.
    panel->entryTapped(1);
    panel->entryTapped(2);
    EXPECT_TRUE(menu_->controller().isShowing());

    // Resting less than 100 ms opens nothing (looked at only when a busy machine let the test look in
    // time).
    QElapsedTimer rest;
    rest.start();
    panel->entryHovered(2, true);
    spinFor(std::chrono::milliseconds(50));
    if (rest.elapsed() < 90) {
        EXPECT_EQ(panel->subMenu(2), nullptr);
    }
    panel->entryHovered(2, false);
    spinFor(std::chrono::milliseconds(120));  // a window past the delay for a wrong opening to show
    EXPECT_EQ(panel->subMenu(2), nullptr);

    panel->entryHovered(2, true);
    // The pointer now stays on the entry, so the sub-menu must open once the delay is over.
    ASSERT_TRUE(spinUntil([&] { return panel->subMenu(2) != nullptr; }));
    AppContextMenuPanel* sub = panel->subMenu(2);
    // Moving into the sub-menu keeps it open.
    panel->entryHovered(2, false);
    panel->subMenuHovered(2, true);
    spinFor(std::chrono::milliseconds(150));  // a window past the delay for a wrong closing to show
    EXPECT_NE(panel->subMenu(2), nullptr);

    // Choosing in the sub-menu has to close the whole chain, not just the panel it was chosen in.
    sub->entryTapped(0);
    settle();
    EXPECT_EQ(innerTaps_, 1);
    EXPECT_FALSE(menu_->controller().isShowing());
}

TEST_F(HostWindowTest, ReverseAxisStripScrollsSidewaysAndHandsOverAtItsEdge) {
    // The strip sits in a page that scrolls vertically: its content is 1000 wide in an area about
    // 400 wide, and the 1200 of spacing makes the page taller than its 300 view. Both directions
    // therefore have room to move.
    auto* outer = new QScrollArea(&window_);
    outer->setGeometry(0, 0, 400, 300);
    auto* page = new QWidget();
    auto* column = new QVBoxLayout(page);
    auto* stripArea = new QScrollArea();
    // Hidden bars keep their range and value, so the strip can still be scrolled and read through
    // them.
    stripArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    stripArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    stripArea->setFixedHeight(40);
    auto* content = new QWidget();
    content->setFixedSize(1000, 30);
    stripArea->setWidget(content);
    auto* strip = new ReverseAxisScroll(stripArea);
    column->addWidget(strip);
    column->addSpacing(1200);
    outer->setWidget(page);
    outer->show();
    settle();
    QScrollBar* h = stripArea->horizontalScrollBar();
    QScrollBar* v = outer->verticalScrollBar();
    ASSERT_GT(h->maximum(), 0);

    // One notch of a common wheel is an angle of 120, negative towards the user. sendEvent()
    // delivers at once, so the bars can be read right after the call.
    auto wheel = [&](int angle) {
        QWidget* vp = stripArea->viewport();
        const QPointF pos(10, 10);
        QWheelEvent event(pos, vp->mapToGlobal(pos), QPoint(), QPoint(0, angle), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(vp, &event);
    };
    wheel(-120);  // one notch down: the strip moves right by one notch
    EXPECT_EQ(h->value(), ReverseAxisScroll::kPixelsPerNotch);
    EXPECT_EQ(v->value(), 0);
    wheel(120);
    EXPECT_EQ(h->value(), 0);
    // At the start, scrolling further up leaves the strip and the page is not scrolled sideways.
    v->setValue(100);
    wheel(120);
    EXPECT_EQ(h->value(), 0);
    EXPECT_LT(v->value(), 100);  // the page took the wheel

    // Dragging: 2 px moves without the absorber, 4 px switches it on until release.
    QWidget* vp = stripArea->viewport();
    h->setValue(100);
    QTest::mousePress(vp, Qt::LeftButton, {}, QPoint(50, 10));
    // Built by hand so that the event reports the left button as held, which marks the move as a
    // drag.
    QMouseEvent move2(QEvent::MouseMove, QPointF(52, 10), vp->mapToGlobal(QPointF(52, 10)), Qt::NoButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(vp, &move2);
    // The content follows the pointer: 2 px to the right lowers the value from 100 to 98.
    EXPECT_EQ(h->value(), 98);
    EXPECT_FALSE(strip->dragging());
    QMouseEvent move4(QEvent::MouseMove, QPointF(54, 10), vp->mapToGlobal(QPointF(54, 10)), Qt::NoButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(vp, &move4);
    EXPECT_TRUE(strip->dragging());
    // While the drag lasts the content lets mouse events through, so nothing inside it takes the
    // release as a click.
    EXPECT_TRUE(content->testAttribute(Qt::WA_TransparentForMouseEvents));
    QTest::mouseRelease(vp, Qt::LeftButton, {}, QPoint(54, 10));
    EXPECT_FALSE(strip->dragging());
    EXPECT_FALSE(content->testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST(ShortcutTables, KeySetsMatchExactly) {
    // A shortcut may have several key sets, and one that matches is enough.
    auto matches = [](const ShortcutsModel& model, Qt::KeyboardModifiers mods, Qt::Key key) {
        QKeyEvent event(QEvent::KeyPress, key, mods);
        for (const KeySet& keys : model.keySets) {
            if (keySetMatches(keys, &event)) {
                return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(matches(EditMainShortcuts::labelMoveUpQuick(), Qt::ShiftModifier, Qt::Key_Up));
    // Extra modifiers rule a match out. Otherwise Shift+Up would fire both the plain and the quick
    // move, and Ctrl+Shift+S both save and save-as.
    EXPECT_FALSE(matches(EditMainShortcuts::labelMoveUp(), Qt::ShiftModifier, Qt::Key_Up));
    EXPECT_TRUE(matches(EditMainShortcuts::labelDelete(), Qt::NoModifier, Qt::Key_Backspace));
    EXPECT_TRUE(matches(EditMainShortcuts::labelDelete(), Qt::NoModifier, Qt::Key_Delete));
    // One map entry for each key set, here Backspace and Delete.
    EXPECT_EQ(EditMainShortcuts::labelDelete().toShortcutMap(7).size(), 2);
    EXPECT_TRUE(matches(EditMainShortcuts::saveAs(), Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_S));
    EXPECT_FALSE(matches(EditMainShortcuts::save(), Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_S));
    EXPECT_TRUE(matches(EditMainShortcuts::textReverse(), Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_I));
    EXPECT_FALSE(matches(EditMainShortcuts::textItalic(), Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_I));
    EXPECT_FALSE(matches(EditMainShortcuts::labelAddText(), Qt::ControlModifier, Qt::Key_T));
    // The keypad modifier only tells where a key sits, so it is ignored, whereas Ctrl+T on the
    // line before is a different shortcut.
    EXPECT_TRUE(matches(EditMainShortcuts::labelAddText(), Qt::KeypadModifier, Qt::Key_T));
    EXPECT_TRUE(matches(MainTabShortcuts::newTab(), Qt::ControlModifier, Qt::Key_N));
    EXPECT_TRUE(matches(MainTabShortcuts::closeTab(), Qt::ControlModifier, Qt::Key_W));
    // A shortcut added to or taken from the table has to be counted here too.
    EXPECT_EQ(EditMainShortcuts::all().size(), 29);
    EXPECT_EQ(KeyWidget::keyLabel(Qt::Key_Control), QStringLiteral("Ctrl"));
    EXPECT_EQ(KeyWidget::keyLabel(Qt::Key_Shift), QStringLiteral("⇧"));
    EXPECT_EQ(KeyWidget::keyLabel(Qt::Key_Left), QStringLiteral("←"));
    EXPECT_GE(KeyWidget(Qt::Key_A).sizeHint().width(), 35);
}

}  // namespace
}  // namespace qp::test
