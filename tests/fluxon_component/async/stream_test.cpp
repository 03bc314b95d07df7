/*
 * Tests two event channels whose deliveries run from the event loop and not inside add(). The
 * single-consumer stream buffers events until someone listens or pulls with next(); the broadcast
 * stream hands an event to those listening when it was added and drops it if there are none.
 * Recorders turn values, errors and the end into text so that order can be compared. Since nothing
 * arrives inside add(), the tests spin the loop for expected events and wait a short window to
 * show that none come.
 */
#include "fluxon_component/async/stream.h"

#include <gtest/gtest.h>

#include <QObject>
#include <memory>
#include <string>
#include <vector>

#include "support/event_loop.h"

using namespace std::chrono_literals;

namespace qp {
namespace {

// An exception_ptr gives no access to its object, so it is rethrown here to read the message.
std::string errorText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    }
}

// Records every event of a listener as text.
struct Recorder {
    // The callbacks below store a pointer to this object, so it must stay in place and outlive the
    // deliveries.
    std::vector<std::string> events;
    std::function<void(const int&)> data() {
        return [this](const int& v) { events.push_back(std::to_string(v)); };
    }
    std::function<void(std::exception_ptr)> error() {
        return [this](std::exception_ptr e) { events.push_back("error:" + errorText(e)); };
    }
    std::function<void()> done() {
        return [this] { events.push_back("done"); };
    }
};

TEST(Stream, BuffersEverythingUntilListenedThenDeliversInOrder) {
    Stream<int> stream;
    stream.add(1);
    stream.addError(std::runtime_error("bad"));
    stream.add(2);
    stream.close();
    test::spinFor(5ms);  // a short window: nothing may be dropped while nobody listens
    Recorder rec;
    stream.listen(rec.data(), rec.error(), rec.done());
    // Listening alone delivers nothing, even with four events waiting in the buffer.
    EXPECT_TRUE(rec.events.empty()) << "delivery waits for the event loop";
    ASSERT_TRUE(test::spinUntil([&] { return rec.events.size() == 4; }));
    EXPECT_EQ(rec.events, (std::vector<std::string>{"1", "error:bad", "2", "done"}));
}

TEST(Stream, LiveEventsAreDeliveredOutsideAdd) {
    Stream<int> stream;
    Recorder rec;
    stream.listen(rec.data());
    stream.add(5);
    EXPECT_TRUE(rec.events.empty());
    ASSERT_TRUE(test::spinUntil([&] { return rec.events.size() == 1; }));
    EXPECT_EQ(rec.events[0], "5");
}

TEST(Stream, SecondConsumerAndAddAfterCloseAreStateErrors) {
    Stream<int> stream;
    stream.listen([](const int&) {});
    EXPECT_THROW(stream.listen([](const int&) {}), StateError);
    // Pulling counts as a consumer too, so it is refused while a listener holds the stream.
    EXPECT_THROW(stream.next(), StateError);
    stream.close();
    EXPECT_THROW(stream.add(1), StateError);
    stream.close();  // twice is fine
}

TEST(Stream, CancelStopsEvenQueuedEvents) {
    Stream<int> stream;
    Recorder rec;
    stream.add(1);
    stream.add(2);
    auto sub = stream.listen(rec.data(), {}, rec.done());
    EXPECT_TRUE(sub.isActive());
    sub.cancel();
    EXPECT_FALSE(sub.isActive());
    // Adding after the cancel is no error; the event is just not delivered, and neither is the
    // end.
    stream.add(3);
    stream.close();
    test::spinFor(5ms);  // a short window for a wrong delivery to show
    EXPECT_TRUE(rec.events.empty());
}

TEST(Stream, CancelFromInsideACallbackStopsTheRest) {
    Stream<int> stream;
    std::vector<int> seen;
    // Declared before listen() so that the callback can reach it. The assignment is complete
    // before the first call because delivery waits for the event loop.
    StreamSubscription sub;
    sub = stream.listen([&](const int& v) {
        seen.push_back(v);
        sub.cancel();
    });
    stream.add(1);
    stream.add(2);
    ASSERT_TRUE(test::spinUntil([&] { return !seen.empty(); }));
    test::spinFor(5ms);  // a short window for a wrong second delivery to show
    EXPECT_EQ(seen, std::vector<int>{1});
}

TEST(Stream, CancelOnErrorEndsTheSubscription) {
    Stream<int> stream;
    Recorder rec;
    // With this flag the error itself is still delivered, but the subscription ends with it, so
    // value 2 never reaches the recorder.
    auto sub = stream.listen(rec.data(), rec.error(), rec.done(), /*cancelOnError=*/true);
    stream.add(1);
    stream.addError(std::runtime_error("stop"));
    stream.add(2);
    ASSERT_TRUE(test::spinUntil([&] { return rec.events.size() >= 2; }));
    test::spinFor(5ms);  // a short window for a wrong delivery after the error to show
    EXPECT_EQ(rec.events, (std::vector<std::string>{"1", "error:stop"}));
    EXPECT_FALSE(sub.isActive());
}

TEST(Stream, ListenerBoundToAContextStopsWhenItIsDestroyed) {
    Stream<int> stream;
    Recorder rec;
    auto owner = std::make_unique<QObject>();
    stream.listen(owner.get(), rec.data());
    stream.add(1);
    ASSERT_TRUE(test::spinUntil([&] { return rec.events.size() == 1; }));
    stream.add(2);
    owner.reset();  // event 2 is queued but its owner is gone
    stream.add(3);
    test::spinFor(5ms);  // a short window for a wrong delivery to show
    EXPECT_EQ(rec.events, std::vector<std::string>{"1"});
}

// Takes a handle by value; copies share one stream, so events added through another handle arrive
// here. An error is noted and the loop goes on, while an empty optional ends it and adds "end".
QCoro::Task<std::vector<std::string>> drain(Stream<int> stream) {
    std::vector<std::string> out;
    while (true) {
        try {
            // The await sits inside the try because next() reports a stream error by throwing it
            // from here.
            auto value = co_await stream.next();
            if (!value) {
                break;
            }
            out.push_back(std::to_string(*value));
        } catch (const std::exception& e) {
            out.push_back(std::string("error:") + e.what());
        }
    }
    out.push_back("end");
    co_return out;
}

TEST(Stream, NextPullsBufferedAndLaterEventsThenNulloptForever) {
    Stream<int> stream;
    stream.add(1);
    stream.addError(std::runtime_error("oops"));
    // Yields before each step so that the drain, started after this call, has to wait for the
    // value 2 and for the close instead of finding them in the buffer.
    auto producer = [](Stream<int> s) -> QCoro::Task<void> {
        co_await yieldToEventLoop();
        s.add(2);
        co_await yieldToEventLoop();
        s.close();
    };
    producer(stream);
    EXPECT_EQ(test::await(drain(stream)), (std::vector<std::string>{"1", "error:oops", "2", "end"}));
    // The end is not used up by the first pull that sees it: pulling again also gives an empty
    // optional.
    EXPECT_FALSE(test::await(stream.next()).has_value());
}

TEST(Stream, FirstTakesOneValueOrFailsOnEmptyStream) {
    Stream<int> stream;
    stream.add(7);
    stream.add(8);
    EXPECT_EQ(test::await(stream.first()), 7);
    // Value 8 was still queued, but the wait for one value has already given up its place as
    // consumer.
    EXPECT_FALSE(stream.hasListener()) << "first cancels the stream";

    Stream<int> empty;
    empty.close();
    // A stream that ends without a value has nothing to return, so the wait fails instead of
    // giving a default.
    EXPECT_THROW(test::await(empty.first()), StateError);

    Stream<int> failing;
    failing.addError(std::runtime_error("first failed"));
    EXPECT_THROW(test::await(failing.first()), std::runtime_error);
}

TEST(Stream, PendingNextFailsWhenTheStreamIsDropped) {
    // Gets a pointer to the handle, because a copy in the coroutine frame would keep the old
    // stream alive. The pull is started before the handle is replaced, so a wait is pending when
    // the stream goes away.
    auto waiter = [](Stream<int>* slot, std::string* out) -> QCoro::Task<void> {
        auto pending = slot->next();
        *slot = Stream<int>();  // the last handle of the old stream goes away
        try {
            co_await pending;
            *out = "value";
        } catch (const BrokenPromiseError&) {
            *out = "broken";
        }
    };
    Stream<int> stream;
    std::string outcome;
    waiter(&stream, &outcome);
    EXPECT_TRUE(test::spinUntil([&] { return !outcome.empty(); }));
    EXPECT_EQ(outcome, "broken");
}

TEST(BroadcastStream, DropsEventsWithoutListenersAndFansOut) {
    BroadcastStream<int> stream;
    stream.add(0);  // nobody listens: dropped
    Recorder a;
    Recorder b;
    auto subA = stream.listen(a.data(), a.error(), a.done());
    // The returned subscription is dropped, yet the listener stays registered: going out of scope
    // does not cancel, only cancel() does.
    stream.listen(b.data(), b.error(), b.done());
    EXPECT_EQ(stream.listenerCount(), 2);
    stream.add(1);
    stream.addError(std::runtime_error("e"));
    EXPECT_TRUE(a.events.empty());
    ASSERT_TRUE(test::spinUntil([&] { return a.events.size() == 2 && b.events.size() == 2; }));
    subA.cancel();
    // The count falls at the cancel itself, without a turn of the event loop.
    EXPECT_EQ(stream.listenerCount(), 1);
    stream.add(2);
    stream.close();
    EXPECT_THROW(stream.add(3), StateError);
    // The cancelled listener would have been handed event 2 together with the other one.
    ASSERT_TRUE(test::spinUntil([&] { return b.events.size() == 4; }));
    EXPECT_EQ(a.events, (std::vector<std::string>{"1", "error:e"}));
    EXPECT_EQ(b.events, (std::vector<std::string>{"1", "error:e", "2", "done"}));
    // Closing also releases the remaining listener once it has received its end event.
    EXPECT_FALSE(stream.hasListener());
}

TEST(BroadcastStream, ListenerAddedAfterAnEventDoesNotSeeIt) {
    BroadcastStream<int> stream;
    Recorder early;
    Recorder late;
    stream.listen(early.data());
    stream.add(1);
    // The receivers of an event are fixed when it is added, so this listener gets 2 but not 1,
    // although 1 is still undelivered.
    stream.listen(late.data());  // joins before delivery, but after the event was added
    stream.add(2);
    // Each event reaches all its listeners in one turn: once the early one has both, the late one has
    // whatever it was wrongly handed.
    ASSERT_TRUE(test::spinUntil([&] { return early.events.size() == 2; }));
    EXPECT_EQ(early.events, (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(late.events, std::vector<std::string>{"2"});
}

TEST(BroadcastStream, ListenAfterCloseGetsOnlyDone) {
    BroadcastStream<int> stream;
    stream.close();
    Recorder rec;
    stream.listen(rec.data(), {}, rec.done());
    ASSERT_TRUE(test::spinUntil([&] { return !rec.events.empty(); }));
    EXPECT_EQ(rec.events, std::vector<std::string>{"done"});
    // No event can follow on a closed stream, so waiting for a first value fails.
    EXPECT_THROW(test::await(stream.first()), StateError);
}

TEST(BroadcastStream, ContextBoundListenerStopsWithItsOwner) {
    BroadcastStream<int> stream;
    Recorder rec;
    auto owner = std::make_unique<QObject>();
    stream.listen(owner.get(), rec.data());
    stream.add(1);
    // The owner goes away after the event was added but before delivery, so the queued event is
    // dropped as well.
    owner.reset();
    test::spinFor(5ms);  // a short window for a wrong delivery to show
    EXPECT_TRUE(rec.events.empty());
    EXPECT_EQ(stream.listenerCount(), 0);
}

TEST(BroadcastStream, NextAndFirstWaitForTheNextEvent) {
    BroadcastStream<int> stream;
    // Both waits register at the call and not when awaited; otherwise the events added below would
    // find no listener and be lost.
    auto viaNext = stream.next();
    auto viaFirst = stream.first();
    stream.add(4);
    stream.add(5);
    EXPECT_EQ(test::await(std::move(viaNext)), std::optional<int>(4));
    // Both waits receive the same event 4, as ordinary listeners would. Event 5 comes after they
    // are satisfied and is not kept for them.
    EXPECT_EQ(test::await(std::move(viaFirst)), 4);
    // Starts after 4 and 5 were added, so it does not see them; the close ends it with an empty
    // optional.
    auto tail = stream.next();
    stream.close();
    EXPECT_FALSE(test::await(std::move(tail)).has_value());
}

}  // namespace
}  // namespace qp
