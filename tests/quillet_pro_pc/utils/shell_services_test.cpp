// The shared 1-second date ticker, the drop guard with its drop zones, and the input checks.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include "fluxon_component/timing/timer_source.h"
#include "quillet_pro_pc/utils/data_valid_check.h"
#include "quillet_pro_pc/utils/date_timer_service.h"
#include "quillet_pro_pc/utils/drop_target_guard.h"

namespace qp {
namespace {

// Puts the date ticker on a manual clock, so a test moves time by hand and waits for nothing.
class DateTimerServiceTest : public ::testing::Test {
  protected:
    // scope_ is built from clock_, so clock_ has to stay declared first. Members are destroyed in
    // reverse order, which ends the scope while its clock still exists.
    DateTimerServiceTest() : scope_(clock_) {}
    // The destructor body runs before the members go, so the static ticker state is cleared while
    // the manual clock is still in place. It also drops listeners that captured locals of the
    // finished test body.
    ~DateTimerServiceTest() override { DateTimerService::reset(); }
    ManualTimerSource clock_;
    ScopedTimerSource scope_;
};

TEST_F(DateTimerServiceTest, RunsExactlyWhileItHasListeners) {
    int ticks = 0;
    auto listener = DateTimerService::makeListener([&ticks] { ++ticks; });
    EXPECT_FALSE(DateTimerService::isRunning());
    DateTimerService::addListener(listener);
    DateTimerService::addListener(listener);  // the same object: one entry
    EXPECT_EQ(DateTimerService::listenerCount(), 1);
    EXPECT_TRUE(DateTimerService::isRunning());
    // The first tick is due a full 1000 ms after the first listener arrives: 999 ms gives none,
    // and 1 ms more gives one.
    clock_.advance(999);
    EXPECT_EQ(ticks, 0);
    clock_.advance(1);
    EXPECT_EQ(ticks, 1);
    // One long advance delivers each tick that falls within it: 3000 ms adds three, so 1 + 3 = 4.
    clock_.advance(3000);
    EXPECT_EQ(ticks, 4);
    DateTimerService::removeListener(listener);
    EXPECT_FALSE(DateTimerService::isRunning());
    clock_.advance(5000);
    EXPECT_EQ(ticks, 4);
    // Removing what is not there changes nothing; a new listener starts it again.
    DateTimerService::removeListener(listener);
    DateTimerService::addListener(listener);
    // The 5000 ms spent without listeners are not made up for. One new interval gives one tick, 4
    // + 1 = 5.
    clock_.advance(1000);
    EXPECT_EQ(ticks, 5);
}

TEST_F(DateTimerServiceTest, ListenersChangedDuringATickDoNotChangeThatTick) {
    QStringList calls;
    DateTimerService::Listener second;
    DateTimerService::Listener late = DateTimerService::makeListener([&calls] { calls << "late"; });
    // Captures by reference because second is assigned only further down; the lambda reads it when
    // the tick runs.
    auto first = DateTimerService::makeListener([&] {
        calls << "first";
        DateTimerService::removeListener(second);
        DateTimerService::addListener(late);
    });
    second = DateTimerService::makeListener([&calls] { calls << "second"; });
    DateTimerService::addListener(first);
    DateTimerService::addListener(second);
    clock_.advance(1000);
    // The first tick still calls second, although first has just removed it, and does not yet call
    // late. The next tick works with the changed list; removing second and adding late once more
    // has no effect there.
    EXPECT_EQ(calls, (QStringList{"first", "second"}));
    calls.clear();
    clock_.advance(1000);
    EXPECT_EQ(calls, (QStringList{"first", "late"}));

    // The last listener removing itself in its tick stops the ticker without harm.
    DateTimerService::reset();
    // Declared before the lambda so that the listener can name itself for its own removal.
    DateTimerService::Listener self;
    int runs = 0;
    self = DateTimerService::makeListener([&] {
        ++runs;
        DateTimerService::removeListener(self);
    });
    DateTimerService::addListener(self);
    clock_.advance(1000);
    // Carries out pending deleteLater calls, so an object released that way during the tick is
    // really gone before the clock moves on.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(DateTimerService::isRunning());
    clock_.advance(3000);
    EXPECT_EQ(runs, 1);
}

// The guard's state is static and shared between tests, hence the reset at both ends.
TEST(DropTargetGuardTest, OwnershipFollowsTheStackOfDropDialogs) {
    DropTargetGuard::reset();
    EXPECT_TRUE(DropTargetGuard::canAccept("home"));
    EXPECT_TRUE(DropTargetGuard::canAccept("anything"));
    int changes = 0;
    QObject watcher;
    DropTargetGuard::activeOwner().listen(&watcher, [&changes](const auto&) { ++changes; });

    auto releaseFonts = DropTargetGuard::push("fonts");
    EXPECT_FALSE(DropTargetGuard::canAccept("home"));
    EXPECT_TRUE(DropTargetGuard::canAccept("fonts"));
    auto releaseExcel = DropTargetGuard::push("excel");
    EXPECT_FALSE(DropTargetGuard::canAccept("fonts"));
    releaseExcel();
    EXPECT_EQ(DropTargetGuard::activeOwner().value(), QString("fonts"));
    releaseFonts();
    EXPECT_EQ(DropTargetGuard::activeOwner().value(), std::nullopt);
    // Two pushes and two releases each changed the owner: none to fonts, to excel, back to fonts,
    // back to none.
    EXPECT_EQ(changes, 4);

    // A second call gives nothing back, even when the same owner pushed again meanwhile.
    auto first = DropTargetGuard::push("fonts");
    first();
    auto again = DropTargetGuard::push("fonts");
    first();
    EXPECT_EQ(DropTargetGuard::activeOwner().value(), QString("fonts"));
    // A release after another zone took over leaves that zone in charge.
    auto other = DropTargetGuard::push("excel");
    // This entry now lies beneath excel, so releasing it must not disturb the top of the stack.
    again();
    EXPECT_EQ(DropTargetGuard::activeOwner().value(), QString("excel"));
    DropTargetGuard::reset();
}

TEST(DropTargetGuardTest, DropZonesTakeLocalFilesOnlyWhileTheyOwnDrops) {
    DropTargetGuard::reset();
    QWidget zone;
    zone.resize(100, 100);
    QList<DropItem> dropped;
    new FileDropArea(&zone, QStringLiteral("home"), [&dropped](const QList<DropItem>& files) { dropped = files; });
    // A plain QWidget refuses drops by default, so this shows that creating the area switched them
    // on.
    EXPECT_TRUE(zone.acceptDrops());

    // Sends the enter and the drop one after the other and returns whether each was accepted. The
    // drop is sent even after a refused enter, so the drop handler's own check is tested too.
    // sendEvent returns after delivery, so the local QMimeData lives long enough.
    auto drop = [&zone](const QList<QUrl>& urls) {
        QMimeData data;
        data.setUrls(urls);
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&zone, &enter);
        QDropEvent event(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&zone, &event);
        return std::make_pair(enter.isAccepted(), event.isAccepted());
    };
    const QList<QUrl> local{QUrl::fromLocalFile("/tmp/a.png"), QUrl::fromLocalFile("/tmp/b.pdf")};
    EXPECT_EQ(drop(local), std::make_pair(true, true));
    EXPECT_EQ(DropItemExt::paths(dropped), (QStringList{"/tmp/a.png", "/tmp/b.pdf"}));

    dropped.clear();
    // One remote URL turns down the whole drop; the local file beside it is not delivered alone.
    EXPECT_EQ(drop({QUrl::fromLocalFile("/tmp/a.png"), QUrl("https://example.com/x.png")}),
              std::make_pair(false, false));
    EXPECT_TRUE(dropped.isEmpty());

    auto release = DropTargetGuard::push("fontsDialog");
    EXPECT_EQ(drop(local), std::make_pair(false, false));
    EXPECT_TRUE(dropped.isEmpty());
    release();
    EXPECT_EQ(drop(local).second, true);
}

TEST(DataValidCheckTest, EmailAndNotEmpty) {
    // Pairs each text with its expected verdict. White space around an address is tolerated, while
    // a space or line break within it makes it invalid.
    const std::vector<std::pair<QString, bool>> emails{
        {"a@b.co", true},
        {"  first.last-1_x@mail.example-host.com \t", true},
        {"A9@B9.ORG", true},
        {"", false},
        {"   ", false},
        {"a@b.c", false},              // last label of one letter
        {"last.@example.com", false},  // local part ends with a dot
        {".first@example.com", false},
        {"a@-b.com", false},
        {"a@b-.com", false},
        {"a@b.c0m", false},
        {"a b@c.com", false},
        {"a@b.com\nx", false},
        {"a@@b.com", false},
        {"a@b", false},
    };
    for (const auto& [text, valid] : emails) {
        // The loop shares one check, so the text is added to the message to tell which entry
        // failed.
        EXPECT_EQ(DataValidCheck::isEmail(text), valid) << text.toStdString();
    }
    EXPECT_TRUE(DataValidCheck::isNotEmpty(" x "));
    EXPECT_FALSE(DataValidCheck::isNotEmpty(" \t\n"));
    EXPECT_FALSE(DataValidCheck::isNotEmpty(""));
}

}  // namespace
}  // namespace qp
