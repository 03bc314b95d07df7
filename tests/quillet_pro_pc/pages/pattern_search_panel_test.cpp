// The search history panel under a template search field, the field's rules and the shared
// library's search bar, driven by pointer and keyboard on the real widgets.
#include "quillet_pro_pc/pages/pattern_screen/pattern_search_panel.h"

#include <QAccessible>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "../persist/persist_fixture.h"
#include "../widgets/widget_test_support.h"
#include "quillet_pro_pc/core/navigation/app_navigator.h"
#include "quillet_pro_pc/pages/pattern_screen/pattern_search.h"
#include "quillet_pro_pc/widgets/buttons/app_button.h"
#include "quillet_pro_pc/widgets/text_field/app_text_field.h"
#include "quillet_pro_pc/widgets/toast/app_toast.h"

namespace qp::test {
namespace {

// Drives a template search field in a real window and checks what clicks and keys do to the panel
// below it. A tap or the Down key opens the panel, which the tests reach through the static
// PatternSearchPanel::open() and openHost(). Enter or a history entry then sets the keyword in
// PatternSearchState and puts the text into PatternSearchHistory. Both are static, like the
// storage instance, so the fixture starts each test from a reset state. Closing and storing may
// finish after the event that caused them, so the tests spin until the result shows.
TEST(PatternSearchPanelGeometryTest, WidthAndHeight) {
    // The numbers fit a field's left edge, its width and the window's width: 900 - 500 leaves 400,
    // and 20 stay free at the right, which gives 380.
    EXPECT_EQ(PatternSearchPanel::widthFor(500, 600, 900), 380);
    // Here 700 - 500 - 20 = 180 would be free, but the width stops at a floor of 320. A field
    // narrower than that, like the 250 below, sets the width itself.
    EXPECT_EQ(PatternSearchPanel::widthFor(500, 600, 700), 320);
    EXPECT_EQ(PatternSearchPanel::widthFor(500, 250, 700), 250);
    EXPECT_EQ(PatternSearchPanel::widthFor(0, 250, 2000), 250);
    EXPECT_EQ(PatternSearchPanel::heightFor(0), 80);
    // 48 plus 36 per row: one row gives 84 and twelve give 480. A thirteenth would make 516, so
    // the height is capped. The empty history has its own height of 80 instead of a bare 48.
    EXPECT_EQ(PatternSearchPanel::heightFor(1), 84);
    EXPECT_EQ(PatternSearchPanel::heightFor(12), 480);
    EXPECT_EQ(PatternSearchPanel::heightFor(13), 480);
}

class PatternSearchPanelTest : public HostWindowTest {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        // The storage instance outlives a test, so it is dropped before init opens a settings file
        // in this test's own directory.
        StorageService::resetInstance();
        awaitSafe(StorageService::instance().init(dir_.filePath(QStringLiteral("settings.ini"))));
        PatternSearchState::resetForTests();
        SharedPatternSearchBar::resetLastLocale();
        AppNavigator::setRootContext(&window_);
        window_.resize(900, 700);
        settle();
    }
    void TearDown() override {
        // The field goes while the navigator root and the storage are still in place. field_ is
        // null when nothing was placed or the widget is already gone, and deleting null does
        // nothing.
        delete field_;
        settle();
        AppNavigator::setRootContext(nullptr);
        PatternSearchState::resetForTests();
        StorageService::resetInstance();
    }
    // Returns the concrete type, so a test can call members of SharedPatternSearchBar, while
    // field_ keeps it as a PatternSearchField for the teardown. The explicit show() is needed
    // because Qt hides a widget when its parent is set.
    template <typename Field = PatternSearchField>
    Field* place(QRect geometry, Field* field) {
        field_ = field;
        field->setParent(&window_);
        field->setGeometry(geometry);
        field->show();
        settle();
        return field;
    }
    static void tapField(PatternSearchField* field) {
        QWidget* editor = field->field()->editor();
        QTest::mouseClick(editor, Qt::LeftButton, {}, editor->rect().center());
        settle();
    }
    // Takes the list in the order the panel shows it. Since add() puts its text at the front, the
    // entries are added from the back: {"tea", "50x30"} stores "50x30" first and "tea" second.
    static void history(const QStringList& newestFirst) {
        for (auto it = newestFirst.crbegin(); it != newestFirst.crend(); ++it) {
            awaitSafe(PatternSearchHistory::add(*it));
        }
    }
    static bool panelGone() {
        return spinUntil([] {
            // A widget given to deleteLater() is destroyed by its DeferredDelete event, which
            // processEvents() alone may leave in the queue, so it is delivered here on each round.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return PatternSearchPanel::open() == nullptr;
        });
    }

    QTemporaryDir dir_;
    QPointer<PatternSearchField> field_;
};

TEST_F(PatternSearchPanelTest, OpensOnceBelowTheFieldAndTypingGoesOnInTheField) {
    history({QStringLiteral("tea"), QStringLiteral("50x30")});
    auto* field = place(QRect(500, 40, 600, 32), new PatternSearchField(PatternDataType::listLocalMine, 0));
    tapField(field);
    // The second tap must find the open panel and add no second host to the window, which the
    // count below checks.
    tapField(field);
    ASSERT_NE(PatternSearchPanel::open(), nullptr);
    EXPECT_EQ(window_.findChildren<PatternSearchPanelHost*>().size(), 1);

    PatternSearchPanel* panel = PatternSearchPanel::open();
    // The panel starts 12 below the field, at y 84, and is 48 + 2 * 36 = 120 high for two entries.
    // Its width is 900 - 500 - 20 = 380, although the field itself is 600 wide.
    EXPECT_EQ(panel->geometry(), QRect(500, 40 + 32 + 12, 380, 48 + 2 * 36));
    EXPECT_EQ(panel->history(), (QStringList{QStringLiteral("tea"), QStringLiteral("50x30")}));
    // 20 high in a field of 32 leaves 6 above and below, hence y 46. The right edge stays 7 inside
    // the field: 1100 - 27 + 20 = 1093.
    EXPECT_EQ(PatternSearchPanel::openHost()->clearButton()->geometry(), QRect(500 + 600 - 27, 46, 20, 20));

    // The field is left uncovered: typing and clicks reach it.
    ASSERT_TRUE(spinUntil([&] { return field->focusNode()->hasFocus(); }));
    QTest::keyClicks(field->field()->lineEdit(), QStringLiteral("ab"));
    EXPECT_EQ(field->controller()->text(), QStringLiteral("ab"));
    // The centre of the field. childAt() gives the topmost child at that point, so a host lying
    // over the field would be found here instead of one of the field's own widgets.
    QWidget* underPointer = window_.childAt(800, 56);
    EXPECT_TRUE(underPointer && field->isAncestorOf(underPointer));

    // A narrower window narrows the panel once the window has been measured again.
    window_.resize(700, 700);
    // 700 - 500 - 20 = 180 is below the floor, so the panel takes 320.
    ASSERT_TRUE(spinUntil([&] { return panel->width() == 320; }));

    // A click outside the field closes the panel.
    QTest::mouseClick(PatternSearchPanel::openHost(), Qt::LeftButton, {}, QPoint(20, 600));
    EXPECT_TRUE(panelGone());
}

TEST_F(PatternSearchPanelTest, EnterWithThePanelOpenAppliesOnceAndClosesIt) {
    auto* field = place(QRect(20, 40, 400, 32), new PatternSearchField(PatternDataType::listCloudMine, 0));
    // Counts how often the search is applied. Field and panel both take part in handling Enter,
    // and together they must raise the revision once.
    QSignalSpy revisions(&PatternSearchState::revision(), &ObservableBase::changed);
    tapField(field);
    ASSERT_NE(PatternSearchPanel::open(), nullptr);
    QTest::keyClicks(field->field()->lineEdit(), QStringLiteral("  tea "));
    QTest::keyClick(field->field()->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(panelGone());
    ASSERT_TRUE(spinUntil([] { return !PatternSearchState::keywordOf(PatternDataType::listCloudMine, 0).isEmpty(); }));
    EXPECT_EQ(PatternSearchState::keywordOf(PatternDataType::listCloudMine, 0), QStringLiteral("tea"));
    EXPECT_EQ(PatternSearchHistory::load(), QStringList{QStringLiteral("tea")});
    EXPECT_EQ(revisions.count(), 1);

    // Without a panel, Enter records and applies directly; a blank text is refused.
    field->controller()->setText(QStringLiteral("label"));
    field->submitSearch();
    EXPECT_EQ(PatternSearchState::keywordOf(PatternDataType::listCloudMine, 0), QStringLiteral("label"));
    ASSERT_TRUE(spinUntil([] { return PatternSearchHistory::load().size() == 2; }));
    field->controller()->setText(QStringLiteral("   "));  // emptied: the search ends
    EXPECT_EQ(PatternSearchState::keywordOf(PatternDataType::listCloudMine, 0), QString());
    // Read after the text was emptied, because ending the search may raise the revision as well.
    // From here a blank submit must change neither the revision nor the history.
    const int before = PatternSearchState::revision().value();
    field->submitSearch();
    EXPECT_EQ(PatternSearchState::revision().value(), before);
    EXPECT_EQ(PatternSearchHistory::load().size(), 2);
}

TEST_F(PatternSearchPanelTest, HistoryEntriesApplyAndManagementModeDeletesOneOrAll) {
    history({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    auto* field = place(QRect(20, 40, 400, 32), new PatternSearchField(PatternDataType::listLocalMine, 0));
    tapField(field);
    PatternSearchPanel* panel = PatternSearchPanel::open();
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(panel->rows().size(), 3);

    click(panel->trashButton());
    EXPECT_TRUE(panel->managementMode());
    // Rows count from 0 with the newest first, so this deletes "b". Deleting leaves the panel in
    // management mode, and its height follows the remaining two rows.
    click(panel->rowDeleteButton(1));
    ASSERT_TRUE(spinUntil([&] { return panel->history().size() == 2; }));
    EXPECT_EQ(panel->history(), (QStringList{QStringLiteral("a"), QStringLiteral("c")}));
    EXPECT_TRUE(panel->managementMode());
    EXPECT_EQ(panel->height(), 48 + 2 * 36);

    // "Delete All" asks first: no keeps everything, yes empties the history.
    click(panel->deleteAllButton());
    ASSERT_NE(RootNavigator::instance().top(), nullptr);
    click(RootNavigator::instance().top()->findChild<AppButton*>(QStringLiteral("cancelButton")));
    settle();
    EXPECT_EQ(panel->history().size(), 2);
    click(panel->deleteAllButton());
    // The dialog is looked up again through top(), since the one that was cancelled above is
    // closed.
    click(RootNavigator::instance().top()->findChild<AppButton*>(QStringLiteral("confirmButton")));
    ASSERT_TRUE(spinUntil([&] { return panel->history().isEmpty(); }));
    EXPECT_EQ(PatternSearchHistory::load(), QStringList());
    EXPECT_EQ(panel->height(), 80);
    EXPECT_TRUE(panel->managementMode());
    click(panel->doneButton());
    EXPECT_FALSE(panel->managementMode());
    // With nothing to manage the trash does nothing.
    click(panel->trashButton());
    EXPECT_FALSE(panel->managementMode());
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(panel->trashButton())->state().disabled);
}

TEST_F(PatternSearchPanelTest, KeyboardMovesThroughTheHistoryAndAppliesAnEntry) {
    history({QStringLiteral("first"), QStringLiteral("second")});
    auto* field = place(QRect(20, 40, 400, 32), new PatternSearchField(PatternDataType::listLocalMine, 0));
    field->field()->editor()->setFocus();
    QTest::keyClick(field->field()->editor(), Qt::Key_Down);  // opens
    ASSERT_NE(PatternSearchPanel::open(), nullptr);
    settle();
    // The first Down opened the panel and left the focus in the field; this second one moves it to
    // the first row.
    QTest::keyClick(field->field()->editor(), Qt::Key_Down);  // into the list
    PatternSearchPanel* panel = PatternSearchPanel::open();
    EXPECT_EQ(QApplication::focusWidget(), panel->rows().at(0));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(panel->rows().at(0))->text(QAccessible::Name),
              QStringLiteral("first"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(panelGone());
    EXPECT_EQ(field->controller()->text(), QStringLiteral("second"));
    EXPECT_EQ(PatternSearchState::keywordOf(PatternDataType::listLocalMine, 0), QStringLiteral("second"));
    // The applied entry moves to the front instead of being stored twice.
    EXPECT_EQ(PatternSearchHistory::load(), (QStringList{QStringLiteral("second"), QStringLiteral("first")}));

    // Escape closes the panel with the focus back in the field.
    QTest::keyClick(field->field()->editor(), Qt::Key_Down);
    ASSERT_NE(PatternSearchPanel::open(), nullptr);
    settle();
    QTest::keyClick(field->field()->editor(), Qt::Key_Down);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(panelGone());
    EXPECT_TRUE(field->focusNode()->hasFocus());
}

TEST_F(PatternSearchPanelTest, SharedBarShowsTheLibrarySearchAndItsClearButtonEndsIt) {
    // Set before the bar exists, so the bar has to take up a running search when it is created,
    // not just follow later changes.
    PatternSearchState::setKeyword(PatternDataType::listCloudShare, 0, QStringLiteral("tea"));
    auto* bar = place(QRect(20, 40, 400, 32), new SharedPatternSearchBar());
    EXPECT_TRUE(bar->searching());
    EXPECT_EQ(bar->controller()->text(), QStringLiteral("tea"));

    // A search applied elsewhere (another category's page, the panel) shows in the bar.
    PatternSearchState::setKeyword(PatternDataType::listCloudShare, 9, QStringLiteral("coffee"));
    EXPECT_EQ(bar->controller()->text(), QStringLiteral("coffee"));

    tapField(bar);
    ASSERT_NE(PatternSearchPanel::openHost(), nullptr);
    // Read after the tap, so the check below counts the clear button alone: one click empties text
    // and keyword with a single revision.
    const int before = PatternSearchState::revision().value();
    click(PatternSearchPanel::openHost()->clearButton());
    EXPECT_EQ(bar->controller()->text(), QString());
    EXPECT_EQ(PatternSearchState::keywordOf(PatternDataType::listCloudShare, 0), QString());
    EXPECT_EQ(PatternSearchState::revision().value(), before + 1);
    EXPECT_FALSE(bar->searching());
}

TEST_F(PatternSearchPanelTest, ALanguageSwitchEndsTheSharedSearch) {
    auto* bar = place(QRect(20, 40, 400, 32), new SharedPatternSearchBar());
    PatternSearchState::setKeyword(PatternDataType::listCloudShare, 0, QStringLiteral("tea"));
    // A default-constructed QLocale copies the current default, which is put back right after the
    // event. sendEvent() returns once the bar has handled it, so the bar still sees German.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German));
    QEvent change(QEvent::LanguageChange);
    QApplication::sendEvent(bar, &change);
    QLocale::setDefault(before);
    EXPECT_EQ(PatternSearchState::keywordOf(PatternDataType::listCloudShare, 0), QString());
    EXPECT_EQ(bar->controller()->text(), QString());
}

}  // namespace
}  // namespace qp::test
