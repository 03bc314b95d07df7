// Printer queries: paths per language, the type and state polls, firmware and serial number,
// Wi-Fi network list and the setting limits.
#include "norvo_printer/isa/ipp_isa.h"
#include "norvo_printer/isa/tspl.h"
#include "norvo_printer/isa/vxlink_a4.h"
#include "session_fixture.h"
#include "support/scoped_subscription.h"

using namespace qp;
using namespace qp::test;
using namespace std::chrono_literals;

namespace {

// Each query must return none at once and without writing. No answer is scripted, so a query that
// did go out would run into its time limit and throw instead. The stored firmware version stays
// unset, unlike the "未知" that an unreadable VXLink reply leaves behind.
TEST_F(SessionTest, ColourPrinterAnswersNoQueryAndSendsNothing) {
    connect(deviceOf(LocalSupportPrinter::LM02, std::vector{DeviceISA::COLORPRINT}));
    EXPECT_EQ(await(session->getType()), std::nullopt);
    EXPECT_EQ(await(session->getPrinterState()), std::nullopt);
    EXPECT_EQ(await(session->getFirmwareVersion()), std::nullopt);
    EXPECT_EQ(await(session->getSN()), std::nullopt);
    EXPECT_TRUE(printer.writes.empty());
    EXPECT_FALSE(session->firmwareInfo().firmwareVersion.has_value());
}

// One status byte can hold several states: 0x06 has two bits set and gives both lidOpen and
// outOfPaper. A reply that cannot be read yields none to the caller and must not reach the notify
// stream, where it could pass for a real state.
TEST_F(SessionTest, TsplStateIsPublishedOnTheNotifyStreamAndAnUnreadableReplyGivesNone) {
    connect(deviceOf(LocalSupportPrinter::LM02));
    const QByteArray ask = TSPL().getPrinterStatus_CMD();
    std::vector<PrinterStateList> notified;
    test::ScopedSubscription sub =
        session->getPrinterStateNotifyStream().listen([&](const PrinterStateList& l) { notified.push_back(l); });
    // The stream is checked only after both queries, so the single notice has to come from this
    // first, readable reply.
    printer.on(ask, {{bytesOf({0x06})}}, true);
    EXPECT_EQ(await(session->getPrinterState()), (PrinterStateList{PrinterState::lidOpen, PrinterState::outOfPaper}));
    printer.on(ask, {{"??"}}, true);
    EXPECT_EQ(await(session->getPrinterState()), std::nullopt);
    ASSERT_TRUE(spinUntil([&] { return !notified.empty(); }));
    spinFor(30ms);  // time for a wrong second notice to show
    ASSERT_EQ(notified.size(), 1u);
    EXPECT_EQ(notified[0], (PrinterStateList{PrinterState::lidOpen, PrinterState::outOfPaper}));
}

// The session is created with the type poll requested, yet the poll must not start for this
// language. The version travels as a tagged value inside the reply, and the query both returns it
// and stores it in firmwareInfo.
TEST_F(SessionTest, VxlinkFirmwareQueryIsGroupOneCommandSevenAndUnreadableGivesUnknown) {
    connect(deviceOf(LocalSupportPrinter::LM02, std::vector{DeviceISA::VXLINK}), true);
    EXPECT_FALSE(session->isTypePollRunning()) << "VXLink printers are not asked for their model";
    const QByteArray command = FakeReplies::vxlink(1, 7);
    printer.on(command, {{FakeReplies::vxlink(1, 7, FakeReplies::tlv(1, "1.3.1"))}}, true);
    EXPECT_EQ(await(session->getFirmwareVersion()), std::optional<QString>("1.3.1"));
    EXPECT_EQ(printer.writes.back(), command);
    EXPECT_EQ(session->firmwareInfo().firmwareVersion, std::optional<QString>("1.3.1"));
    printer.on(command, {{"junk"}}, true);
    // An unreadable reply gives the text "未知" (unknown) and not none. It also replaces the stored
    // 1.3.1, so hasVersion turns false and an outdated version is not kept.
    EXPECT_EQ(await(session->getFirmwareVersion()), std::optional<QString>("未知"));
    EXPECT_FALSE(session->firmwareInfo().hasVersion());
}

TEST_F(SessionTest, VxlinkSerialNumberIsTheRawResultAndStateUsesTheVxlinkPath) {
    connect(deviceOf(LocalSupportPrinter::LM02, std::vector{DeviceISA::VXLINK}));
    const Vxlink vx;
    // The serial number is the plain data of the frame, without the tag that wraps the firmware
    // version above.
    printer.on(vx.getSN_CMD(), {{FakeReplies::vxlink(1, 2, "SN-0042")}});
    EXPECT_EQ(await(session->getSN()), std::optional<QString>("SN-0042"));
    const QByteArray status = bytesOf({0, 1, 0, 0, 0, 0});
    printer.on(vx.getPrinterStatus_CMD(), {{FakeReplies::vxlink(6, 1, status)}});
    // The expected value comes from the parser itself, so this checks that the reply takes the
    // VXLink path, not what the status bytes mean.
    EXPECT_EQ(await(session->getPrinterState()), VXLinkStatusParser::parsePrinterStatus(status));
}

// The three scripted answers serve one question each, in this order. Only the third is a usable
// model name, so the poll must go on past the first two and end itself after the third.
TEST_F(SessionTest, TypePollReplacesTheTemplateAndStops) {
    connect(deviceOf(LocalSupportPrinter::LM02), true);
    ASSERT_TRUE(session->isTypePollRunning());
    const QByteArray ask = TSPL().getPrinterType_CMD();
    // Empty text and "未知" are ignored; a known model name replaces the template.
    printer.on(ask, {{FakeReplies::tsplLine("")}}, true);
    printer.on(ask, {{FakeReplies::tsplLine("未知")}}, true);
    printer.on(ask, {{FakeReplies::tsplLine("LM07")}}, true);
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(spinUntil([&] { return !session->isTypePollRunning(); }, 10s));
    // The first question comes after one full period, so the three fall at about 2, 4 and 6 s. Had
    // the first been asked at once, the third would come at about 4 s and fail this bound.
    EXPECT_GE(clock.elapsed(), 5500) << "asked every 2 s";
    EXPECT_EQ(session->printerDeviceModel()->printerInfoTemplate->customerName, "LM07");
    EXPECT_EQ(printer.writes.size(), 3u);
    spinFor(2200ms);  // a window longer than the poll period for a wrong question to show
    EXPECT_EQ(printer.writes.size(), 3u) << "the poll stopped";
}

// Listening is what starts this poll, and the first question waits one period, so nothing may have
// been written right after the subscription. A responder is used because the number of questions
// depends on timing.
TEST_F(SessionTest, StatePollStartsAfterOneSecondAndStopsWithItsLastListener) {
    connect(deviceOf(LocalSupportPrinter::LM02));
    printer.setResponder([](const QByteArray& w) -> std::optional<FakeReply> {
        if (w == TSPL().getPrinterStatus_CMD()) return FakeReply{{bytesOf({0x00})}};
        return std::nullopt;
    });
    std::vector<PrinterStateList> polled;
    QElapsedTimer clock;
    clock.start();
    test::ScopedSubscription sub =
        session->getPrinterStateStream().listen([&](const PrinterStateList& l) { polled.push_back(l); });
    EXPECT_TRUE(printer.writes.empty());
    ASSERT_TRUE(spinUntil([&] { return !polled.empty(); }, 3s));
    // The poll runs on a coarse one-second timer, which may fire up to 5 % early.
    EXPECT_GE(clock.elapsed(), 940);
    EXPECT_EQ(polled[0], (PrinterStateList{PrinterState::normal}));
    sub.cancel();
    // The stop is waited for and not expected directly after cancel. The count is taken only then,
    // so a question sent just before the stop does not spoil the comparison.
    ASSERT_TRUE(spinUntil([&] { return !session->isStatePollRunning(); }, 3s));
    const size_t asked = printer.writes.size();
    spinFor(1300ms);  // a window longer than the poll period for a wrong question to show
    EXPECT_EQ(printer.writes.size(), asked);
}

TEST_F(SessionTest, PollSkipsItsTickWhileTheQueryStillWaits) {
    connect(deviceOf(LocalSupportPrinter::LM02));
    std::vector<PrinterStateList> polled;
    test::ScopedSubscription sub =
        session->getPrinterStateStream().listen([&](const PrinterStateList& l) { polled.push_back(l); });
    ASSERT_TRUE(spinUntil([&] { return !printer.writes.empty(); }, 3s));
    // A silent printer: one query waits up to 10 s, so later ticks do not pile up behind it (a window
    // of two more poll periods for a wrong question to show).
    spinFor(2500ms);
    EXPECT_EQ(printer.writes.size(), 1u);
    // The late byte completes the one query that is still waiting, and its result reaches the poll
    // stream. This shows that the skipped ticks did not end the poll or drop its query.
    printer.push(bytesOf({0}));
    EXPECT_TRUE(spinUntil([&] { return !polled.empty(); }));
}

// The same IPP language is tried over two connections. Over the printer's own Wi-Fi the list is
// refused before anything is written; over Bluetooth it is asked for.
TEST_F(SessionTest, WifiNetworkListOnlyForAnApPrinterReachedOverBluetooth) {
    const IppISA ipp;
    connect(deviceOf(LocalSupportPrinter::LM02, std::vector{DeviceISA::IPP}, {ConnectType::wifiAp}));
    EXPECT_FALSE(session->canConfigNetwork());
    EXPECT_EQ(await(session->getWifiSSIDList()), std::nullopt);
    EXPECT_TRUE(printer.writes.empty());
    // The next connect replaces the fixture's session, and TearDown cancels only the one held
    // last, so this one must be stopped here.
    session->cancelBackgroundTask();

    connect(deviceOf(LocalSupportPrinter::LM02, std::vector{DeviceISA::IPP}, {ConnectType::ble}));
    EXPECT_TRUE(session->canConfigNetwork());
    printer.on(ipp.getSSIDList_CMD(), {{"home\nlab\n"}}, true);
    // The line break after "lab" ends the entry and does not add an empty third name.
    EXPECT_EQ(await(session->getWifiSSIDList()), (std::optional<QStringList>{{"home", "lab"}}));
    // These two bytes are not valid UTF-8. The failure to decode them is turned into none and does
    // not reach the caller as an exception.
    printer.on(ipp.getSSIDList_CMD(), {{"\xff\xfe\n"}}, true);
    EXPECT_EQ(await(session->getWifiSSIDList()), std::nullopt) << "failures give none";
}

TEST_F(SessionTest, SpeedAndDensityLimits) {
    connect(deviceOf(LocalSupportPrinter::LM14));
    // An exact comparison is fine here, since 0.5 and 8.0 have exact binary forms.
    EXPECT_EQ(session->minSpeed(), 0.5);
    EXPECT_EQ(session->maxSpeed(), 8.0);
    EXPECT_EQ(session->minDensity(), 0);
    EXPECT_EQ(session->maxDensity(), 15);
    EXPECT_TRUE(session->isSupportPrinterStatePush());
}

// Each answer is tied to its own command, so a query that sent the wrong one would not get the
// expected text.
TEST_F(SessionTest, TsplSerialNumberAndFirmwareByteStreamPath) {
    connect(deviceOf(LocalSupportPrinter::LM02));
    const TSPL tspl;
    printer.on(tspl.getSN_CMD(), {{FakeReplies::tsplLine("A1B2")}});
    printer.on(tspl.getFirmwareVersion_CMD(), {{FakeReplies::tsplLine("V1.4")}});
    EXPECT_EQ(await(session->getSN()), std::optional<QString>("A1B2"));
    EXPECT_EQ(await(session->getFirmwareVersion()), std::optional<QString>("V1.4"));
    // This reads what the session stored, so it has to follow the firmware query; before it there
    // is no version to compare.
    EXPECT_TRUE(session->firmwareInfo().isVersionGreaterThan());
    EXPECT_FALSE(session->isSupportPrinterStatePush());
}

}  // namespace
