// Template search: the keyword of each list, the stored history and matching rows by name or size.
#include "quillet_pro_pc/pages/pattern_screen/pattern_search.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "../persist/persist_fixture.h"

namespace qp::test {
namespace {

// Checks template search without widgets, in three layers: the keyword of each list, the stored
// history and the matching of a row against a query. The keyword state is static and tells its
// listeners of a change through a revision counter, so its fixture resets it before and after each
// test. The history goes through the storage service to a settings file, which the tests also read
// back through a QSettings of their own. The matcher works on a row, a query and a unit; without a
// given unit it takes the stored one.
class PatternSearchStateTest : public ::testing::Test {
  protected:
    void SetUp() override { PatternSearchState::resetForTests(); }
    void TearDown() override { PatternSearchState::resetForTests(); }
};

TEST_F(PatternSearchStateTest, OwnListsKeepOneKeywordEachAndTheLibraryOneForAllCategories) {
    using T = PatternDataType;
    // Stored without the outer spaces, so keywordOf() gives "50x30". The other own list, asked
    // below, stays empty.
    PatternSearchState::setKeyword(T::listLocalMine, 0, QStringLiteral("  50x30 "));
    PatternSearchState::setKeyword(T::listCloudShare, 17, QStringLiteral(" tea "));
    EXPECT_EQ(PatternSearchState::keywordOf(T::listLocalMine, 0), QStringLiteral("50x30"));
    EXPECT_EQ(PatternSearchState::keywordOf(T::listCloudMine, 0), QString());
    // One search across the library: every category sees the keyword set on one of them.
    EXPECT_EQ(PatternSearchState::keywordOf(T::listCloudShare, 0), QStringLiteral("tea"));
    EXPECT_EQ(PatternSearchState::keywordOf(T::listCloudShare, 42), QStringLiteral("tea"));

    // A blank keyword counts as none: it is trimmed to an empty text, which ends the search of
    // this list.
    PatternSearchState::setKeyword(T::listLocalMine, 0, QStringLiteral("   "));
    EXPECT_EQ(PatternSearchState::keywordOf(T::listLocalMine, 0), QString());

    PatternSearchState::clear();
    EXPECT_EQ(PatternSearchState::keywordOf(T::listCloudShare, 17), QString());
}

TEST_F(PatternSearchStateTest, RevisionRisesOnEverySetKeywordAndNeverOnReset) {
    using T = PatternDataType;
    QSignalSpy heard(&PatternSearchState::revision(), &ObservableBase::changed);
    PatternSearchState::setKeyword(T::listCloudMine, 0, QStringLiteral("label"));
    PatternSearchState::setKeyword(T::listCloudMine, 0, QStringLiteral("label"));  // unchanged, still heard
    PatternSearchState::setKeyword(T::listCloudShare, 3, QString());
    // The counter starts at 0 after the fixture's reset. All three calls count, the repeated
    // "label" and the empty keyword included, so a listener cannot take a new revision as proof of
    // a changed keyword.
    EXPECT_EQ(PatternSearchState::revision().value(), 3);
    EXPECT_EQ(heard.count(), 3);

    PatternSearchState::setKeyword(T::listCloudShare, 3, QStringLiteral("x"));
    // reset() empties the keyword silently: the one setKeyword above takes the counter from 3 to
    // 4, and the two resets leave it there.
    PatternSearchState::reset(T::listCloudMine, 0);
    PatternSearchState::reset(T::listCloudShare, 3);
    EXPECT_EQ(PatternSearchState::revision().value(), 4);
    EXPECT_EQ(PatternSearchState::keywordOf(T::listCloudMine, 0), QString());
    EXPECT_EQ(PatternSearchState::keywordOf(T::listCloudShare, 3), QString());

    // Unlike reset(), clear() is heard: it raises the counter to 5 although both keywords are
    // already empty.
    PatternSearchState::clear();
    EXPECT_EQ(PatternSearchState::revision().value(), 5);
}

class PatternSearchHistoryTest : public PersistFixture {
  protected:
    void SetUp() override {
        // The base fixture has to be set up before initStorage() can open the settings file.
        PersistFixture::SetUp();
        initStorage();
    }
    // What a new reader of the settings file finds.
    QStringList storedOnDisk() {
        QSettings file(settingsPath(), QSettings::IniFormat);
        // A missing key reads as an invalid QVariant, which toStringList() turns into an empty
        // list. A cleared history and one that was never written therefore look the same here.
        return file.value(PatternSearchHistory::storageKey()).toStringList();
    }
};

TEST_F(PatternSearchHistoryTest, AddTrimsMovesToTheFrontAndComparesCaseSensitively) {
    EXPECT_EQ(PatternSearchHistory::load(), QStringList());
    awaitSafe(PatternSearchHistory::add(QStringLiteral("  shelf  ")));
    awaitSafe(PatternSearchHistory::add(QStringLiteral("50x30")));
    awaitSafe(PatternSearchHistory::add(QStringLiteral("Shelf")));
    // The list grows as [shelf], [50x30, shelf], [Shelf, 50x30, shelf]. This repeat takes the old
    // "shelf" out and puts it in front, while "Shelf" stays, because case makes it another entry.
    const QStringList afterRepeat = awaitSafe(PatternSearchHistory::add(QStringLiteral("shelf")));
    const QStringList expected{QStringLiteral("shelf"), QStringLiteral("Shelf"), QStringLiteral("50x30")};
    EXPECT_EQ(afterRepeat, expected);
    EXPECT_EQ(PatternSearchHistory::load(), expected);
    EXPECT_EQ(storedOnDisk(), expected);

    // Blank texts write nothing and give the stored list.
    EXPECT_EQ(awaitSafe(PatternSearchHistory::add(QStringLiteral("   "))), expected);
    EXPECT_EQ(storedOnDisk(), expected);
}

TEST_F(PatternSearchHistoryTest, KeepsTheNewestFiftyAndRemovesOrClearsEntries) {
    QStringList last;
    // One more than the limit of 50: adding q51 pushes out q1, so the list runs from q51 down to
    // q2.
    for (int i = 1; i <= 51; ++i) {
        last = awaitSafe(PatternSearchHistory::add(QStringLiteral("q%1").arg(i)));
    }
    ASSERT_EQ(last.size(), 50);
    EXPECT_EQ(last.first(), QStringLiteral("q51"));
    EXPECT_EQ(last.last(), QStringLiteral("q2"));  // the first one added is gone
    EXPECT_EQ(storedOnDisk(), last);

    const QStringList removed = awaitSafe(PatternSearchHistory::remove(QStringLiteral("q30")));
    EXPECT_EQ(removed.size(), 49);
    EXPECT_FALSE(removed.contains(QStringLiteral("q30")));
    EXPECT_EQ(PatternSearchHistory::load(), removed);

    awaitSafe(PatternSearchHistory::clear());
    EXPECT_EQ(PatternSearchHistory::load(), QStringList());
    EXPECT_EQ(storedOnDisk(), QStringList());
}

TEST_F(PatternSearchHistoryTest, AnUnreadableStoreGivesAnEmptyHistoryAndTheChangedList) {
    StorageService::resetInstance();  // no settings file open
    EXPECT_EQ(PatternSearchHistory::load(), QStringList());
    // add() still gives the list as it would be with the new entry, but nothing is kept, so the
    // load() below is empty again. A caller cannot tell from the returned list that the entry was
    // stored.
    EXPECT_EQ(awaitSafe(PatternSearchHistory::add(QStringLiteral("tea"))), QStringList{QStringLiteral("tea")});
    EXPECT_EQ(PatternSearchHistory::load(), QStringList());
}

// Sizes are in millimetres whatever the display unit: in the inch cases below, a width of 50 is
// matched as 1.97.
PatternData row(const QString& name, double width, double height) {
    PatternData data;
    data.name = name;
    data.width = width;
    data.height = height;
    return data;
}

TEST(PatternSearchMatcherTest, MatchesByNameOrByTheSizeInTheDisplayUnit) {
    struct Case {
        const char* query;
        PatternData row;
        SupportedUnit unit;
        bool matches;
    };
    const SupportedUnit mm = SupportedUnit::mm;
    const SupportedUnit inch = SupportedUnit::inch;
    // The name is tried without regard to case, and a blank query matches any row. Otherwise the
    // numbers of the query are held against the sides: one number may fit either side, two must
    // fit different sides in either order, so "50 50" fails on 50 x 30. In inches the sides are
    // converted first: 50 / 25.4 = 1.97 and 30 / 25.4 = 1.18.
    const Case cases[] = {
        {"LABEL", row(QStringLiteral("my label 1"), 10, 10), mm, true},
        {"", row(QStringLiteral("anything"), 10, 10), mm, true},
        {"   ", row(QStringLiteral("anything"), 10, 10), mm, true},
        {"tea", row(QStringLiteral("my label 1"), 10, 10), mm, false},  // no number, no name match
        {"50", row(QStringLiteral("a"), 50, 30), mm, true},
        {"50", row(QStringLiteral("a"), 150, 30), mm, true},  // contained in "150"
        {"30*50", row(QStringLiteral("a"), 50, 30), mm, true},
        {"50 30", row(QStringLiteral("a"), 50, 30), mm, true},
        {"50 50", row(QStringLiteral("a"), 50, 30), mm, false},
        {"60x40x10", row(QStringLiteral("a"), 60, 40), mm, true},  // only the first two numbers count
        {"60x10x40", row(QStringLiteral("a"), 60, 40), mm, false},
        {"50.5", row(QStringLiteral("a"), 50.5, 20), mm, true},
        {"1.97", row(QStringLiteral("a"), 50, 20), inch, true},
        {"2", row(QStringLiteral("a"), 50, 30), inch, false},  // 1.97 and 1.18: not contained, 0.03 apart
        {"50", row(QStringLiteral("a"), 50, 30), inch, false},
        {"2", row(QStringLiteral("a"), 50.8, 30), inch, true},  // 50.8 mm is exactly 2 inches
    };
    for (const Case& c : cases) {
        // The message names query, size and unit, as the cases have no names of their own. The
        // printed size stays in millimetres for the inch cases too.
        EXPECT_EQ(PatternSearchMatcher::matches(c.row, QString::fromUtf8(c.query), c.unit), c.matches)
            << c.query << " against " << c.row.width << " x " << c.row.height << (c.unit == inch ? " (inch)" : " (mm)");
    }
    // A number takes one decimal point, so "1.5.2" splits into 1.5 and 2. Signs and exponents are
    // not part of a number: "-3e4" gives 3 and 4.
    EXPECT_EQ(PatternSearchMatcher::numbersOf(QStringLiteral("1.5.2 -3e4")),
              (QStringList{QStringLiteral("1.5"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")}));
}

TEST_F(PatternSearchHistoryTest, MatcherReadsTheStoredDisplayUnitAtEveryCall) {
    const PatternData fifty = row(QStringLiteral("a"), 50, 30);
    EXPECT_TRUE(PatternSearchMatcher::matches(fifty, QStringLiteral("50")));
    // With the unit stored as inch, the same row shows 1.97 x 1.18, and "50" no longer matches.
    // Nothing is restarted in between, so a unit cached by the matcher would fail here.
    awaitSafe(AppSettingStorageService::setCurrentUnit(SupportedUnit::inch));
    EXPECT_FALSE(PatternSearchMatcher::matches(fifty, QStringLiteral("50")));
    EXPECT_TRUE(PatternSearchMatcher::matches(fifty, QStringLiteral("1.97")));
}

}  // namespace
}  // namespace qp::test
