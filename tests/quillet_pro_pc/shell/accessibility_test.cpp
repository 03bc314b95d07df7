// The running main window as assistive technology and a keyboard-only user meet it.
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include "../widgets/widget_test_support.h"
#include "quillet_pro_pc/core/localization/bloc/language_bloc.h"
#include "quillet_pro_pc/core/unit/unit_bloc.h"
#include "quillet_pro_pc/pages/main_tab/main_tab_bar.h"
#include "quillet_pro_pc/widgets/context_menu/app_context_menu.h"
#include "quillet_pro_pc/widgets/dialog/dialog_frame.h"
#include "shell_fixture.h"

namespace qp::test {
namespace {

std::shared_ptr<AppTabLabelData> a11yLabelTab(const QString& localId, const QString& name) {
    PatternData data;
    data.localId = localId;
    data.name = name;
    return std::make_shared<AppTabLabelData>(EnterEditType::localMinePattern, data, nullptr);
}

// The first interface below `root` (depth first, `root` included) with `role` and, when given, `name`.
QAccessibleInterface* findAccessible(QAccessibleInterface* root, QAccessible::Role role, const QString& name = {},
                                     int depth = 0) {
    if (!root || depth > 40) {
        return nullptr;
    }
    if (root->role() == role && (name.isNull() || root->text(QAccessible::Name) == name)) {
        return root;
    }
    for (int i = 0; i < root->childCount(); ++i) {
        if (QAccessibleInterface* found = findAccessible(root->child(i), role, name, depth + 1)) {
            return found;
        }
    }
    return nullptr;
}

QString nameOf(QWidget* widget) {
    QAccessibleInterface* iface = widget ? QAccessible::queryAccessibleInterface(widget) : nullptr;
    return iface ? iface->text(QAccessible::Name) : QString();
}

class AccessibilityTest : public ShellFixture {
  protected:
    void SetUp() override {
        ShellFixture::SetUp();
        startApp();
        window_ = WindowManager::instance().window();
        QApplication::setActiveWindow(window_);
        ASSERT_TRUE(spinUntil([this] { return window_->isVisible() && QApplication::focusWidget() != nullptr; }));
        settle();
    }

    MainTabBloc& tabs() { return app_->blocs()->mainTabBloc(); }
    MainTabBar* bar() { return app_->mainScreen()->tabScreen()->tabBar(); }
    AppContextMenu* menu() { return bar()->settingButton()->menu(); }
    SupportedLanguage language() { return app_->blocs()->languageBloc().state().currentLanguage; }
    QAccessibleInterface* windowAccessible() { return QAccessible::queryAccessibleInterface(window_); }
    int openDialogs() { return static_cast<int>(RootNavigator::instance().routes().size()); }

    // Opens label tabs "Label 1" ... "Label n"; the last one is selected.
    void openTabs(int n) {
        for (int i = 0; i < n; ++i) {
            const int before = static_cast<int>(tabs().state().tabs->size());
            tabs().add(MainTabCreateLabelTab{a11yLabelTab(QString::number(i + 1), QStringLiteral("Label %1").arg(i + 1))});
            ASSERT_TRUE(spinUntil([&] {
                return tabs().state().selectedIndex == before && static_cast<int>(bar()->labelItems().size()) == before &&
                       bar()->labelItems().last()->isSelected();
            }));
        }
        settle();
    }

    // Waits out the moment after a menu closed in which it does not open again.
    void menuMayOpen() { ASSERT_TRUE(spinUntil([this] { return !menu()->closeBlocked(); })); }

    // One key, sent where the keyboard focus is, as the window system would.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr) << "no widget has the keyboard focus";
        QTest::keyClick(target, key, modifiers);
        settle();
    }

    QString focusedName() { return nameOf(QApplication::focusWidget()); }

    AppWindow* window_ = nullptr;
};

TEST_F(AccessibilityTest, TheMainWindowNamesItsTabsButtonsDialogsAndMenus) {
    openTabs(2);
    QAccessibleInterface* win = windowAccessible();
    ASSERT_NE(win, nullptr);
    EXPECT_EQ(win->role(), QAccessible::Window);
    EXPECT_EQ(win->text(QAccessible::Name), QStringLiteral("Quillet Pro"));

    // The tab strip: a page-tab list of page tabs, then the "+" button.
    QAccessibleInterface* list = findAccessible(win, QAccessible::PageTabList);
    ASSERT_NE(list, nullptr);
    struct Item {
        QAccessible::Role role;
        QString name;
        bool selected;
    };
    const Item expected[] = {
        {QAccessible::PageTab, QStringLiteral("Quillet Pro"), false},
        {QAccessible::PageTab, QStringLiteral("Label 1"), false},
        {QAccessible::PageTab, QStringLiteral("Label 2"), true},
        {QAccessible::Button, QStringLiteral("Add new tab"), false},
    };
    ASSERT_EQ(list->childCount(), 4);
    for (int i = 0; i < 4; ++i) {
        QAccessibleInterface* item = list->child(i);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->role(), expected[i].role) << i;
        EXPECT_EQ(item->text(QAccessible::Name), expected[i].name) << i;
        EXPECT_EQ(item->state().selected, expected[i].selected) << i;
        EXPECT_TRUE(item->state().focusable) << i;
        EXPECT_EQ(item->parent() ? item->parent()->object() : nullptr, list->object()) << i;
        EXPECT_EQ(list->indexOfChild(item), i);
    }
    EXPECT_TRUE(list->child(1)->state().selectable);
    EXPECT_TRUE(list->child(1)->actionInterface()->actionNames().contains(QStringLiteral("close")));
    EXPECT_FALSE(list->child(0)->actionInterface()->actionNames().contains(QStringLiteral("close")));

    // The actions select and close.
    list->child(1)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_TRUE(spinUntil([this] { return tabs().state().selectedIndex == 1; }));
    settle();
    list = findAccessible(windowAccessible(), QAccessible::PageTabList);
    EXPECT_TRUE(list->child(1)->state().selected);
    EXPECT_FALSE(list->child(2)->state().selected);
    list->child(2)->actionInterface()->doAction(QStringLiteral("close"));
    ASSERT_TRUE(spinUntil([this] { return tabs().state().tabs->size() == 2; }));
    settle();
    EXPECT_EQ(findAccessible(windowAccessible(), QAccessible::PageTabList)->childCount(), 3);

    // A dialog of the navigator: the dialog role with its title, a named close button.
    auto about = AppNavigator::openDialog(app_, AppDialog::aboutUs);
    settle();
    QAccessibleInterface* dialog = findAccessible(windowAccessible(), QAccessible::Dialog);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->text(QAccessible::Name), QStringLiteral("About Us"));
    EXPECT_TRUE(dialog->state().modal);
    QAccessibleInterface* close = findAccessible(dialog, QAccessible::Button, QStringLiteral("Close"));
    ASSERT_NE(close, nullptr);
    EXPECT_TRUE(close->state().focusable);

    // Names come from the string table and follow a live language switch.
    awaitSafe(app_->blocs()->languageBloc().handle({SupportedLanguage::german}));
    settle();
    EXPECT_EQ(close->text(QAccessible::Name), QStringLiteral("Schließen"));
    close->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_TRUE(spinUntil([&] { return about.isDone(); }));
    EXPECT_EQ(openDialogs(), 0);

    // The settings button opens its menu: menu items, sub-menus, the current choice checked.
    QAccessibleInterface* settings = QAccessible::queryAccessibleInterface(bar()->settingButton()->button());
    EXPECT_EQ(settings->role(), QAccessible::Button);
    EXPECT_EQ(settings->text(QAccessible::Name), QStringLiteral("Weitere Einstellungen"));  // German is in force
    EXPECT_TRUE(settings->state().hasPopup);
    EXPECT_FALSE(settings->state().expanded);
    QWidget* focusBefore = QApplication::focusWidget();
    settings->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    AppContextMenuPanel* panel = menu()->panel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(settings->state().expanded);
    QAccessibleInterface* top = QAccessible::queryAccessibleInterface(panel);
    EXPECT_EQ(top->role(), QAccessible::PopupMenu);
    ASSERT_EQ(top->childCount(), 4);
    EXPECT_EQ(top->child(0)->role(), QAccessible::MenuItem);
    EXPECT_TRUE(top->child(0)->state().hasPopup);
    EXPECT_TRUE(top->child(0)->state().focused);  // the menu took the keyboard
    EXPECT_EQ(top->child(3)->text(QAccessible::Name), translate(QStringLiteral("About Us")));
    EXPECT_EQ(top->child(3)->parent()->object(), panel);

    top->child(1)->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
    AppContextMenuPanel* units = panel->subMenu(1);
    ASSERT_NE(units, nullptr);
    EXPECT_TRUE(top->child(1)->state().expanded);
    QAccessibleInterface* unitMenu = QAccessible::queryAccessibleInterface(units);
    EXPECT_EQ(unitMenu->text(QAccessible::Name), translate(QStringLiteral("Switch Util")));
    ASSERT_EQ(unitMenu->childCount(), 2);
    EXPECT_EQ(unitMenu->child(0)->text(QAccessible::Name), QStringLiteral("mm"));
    EXPECT_TRUE(unitMenu->child(0)->state().checkable);
    EXPECT_TRUE(unitMenu->child(0)->state().checked);
    EXPECT_FALSE(unitMenu->child(1)->state().checked);
    unitMenu->child(1)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_TRUE(spinUntil([this] { return app_->blocs()->unitBloc().state().unit == SupportedUnit::inch; }));
    EXPECT_EQ(menu()->panel(), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), focusBefore);
}

TEST_F(AccessibilityTest, KeyboardAloneOpensNewLabelClosesItAndSwitchesTheLanguage) {
    QWidget* start = QApplication::focusWidget();
    ASSERT_EQ(start->window(), window_);

    for (int round = 0; round < 2; ++round) {
        press(Qt::Key_N, Qt::ControlModifier);
        DialogRoute* route = RootNavigator::instance().top();
        ASSERT_NE(route, nullptr) << round;
        EXPECT_EQ(PDialog::shownTitle(route), QStringLiteral("New Label"));
        QWidget* focus = QApplication::focusWidget();
        EXPECT_TRUE(focus == route || route->isAncestorOf(focus)) << round;
        press(Qt::Key_Escape);
        ASSERT_TRUE(spinUntil([this] { return openDialogs() == 0; })) << round;
        EXPECT_EQ(QApplication::focusWidget(), start) << round;
    }

    // Tab reaches the settings button; Return opens its menu on its first entry.
    QToolButton* settings = bar()->settingButton()->button();
    for (int i = 0; i < 40 && QApplication::focusWidget() != settings; ++i) {
        press(Qt::Key_Tab);
    }
    ASSERT_EQ(QApplication::focusWidget(), settings);
    press(Qt::Key_Return);
    ASSERT_NE(menu()->panel(), nullptr);
    EXPECT_EQ(focusedName(), translate(QStringLiteral("Switch Language")));

    // Right opens the language list; Down walks it; Return chooses.
    press(Qt::Key_Right);
    ASSERT_NE(menu()->panel()->subMenu(0), nullptr);
    EXPECT_EQ(focusedName(), QStringLiteral("简体中文"));
    const QString german = SupportedLanguageExt::nativeName(SupportedLanguage::german);
    for (int i = 0; i < 30 && focusedName() != german; ++i) {
        press(Qt::Key_Down);
    }
    ASSERT_EQ(focusedName(), german);
    press(Qt::Key_Return);
    ASSERT_TRUE(spinUntil([this] { return language() == SupportedLanguage::german; }));
    EXPECT_EQ(menu()->panel(), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), settings);

    // A dialog opened from the menu gives the focus back to the settings button, not to the
    // vanished menu.
    menuMayOpen();
    press(Qt::Key_Return);
    press(Qt::Key_End);
    EXPECT_EQ(focusedName(), translate(QStringLiteral("About Us")));
    press(Qt::Key_Return);
    ASSERT_EQ(openDialogs(), 1);
    EXPECT_EQ(PDialog::shownTitle(RootNavigator::instance().top()), translate(QStringLiteral("About Us")));
    press(Qt::Key_Escape);
    ASSERT_TRUE(spinUntil([this] { return openDialogs() == 0; }));
    EXPECT_EQ(QApplication::focusWidget(), settings);

    // Into Arabic the same way, walking up from the end of the list; in right-to-left the arrow
    // keys are mirrored.
    const QString arabic = SupportedLanguageExt::nativeName(SupportedLanguage::arabic);
    menuMayOpen();
    press(Qt::Key_Space);
    press(Qt::Key_Right);
    press(Qt::Key_End);
    for (int i = 0; i < 30 && focusedName() != arabic; ++i) {
        press(Qt::Key_Up);
    }
    ASSERT_EQ(focusedName(), arabic);
    press(Qt::Key_Return);
    ASSERT_TRUE(spinUntil([this] { return language() == SupportedLanguage::arabic; }));
    ASSERT_EQ(QApplication::focusWidget(), settings);
    menuMayOpen();
    press(Qt::Key_Return);
    AppContextMenuPanel* panel = menu()->panel();
    ASSERT_NE(panel, nullptr);
    press(Qt::Key_Right);  // toward the start of the line: nothing to close at the top
    EXPECT_EQ(panel->subMenu(0), nullptr);
    press(Qt::Key_Left);
    ASSERT_NE(panel->subMenu(0), nullptr);
    EXPECT_EQ(focusedName(), QStringLiteral("简体中文"));
    press(Qt::Key_Right);
    EXPECT_TRUE(spinUntil([&] { return panel->subMenu(0) == nullptr; }));
    EXPECT_EQ(focusedName(), translate(QStringLiteral("Switch Language")));
    press(Qt::Key_Escape);
    EXPECT_EQ(menu()->panel(), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), settings);

    // The shortcuts work at once from there.
    press(Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(openDialogs(), 1);
    press(Qt::Key_Escape);
    EXPECT_TRUE(spinUntil([this] { return openDialogs() == 0; }));
    EXPECT_EQ(QApplication::focusWidget(), settings);

    // A label tab chosen by keys keeps the focus, although the bar makes its items anew.
    openTabs(2);
    auto onFirstTab = [this] {
        auto* item = qobject_cast<LabelTabItem*>(QApplication::focusWidget());
        return item && item->title() == QStringLiteral("Label 1");
    };
    for (int i = 0; i < 40 && !onFirstTab(); ++i) {
        press(Qt::Key_Tab);
    }
    ASSERT_TRUE(onFirstTab());
    press(Qt::Key_Space);
    ASSERT_TRUE(spinUntil([this] { return tabs().state().selectedIndex == 1; }));
    EXPECT_TRUE(spinUntil(onFirstTab));

    // When the widget with the focus goes away, the window's shortcut listener takes the focus.
    auto* passing = new QPushButton(app_->mainScreen()->tabScreen()->stack()->currentWidget());
    passing->show();
    passing->setFocus();
    ASSERT_TRUE(spinUntil([passing] { return passing->hasFocus(); }));
    delete passing;
    ASSERT_TRUE(spinUntil([this] { return QApplication::focusWidget() == app_->mainScreen()->listener(); }));
    press(Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(openDialogs(), 1);
}

TEST_F(AccessibilityTest, ALanguageListTallerThanTheWindowScrollsInsideIt) {
    window_->resize(1440, 810);
    settle();
    menu()->open(true);
    AppContextMenuPanel* panel = menu()->panel();
    ASSERT_NE(panel, nullptr);
    press(Qt::Key_Right);
    AppContextMenuPanel* languages = panel->subMenu(0);
    ASSERT_NE(languages, nullptr);
    ASSERT_EQ(languages->items().size(), 24);
    const QRect inside = window_->rect().adjusted(8, 8, -8, -8);
    EXPECT_TRUE(inside.contains(languages->geometry())) << languages->geometry().y() << "+"
                                                        << languages->geometry().height();
    QScrollArea* scroller = languages->scroller();
    ASSERT_NE(scroller, nullptr);
    auto shown = [scroller](QWidget* entry) {
        const QRect at(entry->mapTo(scroller->viewport(), QPoint(0, 0)), entry->size());
        return scroller->viewport()->rect().contains(at);
    };
    QWidget* first = languages->entryWidget(0);
    QWidget* last = languages->entryWidget(23);
    EXPECT_TRUE(shown(first));
    EXPECT_FALSE(shown(last));
    press(Qt::Key_End);
    EXPECT_EQ(QApplication::focusWidget(), last);
    EXPECT_TRUE(shown(last));
    press(Qt::Key_Down);  // wraps to the first entry, which scrolls back into view
    EXPECT_EQ(QApplication::focusWidget(), first);
    EXPECT_TRUE(shown(first));
    // The pointer's wheel scrolls the list too.
    QWheelEvent wheel(QPointF(10, 10), scroller->viewport()->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(scroller->viewport(), &wheel);
    EXPECT_GT(scroller->verticalScrollBar()->value(), 0);
}

}  // namespace
}  // namespace qp::test
