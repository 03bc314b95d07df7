/*
 * Checks a button that tells a tap from a long press and repeats during the hold, and a detector
 * that triggers after twenty taps in close succession. Mouse events come from QTest while time
 * comes from a manual clock, so holds and pauses are exact and take no real waiting. The callbacks
 * write into the fixtures, and the tests compare those records with the time advanced.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLabel>
#include <QStyleHints>
#include <QTest>
#include <vector>

#include "fluxon_component/timing/timer_source.h"
#include "ui_kit/gesture/repeated_tap_detector.h"
#include "ui_kit/gesture/tap_and_long_press_button.h"

namespace qp {
namespace {

// Read from the platform's style hints, so the tests hold for whatever delay is set there.
int holdDelay() { return QGuiApplication::styleHints()->mousePressAndHoldInterval(); }

class TapAndLongPressTest : public ::testing::Test {
  protected:
    TapAndLongPressTest() : scope_(clock_) {
        button_ = std::make_unique<TapAndLongPressButton>(new QLabel("+"),
                                                          [this](TapAndLongPressType type) { calls_.push_back(type); });
        button_->resize(40, 40);
        button_->show();
    }

    // The clock and its scope come before the button, so they are in place when it is created and
    // outlive it.
    ManualTimerSource clock_;
    ScopedTimerSource scope_;
    std::unique_ptr<TapAndLongPressButton> button_;
    std::vector<TapAndLongPressType> calls_;
};

TEST_F(TapAndLongPressTest, TapCallsOnceWithTap) {
    // The clock does not move between press and release, so the hold delay cannot run out.
    QTest::mouseClick(button_.get(), Qt::LeftButton, {}, QPoint(20, 20));
    ASSERT_EQ(calls_.size(), 1u);
    EXPECT_EQ(calls_[0], TapAndLongPressType::tap);
    EXPECT_EQ(button_->cursor().shape(), Qt::PointingHandCursor);
}

TEST_F(TapAndLongPressTest, HoldingRepeatsEvery100msUntilRelease) {
    QTest::mousePress(button_.get(), Qt::LeftButton, {}, QPoint(20, 20));
    clock_.advance(holdDelay() - 1);
    EXPECT_TRUE(calls_.empty());
    clock_.advance(1);  // the long press is recognised: first call at once
    ASSERT_EQ(calls_.size(), 1u);
    clock_.advance(1050);
    // One call when the press is recognised plus ten whole periods of 100 in 1050 ms make 11.
    EXPECT_EQ(calls_.size(), 11u);
    for (auto type : calls_) {
        EXPECT_EQ(type, TapAndLongPressType::longPress);
    }
    // Moving during the hold changes nothing; release stops the repeat and is no tap.
    QTest::mouseMove(button_.get(), QPoint(100, 100));
    QTest::mouseRelease(button_.get(), Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_FALSE(button_->isRepeating());
    clock_.advance(1000);
    EXPECT_EQ(calls_.size(), 11u);
}

TEST_F(TapAndLongPressTest, DisablingStopsTheRepeatAtOnceAndIgnoresInput) {
    QTest::mousePress(button_.get(), Qt::LeftButton, {}, QPoint(20, 20));
    clock_.advance(holdDelay() + 250);
    // Calls come at 0, 100 and 200 ms after the hold delay; the remaining 50 ms bring none.
    ASSERT_EQ(calls_.size(), 3u);
    button_->setEnabled(false);
    EXPECT_FALSE(button_->isRepeating());
    clock_.advance(1000);
    EXPECT_EQ(calls_.size(), 3u);
    QTest::mouseRelease(button_.get(), Qt::LeftButton, {}, QPoint(20, 20));

    QTest::mouseClick(button_.get(), Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mousePress(button_.get(), Qt::LeftButton, {}, QPoint(20, 20));
    clock_.advance(holdDelay() + 500);
    QTest::mouseRelease(button_.get(), Qt::LeftButton, {}, QPoint(20, 20));
    // Covers the release of the interrupted hold as well as the click and the full hold on the
    // disabled button.
    EXPECT_EQ(calls_.size(), 3u);
    EXPECT_NE(button_->cursor().shape(), Qt::PointingHandCursor);
}

TEST_F(TapAndLongPressTest, DestroyingWhileRepeatingStopsTheTimer) {
    QTest::mousePress(button_.get(), Qt::LeftButton, {}, QPoint(20, 20));
    clock_.advance(holdDelay() + 100);
    // Taken before the button goes; calls_ belongs to the fixture, so a late call would still be
    // counted.
    const auto before = calls_.size();
    button_.reset();
    clock_.advance(1000);
    EXPECT_EQ(calls_.size(), before);
}

class RepeatedTapTest : public ::testing::Test {
  protected:
    RepeatedTapTest() : scope_(clock_), detector_(new QLabel("logo"), [this] { ++triggered_; }) {
        detector_.resize(60, 30);
        detector_.show();
    }
    void tap() { QTest::mouseClick(&detector_, Qt::LeftButton, {}, QPoint(5, 5)); }

    ManualTimerSource clock_;
    ScopedTimerSource scope_;
    RepeatedTapDetector detector_;
    int triggered_ = 0;
};

TEST_F(RepeatedTapTest, TwentyTapsWithinTheWindowTriggerOnce) {
    for (int i = 0; i < 19; ++i) {
        tap();
        // One millisecond short of the window. The 19 pauses add up to 56981 ms, so the window
        // must start anew with each tap rather than run from the first.
        clock_.advance(2999);
    }
    EXPECT_EQ(triggered_, 0);
    EXPECT_EQ(detector_.count(), 19);
    tap();
    EXPECT_EQ(triggered_, 1);
    EXPECT_EQ(detector_.count(), 0);
    // A reset still pending from the finished series could otherwise clear the next count.
    EXPECT_FALSE(detector_.hasPendingReset());
    tap();  // the 21st starts a new count
    EXPECT_EQ(detector_.count(), 1);
    EXPECT_EQ(triggered_, 1);
}

TEST_F(RepeatedTapTest, APauseLongerThanTheWindowResets) {
    for (int i = 0; i < 19; ++i) {
        tap();
    }
    clock_.advance(3000);
    EXPECT_EQ(detector_.count(), 0);
    // The twentieth tap in all, but the first since the reset, so it must not trigger.
    tap();
    EXPECT_EQ(triggered_, 0);
    EXPECT_EQ(detector_.count(), 1);
}

}  // namespace
}  // namespace qp

#include <QAccessible>
#include <QAccessibleActionInterface>

namespace qp {
namespace {

TEST_F(TapAndLongPressTest, PresentsItselfAsAButtonWithTapAndLongPressActions) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(button_.get());
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::Button);
    auto* actions = iface->actionInterface();
    ASSERT_NE(actions, nullptr);
    EXPECT_EQ(actions->actionNames(), (QStringList{QAccessibleActionInterface::pressAction(), "longPress"}));
    actions->doAction("longPress");
    actions->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(calls_, (std::vector<TapAndLongPressType>{TapAndLongPressType::longPress, TapAndLongPressType::tap}));
    button_->setEnabled(false);
    // Disabling takes the long press off the list, while the press action stays and the state
    // tells that it is disabled.
    EXPECT_EQ(actions->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
    EXPECT_TRUE(iface->state().disabled);
}

}  // namespace
}  // namespace qp
