// The UI kit's controls and dialogs used by keyboard and read by assistive technology.
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSet>
#include <QVBoxLayout>

#include "quillet_pro_pc/l10n/current_language.h"
#include "quillet_pro_pc/l10n/translate_keys.h"
#include "quillet_pro_pc/widgets/accessible_text.h"
#include "quillet_pro_pc/widgets/buttons/app_button.h"
#include "quillet_pro_pc/widgets/buttons/p_button.h"
#include "quillet_pro_pc/widgets/dialog/dialog_frame.h"
#include "quillet_pro_pc/widgets/switch/p_switch.h"
#include "widget_test_support.h"

namespace qp {
namespace {

using test::finish;

// Drives the controls as a keyboard user would: keys go to whichever widget holds the focus, never
// to a widget picked by the test, so a wrong tab order or a lost focus makes the test fail. What
// assistive technology sees is read through QAccessible. The helpers settle the event loop around
// each step, so that focus moves and closing dialogs have taken effect before the next check.
class KeyboardAccessTest : public test::HostWindowTest {
  protected:
    static QAccessibleInterface* accessible(QWidget* w) { return QAccessible::queryAccessibleInterface(w); }
    // Sends the key to the application's focus widget. A failed ASSERT leaves only this helper;
    // the calling test records the failure and goes on.
    static void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr) << "no widget has the keyboard focus";
        QTest::keyClick(target, key, modifiers);
        settle();
    }
    DialogRoute* top() {
        settle();
        return RootNavigator::instance().top();
    }
    // The scope itself counts as inside, which isAncestorOf alone would not report. No focus at
    // all gives false.
    bool focusInside(QWidget* scope) {
        QWidget* focus = QApplication::focusWidget();
        return focus && (focus == scope || scope->isAncestorOf(focus));
    }
};

TEST_F(KeyboardAccessTest, ControlsAreNamedButtonsThatTabReachesAndKeysPress) {
    // One counter per control, so a press that reaches the wrong control shows up; `disabled` has
    // to stay 0.
    int primary = 0, icon = 0, text = 0, disabled = 0, radio = 0;
    bool switched = false;
    auto* row = new QHBoxLayout(&window_);
    auto* first = AppButton::primary([&] { ++primary; }, QStringLiteral("Confirm"));
    AppButtonLightIconOptions iconOptions;
    // The icon button has no text, so its accessible name can come only from this tooltip.
    iconOptions.tooltip = QStringLiteral("Refresh");
    auto* iconOnly = AppButton::lightIconButton(
        QPixmap(16, 16), [&] { ++icon; }, iconOptions);
    auto* link = AppButton::textGreen([&] { ++text; }, QStringLiteral("Forget Password"));
    AppButtonPrimaryOptions off;
    off.enabled = false;
    auto* inactive = AppButton::primary([&] { ++disabled; }, QStringLiteral("Save"), off);
    // No callback is passed, and the table below expects such a mark to be reported as disabled
    // and to refuse the focus.
    auto* mark = PButton::primaryWithBorder(QStringLiteral("Connect"));
    auto* choice = AppButton::radio([&] { ++radio; }, false);
    auto* toggle = new SwitchRow(
        false, [&](bool v) { switched = v; }, QStringLiteral("Auto connect"));
    // The casts give the list one element type; from different pointer types it can't be deduced.
    // The order of the list is also the tab order checked below.
    for (QWidget* w : {static_cast<QWidget*>(first), static_cast<QWidget*>(iconOnly), static_cast<QWidget*>(link),
                       static_cast<QWidget*>(inactive), static_cast<QWidget*>(mark), static_cast<QWidget*>(choice),
                       static_cast<QWidget*>(toggle)}) {
        row->addWidget(w);
    }
    settle();

    struct Expect {
        QWidget* widget;
        QAccessible::Role role;
        QString name;
        // Serves two checks: the accessible state, and that the widget refuses the focus exactly
        // when it is disabled.
        bool disabled;
    };
    const Expect table[] = {
        {first, QAccessible::Button, QStringLiteral("Confirm"), false},
        {iconOnly, QAccessible::Button, QStringLiteral("Refresh"), false},  // named by its tooltip
        {link, QAccessible::Button, QStringLiteral("Forget Password"), false},
        {inactive, QAccessible::Button, QStringLiteral("Save"), true},
        {mark, QAccessible::Button, QStringLiteral("Connect"), true},  // a mark without action
        {choice, QAccessible::RadioButton, QString(), false},
        {toggle->switchView(), QAccessible::CheckBox, QStringLiteral("Auto connect"), false},
    };
    // For the switch row the table holds the inner switch view, since that is the part with the
    // role, the name and the focus.
    for (const Expect& e : table) {
        QAccessibleInterface* iface = accessible(e.widget);
        ASSERT_NE(iface, nullptr);
        EXPECT_EQ(iface->role(), e.role) << e.name.toStdString();
        EXPECT_EQ(iface->text(QAccessible::Name), e.name);
        EXPECT_EQ(iface->state().disabled, e.disabled) << e.name.toStdString();
        EXPECT_EQ(e.widget->focusPolicy() == Qt::NoFocus, e.disabled) << e.name.toStdString();
    }
    EXPECT_TRUE(accessible(choice)->state().checkable);
    EXPECT_FALSE(accessible(choice)->state().checked);
    // Changes the state from code and must not run the callback; the radio counter still has to be
    // 1 after the single key press below.
    choice->setSelected(true);
    EXPECT_TRUE(accessible(choice)->state().checked);
    EXPECT_FALSE(accessible(toggle->switchView())->state().checked);

    // Tab walks the controls that react, in order; Space and Return press them.
    first->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Space);
    press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), iconOnly);
    press(Qt::Key_Return);
    press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), link);
    // Key_Enter is the key on the number pad, a different key code from the Key_Return used above.
    press(Qt::Key_Enter);
    press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), choice);  // the disabled button and the mark are skipped
    press(Qt::Key_Space);
    press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), toggle->switchView());
    press(Qt::Key_Space);
    // Each live control was pressed once, so every counter is 1 except that of the disabled
    // button.
    EXPECT_EQ((std::vector<int>{primary, icon, text, disabled, radio}), (std::vector<int>{1, 1, 1, 0, 1}));
    EXPECT_TRUE(switched);

    // A held key repeats nothing; a shortcut chord is no press.
    first->setFocus(Qt::TabFocusReason);
    // The last argument marks the event as an auto-repeat. It is built by hand and sent directly
    // because QTest::keyClick only makes fresh presses.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), true);
    QApplication::sendEvent(first, &repeat);
    press(Qt::Key_Return, Qt::ControlModifier);
    // Still the 1 from the first Space: neither the repeat nor Ctrl+Return counted.
    EXPECT_EQ(primary, 1);

    // The press action of assistive technology, and nothing while disabled.
    accessible(first)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    accessible(inactive)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // One press by Space and one by the accessible action.
    EXPECT_EQ(primary, 2);
    EXPECT_EQ(disabled, 0);
    // Enabling has to restore both halves of what the table checked, the accessible state and the
    // focus policy, or the button would stay out of reach for Tab.
    inactive->setButtonEnabled(true);
    EXPECT_FALSE(accessible(inactive)->state().disabled);
    EXPECT_NE(inactive->focusPolicy(), Qt::NoFocus);
}

TEST_F(KeyboardAccessTest, GivenNamesFollowTheLanguage) {
    // The language is process-wide, so the current value is kept and put back at the end.
    const auto saved = CurrentLanguage::value();
    CurrentLanguage::set(SupportedLanguage::english);
    TranslationScope::setRootViewMounted(true);
    // The button is made a child of the window, since the event sent to the window below reaches
    // it by being passed on to child widgets.
    auto* close = AppButton::darkIconButton(
        QPixmap(16, 16), [] {}, {}, &window_);
    AccessibleDescriptor::of(close).name(translatedText(QStringLiteral("Close")));
    EXPECT_EQ(accessible(close)->text(QAccessible::Name), QStringLiteral("Close"));
    CurrentLanguage::set(SupportedLanguage::german);
    QEvent change(QEvent::LanguageChange);
    // Setting the language is followed by an explicit LanguageChange event; the name is read again
    // after it, without being assigned a second time.
    QApplication::sendEvent(&window_, &change);
    EXPECT_EQ(accessible(close)->text(QAccessible::Name), QStringLiteral("Schließen"));
    TranslationScope::setRootViewMounted(false);
    CurrentLanguage::set(saved);
}

// Escape closes a dialog if its barrier is dismissible, or if it has a title bar that shows a
// close button. The close button option alone has no effect without a title, as the last row of
// the table shows.
TEST_F(KeyboardAccessTest, EscapeDoesWhatTheCloseButtonOrTheBarrierDoes) {
    struct Case {
        const char* what;
        bool titled;
        bool barrierDismissible;
        bool showCloseButton;
        bool closes;
    };
    const Case cases[] = {
        {"dismissible, with close button", true, true, true, true},
        {"not dismissible, with close button", true, false, true, true},
        {"dismissible, without title bar", false, true, true, true},
        {"not dismissible, no close button", true, false, false, false},
        {"not dismissible, without title bar", false, false, true, false},
    };
    for (const Case& c : cases) {
        CustomDialogOptions options;
        options.barrierDismissible = c.barrierDismissible;
        options.showCloseButton = c.showCloseButton;
        if (c.titled) {
            options.title = QStringLiteral("Dialog");
        }
        auto result = PDialog::openCustomDialog(
            &window_, [](auto&, auto&) { return new QLabel("body"); }, options);
        DialogRoute* route = top();
        ASSERT_NE(route, nullptr) << c.what;
        // The dialog must take the focus by itself on opening, otherwise the Escape pressed next
        // would go to the window behind it.
        EXPECT_TRUE(focusInside(route)) << c.what;
        press(Qt::Key_Escape);
        // The result is done only once the route has closed, so it tells whether Escape had an
        // effect.
        EXPECT_EQ(result.isDone(), c.closes) << c.what;
        if (result.isDone()) {
            // Two levels: the outer value exists because the dialog has closed, the inner one is
            // empty because nobody picked a result.
            EXPECT_FALSE(result.value()->has_value()) << c.what;  // closed without a result
        } else {
            // A dialog that ignored Escape is removed by hand, or it would still lie under the one
            // of the next case.
            route->pop();
        }
        settle();
    }

    // A title bar the content builds itself, with its own close action: Escape runs that action.
    auto own = PDialog::showCustomDialog<int>(&window_, [](const DialogContext& dialog, const PageContext& page) {
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        PDialogAppBarOptions bar;
        bar.title = QStringLiteral("Sizes");
        // The context is captured by value, because the builder's reference parameter can't be
        // relied on once the builder has returned.
        bar.onClose = [dialog] { dialog.pop(5); };
        column->addWidget(new PDialogAppBar(dialog, page, bar));
        return content;
    });
    ASSERT_NE(top(), nullptr);
    // The title is found although it was set on a bar inside the content and not through the
    // dialog options.
    EXPECT_EQ(PDialog::shownTitle(top()), QStringLiteral("Sizes"));
    press(Qt::Key_Escape);
    // The 5 can come only from onClose, so Escape ran the bar's own action instead of closing
    // without a result.
    EXPECT_EQ(finish(own), 5);
}

TEST_F(KeyboardAccessTest, TabStaysInTheDialogAndTheFocusComesBackWhereItWas) {
    auto* column = new QVBoxLayout(&window_);
    auto* field = new QLineEdit(&window_);
    // Stands behind the dialog as a second focusable control: Tab must not reach it, and it must
    // not receive the focus in place of the field.
    auto* behind = AppButton::primary([] {}, QStringLiteral("Behind"));
    column->addWidget(field);
    column->addWidget(behind);
    settle();
    field->setFocus();
    // The focus may arrive only after the window is active. Without this wait the dialog could
    // open before the field has the focus and would have nothing to return it to.
    ASSERT_TRUE(test::spinUntil([field] { return field->hasFocus(); }));

    auto first = PDialog::openCustomDialog(&window_,
                                           [](auto&, auto&) {
                                               auto* content = new QWidget;
                                               auto* row = new QHBoxLayout(content);
                                               row->addWidget(AppButton::grey([] {}, QStringLiteral("Cancel")));
                                               row->addWidget(AppButton::primary([] {}, QStringLiteral("Confirm")));
                                               return content;
                                           },
                                           {.title = QStringLiteral("Settings")});
    DialogRoute* route = top();
    ASSERT_NE(route, nullptr);
    QAccessibleInterface* dialog = accessible(route);
    EXPECT_EQ(dialog->role(), QAccessible::Dialog);
    EXPECT_EQ(dialog->text(QAccessible::Name), QStringLiteral("Settings"));

    // Forwards and backwards the focus cycles through the close button and the two buttons.
    QSet<QWidget*> visited;
    // Three steps forwards, then three backwards. Each has to land on a control inside the dialog,
    // not on the dialog widget itself.
    for (int i = 0; i < 6; ++i) {
        press(i < 3 ? Qt::Key_Tab : Qt::Key_Backtab);
        EXPECT_TRUE(focusInside(route)) << i;
        EXPECT_NE(QApplication::focusWidget(), route) << i;
        visited.insert(QApplication::focusWidget());
    }
    // Six steps over three distinct widgets, so the focus wraps round; a control missing from the
    // chain would lower the number.
    EXPECT_EQ(visited.size(), 3);

    // A second dialog over it gives the focus back to the first, which gives it back to the field.
    auto second = PDialog::openCustomDialog(&window_, [](auto&, auto&) { return new QLabel("over"); },
                                            {.title = QStringLiteral("Tip")});
    DialogRoute* over = top();
    ASSERT_NE(over, route);
    press(Qt::Key_Escape);
    ASSERT_TRUE(second.isDone());
    // Escape closed only the upper dialog; the first is still open and has the focus again, so the
    // next Escape goes to it.
    EXPECT_TRUE(focusInside(route));
    press(Qt::Key_Escape);
    ASSERT_TRUE(first.isDone());
    // The focus returns to the field and not to the button beside it, although a second dialog had
    // opened and closed in between.
    EXPECT_EQ(QApplication::focusWidget(), field);

    // When the widget that had the focus is gone, the focus goes nowhere rather than to a dead one.
    auto third = PDialog::openCustomDialog(&window_, [](auto&, auto&) { return new QLabel("x"); },
                                           {.title = QStringLiteral("Tip")});
    ASSERT_NE(top(), nullptr);
    // Deleted while the third dialog is open, so the widget that should get the focus back no
    // longer exists when the dialog closes.
    delete field;
    press(Qt::Key_Escape);
    ASSERT_TRUE(third.isDone());
    // No substitute is chosen: the button is still there and could take the focus, but doesn't
    // receive it.
    EXPECT_EQ(QApplication::focusWidget(), nullptr);
}

}  // namespace
}  // namespace qp
