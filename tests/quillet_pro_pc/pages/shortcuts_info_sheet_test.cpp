// The shortcuts sheet lists the very definitions the key handlers use, in the sheet's order.
#include "quillet_pro_pc/pages/home_screen/shortcuts_info_sheet.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QCoreApplication>
#include <QLabel>

#include "../widgets/widget_test_support.h"
#include "quillet_pro_pc/core/navigation/app_navigator.h"

namespace qp::test {
namespace {

// Tests the shortcuts sheet at three levels: its rows as a screen reader hears them and as drawn
// key caps, the static function that orders the keys of a shortcut, and the dialog that carries
// the sheet. The first two tests need no host window. The dialog test goes through AppNavigator,
// whose content registration is static, so it registers the sheet first and clears the entry at
// the end.
TEST(ShortcutsInfoSheetTest, RowsInOrderWithTheirKeyCaps) {
    ShortcutsInfoSheet sheet;
    sheet.resize(816, 492);
    sheet.show();
    // Handles the events queued by show, so that the caps have been laid out before their x
    // positions are compared below.
    QCoreApplication::processEvents();
    const QList<QWidget*> rows = sheet.rows();
    // Stops here on a wrong count, because rows.at(22) further down needs a list at least that
    // long.
    ASSERT_EQ(rows.size(), 2 + 29);
    QStringList spoken;
    for (QWidget* row : rows) {
        QAccessibleInterface* item = QAccessible::queryAccessibleInterface(row);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->role(), QAccessible::ListItem);
        spoken.append(item->text(QAccessible::Name));
    }
    // Each name is the label, a comma and the keys: " + " joins keys held together, " / "
    // separates alternatives, as in "Delete, Backspace / Delete".
    const QStringList expected{
        QStringLiteral("Create, Ctrl + N"),
        QStringLiteral("Close label, Ctrl + W"),
        QStringLiteral("Save, Ctrl + S"),
        QStringLiteral("Save As, Ctrl + ⇧ + S"),
        QStringLiteral("Bold, Ctrl + B"),
        QStringLiteral("Italic, Ctrl + I"),
        QStringLiteral("Underline, Ctrl + U"),
        QStringLiteral("Reverse color, Ctrl + ⇧ + I"),
        QStringLiteral("Undo, Ctrl + Z"),
        QStringLiteral("Redo, Ctrl + ⇧ + Z"),
        QStringLiteral("Print, Ctrl + P"),
        QStringLiteral("Settings, Ctrl + K"),
        QStringLiteral("Text, T"),
        QStringLiteral("Two Code, Q"),
        QStringLiteral("One Code, O"),
        QStringLiteral("Date, D"),
        QStringLiteral("Border, B"),
        QStringLiteral("Material, M"),
        QStringLiteral("Picture, P"),
        QStringLiteral("Serial Number, S"),
        QStringLiteral("Shape, U"),
        QStringLiteral("Select All, Ctrl + A"),
        QStringLiteral("Delete, Backspace / Delete"),
        QStringLiteral("Raise, ↑"),
        QStringLiteral("Move down, ↓"),
        QStringLiteral("Shift Left, ←"),
        QStringLiteral("Shift Right, →"),
        QStringLiteral("Raise Quickly, ⇧ + ↑"),
        QStringLiteral("Move Down Quickly, ⇧ + ↓"),
        QStringLiteral("Shift Left Quickly, ⇧ + ←"),
        QStringLiteral("Shift Right Quickly, ⇧ + →"),
    };
    EXPECT_EQ(spoken, expected);

    // The "Delete" row draws two caps with "/" between them, Backspace first.
    QWidget* remove = rows.at(22);
    // The order of child objects says nothing about where they are drawn, so the x positions are
    // compared as well.
    const auto caps = remove->findChildren<KeyWidget*>();
    ASSERT_EQ(caps.size(), 2);
    EXPECT_LT(caps[0]->x(), caps[1]->x());
    EXPECT_EQ(caps[0]->accessibleName(), QStringLiteral("Backspace"));
    QStringList joiners;
    for (QLabel* label : remove->findChildren<QLabel*>()) {
        joiners.append(label->text());
    }
    EXPECT_TRUE(joiners.contains(QStringLiteral("/")));
}

TEST(ShortcutsInfoSheetTest, ModifiersComeFirstInTheirOwnOrder) {
    // Modifier flags form a bit set and keep no order: Shift is written first here, yet is
    // expected last before S.
    const KeySet all(Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier | Qt::ControlModifier, Qt::Key_S);
    EXPECT_EQ(ShortcutsInfoSheet::keysOf(all),
              (QList<Qt::Key>{Qt::Key_Control, Qt::Key_Meta, Qt::Key_Alt, Qt::Key_Shift, Qt::Key_S}));
    EXPECT_EQ(ShortcutsInfoSheet::keysOf(KeySet(Qt::ShiftModifier | Qt::ControlModifier, Qt::Key_Z)),
              (QList<Qt::Key>{Qt::Key_Control, Qt::Key_Shift, Qt::Key_Z}));
}

using ShortcutsDialogTest = HostWindowTest;

TEST_F(ShortcutsDialogTest, TheShortcutsDialogHoldsTheSheet) {
    ShortcutsInfoSheet::registerDialog();
    AppNavigator::showShortcutsInfoDialog(&window_);
    settle();
    DialogRoute* route = RootNavigator::instance().top();
    ASSERT_NE(route, nullptr);
    EXPECT_NE(route->findChild<ShortcutsInfoSheet*>(), nullptr);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(route)->text(QAccessible::Name), QStringLiteral("Shortcuts"));
    // Empties the static registration, which would otherwise outlast this test.
    AppNavigator::setDialogContent(AppDialog::shortcutsInfo, {});
}

}  // namespace
}  // namespace qp::test
