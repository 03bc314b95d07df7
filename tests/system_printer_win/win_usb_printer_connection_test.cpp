// The link to one Windows USB printer on a scripted Windows machine: opening the pipes, 64-byte
// packs with their outcomes, the continuous read and its results, and releasing everything. The
// machine fails the test for any handle left open and any operation still pending on a record.
#include "system_printer_win/win_usb_printer_connection.h"

#include <gtest/gtest.h>

#include "support/fake_windows_machine.h"
#include "system_printer_win/win_usb_printer.h"

using namespace qp;
using namespace qp::test;

namespace {

// Each test drives a real connection against a machine whose answers are scripted per printer
// path, then compares exceptions, open handle counts, pending operations and logged calls. The
// device record comes from the real enumeration, so the link opens the same path that a listed
// printer carries. The script and counters behind link() belong to the machine, not to a
// connection, so they carry over when a test opens several connections in a row. Connections are
// locals of the test body and are gone before the fixture destroys the machine.
class WinUsbLinkTest : public ::testing::Test {
  protected:
    WinUsbLinkTest() {
        printer = machine.addUsbPrinter("5958", "0318", "1&1", "c1", "USBPRINT\\Hubra_LM02D9E7", "LM02");
        // The enumeration runs against the machine member, which already exists when the
        // constructor body starts. at() throws on an empty list, so a broken enumeration stops
        // here instead of handing the tests an invalid record.
        device = WinUSBPrinter::getPrinterList().at(0);
        // Tests that compare the call log exactly must not see what the enumeration logged.
        machine.calls.clear();
    }
    FakeWinLink& link() { return machine.link(printer.path); }
    std::unique_ptr<WinUSBPrinterConnection> opened() {
        // openConnection gives a link that is already open, or null when opening fails. The caller
        // owns it, and destroying it closes the handles.
        auto c = WinUSBPrinterDeviceConnectionExt::openConnection(device);
        EXPECT_NE(c, nullptr);
        return c;
    }

    // Declared first, so it is built before the other members and destroyed after them.
    FakeWindowsMachine machine;
    FakeUsbPrinter printer;
    WinUSBPrinterDevice device;
};

// The exception a call raised, or none.
template <typename F>
std::optional<WinUsbPrinterException> raised(F&& call) {
    // Catches just the link's own exception type. Another type escapes to the test framework and
    // fails the test.
    try {
        call();
    } catch (const WinUsbPrinterException& e) {
        return e;
    }
    return std::nullopt;
}

// A link needs three handles, and a refusal of one must give back those already taken.
TEST_F(WinUsbLinkTest, OpenNeedsBothPipesAndTheEventAndLeavesNothingBehindOtherwise) {
    struct Case {
        const char* what;
        bool readPipe, writePipe, event;
    };
    const Case cases[] = {
        {"all open", true, true, true},
        {"read pipe refused", false, true, true},
        {"write pipe refused", true, false, true},
        {"event refused", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        link().readPipeOpens = c.readPipe;
        link().writePipeOpens = c.writePipe;
        // The set holds positions in the sequence of event creations. The count so far is the
        // position of the next one, so the event of the coming open fails.
        if (!c.event) machine.failEventCreations.insert(machine.eventsCreated());
        WinUSBPrinterConnection connection(device);
        const bool ok = c.readPipe && c.writePipe && c.event;
        EXPECT_EQ(connection.open(), ok);
        EXPECT_EQ(connection.isOpen(), ok);
        // Three handles are the read pipe, the write pipe and the write event. The read event is
        // made later, when reading starts.
        EXPECT_EQ(machine.openHandles(), ok ? 3 : 0);
        EXPECT_EQ(connection.isDeviceConnected(), ok);
        // Runs for the refused cases too, so close() has to be harmless on a link that did not
        // open.
        connection.close();
        EXPECT_EQ(machine.openHandles(), 0);
    }
    // A default record has no interface path, so there is nothing to open.
    WinUSBPrinterConnection noPath(WinUSBPrinterDevice{});
    EXPECT_FALSE(noPath.open());
}

TEST_F(WinUsbLinkTest, WritesGoOutIn64BytePacksWithProgressAfterEachPackOfALongerInput) {
    auto c = opened();
    struct Case {
        qsizetype size;
        std::vector<int> packs;
        std::vector<double> progress;
    };
    // 130 bytes split into 64, 64 and 2, with progress after 64/130, 128/130 and 130/130. An input
    // that fits one pack reports no progress, and an empty one sends no pack at all.
    const Case cases[] = {
        {130, {64, 64, 2}, {64.0 / 130, 128.0 / 130, 1.0}},
        {128, {64, 64}, {0.5, 1.0}},
        {64, {64}, {}},
        {10, {10}, {}},
        {0, {}, {}},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.size);
        link().packsWritten.clear();
        QByteArray bytes;
        // Counting byte values make the packs differ from each other, so a swapped or repeated
        // pack shows up in the joined comparison below.
        for (qsizetype i = 0; i < tc.size; ++i) bytes.append(static_cast<char>(i));
        std::vector<double> progress;
        EXPECT_EQ(c->write(bytes, [&](double share) { progress.push_back(share); }), tc.size);
        std::vector<int> sizes;
        QByteArray joined;
        for (const QByteArray& pack : link().packsWritten) {
            sizes.push_back(static_cast<int>(pack.size()));
            joined += pack;
        }
        EXPECT_EQ(sizes, tc.packs);
        EXPECT_EQ(joined, bytes);
        EXPECT_EQ(progress, tc.progress);
    }
    // No simulated time passed, so no write ran into its timeout and there is no pause between
    // packs.
    EXPECT_EQ(machine.clockMs(), 0);
}

TEST_F(WinUsbLinkTest, FailedPacksRaiseWithTheirCodes) {
    struct Case {
        const char* what;
        FakePackOutcome second;
        std::int64_t code;
        QString msg;
    };
    // Negative codes are the link's own: -1002 for a short pack and -1004 for an unreadable
    // result. Positive ones come from Win32: 258 is WAIT_TIMEOUT, and 6 is the last error after a
    // failed wait.
    const Case cases[] = {
        {"part of the pack", {FakePack::part, 10}, -1002, "Partial write: 10/64"},
        {"none of the pack", {FakePack::none}, -1002, "Partial write: 0/64"},
        {"result cannot be read", {FakePack::resultFails}, -1004, "GetOverlappedResult failed"},
        {"no completion", {FakePack::noCompletion}, 258, "Operation timed out"},
        {"wait fails", {FakePack::waitFails}, 6, "Win32 error 6"},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.what);
        auto c = opened();
        // 200 bytes would need four packs. The first succeeds and the second takes the outcome
        // under test, so progress stops at 64/200 and packs three and four must not go out.
        link().packs = {{FakePack::all}, tc.second};
        link().packsWritten.clear();
        std::vector<double> progress;
        const auto e = raised([&] { c->write(QByteArray(200, 'x'), [&](double p) { progress.push_back(p); }); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->op(), QStringLiteral("WriteFile"));
        EXPECT_EQ(e->code(), tc.code);
        EXPECT_EQ(e->msg(), tc.msg);
        EXPECT_EQ(progress, std::vector<double>{64.0 / 200});
        EXPECT_EQ(link().packsWritten.size(), 2u);  // nothing after the failed pack
        // An operation still pending here would later write to a record that the failed write has
        // already given up.
        EXPECT_EQ(machine.pendingIo(), 0);
    }
    // connection() builds the link without opening it, unlike openConnection().
    auto closed = WinUSBPrinterDeviceConnectionExt::connection(device);
    const auto notOpen = raised([&] { closed->write("x"); });
    ASSERT_TRUE(notOpen);
    EXPECT_EQ(notOpen->toString(),
              QStringLiteral("WinUsbPrinterException(WriteFile, code=-1001, msg=Device not open)"));
    EXPECT_STREQ(notOpen->what(), "WinUsbPrinterException(WriteFile, code=-1001, msg=Device not open)");
}

TEST_F(WinUsbLinkTest, APackThatNeverFinishesIsCancelledAndWaitedOutBeforeItsMemoryGoes) {
    for (bool slowCancel : {false, true}) {
        SCOPED_TRACE(slowCancel ? "cancel finishes when waited for" : "cancel finishes at once");
        auto c = opened();
        link().slowCancel = slowCancel;
        link().packs = {{FakePack::noCompletion}};
        machine.calls.clear();
        // The clock keeps running across both passes, so the wait is measured as a difference.
        const std::int64_t before = machine.clockMs();
        const auto e = raised([&] { c->write("hello"); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code(), 258);
        EXPECT_EQ(machine.clockMs() - before, 5000);  // the machine's clock, not real time
        // The order matters: cancelling just asks for the operation to end, and the waiting
        // GetOverlappedResult holds the write back until the record is no longer in use.
        EXPECT_EQ(machine.calls, (std::vector<QString>{"WriteFile", "WaitForSingleObject 5000", "CancelIo",
                                                       "GetOverlappedResult wait"}));
        // The counter belongs to the machine's link and is not reset between passes. Each pass
        // cancels once, giving 1 after the first and 2 after the second.
        EXPECT_EQ(link().cancelIoCalls, slowCancel ? 2 : 1);
        EXPECT_EQ(machine.pendingIo(), 0);
        // The link still works.
        EXPECT_EQ(c->write("again"), 5);
    }
}

TEST_F(WinUsbLinkTest, ContinuousReadHandlesEachKindOfResult) {
    auto c = opened();
    EXPECT_EQ(c->pollContinuousRead(), std::nullopt);  // not reading yet
    c->startContinuousRead();
    EXPECT_TRUE(c->isReading());
    EXPECT_EQ(c->pollContinuousRead(), std::nullopt);  // nothing arrived
    machine.deliverRead(printer.path, FakeReadOutcome::data("OK\r\n"));
    EXPECT_EQ(c->pollContinuousRead(), QByteArray("OK\r\n"));
    // Zero bytes and a cancelled read queue a new read and answer nothing.
    machine.deliverRead(printer.path, FakeReadOutcome::data({}));
    // The next deliverRead needs an outstanding read, so the poll must queue a new one even though
    // it returns nothing.
    EXPECT_EQ(c->pollContinuousRead(), std::nullopt);
    // 995 is ERROR_OPERATION_ABORTED, which counts as a cancelled read and not as a device
    // failure.
    machine.deliverRead(printer.path, FakeReadOutcome::failed(995));
    EXPECT_EQ(c->pollContinuousRead(), std::nullopt);
    machine.deliverRead(printer.path, FakeReadOutcome::data(QByteArray(64, 'r')));
    EXPECT_EQ(c->pollContinuousRead(), QByteArray(64, 'r'));
    EXPECT_TRUE(c->isReading());
    const int readsBefore = link().readFileCalls;
    // Another failure stops reading and raises.
    machine.deliverRead(printer.path, FakeReadOutcome::failed(31));
    const auto e = raised([&] { c->pollContinuousRead(); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->op(), QStringLiteral("ReadFile"));
    EXPECT_EQ(e->code(), 31);
    EXPECT_EQ(e->msg(), QStringLiteral("Win32 error 31"));
    EXPECT_FALSE(c->isReading());
    // A failed read ends just the reading. The pipes stay open, so reading can start again without
    // reopening the link.
    EXPECT_TRUE(c->isOpen());
    EXPECT_EQ(c->pollContinuousRead(), std::nullopt);
    // Polling after the failure must not quietly queue another read; that takes a new
    // startContinuousRead().
    EXPECT_EQ(link().readFileCalls, readsBefore);
    // Reading starts again.
    c->startContinuousRead();
    machine.deliverRead(printer.path, FakeReadOutcome::data("again"));
    EXPECT_EQ(c->pollContinuousRead(), QByteArray("again"));
}

TEST_F(WinUsbLinkTest, ReadFileAnswersThatMeanQueuedAreAcceptedOthersRaise) {
    // An overlapped ReadFile returns false even when the read was accepted, so the last error
    // decides between queued and refused.
    for (std::uint32_t queued : {win32::kErrorIoPending, win32::kErrorMoreData}) {
        SCOPED_TRACE(queued);
        auto c = opened();
        link().readQueuedCode = queued;
        c->startContinuousRead();
        machine.deliverRead(printer.path, FakeReadOutcome::data("x"));
        EXPECT_EQ(c->pollContinuousRead(), QByteArray("x"));
        c->close();
    }
    auto c = opened();
    // Here ReadFile itself is refused, so nothing is queued. A failed outcome, in contrast,
    // arrives later through the poll.
    link().reads = {FakeReadOutcome::refused(win32::kErrorAccessDenied)};
    const auto e = raised([&] { c->startContinuousRead(); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->op(), QStringLiteral("ReadFile"));
    EXPECT_EQ(e->code(), 5);
    EXPECT_FALSE(c->isReading());

    auto closed = WinUSBPrinterDeviceConnectionExt::connection(device);
    const auto notOpen = raised([&] { closed->startContinuousRead(); });
    ASSERT_TRUE(notOpen);
    // The open check comes before any Win32 call, so the exception names the link's own operation
    // and not ReadFile.
    EXPECT_EQ(notOpen->op(), QStringLiteral("StartContinuousRead"));
    EXPECT_EQ(notOpen->code(), -1001);

    // The open makes the write event; the read event that follows cannot be made.
    machine.failEventCreations.insert(machine.eventsCreated() + 1);
    auto noEvent = opened();
    const auto eventFailed = raised([&] { noEvent->startContinuousRead(); });
    ASSERT_TRUE(eventFailed);
    EXPECT_EQ(eventFailed->op(), QStringLiteral("CreateEvent"));
    EXPECT_EQ(eventFailed->msg(), QStringLiteral("Win32 error 1450"));
}

TEST_F(WinUsbLinkTest, StoppingCancelsTheOutstandingReadBeforeItsRecordIsFreed) {
    for (bool slowCancel : {false, true}) {
        SCOPED_TRACE(slowCancel ? "cancel finishes when waited for" : "cancel finishes at once");
        auto c = opened();
        link().slowCancel = slowCancel;
        c->startContinuousRead();
        // Starting queues the first read at once, without waiting for a poll.
        EXPECT_EQ(machine.pendingIo(), 1);
        machine.calls.clear();
        c->stopContinuousRead();
        EXPECT_FALSE(c->isReading());
        // No operation may write to the freed record afterwards (the sanitizer would see it).
        EXPECT_EQ(machine.pendingIo(), 0);
        // The read is cancelled through its own record and gets 50 ms to finish. If it has not
        // finished by then, a blocking GetOverlappedResult waits it out before the record is
        // freed.
        std::vector<QString> expected{"CancelIoEx", "WaitForSingleObject 50"};
        if (slowCancel) expected.push_back("GetOverlappedResult wait");
        EXPECT_EQ(machine.calls, expected);
        EXPECT_EQ(c->pollContinuousRead(), std::nullopt);
        // A new start makes a fresh record and buffer; the read event is kept.
        c->startContinuousRead();
        machine.deliverRead(printer.path, FakeReadOutcome::data("fresh"));
        EXPECT_EQ(c->pollContinuousRead(), QByteArray("fresh"));
        c->close();
        EXPECT_FALSE(c->isOpen());
        // Closing while a read is outstanding must cancel that read as well as release both pipes
        // and both events.
        EXPECT_EQ(machine.openHandles(), 0);
        EXPECT_EQ(machine.pendingIo(), 0);
    }
}

TEST_F(WinUsbLinkTest, UnpluggingFailsTheReadAndThePresenceCheck) {
    auto c = opened();
    c->startContinuousRead();
    EXPECT_TRUE(c->isDeviceConnected());
    EXPECT_EQ(link().presenceChecks, 1);
    // The four are two pipes, the write event and the read event. The presence check opens a
    // handle of its own, and a fifth here would mean it leaked.
    EXPECT_EQ(machine.openHandles(), 4);  // the probe was closed again
    machine.unplug(printer.usbId);
    EXPECT_FALSE(c->isDeviceConnected());
    // The outstanding read ends with the unplugging, and the poll reports that as an exception
    // with code 5, not as an empty answer.
    const auto e = raised([&] { c->pollContinuousRead(); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code(), 5);
    // Destroying an open connection closes it.
    c.reset();
    // The handles must be released even though the device is gone and the read has failed.
    EXPECT_EQ(machine.openHandles(), 0);
}

}  // namespace
