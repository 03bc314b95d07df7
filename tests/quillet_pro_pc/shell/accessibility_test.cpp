// The running main window as assistive technology and a keyboard-only user meet it.
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMetaEnum>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include "../../norvo_picture/pdf_test_support.h"
#include "../widgets/widget_test_support.h"
#include "quillet_pro_pc/core/database/pattern_data.h"
#include "quillet_pro_pc/core/localization/bloc/language_bloc.h"
#include "quillet_pro_pc/core/network/network_service.h"
#include "quillet_pro_pc/core/storage/user_storage_service.h"
#include "quillet_pro_pc/core/unit/unit_bloc.h"
#include "quillet_pro_pc/core/user/user_bloc.h"
#include "quillet_pro_pc/debug/template_compat/pc_template_compat_config.h"
#include "quillet_pro_pc/debug/template_compat/template_compat_custom_page.h"
#include "quillet_pro_pc/debug/template_compat/template_compat_debug_page.h"
#include "quillet_pro_pc/debug/template_compat/template_compat_item_edit_page.h"
#include "quillet_pro_pc/debug/template_compat/template_compat_json_preview_page.h"
#include "quillet_pro_pc/debug/template_compat/template_compat_upload_log_page.h"
#include "quillet_pro_pc/document/excel/excel_state.h"
#include "quillet_pro_pc/document/template_file_manager.h"
#include "quillet_pro_pc/pages/accounts/account_info_page.h"
#include "quillet_pro_pc/pages/accounts/account_views.h"
#include "quillet_pro_pc/pages/accounts/agreement_webview.h"
#include "quillet_pro_pc/pages/accounts/email_code_pages.h"
#include "quillet_pro_pc/pages/accounts/login_with_email_page.h"
#include "quillet_pro_pc/pages/edit_main/canvas/canvas_ruler_overlay.h"
#include "quillet_pro_pc/pages/edit_main/canvas_manager/canvas_manager.h"
#include "quillet_pro_pc/pages/edit_main/draw_manager/canvas_state_share_draw_manager.h"
#include "quillet_pro_pc/pages/edit_main/edit_main_screen.h"
#include "quillet_pro_pc/pages/edit_main/excel/excel_data_dialog.h"
#include "quillet_pro_pc/pages/edit_main/label_size_dialog/edit_canvas_info_widget.h"
#include "quillet_pro_pc/pages/edit_main/label_tab.h"
#include "quillet_pro_pc/pages/edit_main/panels/font_picker.h"
#include "quillet_pro_pc/pages/edit_main/panels/font_upload_panel.h"
#include "quillet_pro_pc/pages/edit_main/shortcuts/edit_main_shortcuts.h"
#include "quillet_pro_pc/pages/edit_main/title_bar/edit_custom_appbar_pc.h"
#include "quillet_pro_pc/pages/home_screen/home_screen.h"
#include "quillet_pro_pc/pages/image/image_side_panel.h"
#include "quillet_pro_pc/pages/image/image_workspace.h"
#include "quillet_pro_pc/pages/image/pdf_list_section.h"
#include "quillet_pro_pc/pages/image/pdf_operation_widget.h"
#include "quillet_pro_pc/pages/image/pdf_screen.h"
#include "quillet_pro_pc/pages/image/picture_image_state.h"
#include "quillet_pro_pc/pages/image/picture_screen.h"
#include "quillet_pro_pc/pages/image_editor/image_editor_widget.h"
#include "quillet_pro_pc/pages/main_tab/main_tab_bar.h"
#include "quillet_pro_pc/pages/print_preview/print_preview_dialog.h"
#include "quillet_pro_pc/widgets/async/empty_widget.h"
#include "quillet_pro_pc/widgets/async/tip_pill.h"
#include "quillet_pro_pc/widgets/buttons/app_button.h"
#include "quillet_pro_pc/widgets/buttons/p_button.h"
#include "quillet_pro_pc/widgets/context_menu/app_context_menu.h"
#include "quillet_pro_pc/widgets/dialog/dialog_frame.h"
#include "quillet_pro_pc/widgets/form/form_dropdown.h"
#include "quillet_pro_pc/widgets/form/form_number_field.h"
#include "quillet_pro_pc/widgets/form/form_tabs_selector.h"
#include "quillet_pro_pc/widgets/image_picker/pc_image_picker_util.h"
#include "quillet_pro_pc/widgets/switch/p_switch.h"
#include "quillet_pro_pc/widgets/web/web_view_loader.h"
#include "screen_checks.h"
#include "shell_fixture.h"
#include "support/http_test_server.h"
#include "template_compat_debug/draft/template_compat_draft.h"
#include "template_compat_debug/host/template_upload_contract.h"
#include "ui_kit/accessibility/keyboard_focus.h"
#include "ui_kit/switch/adaptive_switch.h"

namespace qp::test {
namespace {

// Drives the running application window in two ways, through its accessible tree and through key
// presses, and checks that each agrees with the state behind it. One tree walker finds a node by
// role and name, another gathers faults as text; both start from the window's root interface. Keys
// go to whichever widget has the focus, and the fixture then spins the event loop until a
// condition holds. The screen audits collect their faults in a list that must be empty in the end.
// Dialogs, network and picture sessions are process-wide, so tests close or restore what they
// change.
std::shared_ptr<AppTabLabelData> a11yLabelTab(const QString& localId, const QString& name) {
    PatternData data;
    data.localId = localId;
    data.name = name;
    return std::make_shared<AppTabLabelData>(EnterEditType::localMinePattern, data, nullptr);
}

// The first interface below `root` (depth first, `root` included) with `role` and, when given, `name`.
QAccessibleInterface* findAccessible(QAccessibleInterface* root, QAccessible::Role role, const QString& name = {},
                                     int depth = 0) {
    // The depth limit ends the walk on a tree that is unexpectedly deep or leads back to itself.
    // Nodes deeper than 40 levels are not found.
    if (!root || depth > 40) {
        return nullptr;
    }
    // A null name, which is the default, matches any node of the role. An empty but non-null name
    // would ask for a node without a name.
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

// Accepts a null widget and one without an interface, so it can be given the focus widget at any
// moment; the answer is then an empty string.
QString nameOf(QWidget* widget) {
    QAccessibleInterface* iface = widget ? QAccessible::queryAccessibleInterface(widget) : nullptr;
    return iface ? iface->text(QAccessible::Name) : QString();
}

QString roleName(QAccessible::Role role) {
    return QString::fromLatin1(QMetaEnum::fromType<QAccessible::Role>().valueToKey(role));
}

// What a screen reader would stumble on below `node`: a control that takes the keyboard or offers
// an action but has no name, a clickable frame (an action on a frame or a picture) and a focusable
// label. Hidden parts are skipped.
void collectTreeFaults(QAccessibleInterface* node, const QString& screen, QStringList& faults, int depth = 0) {
    // An invisible node ends the whole branch, so its children are not looked at, whatever state
    // they report themselves.
    if (node == nullptr || depth > 60 || node->state().invisible) {
        return;
    }
    QStringList actions;
    if (QAccessibleActionInterface* a = node->actionInterface()) {
        actions = a->actionNames();
        // Being able to take the focus is no click, so this action is removed before the node
        // counts as offering one.
        actions.removeAll(QAccessibleActionInterface::setFocusAction());
    }
    const bool focusable = node->state().focusable;
    if (focusable || !actions.isEmpty()) {
        const QAccessible::Role role = node->role();
        const QString name = node->text(QAccessible::Name).trimmed();
        QObject* object = node->object();
        // All four parts are filled in by one arg call, so a percent sign in a control's name is
        // not taken for a marker.
        const QString what =
            QStringLiteral("%1: %2 %3 \"%4\"")
                .arg(screen, object ? QString::fromLatin1(object->metaObject()->className()) : QString(),
                     object ? object->objectName() : QString(), name);
        static const QList<QAccessible::Role> frames{
            QAccessible::Client,    QAccessible::Pane,    QAccessible::Grouping,
            QAccessible::NoRole,    QAccessible::Border,  QAccessible::Whitespace,
            QAccessible::Separator, QAccessible::Graphic, QAccessible::StaticText};
        // These roles are all in the list of frames too, so the last branch below is met only by a
        // focus scope that has such a role and no action.
        static const QList<QAccessible::Role> labels{QAccessible::StaticText, QAccessible::Graphic,
                                                     QAccessible::Separator};
        // Stands apart from the chain below, so one node can be reported both for its missing name
        // and for its role.
        if (name.isEmpty()) {
            faults << what + QStringLiteral(" has no name (") + roleName(role) + QLatin1Char(')');
        }
        // A focus scope may hold the keyboard for the controls inside it without being a control,
        // so it is excused here.
        if (focusable && actions.isEmpty() && frames.contains(role) && !isFocusScope(qobject_cast<QWidget*>(object))) {
            faults << what + QStringLiteral(" takes the keyboard as a ") + roleName(role) +
                          QStringLiteral(" with no action");
        } else if (!actions.isEmpty() && frames.contains(role)) {
            faults << what + QStringLiteral(" offers ") + actions.join(QLatin1Char(',')) + QStringLiteral(" as a ") +
                          roleName(role);
        } else if (focusable && labels.contains(role)) {
            faults << what + QStringLiteral(" is a focusable ") + roleName(role);
        }
    }
    // The walk goes on below a faulty node, so one pass reports the faults of the whole tree.
    for (int i = 0; i < node->childCount(); ++i) {
        collectTreeFaults(node->child(i), screen, faults, depth + 1);
    }
}

// The template-compatibility lab's configuration in place for a scope; the lab, its upload log
// included, is reset when the scope ends.
struct LabInUse {
    LabInUse() { PcTemplateCompatConfig::apply(); }
    ~LabInUse() {
        TemplateCompatDebugStore::clear();
        TemplateCompatDebug::resetForTesting();
    }
    // A copy would reset the lab when it is destroyed, while the first object is still in use.
    LabInUse(const LabInUse&) = delete;
    LabInUse& operator=(const LabInUse&) = delete;
};

// Starts the whole application for each test and keeps its window. The helpers wait by spinning
// the event loop until a condition holds, and the ASSERT lines in them leave only the helper, so a
// caller that depends on a helper has to look for its failure.
class AccessibilityTest : public ShellFixture {
  protected:
    void SetUp() override {
        ShellFixture::SetUp();
        startApp();
        window_ = WindowManager::instance().window();
        // Qt reports a focus widget only while one of its windows is active, so the window is made
        // active by hand; otherwise the wait below could run out.
        QApplication::setActiveWindow(window_);
        ASSERT_TRUE(spinUntil([this] { return window_->isVisible() && QApplication::focusWidget() != nullptr; }));
        settle();
    }

    MainTabBloc& tabs() { return app_->blocs()->mainTabBloc(); }
    MainTabBar* bar() { return app_->mainScreen()->tabScreen()->tabBar(); }
    AppContextMenu* menu() { return bar()->settingButton()->menu(); }
    SupportedLanguage language() { return app_->blocs()->languageBloc().state().currentLanguage; }
    QAccessibleInterface* windowAccessible() { return QAccessible::queryAccessibleInterface(window_); }
    // The length of the navigator's stack, 0 with no dialog open. Tests compare it with a fixed
    // number or with its value before a key press.
    int openDialogs() { return static_cast<int>(RootNavigator::instance().routes().size()); }

    // Opens label tabs "Label 1" ... "Label n"; the last one is selected.
    void openTabs(int n) {
        for (int i = 0; i < n; ++i) {
            // The home tab sits at index 0, so the size before adding is both the new tab's index
            // and the number of label tabs afterwards. With home alone it is 1: the new tab gets
            // index 1 and the bar then shows 1 label item.
            const int before = static_cast<int>(tabs().state().tabs->size());
            tabs().add(
                MainTabCreateLabelTab{a11yLabelTab(QString::number(i + 1), QStringLiteral("Label %1").arg(i + 1))});
            // The bar follows the state and may lag behind it, so the state, the number of items
            // and the selected item are all waited for.
            ASSERT_TRUE(spinUntil([&] {
                return tabs().state().selectedIndex == before &&
                       static_cast<int>(bar()->labelItems().size()) == before &&
                       bar()->labelItems().last()->isSelected();
            }));
        }
        settle();
    }

    // Waits out the moment after a menu closed in which it does not open again.
    void menuMayOpen() {
        ASSERT_TRUE(spinUntil([this] { return !menu()->closeBlocked(); }));
    }

    // One key, sent where the keyboard focus is, as the window system would.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // The target is read afresh for each key, since the key before may have moved the focus.
        QWidget* target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr) << "no widget has the keyboard focus";
        QTest::keyClick(target, key, modifiers);
        settle();
    }

    QString focusedName() { return nameOf(QApplication::focusWidget()); }

    // Tab until `reached` holds for the focus widget (at most a hundred presses).
    bool tabTo(const std::function<bool(QWidget*)>& reached) {
        for (int i = 0; i < 100; ++i) {
            // The focus is tested before Tab is pressed, so a widget that already has it counts as
            // reached without any key.
            if (QApplication::focusWidget() && reached(QApplication::focusWidget())) {
                return true;
            }
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            settle();
        }
        return false;
    }
    bool tabTo(QWidget* target) {
        return tabTo([target](QWidget* w) { return w == target; });
    }

    // More than one editor may lie below the window, so the visible and started one is taken.
    // Until there is one the answer is null, which tests use as a condition to wait on.
    EditMainScreen* visibleEditor() const {
        for (EditMainScreen* s : window_->findChildren<EditMainScreen*>()) {
            if (s->isVisible() && s->isStarted()) {
                return s;
            }
        }
        return nullptr;
    }
    // The tab's canvas: the editor page that holds the keyboard for it.
    QWidget* canvasOf(EditMainScreen* screen) const { return screen->findChild<EditMainShortcutsListener*>(); }
    // Neither the window nor a page frame: a control, or the label tab's canvas.
    ::testing::AssertionResult focusIsUsable(EditMainScreen* screen) const {
        QWidget* focus = QApplication::focusWidget();
        if (focus == nullptr) {
            return ::testing::AssertionFailure() << "nothing has the focus";
        }
        // The canvas is accepted before the checks for frames, so its own focus policy plays no
        // part.
        if (focus == canvasOf(screen)) {
            return ::testing::AssertionSuccess();
        }
        // Focus on the window, on the main screen's listener or on a widget that takes no focus by
        // policy means that the keyboard was not handed to a control.
        if (focus == window_ || focus == app_->mainScreen()->listener() || focus->focusPolicy() == Qt::NoFocus) {
            return ::testing::AssertionFailure() << "the focus is on " << focus->metaObject()->className() << " "
                                                 << focus->objectName().toStdString();
        }
        return ::testing::AssertionSuccess();
    }

    // Opens `build`'s page in a dialog titled `title` over the window and waits until it is shown.
    void openInDialog(const QString& title, DialogBuilder build) {
        CustomDialogOptions options;
        options.title = title;
        (void)PDialog::openCustomDialog(window_, std::move(build), options);
        // Waits for exactly one route, so this must be called with no dialog open; callers that
        // open several pages close each one first.
        ASSERT_TRUE(spinUntil([this] { return openDialogs() == 1; }));
    }
    // The same for a page made by `make`, found in the dialog as `page`.
    template <typename Page>
    void openInDialog(const QString& title, std::function<Page*()> make, Page*& page) {
        // The factory is copied into the builder, so the builder does not depend on this
        // function's argument still being there when it runs.
        openInDialog(title, [make](const DialogContext&, const PageContext&) -> QWidget* { return make(); });
        // A fatal failure in the other overload returns only from there, so it is asked for here
        // before the navigator's top route is used.
        ASSERT_FALSE(HasFatalFailure());
        page = RootNavigator::instance().top()->findChild<Page*>();
        ASSERT_NE(page, nullptr);
    }

    // Null until SetUp has started the application and taken the window from WindowManager.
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
    // The plus button is a child of the list like the tabs but keeps the role of a button. Label 2
    // was opened last and is therefore the selected one.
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
        // Walking up from the child and asking the list for the child's index have to agree, or a
        // reader moving through the tree would lose its place.
        EXPECT_EQ(item->parent() ? item->parent()->object() : nullptr, list->object()) << i;
        EXPECT_EQ(list->indexOfChild(item), i);
    }
    EXPECT_TRUE(list->child(1)->state().selectable);
    EXPECT_TRUE(list->child(1)->actionInterface()->actionNames().contains(QStringLiteral("close")));
    // The home tab cannot be closed, so it must not offer the action that a label tab has.
    EXPECT_FALSE(list->child(0)->actionInterface()->actionNames().contains(QStringLiteral("close")));

    // The actions select and close.
    list->child(1)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_TRUE(spinUntil([this] { return tabs().state().selectedIndex == 1; }));
    settle();
    // The list is looked up again after the change, because the bar makes its items anew and
    // earlier interfaces may be out of date.
    list = findAccessible(windowAccessible(), QAccessible::PageTabList);
    EXPECT_TRUE(list->child(1)->state().selected);
    EXPECT_FALSE(list->child(2)->state().selected);
    // Label 2 is not the selected tab at this point, so closing must work on a tab in the
    // background.
    list->child(2)->actionInterface()->doAction(QStringLiteral("close"));
    ASSERT_TRUE(spinUntil([this] { return tabs().state().tabs->size() == 2; }));
    settle();
    // What remains is the home tab, Label 1 and the plus button.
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
    // The interface obtained before the switch is asked again, so the open dialog has to rename
    // its button in place.
    EXPECT_EQ(close->text(QAccessible::Name), QStringLiteral("Schließen"));
    close->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // The task returned on opening finishes when the dialog is closed, which is how its caller
    // learns of it.
    ASSERT_TRUE(spinUntil([&] { return about.isDone(); }));
    EXPECT_EQ(openDialogs(), 0);

    // The settings button opens its menu: menu items, sub-menus, the current choice checked.
    QAccessibleInterface* settings = QAccessible::queryAccessibleInterface(bar()->settingButton()->button());
    EXPECT_EQ(settings->role(), QAccessible::Button);
    EXPECT_EQ(settings->text(QAccessible::Name), QStringLiteral("Weitere Einstellungen"));  // German is in force
    EXPECT_TRUE(settings->state().hasPopup);
    EXPECT_FALSE(settings->state().expanded);
    // Kept to check at the end of the test that the closing menu gives the focus back to this
    // widget.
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
    // The language stays German for the rest of the test, so expected names go through translate
    // and are not written out in English.
    EXPECT_EQ(top->child(3)->text(QAccessible::Name), translate(QStringLiteral("About Us")));
    EXPECT_EQ(top->child(3)->parent()->object(), panel);

    // The second entry holds the units. Its sub-menu is opened by the accessible action alone,
    // without pointer or arrow keys.
    top->child(1)->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
    AppContextMenuPanel* units = panel->subMenu(1);
    ASSERT_NE(units, nullptr);
    EXPECT_TRUE(top->child(1)->state().expanded);
    QAccessibleInterface* unitMenu = QAccessible::queryAccessibleInterface(units);
    EXPECT_EQ(unitMenu->text(QAccessible::Name), translate(QStringLiteral("Switch Util")));
    ASSERT_EQ(unitMenu->childCount(), 2);
    EXPECT_EQ(unitMenu->child(0)->text(QAccessible::Name), QStringLiteral("mm"));
    EXPECT_TRUE(unitMenu->child(0)->state().checkable);
    // Millimetres are in force at the start, so the first entry is checked; choosing the second
    // one then has to change the unit.
    EXPECT_TRUE(unitMenu->child(0)->state().checked);
    EXPECT_FALSE(unitMenu->child(1)->state().checked);
    unitMenu->child(1)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_TRUE(spinUntil([this] { return app_->blocs()->unitBloc().state().unit == SupportedUnit::inch; }));
    // Choosing in the sub-menu closes the whole menu, its top panel included.
    EXPECT_EQ(menu()->panel(), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), focusBefore);
}

// One continuous run: each part starts where the one before left the focus, from the first menu on
// the settings button, so the parts cannot be reordered freely.
TEST_F(AccessibilityTest, KeyboardAloneOpensNewLabelClosesItAndSwitchesTheLanguage) {
    QWidget* start = QApplication::focusWidget();
    ASSERT_EQ(start->window(), window_);

    // The second round shows that after Escape the focus is back at a place from which the
    // shortcut works again.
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
    // The limit keeps the test from running on if Tab never arrives at the button; the assertion
    // after the loop reports that case.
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
    // The languages are listed under their own names, so this entry can be found whatever language
    // is in force.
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
    // End jumps to the last entry of the menu, which is About Us.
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
    // German is still in force and runs left to right, so Right opens the sub-menu here. The keys
    // are mirrored only after Arabic has been chosen.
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
    // In Arabic, Left points toward the end of the line and so opens the sub-menu that Right
    // opened before.
    press(Qt::Key_Left);
    ASSERT_NE(panel->subMenu(0), nullptr);
    EXPECT_EQ(focusedName(), QStringLiteral("简体中文"));
    // Closes the sub-menu only. The top panel stays open and the focus returns to the entry the
    // sub-menu belongs to.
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
    // Asks the focus widget for its title each time; a stored item pointer would go stale when the
    // bar makes its items anew.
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
    // The item pressed may be gone by now, so the focus has to arrive on the new item of the same
    // tab.
    EXPECT_TRUE(spinUntil(onFirstTab));

    // When the widget with the focus goes away, the label tab's canvas takes the focus.
    QWidget* page = app_->mainScreen()->tabScreen()->stack()->currentWidget();
    // A button that exists only to be deleted while it has the focus, placed on the page now
    // shown.
    auto* passing = new QPushButton(page);
    passing->show();
    passing->setFocus();
    ASSERT_TRUE(spinUntil([passing] { return passing->hasFocus(); }));
    delete passing;
    // The null check is needed: with no focus and no listener found, both sides of the comparison
    // would be null and equal.
    ASSERT_TRUE(spinUntil([page] {
        return QApplication::focusWidget() != nullptr &&
               QApplication::focusWidget() == page->findChild<EditMainShortcutsListener*>();
    }));
    // The shortcut working from here shows that the canvas does receive keys after taking the
    // focus over.
    press(Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(openDialogs(), 1);
}

TEST_F(AccessibilityTest, KeyboardAloneCreatesALabelTypesSavesAndPrints) {
    window_->resize(1440, 810);
    settle();
    // Ctrl+N, then Tab to Create and Return.
    press(Qt::Key_N, Qt::ControlModifier);
    DialogRoute* route = RootNavigator::instance().top();
    ASSERT_NE(route, nullptr);
    auto* sizes = route->findChild<EditCanvasInfoWidget*>();
    ASSERT_NE(sizes, nullptr);
    // The dialog opens while its sizes are still loading, so the walk to Create begins only after
    // that.
    ASSERT_TRUE(spinUntil([sizes] { return !sizes->isLoading(); }, std::chrono::seconds(20)));
    ASSERT_TRUE(tabTo(sizes->createButton()));
    press(Qt::Key_Return);
    ASSERT_TRUE(
        spinUntil([this] { return visibleEditor() != nullptr && openDialogs() == 0; }, std::chrono::seconds(20)));
    EditMainScreen* screen = visibleEditor();
    LabelTab& tab = screen->tab();
    ASSERT_TRUE(spinUntil([&] { return QApplication::focusWidget() == canvasOf(screen); }));
    EXPECT_FALSE(nameOf(canvasOf(screen)).isEmpty());

    // T adds a text and puts the keyboard in its content field; "A" is typed there.
    press(Qt::Key_T);
    ASSERT_TRUE(spinUntil([&] { return tab.drawManager()->showDrawList().size() == 1; }));
    ASSERT_TRUE(spinUntil([&] {
        // Read from the canvas manager in each turn and held weakly, because the field appears
        // only with the text panel and may be replaced while the test waits.
        QPointer<QWidget> field = tab.canvasManager()->textContentField;
        return field && QApplication::focusWidget() &&
               (QApplication::focusWidget() == field || field->isAncestorOf(QApplication::focusWidget()));
    }));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("A"));
    settle();
    // The ending is enough at this point; the saved file is checked below for a content of exactly
    // A.
    ASSERT_TRUE(spinUntil([&] {
        const auto items = tab.drawManager()->showDrawList();
        return items.size() == 1 && items[0].textItem && items[0].textItem->content.endsWith(QStringLiteral("A"));
    }));

    // Ctrl+S from the field writes the template (the new label has its name from New Label); the
    // toast is read out.
    QStringList announced;
    // Connected before the save so that the message cannot be missed. The lambda refers to a local
    // list and has no context object, so the connection has to be cut by hand.
    const auto announcing =
        QObject::connect(&AccessibleDescriptor::announcements(), &AccessibleAnnouncements::announced,
                         [&announced](QWidget*, const QString& text) { announced << text; });
    press(Qt::Key_S, Qt::ControlModifier);
    std::shared_ptr<AppTabLabelData> record;
    ASSERT_TRUE(spinUntil(
        [&] {
            // Index 1 is the tab after home. Beyond the end, value() gives a null pointer, which
            // the cast passes on, so the wait simply continues. The record is fetched in each turn
            // because the state may hold another one after saving.
            record = std::dynamic_pointer_cast<AppTabLabelData>(tabs().state().tabs->value(1));
            return record && record->patternData.lTemplatePath && openDialogs() == 0;
        },
        std::chrono::seconds(20)));
    const auto written =
        awaitSafe(TemplateFileManagerString::readAsBytesFromLocalTemplatePath(*record->patternData.lTemplatePath));
    ASSERT_TRUE(written.has_value());
    // Spaces around the colon are allowed, so the check holds for compact and for indented JSON.
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral(R"("content"\s*:\s*"A")")).match(QString::fromUtf8(*written)).hasMatch());
    EXPECT_TRUE(spinUntil([&] { return announced.contains(translate(QStringLiteral("Save Successful"))); }))
        << announced.join(QLatin1Char('|')).toStdString();
    QObject::disconnect(announcing);
    ASSERT_TRUE(spinUntil([&] { return focusIsUsable(screen); })) << focusIsUsable(screen).message();

    // Return in a title-bar number field commits it and leaves the keyboard on the canvas.
    tab.drawManager()->chooseAllItem();
    settle();
    FormNumberField* x = screen->findChild<EditCustomAppbarPc*>()->fields().at(0);
    ASSERT_TRUE(spinUntil([x] { return x->lineEdit()->isEnabled(); }));
    ASSERT_TRUE(tabTo(x->lineEdit()));
    EXPECT_EQ(focusedName(), QStringLiteral("X-Axis"));
    // Selects the old value so that the typed 3 replaces it and is not added to its digits.
    QTest::keyClick(x->lineEdit(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(x->lineEdit(), QStringLiteral("3"));
    press(Qt::Key_Return);
    ASSERT_TRUE(spinUntil([&] { return QApplication::focusWidget() == canvasOf(screen); }));
    // The value is read back from the drawn item itself, so the field must have passed it on and
    // not merely shown it.
    ASSERT_TRUE(spinUntil([&] { return tab.drawManager()->showDrawList().at(0).origin.x() == 3; }));

    // Ctrl+S saves again at once (the change is written), and Ctrl+P opens the preview.
    press(Qt::Key_S, Qt::ControlModifier);
    // The path is known since the first save, so its presence proves nothing now. Only bytes that
    // differ from those of the first save show that the second one was written, and a failed read
    // just means waiting on.
    ASSERT_TRUE(spinUntil(
        [&] {
            const auto bytes = awaitSafe(
                TemplateFileManagerString::readAsBytesFromLocalTemplatePath(*record->patternData.lTemplatePath));
            return bytes && *bytes != *written;
        },
        std::chrono::seconds(20)));
    ASSERT_TRUE(spinUntil([&] { return focusIsUsable(screen); })) << focusIsUsable(screen).message();
    press(Qt::Key_P, Qt::ControlModifier);
    ASSERT_TRUE(spinUntil([] { return RootNavigator::instance().top() != nullptr; }, std::chrono::seconds(10)));
    EXPECT_EQ(PDialog::shownTitle(RootNavigator::instance().top()), translate(QStringLiteral("Print Preview")));
    // The preview takes the keyboard once it is shown, which on a busy machine is a moment later.
    ASSERT_TRUE(spinUntil([] {
        QWidget* focus = QApplication::focusWidget();
        return focus && RootNavigator::instance().top() && RootNavigator::instance().top()->isAncestorOf(focus);
    }));
    press(Qt::Key_Escape);
    ASSERT_TRUE(spinUntil([this] { return openDialogs() == 0; }));
    ASSERT_TRUE(spinUntil([&] { return QApplication::focusWidget() == canvasOf(screen); }));

    // P picks a picture and opens the Image Editor; Escape closes it, and the next shortcut works.
    const QString picture = homePath(QStringLiteral("picture.png"));
    QImage(40, 20, QImage::Format_RGB32).save(picture);
    // Takes the place of the file dialog and answers at once. The path is captured in the closure
    // and not in the coroutine, so the function has to stay set while a task made from it runs; it
    // is taken out only after the dialog has closed.
    ImagePickerHandler::setFileChooser([picture](bool) -> QCoro::Task<QStringList> { co_return QStringList{picture}; });
    press(Qt::Key_P);
    ASSERT_TRUE(spinUntil(
        [this] {
            // Found by role and name in the accessible tree, which shows both that the editor is
            // open and that it is announced as a dialog.
            return findAccessible(windowAccessible(), QAccessible::Dialog, QStringLiteral("Image Editor")) != nullptr;
        },
        std::chrono::seconds(10)));
    press(Qt::Key_Escape);
    ASSERT_TRUE(spinUntil([this] { return openDialogs() == 0; }));
    ImagePickerHandler::setFileChooser({});
    ASSERT_TRUE(spinUntil([&] { return focusIsUsable(screen); })) << focusIsUsable(screen).message();
    // Opens Label Settings, which needs the key to reach the editor's shortcuts and so shows that
    // the focus was left in working order.
    press(Qt::Key_K, Qt::ControlModifier);
    EXPECT_TRUE(spinUntil([this] { return openDialogs() == 1; }));
    press(Qt::Key_Escape);
    EXPECT_TRUE(spinUntil([this] { return openDialogs() == 0; }));
}

// One walk through many screens in a single run. The faults of each go into the same list and are
// judged at the end, so one run reports on all the screens it reached.
TEST_F(AccessibilityTest, EveryScreenAndDialogOfTheEditorAndPrintFlowsNamesItsControls) {
    window_->resize(1440, 810);
    settle();
    const QString picture = homePath(QStringLiteral("picture.png"));
    QImage(40, 20, QImage::Format_RGB32).save(picture);
    ImagePickerHandler::setFileChooser([picture](bool) -> QCoro::Task<QStringList> { co_return QStringList{picture}; });
    QStringList faults;
    auto audit = [&](const QString& screen) {
        // The tree is read after the event loop has settled, so that a page still being built does
        // not give faults of its own.
        settle();
        collectTreeFaults(windowAccessible(), screen, faults);
    };
    // Compares with the shown title of the top route, so callers pass the text as it stands in the
    // language in force.
    auto dialogShown = [this](const QString& title) {
        return spinUntil(
            [&] {
                return RootNavigator::instance().top() && PDialog::shownTitle(RootNavigator::instance().top()) == title;
            },
            std::chrono::seconds(10));
    };
    auto inTree = [this](QAccessible::Role role, const QString& name) {
        return findAccessible(windowAccessible(), role, name) != nullptr;
    };
    auto closeTop = [this] {
        // Compared with the count before, so it also works with two dialogs open, where closing
        // the upper one leaves one.
        const int before = openDialogs();
        press(Qt::Key_Escape);
        return spinUntil([&] { return openDialogs() < before; });
    };

    audit(QStringLiteral("Home"));

    // Print Picture: empty, with a picture, and its print preview; then back to the first entry.
    auto* home = window_->findChild<HomeScreen*>();
    ASSERT_NE(home, nullptr);
    home->entryWidgets()[4]->setFocus();
    press(Qt::Key_Space);
    auto* pictures = home->findChild<PictureScreen*>();
    // The assignment inside the condition looks the page up again in each turn, as the page may be
    // made only when its entry is opened.
    ASSERT_TRUE(spinUntil([&] { return (pictures = home->findChild<PictureScreen*>()) && pictures->isVisible(); }));
    audit(QStringLiteral("Print Picture"));
    pictures->workspace()->dropZone()->setFocus();
    press(Qt::Key_Return);
    // Both conditions are needed: the picture has to be in the list and its loading finished
    // before the page is read.
    ASSERT_TRUE(spinUntil([&] { return !pictures->state()->isEmpty() && !pictures->state()->isLoadingValue(); },
                          std::chrono::seconds(20)));
    audit(QStringLiteral("Print Picture with a picture"));
    EXPECT_NE(findAccessible(windowAccessible(), QAccessible::ListItem), nullptr);
    // The crop and adjust dialog from the preview's crop entry; closed, the focus is back on the entry.
    AppButton* cropEntry = pictures->workspace()->canvas()->toolMenu()->cropButton();
    cropEntry->setFocus();
    press(Qt::Key_Space);
    ASSERT_TRUE(dialogShown(translate(QStringLiteral("Image Editor"))));
    audit(QStringLiteral("Image Editor of a picture"));
    // Some keys of the string table are Chinese, as this one is; the name looked for is what
    // translate makes of it.
    EXPECT_TRUE(inTree(QAccessible::Slider, translate(QStringLiteral("亮度"))));
    EXPECT_TRUE(inTree(QAccessible::Button, translate(QStringLiteral("Done"))));
    ASSERT_TRUE(closeTop());
    EXPECT_EQ(QApplication::focusWidget(), cropEntry);
    pictures->side()->printButton()->setFocus();
    press(Qt::Key_Return);
    ASSERT_TRUE(dialogShown(translate(QStringLiteral("Print Preview"))));
    audit(QStringLiteral("Print Preview of pictures"));
    ASSERT_TRUE(closeTop());
    EXPECT_TRUE(QApplication::focusWidget() && QApplication::focusWidget()->isVisible());
    home->entryWidgets()[0]->setFocus();
    press(Qt::Key_Space);
    // The workspace is shared by the process: the tests after this one start without it.
    pictures->state()->close();
    // The task runs on the shared instance, so it has to be finished before that instance is
    // dropped.
    await(PictureSessionManager::instance().dispose());
    PictureSessionManager::resetInstance();

    press(Qt::Key_N, Qt::ControlModifier);
    ASSERT_TRUE(dialogShown(QStringLiteral("New Label")));
    auto* sizes = RootNavigator::instance().top()->findChild<EditCanvasInfoWidget*>();
    ASSERT_TRUE(spinUntil([sizes] { return !sizes->isLoading(); }, std::chrono::seconds(20)));
    audit(QStringLiteral("New Label"));
    // The step buttons are named for pointer users of screen readers and are no Tab stops.
    EXPECT_EQ(nameOf(sizes->widthField()->plusButton()), QStringLiteral("Increase Width (mm)"));
    EXPECT_EQ(nameOf(sizes->heightField()->minusButton()), QStringLiteral("Decrease Height (mm)"));
    // The step buttons stay out of the Tab order, yet they are still in the tree, where they need
    // a name.
    EXPECT_FALSE(sizes->widthField()->plusButton()->focusPolicy() & Qt::TabFocus);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(sizes->moreLink())->role(), QAccessible::Button);
    QTest::mouseClick(sizes->createButton(), Qt::LeftButton, {}, sizes->createButton()->rect().center());
    ASSERT_TRUE(
        spinUntil([this] { return visibleEditor() != nullptr && openDialogs() == 0; }, std::chrono::seconds(20)));
    EditMainScreen* screen = visibleEditor();
    LabelTab& tab = screen->tab();
    auto draw = tab.drawManager();
    audit(QStringLiteral("Editor"));
    for (QWidget* rulers : screen->findChildren<CanvasRulerOverlay*>()) {
        EXPECT_FALSE(nameOf(rulers).isEmpty());
    }

    // Each kind of item from the keyboard, with its panel; the pop-ups on the way.
    const struct {
        Qt::Key key;
        const char* kind;
        // The name of the dialog that the key opens, or null where the key adds the item directly.
        const char* popup;
    } kinds[] = {
        {Qt::Key_T, "Text", nullptr},  {Qt::Key_Q, "Two Code", nullptr},      {Qt::Key_O, "One Code", nullptr},
        {Qt::Key_D, "Time", nullptr},  {Qt::Key_S, "Serial Number", nullptr}, {Qt::Key_P, "Image", "Image Editor"},
        {Qt::Key_U, "Shape", "Shape"}, {Qt::Key_M, "Material", "Material"},   {Qt::Key_B, "Border", "Border"}};
    for (const auto& k : kinds) {
        const QString kind = QString::fromLatin1(k.kind);
        // Each round begins with nothing chosen and the focus on the canvas. With the focus left
        // in a text field, the letter would be typed there and not taken as a shortcut.
        draw->unCheckList();
        canvasOf(screen)->setFocus();
        settle();
        const qsizetype before = draw->showDrawList().size();
        press(k.key);
        if (k.popup != nullptr) {
            const QString popup = QString::fromLatin1(k.popup);
            ASSERT_TRUE(spinUntil([&] { return inTree(QAccessible::Dialog, popup); }, std::chrono::seconds(10)))
                << k.popup;
            audit(popup);
            if (kind == QStringLiteral("Image")) {
                press(Qt::Key_Return);  // the editor's confirm takes the picture as it is
                // If Return did not close the editor, Escape does, so the next round begins
                // without a dialog either way.
                if (openDialogs() > 0) {
                    ASSERT_TRUE(closeTop());
                }
            } else {
                // The other pop-ups are left without a choice, so they add no item by themselves.
                press(Qt::Key_Escape);
                EXPECT_FALSE(inTree(QAccessible::Dialog, popup)) << k.popup;
                EXPECT_TRUE(focusIsUsable(screen)) << k.popup << ": " << focusIsUsable(screen).message();
            }
        }
        // An unchanged count means that nothing was chosen. For Shape a rectangle is put in
        // directly so that its panel can be read; for the other pop-up kinds the round ends here.
        if (draw->showDrawList().size() == before) {
            if (kind == QStringLiteral("Shape")) {
                draw->putDrawShape(ShapeType::rectangle);
            } else if (kind == QStringLiteral("Image")) {
                continue;
            } else if (k.popup != nullptr) {
                continue;  // the materials come from the server: none offline
            }
        }
        // A key without a pop-up that added nothing fails here, as does a shape that did not
        // arrive.
        ASSERT_TRUE(spinUntil([&] { return draw->showDrawList().size() > before; })) << k.kind;
        audit(QStringLiteral("Editor, %1 panel").arg(kind));
    }

    // The spreadsheet dialog: the account's files from a loopback server, then the table of an open
    // spreadsheet; Escape closes it and the focus returns to a usable place.
    {
        // Declared before the guard and so destroyed after it: the network service is reset while
        // the server it points to still exists.
        HttpTestServer server;
        ASSERT_TRUE(server.listen());
        NetworkService::resetInstance(NetworkSettings{QUrl(server.baseUrl().toString() + QStringLiteral("/api"))});
        const auto restore = qScopeGuard([] {
            NetworkService::resetInstance();
            ExcelState::resetInstanceForTests();
        });
        // The second record has an empty file name and neither size nor time. Two files are
        // expected all the same, so the audit also meets a row with hardly any data.
        server.route("GET", "/api/printer/excel/list",
                     HttpTestResponse::json(R"({"code":200,"data":{"records":[{"id":1,"fileName":"a.xlsx",)"
                                            R"("fileSize":12.5,"createTime":"yesterday"},{"fileName":""}]}})"));
        ExcelState& excel = ExcelState::instance();
        draw->unCheckList();
        canvasOf(screen)->setFocus();
        // The task is kept but not awaited, because the test itself has to close the dialog.
        auto excelDialog = ExcelDataDialog::show(screen, tab.shared_from_this());
        ASSERT_TRUE(dialogShown(translate(QStringLiteral("Excel data source"))));
        ASSERT_TRUE(
            spinUntil([&] { return excel.remoteFiles().size() == 2 && !excel.isLoading(); }, std::chrono::seconds(10)));
        audit(QStringLiteral("Excel data source"));
        // Two columns and two data rows go straight into the state the dialog shares, which is
        // enough to make it show a table.
        await(excel.loadBytes("Name,Code\nAnn,A1\nBob,B2\n", QStringLiteral("s.csv")));
        ASSERT_TRUE(
            spinUntil([&] { return inTree(QAccessible::Table, translate(QStringLiteral("Excel data source"))); }));
        audit(QStringLiteral("Excel data table"));
        ASSERT_TRUE(closeTop());
        EXPECT_TRUE(focusIsUsable(screen)) << focusIsUsable(screen).message();
    }

    // The font management dialog with two of the account's fonts, one ticked: the upload zone, the
    // ticks, the rows and "Delete" are named; Escape closes it.
    {
        HttpTestServer server;
        ASSERT_TRUE(server.listen());
        NetworkService::resetInstance(NetworkSettings{QUrl(server.baseUrl().toString() + QStringLiteral("/api"))});
        // The token has to be there before the dialog asks for the account's fonts. It is saved
        // outside this block's scope, so the guard clears it again.
        ASSERT_TRUE(await(UserStorageService::saveCurrentUserToken(QStringLiteral("tok"))));
        const auto restore = qScopeGuard([] {
            NetworkService::resetInstance();
            (void)await(UserStorageService::clearCurrentUserToken());
        });
        // The file addresses point to a port where this test serves nothing; the list needs only
        // the names and ids.
        server.route("GET", "/api/printer/userFont/getUserFont",
                     HttpTestResponse::json(
                         R"({"code":200,"data":[{"id":5,"name":"Five","fontPath":"http://127.0.0.1:1/five.ttf"},)"
                         R"({"id":6,"name":"Six","fontPath":"http://127.0.0.1:1/six.ttf"}]})"));
        canvasOf(screen)->setFocus();
        auto fonts = FontManageDialog::show(screen);
        ASSERT_TRUE(dialogShown(translate(QStringLiteral("Font Management"))));
        auto* manage = RootNavigator::instance().top()->findChild<FontManageDialog*>();
        ASSERT_TRUE(spinUntil([&] { return manage->rowWidgets().size() == 2; }, std::chrono::seconds(10)));
        // Ticks the row by the account's id, so the audit meets one ticked and one plain row.
        manage->toggleSelection(6);
        audit(QStringLiteral("Font Management"));
        EXPECT_TRUE(inTree(QAccessible::CheckBox, QStringLiteral("Six")));
        EXPECT_TRUE(inTree(QAccessible::CheckBox, translate(QStringLiteral("Select All"))));
        EXPECT_TRUE(inTree(QAccessible::Button, translate(QStringLiteral("Click or drag a font file here"))));
        ASSERT_TRUE(closeTop());
        EXPECT_TRUE(focusIsUsable(screen)) << focusIsUsable(screen).message();
    }

    // The File menu, Label Settings, the save question ("Tip").
    auto* bar = screen->findChild<EditCustomAppbarPc*>();
    bar->button(QStringLiteral("File"))->setFocus();
    press(Qt::Key_Return);
    audit(QStringLiteral("File menu"));
    press(Qt::Key_Escape);
    canvasOf(screen)->setFocus();
    press(Qt::Key_K, Qt::ControlModifier);
    ASSERT_TRUE(spinUntil([this] { return openDialogs() == 1; }));
    audit(QStringLiteral("Label Settings"));
    ASSERT_TRUE(closeTop());
    press(Qt::Key_W, Qt::ControlModifier);
    ASSERT_TRUE(dialogShown(QStringLiteral("Tip")));
    audit(QStringLiteral("Tip"));
    EXPECT_NE(findAccessible(windowAccessible(), QAccessible::StaticText,
                             translate(QStringLiteral("Do you want to save the current template?"))),
              nullptr);
    // Escape gives neither answer to the question, so the tab stays open and is used for the print
    // preview below.
    ASSERT_TRUE(closeTop());

    // Print Preview and the printer dialog.
    canvasOf(screen)->setFocus();
    press(Qt::Key_P, Qt::ControlModifier);
    ASSERT_TRUE(dialogShown(translate(QStringLiteral("Print Preview"))));
    audit(QStringLiteral("Print Preview"));
    auto* preview = RootNavigator::instance().top()->findChild<PrintPreviewDialog*>();
    ASSERT_NE(preview, nullptr);
    // The signal is emitted directly, which opens the printer dialog over the preview. Two routes
    // are then open, and closing them takes two calls.
    emit preview->printerButton()->tapped();
    ASSERT_TRUE(spinUntil([this] { return openDialogs() == 2; }, std::chrono::seconds(10)));
    audit(QStringLiteral("Printer"));
    ASSERT_TRUE(closeTop());
    ASSERT_TRUE(closeTop());

    // The list is printed one fault to a line, each with its screen in front, so a failure can be
    // traced without running the screens singly.
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
    ImagePickerHandler::setFileChooser({});
}

TEST_F(AccessibilityTest, ThePdfPageNamesItsControls) {
    window_->resize(1440, 810);
    settle();
    HomeScreen* home = window_->findChild<HomeScreen*>();
    ASSERT_NE(home, nullptr);
    // The entry is opened by its accessible press action, without any key or pointer.
    QAccessible::queryAccessibleInterface(home->entryWidgets()[3])
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_TRUE(spinUntil([home] {
        // The cast gives null while entry 3 has no PDF page yet, so the wait covers the making of
        // the page as well as its loading.
        auto* pdf = qobject_cast<PdfScreen*>(home->pageAt(3));
        return pdf && pdf->isVisible() && !pdf->state()->isLoadingValue();
    }));
    auto* pdf = qobject_cast<PdfScreen*>(home->pageAt(3));
    // A listed file gives the list its header and a row.
    PdfFile file;
    file.id = QStringLiteral("a11y");
    file.name = file.displayName = QStringLiteral("shipping.pdf");
    // The test writes no file at this path. The list works from the record alone, so this row can
    // be read and focused without a document behind it.
    file.path = homePath(QStringLiteral("shipping.pdf"));
    file.addedAt = QDateTime::currentDateTime();
    pdf->state()->addOrGetPdfFile(file);
    settle();
    ASSERT_EQ(pdf->listSection()->rows().size(), 1);
    QStringList faults;
    collectTreeFaults(windowAccessible(), QStringLiteral("Print PDF"), faults);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(tabTo(pdf->listSection()->rows().first()));
    EXPECT_EQ(focusedName(), QStringLiteral("shipping.pdf"));

    // An opened file: the preview with its tools, the thumbnails and the operation bar's sections.
    QTemporaryDir pdfDir;
    // This file does exist, because it is opened further down; the black block gives the page
    // something to show.
    const QString doc =
        writePdf(pdfDir, QStringLiteral("page.pdf"),
                 {{{595, 842}, [](QPainter& p) { p.fillRect(QRectF(100, 100, 300, 200), Qt::black); }}});
    pdf->state()->addOrGetPdfFile(PdfFile::fromPath(doc));
    settle();
    // The file added last stands first in the list, so this row is page.pdf and not shipping.pdf,
    // which could not be opened.
    pdf->listSection()->rows().first()->setFocus();
    press(Qt::Key_Return);
    ASSERT_TRUE(spinUntil([pdf] { return !pdf->state()->isEmpty() && !pdf->state()->isLoadingValue(); },
                          std::chrono::seconds(60)));
    settle();
    // The same list is used again. It was expected to be empty before, so what is added here
    // belongs to the opened page.
    collectTreeFaults(windowAccessible(), QStringLiteral("Print PDF with a page"), faults);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(tabTo(pdf->workspace()->canvas()->toolMenu()->rotateLeftButton()));
    EXPECT_EQ(focusedName(), translate(QStringLiteral("Rotate left")));
    EXPECT_TRUE(tabTo(pdf->operationBar()->fnskuSwitch()));
    EXPECT_EQ(focusedName(), QStringLiteral("FNSKU"));
    // The opened document is closed while its page still exists and before the temporary folder is
    // removed.
    pdf->state()->close();
}

// The lab's custom template page and item edit page (of a spreadsheet item, the kind with the most
// kinds of controls), each in a dialog over the window: every control named, and Tab walks from the
// first field to the last button.
TEST_F(AccessibilityTest, TheTemplateCompatEditPagesNameTheirControls) {
    // Made before any page of the lab and, as the first local, destroyed last, so the pages run
    // wholly within the lab's configuration.
    const LabInUse lab;
    // The item page gets a pointer to this draft, so the draft has to outlive the dialog; each
    // round closes its dialog before the next.
    TemplateCompatDraft draft;
    draft.addItem(6);
    const struct {
        QString screen;
        DialogBuilder build;
        std::function<std::pair<QWidget*, QWidget*>(QWidget*)> ends;  // the first and last control
    } pages[] = {
        {QStringLiteral("Template compatibility custom template"),
         [](const DialogContext&, const PageContext&) -> QWidget* { return new TemplateCompatCustomPage; },
         [](QWidget* route) -> std::pair<QWidget*, QWidget*> {
             auto* page = route->findChild<TemplateCompatCustomPage*>();
             return {static_cast<QWidget*>(page->nameField()), page->fixtureChips().last()};
         }},
        {QStringLiteral("Template compatibility item"),
         [&draft](const DialogContext&, const PageContext&) -> QWidget* {
             return new TemplateCompatItemEditPage(&draft, 1);
         },
         [](QWidget* route) -> std::pair<QWidget*, QWidget*> {
             auto* page = route->findChild<TemplateCompatItemEditPage*>();
             return {static_cast<QWidget*>(page->editTypeBox()), page->doneButton()};
         }},
    };
    for (const auto& p : pages) {
        SCOPED_TRACE(p.screen.toStdString());
        // A fatal failure in the helper would return only from the helper, and the round would go
        // on without a dialog.
        ASSERT_NO_FATAL_FAILURE(openInDialog(p.screen, p.build));
        settle();
        QStringList faults;
        collectTreeFaults(windowAccessible(), p.screen, faults);
        EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
        const auto [first, last] = p.ends(RootNavigator::instance().top());
        // The focus is put on the first control by hand, so the walk that follows covers the page
        // from its start to the control named last.
        first->setFocus(Qt::TabFocusReason);
        EXPECT_TRUE(tabTo(last));
        EXPECT_EQ(focusedName(), nameOf(last));
        // Only the custom template page has the add button. In the other round nothing is found
        // and the block is skipped.
        if (auto* custom = RootNavigator::instance().top()->findChild<TemplateCompatCustomPage*>()) {
            // The kind sheet over the dialog: a named dialog holding the focus, closed by Escape,
            // which gives the focus back to the add button.
            const auto sheetShown = [this] {
                return findAccessible(windowAccessible(), QAccessible::Dialog, TemplateCompatKindSheet::kTitle) !=
                       nullptr;
            };
            custom->addItemButton()->setFocus(Qt::TabFocusReason);
            press(Qt::Key_Space);
            ASSERT_TRUE(spinUntil(sheetShown));
            collectTreeFaults(windowAccessible(), TemplateCompatKindSheet::kTitle, faults);
            EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
            // Right after opening, the focus is on the sheet itself, so the first thing read out
            // is its title.
            EXPECT_EQ(focusedName(), TemplateCompatKindSheet::kTitle);
            press(Qt::Key_Escape);
            EXPECT_FALSE(sheetShown());
            EXPECT_EQ(QApplication::focusWidget(), custom->addItemButton());
            // Escape was taken by the sheet alone, and the dialog below it is still open.
            EXPECT_EQ(openDialogs(), 1);
        }
        // The next round waits for exactly one route, so this dialog has to be gone before it
        // starts.
        RootNavigator::instance().popUntilFirst();
        settle();
    }
}

// The template-compatibility lab's fixture list in a dialog over the window: every control named,
// and Tab walks from the selection buttons to the tiles.
TEST_F(AccessibilityTest, TheTemplateCompatFixtureListNamesItsControls) {
    const LabInUse lab;
    TemplateCompatDebugPage* page = nullptr;
    ASSERT_NO_FATAL_FAILURE(openInDialog<TemplateCompatDebugPage>(
        TemplateCompatDebugPage::kTitle, [] { return new TemplateCompatDebugPage; }, page));
    settle();
    QStringList faults;
    collectTreeFaults(windowAccessible(), QStringLiteral("Template compatibility fixtures"), faults);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
    page->selectCoreButton()->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(tabTo(page->tileBoxes().first()));
    // The box gets its name from the accessibleName property, and the tree has to hand it on
    // unchanged.
    EXPECT_EQ(focusedName(), page->tileBoxes().first()->accessibleName());
    // The page pointer must not be used after this, since closing the dialog may delete the page.
    RootNavigator::instance().popUntilFirst();
    settle();
}

// The lab's JSON preview in a dialog over the window, in both modes: every control named, and Tab
// walks from the name field to the upload button.
TEST_F(AccessibilityTest, TheTemplateCompatJsonPreviewNamesItsControls) {
    const LabInUse lab;
    TemplateCompatJsonPreviewPage* page = nullptr;
    ASSERT_NO_FATAL_FAILURE(openInDialog<TemplateCompatJsonPreviewPage>(
        TemplateCompatJsonPreviewPage::kTitle,
        [] {
            return new TemplateCompatJsonPreviewPage(QStringLiteral(R"({"drawInfo":[]})"), QStringLiteral("a-副本"),
                                                     QStringLiteral("预设 a"));
        },
        page));
    QStringList faults;
    // The page starts in the plain mode and is toggled once, in the second round, so the order of
    // the two values matters.
    for (const bool advanced : {false, true}) {
        if (advanced) {
            page->advancedSwitch()->requestToggle();
        }
        settle();
        // Both modes add to the same list, which is judged after the loop; the walk to the upload
        // button is checked in each mode by itself.
        collectTreeFaults(windowAccessible(), QStringLiteral("Template JSON preview"), faults);
        page->nameField()->setFocus(Qt::TabFocusReason);
        EXPECT_TRUE(tabTo(page->uploadButton())) << advanced;
    }
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
    RootNavigator::instance().popUntilFirst();
    settle();
}

// The lab's upload log in a dialog over the window with a good and a failed upload: every control
// named, and Tab walks from the reader selector to the clean-up button.
TEST_F(AccessibilityTest, TheTemplateCompatUploadLogNamesItsControls) {
    const LabInUse lab;
    // The good result carries an id and data, the failed one only a message, so the log has to
    // name its controls for both sorts of entry.
    TemplateUploadResult good;
    good.ok = true;
    good.id = QStringLiteral("c1");
    good.data = PatternData{};
    TemplateUploadResult failed;
    failed.message = QStringLiteral("offline");
    // The entries go into the shared store before the page is made. The lab's guard clears the
    // store when the test ends.
    TemplateCompatDebugStore::add(
        uploadLogEntry(QStringLiteral("a"), good, QStringLiteral("core"), QStringLiteral("core")));
    TemplateCompatDebugStore::add(
        uploadLogEntry(QStringLiteral("b"), failed, QStringLiteral("core"), QStringLiteral("core")));
    TemplateCompatUploadLogPage* page = nullptr;
    ASSERT_NO_FATAL_FAILURE(openInDialog<TemplateCompatUploadLogPage>(
        TemplateCompatUploadLogPage::kTitle, [] { return new TemplateCompatUploadLogPage; }, page));
    settle();
    QStringList faults;
    collectTreeFaults(windowAccessible(), QStringLiteral("Template upload log"), faults);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
    ASSERT_NE(page->readerSelector(), nullptr);
    // The walk starts from the reader selector, so reaching the clean-up button shows that no
    // control between them holds the focus fast.
    page->readerSelector()->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(tabTo(page->cleanupButton()));
    RootNavigator::instance().popUntilFirst();
    settle();
}

// The login dialog and the pages it pushes, reached from the home side bar by keyboard alone: every
// control named, the fields by their hints, and the focus kept inside the dialog.
TEST_F(AccessibilityTest, TheLoginDialogAndItsPagesNameTheirControlsAndWorkByKeyboard) {
    QStringList faults;
    auto audit = [&](const QString& screen) {
        settle();
        collectTreeFaults(windowAccessible(), screen, faults);
    };
    // This widget opens the login dialog while nobody is logged in, and the account's dialog once
    // somebody is, as the next test shows.
    auto* tip = window_->findChild<LoginTipWidget*>();
    ASSERT_NE(tip, nullptr);
    ASSERT_TRUE(tabTo(tip));
    press(Qt::Key_Return);
    ASSERT_TRUE(spinUntil([this] { return openDialogs() == 1; }));
    DialogRoute* route = RootNavigator::instance().top();
    auto* login = route->findChild<LoginWithEmailPage*>();
    ASSERT_NE(login, nullptr);
    audit(QStringLiteral("Login"));
    EXPECT_EQ(nameOf(route), QStringLiteral("Login"));
    EXPECT_NE(findAccessible(windowAccessible(), QAccessible::EditableText, QStringLiteral("Please input your email")),
              nullptr);

    // Tab walks the page to the registration link; Return pushes the page, whose back arrow returns.
    const struct {
        QWidget* link;
        const char* screen;
    } links[] = {{login->registerNowButton()->button(), "Register"},
                 {login->forgetPasswordButton(), "Forget Password"}};
    // Both pages are pushed inside the same dialog, so the route found above stays valid through
    // the loop and only its name changes.
    for (const auto& l : links) {
        ASSERT_TRUE(tabTo(l.link)) << l.screen;
        press(Qt::Key_Return);
        auto* page = route->findChild<EmailCodePage*>();
        ASSERT_NE(page, nullptr) << l.screen;
        ASSERT_TRUE(spinUntil([&] { return page->isVisible(); }));
        audit(QString::fromLatin1(l.screen));
        // The dialog takes the name of the page it shows, so a reader hears of the change although
        // no new dialog opened.
        EXPECT_EQ(nameOf(route), QString::fromLatin1(l.screen));
        EXPECT_TRUE(route->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == route);
        ASSERT_TRUE(tabTo(page->codeField()->sendButton())) << l.screen;
        EXPECT_EQ(focusedName(), QStringLiteral("Send"));
        // Becomes null when the page is deleted, which is some turns of the event loop after the
        // back arrow. Without waiting for it, the next round's findChild could return the old
        // page.
        QPointer<EmailCodePage> gone(page);
        ASSERT_TRUE(tabTo(page->findChild<PDialogAccountBar*>()->backButton())) << l.screen;
        press(Qt::Key_Return);
        ASSERT_TRUE(spinUntil([&] {
            settle();
            return gone.isNull();
        }));
        EXPECT_TRUE(route->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == route);
    }
    press(Qt::Key_Escape);
    ASSERT_TRUE(spinUntil([this] { return openDialogs() == 0; }));
    // Leaving the dialog by Escape must not have logged anyone in.
    EXPECT_TRUE(app_->blocs()->userBloc().state().isDefaultUser());
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
}

// The account's dialog, reached from the home side bar by keyboard alone once logged in: every control
// named, the focus inside it, and log-out by Return closing it with the focus left somewhere usable.
TEST_F(AccessibilityTest, TheAccountDialogNamesItsControlsAndLogsOutByKeyboard) {
    // Declared before the guard, so the network service is reset before the server goes away.
    HttpTestServer server;
    ASSERT_TRUE(server.listen());
    NetworkService::resetInstance(NetworkSettings{QUrl(server.baseUrl().toString() + QStringLiteral("/api"))});
    const auto restore = qScopeGuard([] { NetworkService::resetInstance(); });
    // Describes the same user 7 as the one logged in below, who has no nickname there; Ola can
    // only come from this answer.
    server.route("GET", "/api/printerAuth/user/getUserInfo",
                 HttpTestResponse::json(R"({"code":200,"data":{"userId":7,"uuid":"u-7","userName":"ola@example.com",)"
                                        R"("nickName":"Ola","email":"ola@example.com"}})"));
    server.route("DELETE", "/api/printerAuth/logout", HttpTestResponse::json(R"({"code":200})"));
    UserModel user;
    user.userId = 7;
    user.uuid = QStringLiteral("u-7");
    user.userName = QStringLiteral("ola@example.com");
    // The login is handed to the user bloc directly, so this test does not depend on the login
    // page.
    app_->blocs()->userBloc().add(UserLoggedIn{LoginResponseModel{QStringLiteral("tok-7"), user}, false});
    ASSERT_TRUE(spinUntil([this] { return app_->blocs()->userBloc().state().hasLoggedIn(); }));

    QStringList faults;
    auto* tip = window_->findChild<LoginTipWidget*>();
    ASSERT_NE(tip, nullptr);
    ASSERT_TRUE(tabTo(tip));
    press(Qt::Key_Return);
    ASSERT_TRUE(spinUntil([this] { return openDialogs() == 1; }));
    DialogRoute* route = RootNavigator::instance().top();
    auto* page = route->findChild<AccountInfoPage*>();
    ASSERT_NE(page, nullptr);
    // The layout is null at first, so its buttons can be asked for only after this wait.
    ASSERT_TRUE(spinUntil([&] { return page->accountLayout() != nullptr; }));
    settle();
    collectTreeFaults(windowAccessible(), QStringLiteral("User Info"), faults);
    EXPECT_EQ(nameOf(route), translate(QStringLiteral("User Info")));
    AccountInfoLayout* layout = page->accountLayout();
    ASSERT_TRUE(tabTo(layout->nickNameEditButton()));
    EXPECT_EQ(focusedName(), QStringLiteral("Edit"));
    ASSERT_TRUE(tabTo(layout->logoutButton()));
    EXPECT_EQ(focusedName(), QStringLiteral("Logout"));
    press(Qt::Key_Return);
    ASSERT_TRUE(spinUntil([this] { return openDialogs() == 0; }));
    // The closing of the dialog and the change of the user state are waited for one by one, since
    // neither has to come first.
    EXPECT_TRUE(spinUntil([this] { return app_->blocs()->userBloc().state().isDefaultUser(); }));
    EXPECT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
}

// The in-app web page of an agreement, here without the web engine (its "Refresh" view): the dialog
// named by the document, every control named, the focus inside it, Escape closing it.
TEST_F(AccessibilityTest, TheAgreementPageNamesItsControlsAndClosesByKeyboard) {
    // libraryPath() gives access to a process-wide function, so the old one is saved and the guard
    // puts it back even when an assertion leaves the test early.
    const std::function<QString()> savedLibrary = WebViewLoader::libraryPath();
    const auto restore = qScopeGuard([&] { WebViewLoader::libraryPath() = savedLibrary; });
    WebViewLoader::libraryPath() = [] { return QString(); };
    QWidget* before = QApplication::focusWidget();
    AppNavigator::showUserAgreementDialog(app_);
    ASSERT_TRUE(spinUntil([this] { return openDialogs() == 1; }));
    DialogRoute* route = RootNavigator::instance().top();
    auto* page = route->findChild<AgreementWebview*>();
    ASSERT_NE(page, nullptr);
    settle();
    QStringList faults;
    collectTreeFaults(windowAccessible(), QStringLiteral("User Agreement"), faults);
    EXPECT_EQ(nameOf(route), translate(QStringLiteral("User Agreement")));
    // With the empty library path the page shows its refresh view, and its button must be
    // reachable by Tab like the close button in the bar.
    ASSERT_TRUE(tabTo(page->refreshView()->actionButton()));
    EXPECT_EQ(focusedName(), translate(QStringLiteral("Refresh")));
    ASSERT_TRUE(tabTo(page->appBar()->closeButton()));
    EXPECT_EQ(focusedName(), translate(QStringLiteral("Close")));
    press(Qt::Key_Escape);
    ASSERT_TRUE(spinUntil([this] { return openDialogs() == 0; }));
    // The focus was noted before the dialog opened and has to return to that same widget.
    EXPECT_EQ(QApplication::focusWidget(), before);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
}

// The nodes below `node` that report the keyboard focus.
void collectFocused(QAccessibleInterface* node, QList<QAccessibleInterface*>& focused, int depth = 0) {
    // The same limits as in the walk for faults: hidden branches are skipped and the depth is
    // bounded.
    if (node == nullptr || depth > 60 || node->state().invisible) {
        return;
    }
    // The walk does not stop at the first hit, so a container that claims the focus together with
    // its child shows up as a second entry.
    if (node->state().focused) {
        focused << node;
    }
    for (int i = 0; i < node->childCount(); ++i) {
        collectFocused(node->child(i), focused, depth + 1);
    }
}

// The accessible-tree table read in a sample of languages. Each screen is opened once and read in
// English, German, Arabic, Japanese and Thai, switched live as the settings menu does: every
// control named with its role, and every name in the language in force and valid text. Offline,
// as a new user may first meet them. The choices of one are radio buttons in a named group (the
// print direction, the crop ratios) or tabs that take the keyboard (the picture page's options);
// the font pop-over lies framed inside the window as a dialog whose error and retry are read.
TEST_F(AccessibilityTest, EveryScreenIsReadInTheLanguageInForce) {
    window_->resize(1440, 810);
    settle();
    HttpTestServer server;
    ASSERT_TRUE(server.listen());
    NetworkService::resetInstance(NetworkSettings{QUrl(server.baseUrl().toString() + QStringLiteral("/api"))});
    const auto restore = qScopeGuard([] { NetworkService::resetInstance(); });
    // The service already has the server's address, so its requests now find nobody there, which
    // is the offline state in which the screens are read.
    server.goAway();
    const QString picture = homePath(QStringLiteral("q7.png"));
    QImage(40, 20, QImage::Format_RGB32).save(picture);
    ImagePickerHandler::setFileChooser([picture](bool) -> QCoro::Task<QStringList> { co_return QStringList{picture}; });
    const auto noChooser = qScopeGuard([] { ImagePickerHandler::setFileChooser({}); });

    QStringList faults;
    const QList<SupportedLanguage> sample{SupportedLanguage::english, SupportedLanguage::german,
                                          SupportedLanguage::arabic, SupportedLanguage::japanese,
                                          SupportedLanguage::thai};
    // The switch is awaited to its end and the loop settled, so names read afterwards belong to
    // the new language.
    auto switchTo = [this](SupportedLanguage language) {
        awaitSafe(app_->blocs()->languageBloc().handle({language}));
        settle();
    };
    // Every name of the window in each language of the sample; English again at the end.
    auto readInEveryLanguage = [&](const QString& screen) {
        for (SupportedLanguage language : sample) {
            switchTo(language);
            const QString where = QStringLiteral("%1 [%2]").arg(screen, SupportedLanguageExt::code(language));
            collectTreeFaults(windowAccessible(), where, faults);
            // The word list is made from the table in force, so it has to be built anew after each
            // switch.
            collectNameFaults(windowAccessible(), where, englishOnlyWords(AppLocalizations::current().table()), faults);
        }
        // English is restored after the reading, because later steps compare with titles written
        // out in English, such as New Label.
        switchTo(SupportedLanguage::english);
    };
    auto dialogShown = [](const QString& title) {
        return spinUntil(
            [&] {
                return RootNavigator::instance().top() && PDialog::shownTitle(RootNavigator::instance().top()) == title;
            },
            std::chrono::seconds(10));
    };
    auto closeTop = [this] {
        const int before = openDialogs();
        press(Qt::Key_Escape);
        return spinUntil([&] { return openDialogs() < before; });
    };
    // A named group of radio buttons: one of them chosen, and it alone a Tab stop.
    auto expectChoiceGroup = [this](const QString& name, int count) {
        QAccessibleInterface* group = findAccessible(windowAccessible(), QAccessible::Grouping, name);
        ASSERT_NE(group, nullptr) << name.toStdString();
        QList<QAccessibleInterface*> radios;
        for (int i = 0; i < group->childCount(); ++i) {
            // Other children are allowed in the group; they are left out of the count but appear
            // in the failure message gathered below.
            if (group->child(i)->role() == QAccessible::RadioButton) {
                radios << group->child(i);
            }
        }
        QStringList seen;
        for (int i = 0; i < group->childCount(); ++i) {
            seen << roleName(group->child(i)->role()) + QLatin1Char(' ') + group->child(i)->text(QAccessible::Name);
        }
        ASSERT_EQ(radios.size(), count) << name.toStdString() << ": " << seen.join(QStringLiteral(", ")).toStdString();
        int checked = 0;
        for (QAccessibleInterface* radio : radios) {
            EXPECT_FALSE(radio->text(QAccessible::Name).isEmpty());
            auto* widget = qobject_cast<QWidget*>(radio->object());
            // The state bit adds 0 or 1, so the sum is the number of chosen radio buttons.
            checked += radio->state().checked;
            // The chosen button alone is in the Tab order and the others are reached by arrow
            // keys, so Tab passes the group in one step.
            EXPECT_EQ(bool(widget->focusPolicy() & Qt::TabFocus), bool(radio->state().checked))
                << name.toStdString() << ": " << radio->text(QAccessible::Name).toStdString();
        }
        EXPECT_EQ(checked, 1) << name.toStdString();
    };

    readInEveryLanguage(QStringLiteral("Home"));

    // New Label: its number fields' step buttons are named in the language in force.
    press(Qt::Key_N, Qt::ControlModifier);
    ASSERT_TRUE(dialogShown(QStringLiteral("New Label")));
    auto* sizes = RootNavigator::instance().top()->findChild<EditCanvasInfoWidget*>();
    ASSERT_TRUE(spinUntil([sizes] { return !sizes->isLoading(); }, std::chrono::seconds(20)));
    readInEveryLanguage(QStringLiteral("New Label"));
    switchTo(SupportedLanguage::german);
    // The expected name joins the German pattern with the field's own name. If the pattern fell
    // back to English both sides would still agree, so the next check rules out the English word.
    EXPECT_EQ(nameOf(sizes->widthField()->plusButton()),
              translateWithArgs(QStringLiteral("Increase %s"), {sizes->widthField()->lineEdit()->accessibleName()}));
    EXPECT_FALSE(nameOf(sizes->widthField()->plusButton()).contains(QStringLiteral("Increase")));
    switchTo(SupportedLanguage::english);
    QTest::mouseClick(sizes->createButton(), Qt::LeftButton, {}, sizes->createButton()->rect().center());
    ASSERT_TRUE(
        spinUntil([this] { return visibleEditor() != nullptr && openDialogs() == 0; }, std::chrono::seconds(20)));
    EditMainScreen* screen = visibleEditor();
    ASSERT_TRUE(spinUntil([&] { return QApplication::focusWidget() == canvasOf(screen); }));

    // A text item: typing in its content field, the field alone reports the focus.
    press(Qt::Key_T);
    ASSERT_TRUE(spinUntil([&] {
        QPointer<QWidget> field = screen->tab().canvasManager()->textContentField;
        // The field itself must have the focus here, not a child of it, since its own interface is
        // examined next.
        return field && QApplication::focusWidget() == field;
    }));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Q7"));
    settle();
    QList<QAccessibleInterface*> focused;
    collectFocused(windowAccessible(), focused);
    // A canvas or panel reporting the focus along with the field would make this more than one,
    // and a reader could not tell where typing goes.
    ASSERT_EQ(focused.size(), 1);
    EXPECT_EQ(focused[0]->object(), QApplication::focusWidget());
    EXPECT_EQ(focused[0]->role(), QAccessible::EditableText);
    EXPECT_EQ(focused[0]->text(QAccessible::Name), translate(QStringLiteral("Content")));
    readInEveryLanguage(QStringLiteral("Editor, Text panel"));

    // A Tab round of the editor stops on controls only: never on the window or a page.
    canvasOf(screen)->setFocus();
    QList<QWidget*> stops;
    // The loop ends when a stop comes up a second time; the limit of 300 only bounds a round that
    // does not close.
    for (int i = 0; i < 300; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* now = QApplication::focusWidget();
        ASSERT_NE(now, nullptr);
        if (stops.contains(now)) {
            break;
        }
        stops << now;
    }
    // A round that closed after one or two stops would leave the loop below with almost nothing to
    // check.
    EXPECT_GT(stops.size(), 10);
    for (QWidget* stop : stops) {
        EXPECT_TRUE(stop != window_ && !isFocusScope(stop))
            << "Tab stops on " << stop->metaObject()->className() << " \"" << nameOf(stop).toStdString() << "\"";
    }

    // The font pop-over offline, in each language: inside the window, framed, a dialog named after
    // its field, its error read and its retry holding the keyboard; Escape gives the keyboard back.
    // (The text panel is made anew in each language, so the pop-over is opened in each.)
    for (SupportedLanguage language : sample) {
        switchTo(language);
        const QString where = QStringLiteral("Font pop-over [%1]").arg(SupportedLanguageExt::code(language));
        auto* fontField = screen->findChild<FormCustomDropdown*>(QStringLiteral("FontField"));
        ASSERT_NE(fontField, nullptr);
        // Return is pressed on the field just found, because the switch of language has replaced
        // the panel and with it the earlier field.
        fontField->setFocus();
        press(Qt::Key_Return);
        FormPopover* fonts = fontField->popover();
        ASSERT_NE(fonts, nullptr);
        DefaultErrorTipWidget* error = nullptr;
        ASSERT_TRUE(spinUntil(
            [&] {
                // The error appears only after the request has failed, and the retry link has to
                // have taken the focus as well, so both are waited for.
                error = fonts->findChild<DefaultErrorTipWidget*>();
                return error != nullptr && QApplication::focusWidget() == error->tip()->retryLink();
            },
            std::chrono::seconds(20)))
            << where.toStdString();
        settle();
        EXPECT_EQ(fonts->parentWidget(), window_);
        // The pop-over is a child of the window, so its geometry is in the window's coordinates
        // and can be compared with the window's own rectangle.
        EXPECT_TRUE(window_->rect().contains(fonts->geometry()))
            << where.toStdString() << ": " << fonts->geometry().x() << "+" << fonts->width();
        QAccessibleInterface* dialog = findAccessible(windowAccessible(), QAccessible::Dialog, nameOf(fontField));
        ASSERT_NE(dialog, nullptr) << where.toStdString();
        // Searched below the dialog and not below the window, so the message and the link must
        // belong to this pop-over.
        EXPECT_NE(findAccessible(dialog, QAccessible::StaticText, error->tip()->text()), nullptr);
        EXPECT_NE(findAccessible(dialog, QAccessible::Link, translate(QStringLiteral("Try Again"))), nullptr);
        collectTreeFaults(windowAccessible(), where, faults);
        collectNameFaults(windowAccessible(), where, englishOnlyWords(AppLocalizations::current().table()), faults);
        press(Qt::Key_Escape);
        EXPECT_EQ(fontField->popover(), nullptr);
        EXPECT_EQ(QApplication::focusWidget(), fontField);
    }
    switchTo(SupportedLanguage::english);

    // The Image Editor of a new picture: the crop ratios are radio buttons, the rotate button named
    // in the language in force.
    canvasOf(screen)->setFocus();
    press(Qt::Key_P);
    ASSERT_TRUE(dialogShown(translate(QStringLiteral("Image Editor"))));
    auto* editorSide = RootNavigator::instance().top()->findChild<ImageCropSide*>();
    ASSERT_NE(editorSide, nullptr);
    expectChoiceGroup(translate(QStringLiteral("Crop Ratios")), 6);
    // The button is found by its object name, which does not change with the language, and then
    // compared by its translated name.
    EXPECT_EQ(nameOf(editorSide->findChild<QWidget*>(QStringLiteral("ImageCropRotate"))),
              translate(QStringLiteral("旋转")));
    auto* free = editorSide->findChild<QAbstractButton*>(QStringLiteral("ImageCropRatio_free"));
    ASSERT_NE(free, nullptr);
    free->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Right);
    auto* square = editorSide->findChild<QAbstractButton*>(QStringLiteral("ImageCropRatio_proportion_1_1"));
    EXPECT_EQ(QApplication::focusWidget(), square);
    // The arrow key moves the focus and chooses in one step, so no further key is needed to check
    // the square ratio.
    EXPECT_TRUE(square->isChecked());
    // Checked again after the move, because the single Tab stop has to follow the choice to the
    // new button.
    expectChoiceGroup(translate(QStringLiteral("Crop Ratios")), 6);
    readInEveryLanguage(QStringLiteral("Image Editor"));
    ASSERT_TRUE(closeTop());

    // The print preview: the print direction is a group of four radio buttons.
    canvasOf(screen)->setFocus();
    press(Qt::Key_P, Qt::ControlModifier);
    ASSERT_TRUE(dialogShown(translate(QStringLiteral("Print Preview"))));
    auto* preview = RootNavigator::instance().top()->findChild<PrintPreviewDialog*>();
    // The dialog is shown before its content is ready, so the direction buttons are examined only
    // in the normal state.
    ASSERT_TRUE(spinUntil([&] { return preview->bloc()->state().kind == PrintPreviewState::Kind::normal; },
                          std::chrono::seconds(20)));
    settle();
    expectChoiceGroup(translate(QStringLiteral("Print Direction")), 4);
    QAbstractButton* first = preview->directionButton(0);
    ASSERT_TRUE(tabTo(first));
    // Right goes from direction 0 to 90 degrees and Left back again. The bloc's state is awaited,
    // so the choice must arrive there and not merely tick a button.
    press(Qt::Key_Right);
    EXPECT_EQ(QApplication::focusWidget(), preview->directionButton(1));
    EXPECT_TRUE(spinUntil([&] { return preview->bloc()->state().direction == PDirectionType::d90; }));
    press(Qt::Key_Left);
    EXPECT_TRUE(spinUntil([&] { return preview->bloc()->state().direction == PDirectionType::d0; }));
    readInEveryLanguage(QStringLiteral("Print Preview"));
    ASSERT_TRUE(closeTop());

    // The picture page with a picture: its print effect and layout are tab lists whose tabs take
    // the keyboard.
    auto* home = window_->findChild<HomeScreen*>();
    // The picture page belongs to the home tab, while the editor's tab is the one in front, so the
    // home tab is selected first.
    tabs().add(MainTabTabTapped{tabs().state().tabs->at(0)});
    ASSERT_TRUE(spinUntil([&] { return tabs().state().selectedIndex == 0; }));
    // The entry is chosen by a direct call here; opening it from the keyboard is checked in the
    // audit of the editor and print flows.
    home->onEntrySelected(4);
    PictureScreen* pictures = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (pictures = home->findChild<PictureScreen*>()) && pictures->isVisible(); }));
    pictures->workspace()->dropZone()->setFocus();
    press(Qt::Key_Return);
    ASSERT_TRUE(spinUntil([&] { return !pictures->state()->isEmpty() && !pictures->state()->isLoadingValue(); },
                          std::chrono::seconds(20)));
    settle();
    // Two selectors go through the same checks: the presets of the print effect and the tabs of
    // the layout, each with three tabs.
    for (FormTabsSelector* options : {pictures->side()->effect()->presets(), pictures->side()->layoutTabs()->tabs()}) {
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(options);
        EXPECT_EQ(list->role(), QAccessible::PageTabList);
        EXPECT_FALSE(list->text(QAccessible::Name).isEmpty());
        ASSERT_EQ(list->childCount(), 3);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(list->child(i)->role(), QAccessible::PageTab);
            EXPECT_TRUE(list->child(i)->state().focusable);
        }
        // The selector's focus tab is the one Tab arrives at, and it has to be the selected one.
        ASSERT_TRUE(tabTo(options->focusTab()));
        EXPECT_TRUE(QAccessible::queryAccessibleInterface(options->focusTab())->state().selected);
        // The next tab, or the one before from the last.
        const int from = options->controller()->index();
        // From 0 the move goes to 1, from 1 to 2, and from the last, 2, back to 1. The test thus
        // works from any starting tab and does not rely on wrapping round.
        const int to = from + 1 < 3 ? from + 1 : from - 1;
        press(to > from ? Qt::Key_Right : Qt::Key_Left);
        EXPECT_TRUE(spinUntil([&] { return options->controller()->index() == to; }));
        // After the move the focus must be on the newly chosen tab, so focusTab() is asked again
        // and not remembered from before.
        EXPECT_EQ(QApplication::focusWidget(), options->focusTab());
        EXPECT_EQ(focusedName(), list->child(to)->text(QAccessible::Name));
    }
    readInEveryLanguage(QStringLiteral("Print Picture"));
    pictures->state()->close();
    // The shared picture session is disposed of and dropped in this order, as the task needs the
    // instance; later tests then start without the picture.
    await(PictureSessionManager::instance().dispose());
    PictureSessionManager::resetInstance();

    // The same line may be recorded more than once on a screen, so each is kept only once before
    // the list is printed.
    faults.removeDuplicates();
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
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
    // Fatal, because the last entry is fetched by its index, 23, below.
    ASSERT_EQ(languages->items().size(), 24);
    // Leaves 8 pixels free on each side: a window of 1440 by 810 gives an area of 1424 by 794 that
    // the list has to fit into.
    const QRect inside = window_->rect().adjusted(8, 8, -8, -8);
    EXPECT_TRUE(inside.contains(languages->geometry()))
        << languages->geometry().y() << "+" << languages->geometry().height();
    QScrollArea* scroller = languages->scroller();
    ASSERT_NE(scroller, nullptr);
    // An entry counts as shown only when the whole of it lies in the viewport. Mapping to the
    // viewport takes the scrolling into account, so an entry scrolled away gets a position
    // outside.
    auto shown = [scroller](QWidget* entry) {
        const QRect at(entry->mapTo(scroller->viewport(), QPoint(0, 0)), entry->size());
        return scroller->viewport()->rect().contains(at);
    };
    QWidget* first = languages->entryWidget(0);
    QWidget* last = languages->entryWidget(23);
    EXPECT_TRUE(shown(first));
    // With the first entry visible and the last one not, the list is known to be longer than its
    // frame, so the scrolling checked below is real.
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
    // The wrap has brought the list back to its start, so a notch downward, an angle of -120, must
    // give a value above 0. sendEvent delivers at once, so the bar can be read on the next line.
    QApplication::sendEvent(scroller->viewport(), &wheel);
    EXPECT_GT(scroller->verticalScrollBar()->value(), 0);
}

}  // namespace
}  // namespace qp::test
