/*
 * Tests a value holder that tells its listeners about changes. Setting a value notifies when it
 * differs from the old one, while update and refresh notify without comparing. Listeners are
 * called inside the setter, so the tests can check results right away with no event loop.
 */
#include "fluxon_component/async/observable.h"

#include <gtest/gtest.h>

#include <QObject>
#include <QSignalSpy>
#include <memory>
#include <vector>

namespace qp {
namespace {

TEST(Observable, NotifiesOnlyOnRealChanges) {
    Observable<int> count(1);
    std::vector<int> seen;
    count.listen([&](const int& v) { seen.push_back(v); });
    // The signal is declared on the non-template base class; it fires alongside the typed
    // callbacks, here twice for the changes to 2 and 3.
    QSignalSpy spy(&count, &ObservableBase::changed);
    EXPECT_FALSE(count.setValue(1));
    EXPECT_TRUE(count.setValue(2));
    EXPECT_TRUE(count.setValue(3));
    EXPECT_FALSE(count.setValue(3));
    EXPECT_EQ(seen, (std::vector<int>{2, 3}));
    EXPECT_EQ(spy.count(), 2);
    EXPECT_EQ(count.value(), 3);
    EXPECT_EQ(count(), 3);
}

TEST(Observable, UpdateAndRefreshAlwaysNotify) {
    Observable<std::vector<int>> list;
    int notifications = 0;
    list.listen([&](const std::vector<int>&) { ++notifications; });
    list.update([](std::vector<int>& v) { v.push_back(1); });
    list.refresh();
    EXPECT_EQ(notifications, 2);
    EXPECT_EQ(list.value(), std::vector<int>{1});
}

// Has no operator==, so the holder cannot tell an equal value from a new one.
struct NoEquality {
    int v = 0;
};

TEST(Observable, TypesWithoutEqualityAlwaysNotify) {
    Observable<NoEquality> value;
    int notifications = 0;
    value.listen([&](const NoEquality&) { ++notifications; });
    value.setValue(NoEquality{});
    value.setValue(NoEquality{});
    EXPECT_EQ(notifications, 2);
}

TEST(Observable, ContextBoundListenerEndsWithItsContext) {
    Observable<int> value(0);
    int calls = 0;
    auto context = std::make_unique<QObject>();
    value.listen(context.get(), [&](const int&) { ++calls; });
    value.setValue(1);
    // Destroying the context ends the connection, so the set to 2 is not counted and the total
    // stays at 1.
    context.reset();
    value.setValue(2);
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace qp
