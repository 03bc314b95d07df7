// What described widgets report to assistive technology, and the kit's views from the keyboard.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "ui_kit/accessibility/accessible_descriptor.h"
#include "ui_kit/accessibility/modal_overlay.h"
#include "ui_kit/accessibility/scroll_area_accessible.h"
#include "ui_kit/gesture/tap_and_long_press_button.h"
#include "ui_kit/switch/adaptive_switch.h"

namespace qp {
namespace {

// Queries Qt's accessible interfaces and sends key presses to real widgets, then checks what a
// screen reader or keyboard user would get. The descriptor tests fetch an interface once, change a
// captured variable or the widget behind it, and ask the same interface again, because its answers
// must follow the current state. Qt owns the interfaces it hands out, so the tests keep plain
// pointers and do not delete them. Checks that depend on real focus need a shown, active window
// first.
QAccessibleInterface* accessible(QObject* object) { return QAccessible::queryAccessibleInterface(object); }

TEST(AccessibleDescriptorTest, ADrawnWidgetGetsRoleNameStatesActionsAndFlattenedChildren) {
    QWidget list;
    auto* wrapper = new QWidget(&list);  // a scroller's inside, say: not an item itself
    auto* row = new QHBoxLayout(wrapper);
    // The descriptor's callbacks capture these variables by reference, so the test can change what
    // the tab reports without touching the widget.
    QString title = QStringLiteral("First");
    bool selected = false;
    bool closable = false;
    int presses = 0;
    auto* tab = new QWidget(wrapper);
    row->addWidget(tab);
    new QWidget(&list);  // a decoration beside it
    AccessibleDescriptor::of(tab)
        .role(QAccessible::PageTab)
        .name([&title] { return title; })
        .state([&selected](QAccessible::State& s) {
            s.selectable = true;
            s.selected = selected;
        })
        .action(QAccessibleActionInterface::pressAction(), [&presses] { ++presses; })
        .action(
            QStringLiteral("close"), [] {}, [&closable] { return closable; });
    // The tab is a grandchild of the list in the widget tree. This callback alone decides what the
    // list reports as its children.
    AccessibleDescriptor::of(&list).role(QAccessible::PageTabList).children([tab] { return QList<QWidget*>{tab}; });

    QAccessibleInterface* tabIface = accessible(tab);
    ASSERT_NE(tabIface, nullptr);
    EXPECT_EQ(tabIface->role(), QAccessible::PageTab);
    EXPECT_EQ(tabIface->text(QAccessible::Name), QStringLiteral("First"));
    title = QStringLiteral("Renamed");  // read when asked, never stale
    EXPECT_EQ(tabIface->text(QAccessible::Name), QStringLiteral("Renamed"));
    EXPECT_FALSE(tabIface->state().selected);
    selected = true;
    EXPECT_TRUE(tabIface->state().selected);
    EXPECT_TRUE(tabIface->state().selectable);

    QAccessibleActionInterface* actions = tabIface->actionInterface();
    ASSERT_NE(actions, nullptr);
    // The third argument given with "close" is a condition. It returns false at this point, so the
    // action is left out of the names, and once closable turns true the next query includes it.
    EXPECT_EQ(actions->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
    closable = true;
    EXPECT_EQ(actions->actionNames(),
              (QStringList{QAccessibleActionInterface::pressAction(), QStringLiteral("close")}));
    // Actions are run by name, and this must reach the callback registered under the press action
    // exactly once.
    actions->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(presses, 1);

    // The list skips the wrapper and the decoration; the tab names the list as its parent.
    QAccessibleInterface* listIface = accessible(&list);
    EXPECT_EQ(listIface->role(), QAccessible::PageTabList);
    // Stops the test on a wrong count, since the next line uses child 0 without a null check.
    ASSERT_EQ(listIface->childCount(), 1);
    EXPECT_EQ(listIface->child(0)->object(), tab);
    EXPECT_EQ(listIface->indexOfChild(tabIface), 0);
    ASSERT_NE(tabIface->parent(), nullptr);
    // The widget parent of the tab is the wrapper, yet the accessible parent must be the list, so
    // that walking up matches walking down.
    EXPECT_EQ(tabIface->parent()->object(), &list);
}

TEST(AccessibleDescriptorTest, AQtWidgetKeepsItsInterfaceAndItsNameFollowsTheLanguage) {
    QWidget window;
    auto* button = new QPushButton(&window);
    QString language = QStringLiteral("en");
    // The button has no text, so the name can only come from this callback. No role or action is
    // given, which leaves both to Qt.
    AccessibleDescriptor::of(button).name([&language] { return language == "de" ? "Schließen" : "Close"; });
    QAccessibleInterface* iface = accessible(button);
    EXPECT_EQ(iface->role(), QAccessible::Button);  // Qt's button interface
    EXPECT_EQ(iface->text(QAccessible::Name), QStringLiteral("Close"));
    EXPECT_TRUE(iface->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    language = QStringLiteral("de");
    // The button's accessibleName is a stored string, so changing the variable is not enough; the
    // event is what prompts the name to be read again. It goes to the window, as a real language
    // change would, and not to the button.
    QEvent change(QEvent::LanguageChange);
    QApplication::sendEvent(&window, &change);  // handed down to every child
    EXPECT_EQ(button->accessibleName(), QStringLiteral("Schließen"));
    EXPECT_EQ(iface->text(QAccessible::Name), QStringLiteral("Schließen"));
}

TEST(ModalOverlayTest, ItIsADialogThatKeepsTabAndHandsEscapeToItsAction) {
    QWidget window;
    window.resize(400, 300);
    auto* outside = new QPushButton(QStringLiteral("outside"), &window);
    window.show();
    // Qt gives keyboard focus only to widgets in the active window, so without this the assertion
    // below would stop the test.
    QApplication::setActiveWindow(&window);
    outside->setFocus();
    ASSERT_TRUE(outside->hasFocus());

    // A child added to a window that is already shown stays hidden until its own show(), so title,
    // content and Escape action are all in place before the overlay appears.
    auto* overlay = new ModalOverlay(&window);
    overlay->setGeometry(window.rect());
    overlay->setTitle([] { return QStringLiteral("Settings"); });
    auto* inner = new QPushButton(QStringLiteral("inner"), overlay);
    int escapes = 0;
    overlay->setEscapeAction([&escapes] {
        ++escapes;
        return true;
    });
    overlay->show();
    // Showing the overlay must record the widget that had focus until then; restoreFocus() relies
    // on it further down.
    EXPECT_EQ(overlay->focusBefore(), outside);
    QAccessibleInterface* iface = accessible(overlay);
    EXPECT_EQ(iface->role(), QAccessible::Dialog);
    EXPECT_EQ(iface->text(QAccessible::Name), QStringLiteral("Settings"));
    EXPECT_TRUE(iface->state().modal);

    inner->setFocus();
    // The rounds go forward, backward and forward again. Each key is sent to whichever widget has
    // focus at that moment, so if focus slipped to the outside button, the check would fail and
    // print the round.
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(QApplication::focusWidget(), i == 1 ? Qt::Key_Backtab : Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), inner) << i;  // the only control inside
    }
    // Escape is pressed on the inner button, not on the overlay itself, and must still reach the
    // overlay's action once.
    QTest::keyClick(inner, Qt::Key_Escape);
    EXPECT_EQ(escapes, 1);

    // Focus goes back while the overlay still exists, so it is the call that moves it and not the
    // removal of the focused button.
    overlay->restoreFocus();
    EXPECT_EQ(QApplication::focusWidget(), outside);
    // Deleting a child also removes it from its parent, so the window does not delete it a second
    // time.
    delete overlay;
}

TEST(KitKeyboardTest, SpaceFlipsTheSwitchAndTapsTheRepeatButton) {
    QWidget window;
    std::vector<bool> flips;
    int taps = 0;
    // The switch starts off, so one Space must report exactly one change, to true.
    auto* sw = new AdaptiveSwitch(
        false, [&flips](bool v) { flips.push_back(v); }, 24, AdaptiveSwitchStyle::cupertino, &window);
    // Only taps are counted, so a key press reported as a long press would leave the count at 0.
    auto* repeat = new TapAndLongPressButton(new QPushButton(QStringLiteral("+")), [&taps](TapAndLongPressType type) {
        taps += type == TapAndLongPressType::tap ? 1 : 0;
    });
    repeat->setParent(&window);
    // Tab focus means that both controls are reached with the Tab key and do not take focus on a
    // click.
    EXPECT_EQ(sw->focusPolicy(), Qt::TabFocus);
    EXPECT_EQ(repeat->focusPolicy(), Qt::TabFocus);
    EXPECT_EQ(repeat->child()->focusPolicy(), Qt::NoFocus);  // one stop for the wrapper and its view
    QTest::keyClick(sw, Qt::Key_Space);
    QTest::keyClick(repeat, Qt::Key_Return);
    EXPECT_EQ(flips, std::vector<bool>{true});
    EXPECT_EQ(taps, 1);
}

// A screen reader counts a scroll area's children, a scroll bar hides, and it then asks for the child it
// counted last: the area answers with nothing instead of reading past its list.
TEST(ScrollAreaAccessibleTest, ListsTheViewportAndVisibleBarsAndAnswersNothingPastThem) {
    // This has to come before the first query, because Qt keeps the interface it created for an
    // object and returns it again later.
    installScrollAreaAccessible();
    QScrollArea scrollArea;
    QGraphicsView graphicsView;
    QAbstractScrollArea plainArea;
    for (QAbstractScrollArea* area :
         std::initializer_list<QAbstractScrollArea*>{&scrollArea, &graphicsView, &plainArea}) {
        SCOPED_TRACE(area->metaObject()->className());
        area->resize(200, 200);
        // Fixed policies make the bars independent of content and platform: none across and one
        // down, which gives two children, the viewport and the vertical bar.
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        area->show();
        // The bar counts as visible only once its window is shown, so the children are not counted
        // before that.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(area));
        QAccessibleInterface* iface = accessible(area);
        ASSERT_NE(iface, nullptr);
        ASSERT_EQ(iface->childCount(), 2);
        EXPECT_EQ(iface->child(0)->object(), area->viewport());
        // The child is the container in which the scroll area places the bar, hence the parent of
        // the bar and not the bar itself.
        EXPECT_EQ(iface->child(1)->object(), area->verticalScrollBar()->parentWidget());
        EXPECT_EQ(iface->indexOfChild(iface->child(1)), 1);

        // The interface from before the change is kept on purpose: its count must drop from 2 to 1
        // without a new query.
        area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        EXPECT_EQ(iface->childCount(), 1);
        // Index 1 was valid a moment ago and is the one a client with an old count would ask for.
        // The others lie further past the end or below zero.
        for (const int past : {1, 2, 64, -1}) {
            EXPECT_EQ(iface->child(past), nullptr) << past;
        }
        // The hidden bar's container still exists and can be queried, but it is no longer listed,
        // so its index is -1.
        EXPECT_EQ(iface->indexOfChild(accessible(area->verticalScrollBar()->parentWidget())), -1);
        area->hide();
    }
}

}  // namespace
}  // namespace qp
