/*
 * Drives a MainTabBloc with events and checks the tab list, the selected index and the change
 * count that come out. The fixture's run() adds one event and turns the event loop until the bloc
 * is idle, so an assertion after it reads the settled state. The fixture also records the change
 * count of each emitted state, which lets tests tell an ignored event from one that emitted an
 * unchanged list. Tabs are compared by pointer to show whether a record was kept or replaced.
 */
#include "quillet_pro_pc/core/main_tab/main_tab_bloc.h"

#include <gtest/gtest.h>

#include "support/event_loop.h"

namespace qp::test {
namespace {

// With no arguments both ids stay empty, which is how the tests make a new, unsaved label. Each
// call builds a separate record, so pointer equality tells which of two tabs with the same id is
// open.
std::shared_ptr<AppTabLabelData> labelTab(QString localId = {}, QString cloudId = {}, QString name = {}) {
    PatternData data;
    data.localId = std::move(localId);
    data.cloudId = std::move(cloudId);
    data.name = std::move(name);
    return std::make_shared<AppTabLabelData>(EnterEditType::localMinePattern, data, nullptr);
}

class MainTabBlocTest : public ::testing::Test {
  protected:
    // The bloc is already built when this body runs, so counts_ holds the states emitted
    // afterwards and not the initial one.
    MainTabBlocTest() {
        QObject::connect(&bloc_, &MainTabBloc::stateChanged,
                         [this](const MainTabState& s) { counts_.append(s.changeCount); });
    }
    // Adds the event and waits until the holder is idle (select waits 50 ms).
    void run(MainTabEvent event) {
        bloc_.add(std::move(event));
        EXPECT_TRUE(spinUntil([this] { return bloc_.isIdle(); }));
    }
    // Refers to the list of the current state. Fetch it again after each run(), because an event
    // can put another list or other records in its place.
    const AppTabList& tabs() const { return *bloc_.state().tabs; }
    AppTabPtr selected() const { return tabs().at(bloc_.state().selectedIndex); }
    // Home plus `n` label tabs with the given one selected.
    QList<std::shared_ptr<AppTabLabelData>> open(int n) {
        // Local ids run from "1" to "n", so list[i] sits at position i + 1 behind Home. Nothing is
        // tapped here, so the tab opened last ends up selected.
        QList<std::shared_ptr<AppTabLabelData>> list;
        for (int i = 0; i < n; ++i) {
            list.append(labelTab(QString::number(i + 1)));
            run(MainTabCreateLabelTab{list.last()});
        }
        return list;
    }

    MainTabBloc bloc_;
    QList<int> counts_;
};

TEST_F(MainTabBlocTest, StartsWithHomeOnly) {
    EXPECT_EQ(bloc_.state().kind, MainTabState::Kind::MainTabInitial);
    ASSERT_EQ(tabs().size(), 1);
    EXPECT_EQ(tabs()[0]->type(), AppTabType::home);
    EXPECT_EQ(bloc_.state().changeCount, 0);
    EXPECT_EQ(bloc_.state().selectedIndex, 0);
}

TEST_F(MainTabBlocTest, OpeningMatchesByTrimmedLocalIdThenCloudId) {
    auto a = labelTab(QStringLiteral("L1"), QStringLiteral("C1"), QStringLiteral("A"));
    run(MainTabCreateLabelTab{a});
    EXPECT_EQ(tabs().size(), 2);
    EXPECT_EQ(selected(), a);

    // Home is selected first, so finding `a` selected afterwards proves that the repeated opening
    // moved the selection.
    run(MainTabTabTapped{tabs()[0]});
    // Same local id: the open tab is selected and keeps its template.
    run(MainTabCreateLabelTab{labelTab(QStringLiteral("L1"), {}, QStringLiteral("other"))});
    EXPECT_EQ(tabs().size(), 2);
    EXPECT_EQ(selected(), a);
    EXPECT_EQ(std::static_pointer_cast<AppTabLabelData>(selected())->patternData.name, QStringLiteral("A"));

    // A tab without local id matches by cloud id.
    auto cloud = labelTab(QStringLiteral("  "), QStringLiteral("C9"));
    // The blank local id trims to nothing, so C9 decides the match. The count of 3 is Home, `a`
    // and this tab.
    run(MainTabCreateLabelTab{cloud});
    run(MainTabCreateLabelTab{labelTab(QString(), QStringLiteral("C9"))});
    EXPECT_EQ(tabs().size(), 3);
    EXPECT_EQ(selected(), cloud);

    // New labels never match each other.
    run(MainTabCreateLabelTab{labelTab()});
    run(MainTabCreateLabelTab{labelTab()});
    EXPECT_EQ(tabs().size(), 5);

    // Positions count Home as 0, and -1 means no match.
    EXPECT_EQ(bloc_.state().findLabelTabWithLocalId(QStringLiteral("L1")), 1);
    EXPECT_EQ(bloc_.state().findLabelTabWithCloudId(QStringLiteral("C9")), 2);
    EXPECT_EQ(bloc_.state().findLabelTabWithLocalId(QStringLiteral("L2")), -1);
}

TEST_F(MainTabBlocTest, CloseSelectsByTheRuleOfTheNextPosition) {
    struct Case {
        int labels;
        int selected;  // position before closing
        int closed;
        int expected;  // position after closing
    };
    // When the selected tab is closed, the expected position equals (closed + 1) modulo the tabs
    // left, Home included: 3 % 3 = 0, 2 % 4 = 2, 4 % 3 = 1 and 2 % 1 = 0.
    const Case cases[] = {
        {3, 2, 2, 0},  // Home A B C, B selected, close B: Home
        {4, 1, 1, 2},  // Home A B C D, A selected, close A: C
        {3, 3, 3, 1},  // Home A B C, C selected, close C: A
        {1, 1, 1, 0},  // Home A, close A: Home
        {3, 3, 1, 2},  // closing before the selection keeps the same tab
        {3, 1, 3, 1},  // closing after it changes nothing
    };
    for (const Case& c : cases) {
        // A fresh bloc for each case keeps positions from depending on the case before.
        MainTabBloc bloc;
        auto runOn = [&bloc](MainTabEvent e) {
            bloc.add(std::move(e));
            EXPECT_TRUE(spinUntil([&bloc] { return bloc.isIdle(); }));
        };
        for (int i = 0; i < c.labels; ++i) {
            runOn(MainTabCreateLabelTab{labelTab(QString::number(i))});
        }
        const AppTabPtr keep = bloc.state().tabs->at(c.selected);
        runOn(MainTabTabTapped{keep});
        ASSERT_EQ(bloc.state().selectedIndex, c.selected);
        runOn(MainTabCloseTab{bloc.state().tabs->at(c.closed)});
        EXPECT_EQ(bloc.state().selectedIndex, c.expected)
            << c.labels << " labels, selected " << c.selected << ", closed " << c.closed;
        // If the selected tab was the one closed, `keep` is no longer in the list and there is
        // nothing to compare.
        if (c.closed != c.selected) {
            EXPECT_EQ(bloc.state().tabs->at(bloc.state().selectedIndex), keep);
        }
    }
    EXPECT_EQ(MainTabBloc::selectionAfterClose(2, 2, 3), 0);
}

TEST_F(MainTabBlocTest, HomeAndUnknownTabsAreNeverClosed) {
    open(1);
    // An unchanged number of recorded states shows that the events were dropped, not answered with
    // an equal state.
    const int before = counts_.size();
    run(MainTabCloseTab{tabs()[0]});
    run(MainTabCloseTab{labelTab(QStringLiteral("x"))});
    run(MainTabTabTapped{labelTab(QStringLiteral("y"))});
    EXPECT_EQ(tabs().size(), 2);
    EXPECT_EQ(counts_.size(), before);
}

TEST_F(MainTabBlocTest, UpdateReplacesTheTemplateKeepingTheTabId) {
    auto tabsOpen = open(2);
    // Taken before the update, since the record at this position is replaced and only the id
    // carries over.
    const QString id = tabsOpen[0]->tabID();
    PatternData saved;
    saved.localId = QStringLiteral("1");
    saved.name = QStringLiteral("Renamed");
    run(UpdateLabelTabData{id, saved, nullptr});
    auto* updated = dynamic_cast<AppTabLabelData*>(tabs()[1].get());
    ASSERT_NE(updated, nullptr);
    EXPECT_NE(tabs()[1], tabsOpen[0]);  // a new record
    EXPECT_EQ(updated->tabID(), id);
    EXPECT_EQ(updated->patternData.name, QStringLiteral("Renamed"));
    EXPECT_NE(updated->fileMenuController, tabsOpen[0]->fileMenuController);
    const int before = counts_.size();
    run(UpdateLabelTabData{tabs()[0]->tabID(), saved, nullptr});  // Home is no label tab
    run(UpdateLabelTabData{QStringLiteral("missing"), saved, nullptr});
    EXPECT_EQ(counts_.size(), before);
}

TEST_F(MainTabBlocTest, CloseAllLeavesHomeSelectedWithOneStatePerTab) {
    open(3);
    const int before = counts_.size();
    run(MainTabCloseAllTab{});
    EXPECT_EQ(tabs().size(), 1);
    EXPECT_EQ(bloc_.state().selectedIndex, 0);
    // Three label tabs close one by one, giving three states.
    EXPECT_EQ(counts_.size() - before, 3);
}

TEST_F(MainTabBlocTest, ChangeCountAlwaysGrows) {
    open(3);
    run(MainTabTabTapped{tabs()[1]});
    run(MainTabCloseAllTab{});
    // Three openings, one tap and three closings emit states; this bound keeps the loop below from
    // passing on an empty list.
    ASSERT_GE(counts_.size(), 6);
    for (int i = 1; i < counts_.size(); ++i) {
        EXPECT_EQ(counts_[i], counts_[i - 1] + 1);
    }
}

TEST_F(MainTabBlocTest, SelectingAwayFromALabelTabClosesItsFileMenu) {
    // The opened tab is selected, so tapping Home moves the selection away from it.
    auto list = open(1);
    list[0]->fileMenuController->show();
    run(MainTabTabTapped{tabs()[0]});
    EXPECT_FALSE(list[0]->fileMenuController->isShowing());
    EXPECT_EQ(bloc_.state().fileMenuController(list[0]->tabID()), list[0]->fileMenuController);
    EXPECT_THROW(bloc_.state().fileMenuController(QStringLiteral("none")), std::out_of_range);
}

}  // namespace
}  // namespace qp::test
