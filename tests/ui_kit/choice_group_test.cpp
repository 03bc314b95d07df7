// A group of buttons of which one is chosen, as assistive technology and the keyboard meet it.
#include "ui_kit/accessibility/choice_group.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QHBoxLayout>
#include <QTest>
#include <QToolButton>

namespace qp {
namespace {

// The fixture plays the owner of the choice: a click only reports its index through chosen_, and
// choose() sets which button is checked.
class ChoiceGroupTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto* row = new QHBoxLayout(&window_);
        auto* line = new QHBoxLayout(&group_);
        row->addWidget(&before_);
        row->addWidget(&group_);
        for (int i = 0; i < 4; ++i) {
            auto* button = new QToolButton(&group_);
            button->setText(QStringLiteral("%1°").arg(i * 90));
            button->setAccessibleName(button->text());
            button->setCheckable(true);
            // setChecked() does not emit clicked, so choose() leaves chosen_ alone and chosen_
            // shows only what clicks have done.
            QObject::connect(button, &QToolButton::clicked, [this, i] { chosen_ = i; });
            line->addWidget(button);
            buttons_ << button;
        }
        choose(0);
        new ChoiceGroup(&group_, buttons_, [] { return QStringLiteral("Print Direction"); });
        // A plain QWidget starts with NoFocus, which would keep it out of the Tab chain.
        before_.setFocusPolicy(Qt::StrongFocus);
        window_.show();
        // Without an active window QApplication::focusWidget() is null and the focus checks would
        // have nothing to see.
        QApplication::setActiveWindow(&window_);
    }

    // The owner's state: it checks the chosen button.
    void choose(int index) {
        // Every button is set, since tool buttons are not exclusive by default. Going from 0 to 2,
        // button 0 is cleared before button 2 is set, so for a moment none is checked.
        for (int i = 0; i < buttons_.size(); ++i) {
            buttons_[i]->setChecked(i == index);
        }
    }
    // Null when nothing has the focus and also when the focused widget is not a button.
    QAbstractButton* focus() const { return qobject_cast<QAbstractButton*>(QApplication::focusWidget()); }

    // The layout makes before_ and group_ children of window_. Declared after it, they are
    // destroyed first and leave its child list, so window_ does not try to delete them.
    QWidget window_;
    QWidget before_;
    QWidget group_;
    QList<QAbstractButton*> buttons_;
    int chosen_ = -1;
};

TEST_F(ChoiceGroupTest, IsANamedGroupOfRadioButtonsWithOneTabStop) {
    QAccessibleInterface* group = QAccessible::queryAccessibleInterface(&group_);
    EXPECT_EQ(group->role(), QAccessible::Grouping);
    EXPECT_EQ(group->text(QAccessible::Name), QStringLiteral("Print Direction"));
    ASSERT_EQ(group->childCount(), 4);
    for (int i = 0; i < 4; ++i) {
        QAccessibleInterface* radio = group->child(i);
        EXPECT_EQ(radio->role(), QAccessible::RadioButton) << i;
        EXPECT_EQ(radio->text(QAccessible::Name), QStringLiteral("%1°").arg(i * 90));
        EXPECT_TRUE(radio->state().checkable);
        EXPECT_EQ(radio->state().checked, i == 0) << i;
        EXPECT_EQ(bool(buttons_[i]->focusPolicy() & Qt::TabFocus), i == 0) << i;
    }
    // The owner's choice moves the Tab stop.
    choose(2);
    EXPECT_TRUE(group->child(2)->state().checked);
    EXPECT_TRUE(buttons_[2]->focusPolicy() & Qt::TabFocus);
    EXPECT_FALSE(buttons_[0]->focusPolicy() & Qt::TabFocus);
    // The press action chooses as a click does.
    group->child(3)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // Only the clicked handlers write chosen_, so the action must have made button 3 emit clicked.
    EXPECT_EQ(chosen_, 3);
}

TEST_F(ChoiceGroupTest, TheArrowKeysChooseAndTakeTheKeyboardWrappingRoundMirroredRightToLeft) {
    const struct {
        Qt::LayoutDirection direction;
        Qt::Key key;
        int from;
        int to;
    } cases[] = {
        {Qt::LeftToRight, Qt::Key_Right, 0, 1}, {Qt::LeftToRight, Qt::Key_Left, 0, 3},
        {Qt::LeftToRight, Qt::Key_Down, 3, 0},  {Qt::LeftToRight, Qt::Key_Up, 2, 1},
        {Qt::LeftToRight, Qt::Key_End, 1, 3},   {Qt::LeftToRight, Qt::Key_Home, 2, 0},
        {Qt::RightToLeft, Qt::Key_Left, 0, 1},  {Qt::RightToLeft, Qt::Key_Right, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << " from " << c.from);
        window_.setLayoutDirection(c.direction);
        choose(c.from);
        buttons_[c.from]->setFocus(Qt::TabFocusReason);
        QTest::keyClick(buttons_[c.from], c.key);
        EXPECT_EQ(focus(), buttons_[c.to]);
        // chosen_ is not reset between cases, but neighbouring cases expect different indices (1,
        // 3, 0, 1, 3, 0, 1, 0), so a leftover value cannot pass.
        EXPECT_EQ(chosen_, c.to);
    }
    // Tab from the control before reaches the chosen button, and goes past the group from there.
    window_.setLayoutDirection(Qt::LeftToRight);
    choose(2);
    before_.setFocus(Qt::TabFocusReason);
    QTest::keyClick(&before_, Qt::Key_Tab);
    EXPECT_EQ(focus(), buttons_[2]);
    QTest::keyClick(buttons_[2], Qt::Key_Tab);
    // focus() may be null here, which passes too, as the list holds no null.
    EXPECT_FALSE(buttons_.contains(focus()));
}

}  // namespace
}  // namespace qp
