// List families: in-place replacement, reconciliation of two lists, trimming and joining.
#include "fluxon_component/extensions/kw_list.h"

#include <gtest/gtest.h>

#include <QString>
#include <string>
#include <vector>

namespace qp {
namespace {

// Checks replacing a list element in place, reconciling two lists, shortening a list and joining
// with separators. Reconciling walks the receiver in order and pairs each element with the first
// free equal one on the other side, so duplicates are counted and not merged. Shortening relies on
// Qt's implicit sharing: a list that is short enough comes back as the same data, and copying
// happens on a later write.
TEST(ListKWTest, ReplaceFirstMatchInPlace) {
    QList<int> list{1, 2, 3, 2};
    QList<int>& same = ListKW::kwReplaceElementByCondition(
        list, [](int v) { return v == 2; }, 9);
    // The addresses are compared because an equal copy would pass a comparison of values.
    EXPECT_EQ(&same, &list);
    EXPECT_EQ(list, (QList<int>{1, 9, 3, 2}));
    // When nothing matches, the list stays unchanged and the replacement is not appended.
    ListKW::kwReplaceElementByCondition(
        list, [](int v) { return v > 100; }, 0);
    EXPECT_EQ(list, (QList<int>{1, 9, 3, 2}));
}

TEST(ListKWTest, DiffWithPairsEachOtherElementOnce) {
    const auto eq = [](int a, int b) { return a == b; };
    struct Case {
        const char* name;
        QList<int> self;
        QList<int> other;
        ListDiffResult<int> expected;
    } const cases[] = {
        {"duplicate on the receiver side", {1, 1}, {1}, {{1}, {}, {{1, 1}}}},
        {"duplicate on the other side", {1}, {1, 1}, {{}, {1}, {{1, 1}}}},
        {"both sides duplicated", {1, 1}, {1, 1}, {{}, {}, {{1, 1}, {1, 1}}}},
        {"disjoint", {1, 2}, {3, 4}, {{1, 2}, {3, 4}, {}}},
        {"empty receiver", {}, {5, 6}, {{}, {5, 6}, {}}},
        {"empty other", {5, 6}, {}, {{5, 6}, {}, {}}},
        {"order of finds", {3, 9, 1}, {1, 2, 3}, {{9}, {2}, {{3, 3}, {1, 1}}}},
    };
    for (const auto& c : cases) {
        // In the last row 3 pairs with 3, 9 finds nothing and 1 pairs with 1. Matches therefore
        // follow the receiver's order, and the unpaired 2 remains on the other side.
        EXPECT_EQ(ListKW::kwDiffWith(c.self, c.other, eq), c.expected) << c.name;
    }
}

TEST(ListKWTest, DiffWithLooksPastTakenElementsAndMixesTypes) {
    struct Local {
        QString name;
        int version;
        // This equality serves the comparisons of results below; the pairing itself uses only the
        // predicate passed in.
        bool operator==(const Local&) const = default;
    };
    // Local rows against server ids: "a" matches the first free id with the same name.
    const QList<Local> local{{"a", 1}, {"a", 2}, {"b", 1}, {"c", 1}};
    const QList<std::string> server{"a", "c", "a", "d"};
    // The first "a" takes index 0. The second must skip that taken entry and pass "c" to reach
    // index 2, and the later "c" still finds index 1 free. Stopping at the first equal but taken
    // entry would lose the second pair.
    const auto result = ListKW::kwDiffWith(
        local, server, [](const Local& l, const std::string& s) { return l.name.toStdString() == s; });
    EXPECT_EQ(result.onlyInThis, (QList<Local>{{"b", 1}}));
    EXPECT_EQ(result.onlyInOther, (QList<std::string>{"d"}));
    // A wrong size stops the test here, before the indexing below could run past the end.
    ASSERT_EQ(result.matched.size(), 3);
    EXPECT_EQ(result.matched[0], (MyTuple<Local, std::string>{{"a", 1}, "a"}));
    EXPECT_EQ(result.matched[1], (MyTuple<Local, std::string>{{"a", 2}, "a"}));
    EXPECT_EQ(result.matched[2], (MyTuple<Local, std::string>{{"c", 1}, "c"}));
}

TEST(ListKWTest, TailorListKeepsTheSameListWhenShortEnough) {
    const QList<int> list{1, 2, 3, 4, 5};
    for (qsizetype n : {5, 6, 100}) {
        const QList<int> kept = ListKW::kwTailorList(list, n);
        EXPECT_TRUE(ListKW::isSameList(kept, list)) << n;
        // Equal data pointers show that no elements were copied; constData() is used because it
        // does not detach a shared list.
        EXPECT_EQ(kept.constData(), list.constData()) << n;
    }
    const QList<int> cut = ListKW::kwTailorList(list, 3);
    EXPECT_EQ(cut, (QList<int>{1, 2, 3}));
    EXPECT_FALSE(ListKW::isSameList(cut, list));
    // A length of zero or less gives an empty list and not an error.
    EXPECT_TRUE(ListKW::kwTailorList(list, 0).isEmpty());
    EXPECT_TRUE(ListKW::kwTailorList(list, -2).isEmpty());
    EXPECT_EQ(list.size(), 5);

    // "The same list" is shared data: writing through the result detaches it, the receiver stays.
    QList<int> kept = ListKW::kwTailorList(list, 5);
    kept[0] = 42;
    EXPECT_EQ(list[0], 1);
}

TEST(IterableKWTest, SuperJoinPutsTheSeparatorBetweenNeighbours) {
    const QString s = QStringLiteral("s");
    struct Case {
        QList<QString> input;
        QList<QString> expected;
    } const cases[] = {
        {{}, {}},
        {{"a"}, {"a"}},
        {{"a", "b"}, {"a", "s", "b"}},
        {{"a", "b", "c"}, {"a", "s", "b", "s", "c"}},
    };
    for (const auto& c : cases) {
        // n elements get n - 1 separators, so an empty list and a single element get none, and no
        // separator stands at either end.
        EXPECT_EQ(IterableKW::superJoin(c.input, s), c.expected);
    }
    // The input may be another container, here a std::vector, while the result is a QList.
    EXPECT_EQ(IterableKW::superJoin(std::vector<int>{1, 2, 3}, 0), (QList<int>{1, 0, 2, 0, 3}));
}

}  // namespace
}  // namespace qp
