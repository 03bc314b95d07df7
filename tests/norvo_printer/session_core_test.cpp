// The session core: language choice, the two locks, exchanges and their limits, input cutting and
// the routing of pushed reports.
#include "norvo_printer/isa/tspl.h"
#include "norvo_printer/isa/vxlink_a4.h"
#include "session_fixture.h"
#include "support/scoped_subscription.h"

using namespace qp;
using namespace qp::test;
using namespace std::chrono_literals;

namespace {

// The fake printer is scripted by the exact bytes written, so two different requests can get
// separate answers, and the order of printer.writes shows which went out first.
const QByteArray kAsk = "ASK\r\n";
const QByteArray kAsk2 = "ASK2\r\n";

// The choice goes by list order and skips unknown entries: {TSPL, KPL} gives TSPL, while {unknown,
// KPL} gives KPL. A list with no known language, empty or not, makes create throw instead of
// returning a session.
TEST_F(SessionTest, LanguageIsTheFirstKnownEntryOfTheTemplate) {
    struct Case {
        std::vector<DeviceISA> isas;
        DeviceISA expected;
    };
    for (const Case& c : {Case{{DeviceISA::unknown, DeviceISA::KPL}, DeviceISA::KPL},
                          Case{{DeviceISA::TSPL, DeviceISA::KPL}, DeviceISA::TSPL},
                          Case{{DeviceISA::unknown, DeviceISA::unknown, DeviceISA::VXLINK_A4}, DeviceISA::VXLINK_A4}}) {
        // This session is not kept in the fixture's member, so TearDown does not see it and its
        // background work has to be cancelled by hand below.
        auto s = PrinterCommands::create(&printer, deviceOf(LocalSupportPrinter::LM02, c.isas), false);
        EXPECT_EQ(s->deviceIsa(), c.expected);
        s->cancelBackgroundTask();
    }
    for (const auto& isas : {std::vector<DeviceISA>{DeviceISA::unknown}, std::vector<DeviceISA>{}}) {
        // A try block instead of EXPECT_THROW, because the message is checked as well as the type.
        // The ADD_FAILURE line is reached only when create returned normally.
        try {
            PrinterCommands::create(&printer, deviceOf(LocalSupportPrinter::LM02, isas), false);
            ADD_FAILURE() << "a template without language was accepted";
        } catch (const NorvoPrinterError& e) {
            EXPECT_STREQ(e.what(), "unsupported printer");
        }
    }
}

// Both exchanges are started before either is awaited. The first reply is held back for 100 ms, so
// the second exchange has to queue behind the first. The order is then proved from inside the
// first parser.
TEST_F(SessionTest, SecondExchangeWritesOnlyAfterTheFirstReplyWasParsed) {
    connect(deviceOf(LocalSupportPrinter::LM02));
    printer.on(kAsk, {{FakeReplies::tsplLine("one")}, 100});
    printer.on(kAsk2, {{FakeReplies::tsplLine("two")}});
    size_t writesWhenFirstParsed = 0;
    auto first = session->writeDataWithResponse<QByteArray>(kAsk, [&](const QByteArray& r) {
        // Runs at the moment the first reply is parsed. A count of 1 here means that kAsk2 had not
        // been written yet; a session that let go of the exchange as soon as its write ended would
        // show 2.
        writesWhenFirstParsed = printer.writes.size();
        return r;
    });
    auto second = session->writeDataWithResponse<QByteArray>(kAsk2, [](const QByteArray& r) { return r; });
    EXPECT_EQ(await(std::move(first)), FakeReplies::tsplLine("one"));
    EXPECT_EQ(await(std::move(second)), FakeReplies::tsplLine("two"));
    EXPECT_EQ(writesWhenFirstParsed, 1u);
    EXPECT_EQ(printer.writes, (std::vector<QByteArray>{kAsk, kAsk2}));
}

// The reply comes 10 ms into a write that lasts 150 ms. The session therefore has to be ready for
// a reply before the write ends; if it began to wait only afterwards, "early" would find no
// waiting request and the exchange would time out.
TEST_F(SessionTest, ReplyArrivingDuringTheWriteIsDelivered) {
    connect(deviceOf(LocalSupportPrinter::LM02));
    printer.writeDelayMs = 150;
    printer.on(kAsk, {.chunks = {FakeReplies::tsplLine("early")}, .delayMs = 10, .duringWrite = true});
    auto reply = await(session->writeDataWithResponse<QByteArray>(kAsk, [](const QByteArray& r) { return r; }));
    EXPECT_EQ(reply, FakeReplies::tsplLine("early"));
}

// No answer is scripted for kAsk, so only the 200 ms limit can end the exchange. The second half
// matters as much as the error: a failed exchange must release the lock, or every later one would
// block.
TEST_F(SessionTest, SilentPrinterFailsWithinTheLimitAndFreesTheLock) {
    connect(deviceOf(LocalSupportPrinter::LM02));
    auto silent = session->writeDataWithResponse<QByteArray>(
        kAsk, [](const QByteArray& r) { return r; }, 200ms);
    QElapsedTimer clock;
    clock.start();
    EXPECT_THROW(await(std::move(silent)), TimeoutError);
    // Five times the limit, which leaves room for a slow machine and still tells the given limit
    // from the five-second default.
    EXPECT_LT(clock.elapsed(), 1000);
    // The next exchange gets the lock and its own reply.
    printer.on(kAsk2, {{FakeReplies::tsplLine("ok")}});
    EXPECT_EQ(await(session->writeDataWithResponse<QByteArray>(kAsk2, [](const QByteArray& r) { return r; })),
              FakeReplies::tsplLine("ok"));
}

// Giving up on an exchange and ending its write are separate things. The caller gets its
// TimeoutError after 150 ms, but the connector is still busy with the bytes, so the write lock
// stays taken and a second write cannot mix its data into the first.
TEST_F(SessionTest, StalledWriteTimesOutAndKeepsTheWriteLockUntilTheConnectorEndsIt) {
    connect(deviceOf(LocalSupportPrinter::LM02));
    printer.stallWrites = true;
    EXPECT_THROW(await(session->writeDataWithResponse<QByteArray>(
                     kAsk, [](const QByteArray& r) { return r; }, 150ms)),
                 TimeoutError);
    // This write never gets as far as the printer within its limit: it times out while waiting for
    // the lock, which is why the count below is still 1.
    EXPECT_THROW(await(session->writeDataWithoutResponse(kAsk2)), TimeoutError);
    EXPECT_EQ(printer.writes.size(), 1u) << "the second write waits for the stalled one";
    // Cleared before the release, so that the queued write, which starts once the first one ends,
    // is not stalled in its turn.
    printer.stallWrites = false;
    printer.releaseStalledWrites();
    // The second request is still written although its caller has already been given a
    // TimeoutError: a timeout ends the waiting, not the queued write.
    ASSERT_TRUE(spinUntil([&] { return printer.writes.size() == 2; }));
}

// getType is called without a limit and no answer is scripted, so the measured time is the default
// itself. The window of 4.5 to 7 s allows for coarse timers and a busy machine; the test really
// takes about five seconds.
TEST_F(SessionTest, DefaultLimitOfAQueryIsFiveSecondsForTheReply) {
    connect(deviceOf(LocalSupportPrinter::LM02));
    QElapsedTimer clock;
    clock.start();
    EXPECT_THROW(await(session->getType()), TimeoutError);
    EXPECT_GE(clock.elapsed(), 4500);
    EXPECT_LT(clock.elapsed(), 7000);
}

TEST_F(SessionTest, WriteErrorReachesTheExchangeOnce) {
    connect(deviceOf(LocalSupportPrinter::LM02));
    printer.progressSteps = {30, 60};
    // The write breaks off after the first of its two progress steps. The exchange must end with
    // the connector's own exception and not sit out its limit, which would show up here as a
    // TimeoutError.
    printer.failWriteAfterSteps = 1;
    EXPECT_THROW(await(session->writeDataWithResponse<QByteArray>(kAsk, [](const QByteArray& r) { return r; })),
                 PrinterDisconnectException);
}

// Two reports joined in one chunk have to be cut into two pieces before they are decoded. Both are
// then published in the order of their bytes, (1, 7) before (2, 8).
TEST_F(SessionTest, OneChunkWithTwoReportsGivesTwoResults) {
    connect(deviceOf(LocalSupportPrinter::LM02));
    std::vector<PrintTaskResult> results;
    test::ScopedSubscription sub =
        session->printTaskResultStream().listen([&](const PrintTaskResult& r) { results.push_back(r); });
    printer.push(FakeReplies::tsplTaskResult(1, 7) + FakeReplies::tsplTaskResult(2, 8));
    ASSERT_TRUE(spinUntil([&] { return results.size() == 2; }));
    EXPECT_EQ(results[0], (PrintTaskResult{1, 7}));
    EXPECT_EQ(results[1], (PrintTaskResult{2, 8}));
}

// The state report stands first in the chunk and a request is waiting, yet the report must not
// become the reply. It goes to the notify stream, and the bytes that no recogniser claims complete
// the request.
TEST_F(SessionTest, PushedKplStateAndRfidReachTheirStreamsAndGarbageCompletesTheRequest) {
    connect(deviceOf(LocalSupportPrinter::LM14));
    std::vector<PrinterStateList> states;
    std::vector<QString> rfid;
    test::ScopedSubscription s1 =
        session->getPrinterStateNotifyStream().listen([&](const PrinterStateList& l) { states.push_back(l); });
    test::ScopedSubscription s2 = session->rfidStream().listen([&](const QString& t) { rfid.push_back(t); });
    // A request waits; the chunk holds a state report (lid open) followed by garbage.
    const QByteArray garbage = "\x01\x02zz";
    printer.on(kAsk, {{FakeReplies::kplReport(PrinterResponseContentType::printerStatusReport, bytesOf({0, 0x02})) +
                       garbage}});
    auto reply = await(session->writeDataWithResponse<QByteArray>(kAsk, [](const QByteArray& r) { return r; }));
    EXPECT_EQ(reply, garbage);
    // The second report carries a single zero byte. It is still published, as an empty text, so
    // two entries are expected. QString compares null and empty as equal, so the check does not
    // tell them apart.
    printer.push({FakeReplies::kplReport(PrinterResponseContentType::RFIDReport, "ROLL-42"),
                  FakeReplies::kplReport(PrinterResponseContentType::RFIDReport, bytesOf({0}))});
    ASSERT_TRUE(spinUntil([&] { return rfid.size() == 2 && states.size() == 1; }));
    EXPECT_EQ(states[0], (PrinterStateList{PrinterState::lidOpen}));
    EXPECT_EQ(rfid, (std::vector<QString>{QStringLiteral("ROLL-42"), QString()}));
}

TEST_F(SessionTest, VxlinkA4ProgressAndStateReportsArePublished) {
    connect(deviceOf(LocalSupportPrinter::LM02, std::vector{DeviceISA::VXLINK_A4}));
    std::vector<VxlinkA4PrintProgress> progress;
    std::vector<PrinterStateList> states;
    test::ScopedSubscription s1 =
        session->a4ProgressStream().listen([&](const VxlinkA4PrintProgress& p) { progress.push_back(p); });
    test::ScopedSubscription s2 =
        session->getPrinterStateNotifyStream().listen([&](const PrinterStateList& l) { states.push_back(l); });
    const VxlinkA4 a4;
    // Reports built from the A4 recognisers' own frame kinds.
    QByteArray progressData(9, '\0');
    // Of the nine data bytes only these two are non-zero; together they must be read as
    // printerStuckPaper.
    progressData[3] = 5;
    progressData[8] = static_cast<char>(0x43);
    QByteArray stateData(16, '\0');
    // The one non-zero byte among sixteen, expected to come out as outOfPaper and as no other
    // state.
    stateData[2] = 1;
    const auto progressKind = a4.printProgressNotifyHelper();
    const auto stateKind = a4.printerStatusReportResponseHelper();
    // Find each recogniser's group and command by probing the frame it accepts.
    auto frameFor = [](const CMDResponseHelper& h, const QByteArray& data) {
        // Tries up to 8 * 32 = 256 header combinations around the real data and returns the first
        // frame the recogniser claims. Group and command are thus not written down in the test. If
        // none is claimed the result is empty, and the wait for both reports then fails.
        for (int g = 0; g < 8; ++g)
            for (int c = 0; c < 32; ++c) {
                const QByteArray f = FakeReplies::vxlink(static_cast<uint8_t>(g), static_cast<uint8_t>(c), data);
                if (h.hasThisCommandEnsure(f)) return f;
            }
        return QByteArray();
    };
    // The third frame is a state report with only three zero bytes. It follows the good ones, so
    // the wait below can be satisfied before it has been handled, hence the extra window.
    printer.push({frameFor(progressKind, progressData), frameFor(stateKind, stateData),
                  frameFor(stateKind, QByteArray(3, '\0'))});
    ASSERT_TRUE(spinUntil([&] { return progress.size() == 1 && states.size() == 1; }));
    spinFor(50ms);  // a short window for a wrong notice of the third frame to show
    EXPECT_EQ(progress[0].type, VxlinkA4PrintProgressType::printerStuckPaper);
    EXPECT_EQ(states.size(), 1u) << "a report without states publishes nothing";
    EXPECT_EQ(states[0], (PrinterStateList{PrinterState::outOfPaper}));
}

// The piece is put straight into the routing, past the cutting step, while the real reply is still
// 80 ms away. Since the first accepted piece wins, "page" would become the answer if such pieces
// were not dropped.
TEST_F(SessionTest, SetPrintPageIdPieceNeverCompletesARequest) {
    connect(deviceOf(LocalSupportPrinter::LM02));
    printer.on(kAsk, {{FakeReplies::tsplLine("real")}, 80});
    auto pending = session->writeDataWithResponse<QByteArray>(kAsk, [](const QByteArray& r) { return r; });
    const auto pageId = CMDResponseHelper::create<int>({.contentType = PrinterResponseContentType::setPrintPageId});
    PrinterCommandsTestAccess::route(*session, ReceivedDataSegment{"page", pageId});
    EXPECT_EQ(await(std::move(pending)), FakeReplies::tsplLine("real"));
}

// left(5) and mid(5) are the two halves of one frame. If the first five bytes were handed on as
// they came, they would complete the request and the parser would see a cut frame; the session has
// to hold them until the rest arrives.
TEST_F(SessionTest, ReplySplitAcrossChunksIsKeptTogether) {
    connect(deviceOf(LocalSupportPrinter::LM14));
    const QByteArray frame = FakeReplies::kplResponse(5, 17, true);
    auto helper = KPL().setDensityResponseHelper();
    printer.on(kAsk, {{frame.left(5), frame.mid(5)}, 0, 60});
    auto ok = await(session->writeDataWithResponse<std::optional<bool>>(
        kAsk, [&](const QByteArray& r) { return helper.parseContentAs<bool>(r); }));
    EXPECT_EQ(ok, std::optional<bool>(true));
}

TEST_F(SessionTest, HeldTailIsHandedOnAfterTheFlushTime) {
    connect(deviceOf(LocalSupportPrinter::LM14));
    // The start of a model-text reply that never completes is held back, then still reaches the
    // waiting request.
    const auto [group, function] =
        PrinterResponseContentTypeKPLExt::kplFuncStruct(PrinterResponseContentType::printerType);
    // Seven bytes of a frame whose group and function belong to a reply the language knows, so the
    // cutter has reason to wait for more.
    const QByteArray partial = FakeReplies::kplResponse(group, function, true, "LM14").left(7);
    printer.on(kAsk, {{partial}});
    QElapsedTimer clock;
    clock.start();
    auto reply = await(session->writeDataWithResponse<QByteArray>(kAsk, [](const QByteArray& r) { return r; }));
    EXPECT_EQ(reply, partial);
    // The 20 ms are slack for a timer that fires slightly early. The lower bound shows that the
    // bytes were really held, and the comparison above that they were passed on unchanged.
    EXPECT_GE(clock.elapsed(), PrinterCommands::kSplitReplyFlush.count() - 20);
    // Bytes that cannot start a reply of the language are handed on at once.
    const QByteArray text = "plain";
    printer.on(kAsk2, {{text}});
    clock.restart();
    EXPECT_EQ(await(session->writeDataWithResponse<QByteArray>(kAsk2, [](const QByteArray& r) { return r; })), text);
    EXPECT_LT(clock.elapsed(), PrinterCommands::kSplitReplyFlush.count());
}

// Cancelling ends the two streams fed by the session's own tasks and leaves the three push streams
// open. TearDown cancels the same session again, so the call has to bear being repeated.
TEST_F(SessionTest, CancelBackgroundTaskClosesOnlyThePollAndTaskResultStreams) {
    connect(deviceOf(LocalSupportPrinter::LM02));
    std::map<std::string, bool> closed;
    auto watch = [&](auto stream, const std::string& name) {
        closed[name] = false;
        // The name is captured by value because the parameter refers to a temporary string that is
        // gone once watch returns, long before the stream closes. The map is captured by reference
        // and outlives the subscriptions, which are declared after it.
        return stream.listen([](const auto&) {}, {}, [&closed, name] { closed[name] = true; });
    };
    test::ScopedSubscription subs[]{watch(session->getPrinterStateStream(), "poll"),
                                    watch(session->printTaskResultStream(), "tasks"),
                                    watch(session->getPrinterStateNotifyStream(), "notify"),
                                    watch(session->a4ProgressStream(), "a4"), watch(session->rfidStream(), "rfid")};
    session->cancelBackgroundTask();
    ASSERT_TRUE(spinUntil([&] { return closed["poll"] && closed["tasks"]; }));
    spinFor(50ms);  // time for a wrong close to show
    // Comparing the whole map checks in one step that two streams closed and three did not, and a
    // failure prints the names.
    EXPECT_EQ(closed, (std::map<std::string, bool>{
                          {"poll", true}, {"tasks", true}, {"notify", false}, {"a4", false}, {"rfid", false}}));
    EXPECT_FALSE(session->isStatePollRunning());
    // No more input reaches it.
    printer.push(FakeReplies::tsplTaskResult(1, 1));
    spinFor(50ms);  // a short window in which a wrong delivery would reach the ended streams
}

}  // namespace
