// The USB connector over the real USB worker and wrapper with a fake USB bus, and one run from the
// facade's scan through a print to unplugging.
#include "norvo_printer/connector/mac_libusb_connector.h"

#include <opencv2/core.hpp>

#include "norvo_picture/dithers/threshold_filters.h"
#include "norvo_printer/connector/np_connectors.h"
#include "norvo_printer/isa/tspl.h"
#include "norvo_printer/norvo_printer.h"
#include "norvo_printer_support/libusb_logger/libusb_logger.h"
#include "norvo_printer_support/libusb_wrapper/libusb_wrapper.h"
#include "session_fixture.h"
#include "support/fake_usb_bus.h"

using namespace qp;
using namespace qp::test;
using namespace std::chrono_literals;

namespace {

// The scan test shows that this string is matched letter for letter: a device that differs from it
// only by "acme" for "ACME" is not announced.
const char* kDeviceId = "MFG:ACME;MDL:LP1;CMD:TSPL;";

// A TSPL label printer template that matches the fake printer by its USB ids.
BasePrinterInfoTemplate usbTemplate(const QString& name, const QString& vid, const QString& pid, const QString& id) {
    // Starting from a built-in template gives every field not set below a usable value, so a test
    // template differs only in its name, ids and zip flag.
    BasePrinterInfoTemplate t = LocalSupportPrinterExt::templateOf(LocalSupportPrinter::LM01);
    t.customerName = name;
    t.vid = vid;
    t.pid = pid;
    t.ieee1284DeviceId = id;
    t.canzip = false;
    return t;
}

// Runs each test against its own fake bus, while the connector, the bulk transfer helper, the
// worker and the logger are process-wide singletons. Whatever a test changes in them has to be
// undone in TearDown, or the next test starts with old devices, states or a dead bus.
class UsbConnectorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        bus = std::make_shared<FakeUsbBus>();
        // Has to come before the first use of the connector, so that the wrapper picks up the fake
        // bus and not a real libusb.
        LibusbWrapper::setLibraryCandidates({bus->candidate()});
        PrinterTemplatesUtil::init();
        // The ids are written in different forms on purpose. "0x1A86" and "7584" must match a
        // device with 0x1a86 and 0x7584, while "0x483" must not match 0x0483.
        PrinterTemplatesUtil::addPrinterInfoTemplates(
            {usbTemplate(QStringLiteral("USB LP1"), QStringLiteral("0x1A86"), QStringLiteral("7584"), kDeviceId),
             usbTemplate(QStringLiteral("Short ids"), QStringLiteral("0x483"), QStringLiteral("0x5720"), kDeviceId)});
        connector = &MacLibusbConnector::instance();
        // Both lists grow over the whole test, so the tests wait for total counts, or clear the
        // list first when they need only the next state. The callbacks hold this, which is why
        // TearDown cancels them.
        subs.push_back(
            connector->connectionStateStream().listen([this](const ConnectionState& s) { states.push_back(s); }));
        subs.push_back(connector->readFromDeviceStream().listen([this](const QByteArray& b) { reads.push_back(b); }));
    }
    void TearDown() override {
        // Cancelled first, so that the disconnect below no longer writes into the lists of a
        // fixture that is ending.
        for (auto& s : subs) {
            s.cancel();
        }
        if (auto s = NorvoPrinter::printerCommands()) {
            s->cancelBackgroundTask();
        }
        NorvoPrinter::printerCommands().reset();
        NpConnectors::instance().reset();
        // Scan and link are ended while the worker still runs, and the worker is stopped last.
        // Each step is awaited so that none overlaps the next.
        await(connector->stopScan());
        await(connector->disconnect());
        await(LibusbIsolateWorker::instance().stop());
        // Leaves work still queued by the steps above a short time to run before the singletons
        // are reset.
        spinFor(30ms);
        // The raw connector pointer came from this singleton, so its last use has to lie before
        // this reset.
        MacLibusbConnector::resetInstance();
        LibusbBulkUtil::resetInstance();
        LibusbIsolateWorker::resetInstance();
        // The candidate list and the log level are global too. They go back to their defaults so
        // that a later test in the same process does not meet this bus.
        LibusbWrapper::setLibraryCandidates(LibusbWrapper::defaultLibraryCandidates());
        LibusbLogger::setGlobalLevel(LibusbLogLevel::warning);
        LibusbLogger::resetInstance();
    }

    // The record of one scan stream. It is shared with the callbacks, so an event that arrives
    // after the test body has returned still writes into live memory.
    struct Collected {
        std::vector<PrinterDeviceModelPtr> devices;
        std::vector<std::exception_ptr> errors;
        bool done = false;
        StreamSubscription sub;
    };
    // Listens at once and returns without waiting; the caller spins until the record holds what it
    // expects.
    std::shared_ptr<Collected> collect(Stream<PrinterDeviceModelPtr> stream) {
        auto c = std::make_shared<Collected>();
        c->sub = stream.listen([c](const PrinterDeviceModelPtr& d) { c->devices.push_back(d); },
                               [c](std::exception_ptr e) { c->errors.push_back(e); }, [c] { c->done = true; });
        return c;
    }
    // The record of one write: progress percentages in order of arrival, and the error texts. done
    // is set when the stream closes, which the tests expect after a failure as well.
    struct Written {
        std::vector<double> values;
        std::vector<std::string> errors;
        bool done = false;
        StreamSubscription sub;
    };
    std::shared_ptr<Written> write(QByteArray bytes) {
        auto w = std::make_shared<Written>();
        w->sub = connector->writeToDevice(std::move(bytes))
                     .listen([w](const double& v) { w->values.push_back(v); },
                             [w](std::exception_ptr e) {
                                 try {
                                     // An exception_ptr gives no access to its text, so it is
                                     // thrown again here and caught as a std::exception to read
                                     // what().
                                     std::rethrow_exception(e);
                                 } catch (const std::exception& x) {
                                     w->errors.push_back(x.what());
                                 }
                             },
                             [w] { w->done = true; });
        return w;
    }

    std::shared_ptr<FakeUsbBus> bus;
    MacLibusbConnector* connector = nullptr;
    std::vector<StreamSubscription> subs;
    std::vector<ConnectionState> states;
    std::vector<QByteArray> reads;
};

}  // namespace

// Puts four devices on the bus of which two match a template. The other two differ by letter case
// in the device id and by a dropped leading zero in the vendor id.
TEST_F(UsbConnectorTest, ScanMatchesTemplatesExactlyAndAnnouncesOncePerScan) {
    bus->add(FakeUsbBus::labelPrinter(1, 4));
    bus->add(FakeUsbBus::labelPrinter(1, 5));  // the same model on another port
    bus->add(FakeUsbBus::labelPrinter(1, 6, 0x1a86, 0x7584, "MFG:acme;MDL:LP1;CMD:TSPL;"));  // letter case differs
    bus->add(FakeUsbBus::labelPrinter(1, 7, 0x0483, 0x5720));  // a template id without its leading zero
    auto first = collect(connector->startScan());
    ASSERT_TRUE(spinUntil([&] { return first->devices.size() == 2; }));
    // The identifier is the bus number and the device address joined by a colon, so
    // labelPrinter(1, 4) becomes "1:4". This keeps two printers of the same model apart.
    EXPECT_EQ(first->devices[0]->macLibusbDeviceModel->uniqueIdentifier(), QStringLiteral("1:4"));
    EXPECT_EQ(first->devices[1]->macLibusbDeviceModel->uniqueIdentifier(), QStringLiteral("1:5"));
    EXPECT_EQ(first->devices[0]->printerInfoTemplate->customerName, QStringLiteral("USB LP1"));
    EXPECT_EQ(first->devices[0]->availableConnectTypes, std::vector<ConnectType>{ConnectType::macLibusb});
    // The model carries the id in lower case with its prefix although the template says "0x1A86",
    // so the match does not depend on how the template writes the hex digits.
    EXPECT_EQ(first->devices[0]->macLibusbDeviceModel->vid, QStringLiteral("0x1a86"));
    EXPECT_EQ(first->devices[0]->macLibusbDeviceModel->deviceName, QStringLiteral("ACME LP1"));
    EXPECT_TRUE(connector->isInitialised());
    // A second start joins the running scan without announcing again; later scans announce nothing.
    auto second = collect(connector->startScan());
    // Long enough for the continuous scan to go round again. If it announced the printers on each
    // round, the count would rise above 2 here.
    spinFor(1300ms);
    EXPECT_EQ(first->devices.size(), 2u);
    EXPECT_TRUE(second->devices.empty());
    // Unmatched devices are still known, so that connect can find them.
    EXPECT_EQ(connector->knownDevices().size(), 4u);
    EXPECT_EQ(connector->knownDevices().count(QStringLiteral("1:6")), 1u);

    await(connector->stopScan());
    // One stopScan ends the streams of both listeners, because the second start had joined the
    // first scan.
    ASSERT_TRUE(spinUntil([&] { return first->done && second->done; }));
    auto third = collect(connector->startScan());  // a new continuous scan announces again
    ASSERT_TRUE(spinUntil([&] { return third->devices.size() == 2; }));
}

// Follows one link through its whole life and checks the exact order of states, progress values
// and bytes on the bus.
TEST_F(UsbConnectorTest, ConnectWriteReadDisconnect) {
    bus->add(FakeUsbBus::labelPrinter(1, 4));
    auto scan = collect(connector->startScan());
    ASSERT_TRUE(spinUntil([&] { return scan->devices.size() == 1; }));
    ASSERT_TRUE(await(connector->connect(scan->devices[0])));
    // The connector disconnects first (disconnected), then both its own and the mirrored connected.
    ASSERT_TRUE(spinUntil([&] { return states.size() == 3; }));
    EXPECT_EQ(states,
              (std::vector{ConnectionState::disconnected, ConnectionState::connected, ConnectionState::connected}));
    // Reading starts by itself after a connect. Waiting for it here makes sure that the write
    // below meets a running read.
    ASSERT_TRUE(spinUntil([] { return LibusbBulkUtil::instance().isReceivingData(); }));

    const QByteArray job("SIZE 48 mm,30 mm\r\nPRINT 1\r\n");
    auto w = write(job);
    ASSERT_TRUE(spinUntil([&] { return w->done; }));
    // Preparing and sending each report 0, and the finished transfer reports 100.
    EXPECT_EQ(w->values, (std::vector<double>{0, 0, 100}));
    EXPECT_TRUE(w->errors.empty());
    auto printer = bus->find(1, 4);
    // The copy is made inside bus->with, so the checks below work on a snapshot and not on a list
    // the worker may still touch.
    const auto outs = bus->with([&] { return printer->outTransfers; });
    // The 27 bytes of the job leave as one transfer, neither split nor padded.
    ASSERT_EQ(outs.size(), 1u);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(outs[0].data()), static_cast<qsizetype>(outs[0].size())), job);
    // The read has to be running again after the send, or the answer queued next would not be
    // picked up.
    ASSERT_TRUE(spinUntil([] { return LibusbBulkUtil::instance().isReceivingData(); }));

    bus->queueIn(1, 4, {'O', 'K'});
    ASSERT_TRUE(spinUntil([&] { return !reads.empty(); }));
    EXPECT_EQ(reads[0], QByteArray("OK"));

    await(connector->disconnect());
    // Three states came from the connect. The disconnect adds two more, again the connector's own
    // and the mirrored one, which makes five.
    ASSERT_TRUE(spinUntil([&] { return states.size() == 5; }));
    EXPECT_EQ(states[3], ConnectionState::disconnected);
    EXPECT_EQ(states[4], ConnectionState::disconnected);
    // The states alone would not show a leaked handle, so the bus is asked whether the device was
    // really closed.
    EXPECT_EQ(bus->with([&] { return bus->openHandles; }), 0);
}

// A write that cannot begin reports its reason as a stream error and then closes, without a single
// progress value. A caller that waits for the end is therefore not left hanging.
TEST_F(UsbConnectorTest, WritesThatCannotStartEndTheirStream) {
    auto w = write(QByteArray("x"));
    ASSERT_TRUE(spinUntil([&] { return w->done; }));
    EXPECT_TRUE(w->values.empty());
    EXPECT_EQ(w->errors, std::vector<std::string>{"Printer is not connected"});

    // A device without a bulk OUT endpoint.
    auto p = FakeUsbBus::labelPrinter(1, 4);
    // 0x81 has the direction bit set, which in USB marks an IN endpoint, so this printer can be
    // read from but offers nothing to write to.
    p.interfaces = {FakeInterface{{FakeAltSetting{0, LIBUSB_CLASS_PRINTER, {FakeEndpoint{0x81}}}}}};
    bus->add(p);
    auto scan = collect(connector->startScan());
    ASSERT_TRUE(spinUntil([&] { return scan->devices.size() == 1; }));
    // The connect still succeeds; the missing endpoint only shows when something is written.
    ASSERT_TRUE(await(connector->connect(scan->devices[0])));
    auto none = write(QByteArray("x"));
    ASSERT_TRUE(spinUntil([&] { return none->done; }));
    EXPECT_EQ(none->errors, std::vector<std::string>{"No bulk OUT endpoint found"});
}

// Runs three failing writes over one connection. The first two are plain send failures after which
// the next write can still be tried; the third ends the link.
TEST_F(UsbConnectorTest, RejectedTransfersFailTheWrite) {
    bus->add(FakeUsbBus::labelPrinter(1, 4));
    auto scan = collect(connector->startScan());
    ASSERT_TRUE(spinUntil([&] { return scan->devices.size() == 1; }));
    ASSERT_TRUE(await(connector->connect(scan->devices[0])));
    auto printer = bus->find(1, 4);

    // The error stays set on the fake printer for later transfers until a test clears it.
    bus->with([&] { printer->outError = LIBUSB_ERROR_PIPE; });
    auto rejected = write(QByteArray("abc"));
    ASSERT_TRUE(spinUntil([&] { return rejected->done; }));
    // preparing, sending and the failed event carry 0 bytes; nothing reaches 100.
    EXPECT_EQ(rejected->values, (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(rejected->errors, std::vector<std::string>{"Send failed"});

    bus->with([&] {
        printer->outError = 0;
        // The printer takes 2 of the 4 bytes of "abcd". Such a transfer returns no error code, so
        // the write has to compare the lengths to notice it.
        printer->outLimit = 2;
    });  // a short write is no success
    auto shortWrite = write(QByteArray("abcd"));
    ASSERT_TRUE(spinUntil([&] { return shortWrite->done; }));
    EXPECT_EQ(shortWrite->errors, std::vector<std::string>{"Send failed"});
    EXPECT_FALSE(std::count(shortWrite->values.begin(), shortWrite->values.end(), 100.0));

    // The device gone during the transfer: a disconnection, and the write fails as one.
    bus->with([&] {
        // The limit is lifted as well, so that the missing device is the only cause of the next
        // failure.
        printer->outLimit.reset();
        printer->outError = LIBUSB_ERROR_NO_DEVICE;
    });
    // Drops the states of the connect, so that states[0] below can only come from this write.
    states.clear();
    auto gone = write(QByteArray("abcd"));
    ASSERT_TRUE(spinUntil([&] { return gone->done; }));
    // The text differs from "Send failed", which lets a caller tell a lost printer from a refused
    // transfer.
    EXPECT_EQ(gone->errors, std::vector<std::string>{"Printer disconnect"});
    ASSERT_TRUE(spinUntil([&] { return !states.empty(); }));
    EXPECT_EQ(states[0], ConnectionState::disconnected);
}

// Connects from a hand-made model and not from a scan result, so the connector has to look for the
// device itself.
TEST_F(UsbConnectorTest, ConnectFindsUnseenDevicesWithOneScan) {
    auto model = std::make_shared<PrinterDeviceModel>();
    model->availableConnectTypes = {ConnectType::macLibusb};
    EXPECT_FALSE(await(connector->connect(model)));  // no USB record

    // The record describes bus 1, address 4, the same identifier "1:4" that the printer added
    // further down will have.
    LibusbDeviceInfo info;
    info.busNumber = 1;
    info.deviceAddress = 4;
    info.vendorId = 0x1a86;
    info.productId = 0x7584;
    model->macLibusbDeviceModel = MacLibusbDeviceModel::fromLibusbDeviceInfo(info);
    await(connector->init());
    // The bus is still empty, so the search ends without a match and connect gives false; it does
    // not throw.
    EXPECT_FALSE(await(connector->connect(model)));  // the one scan does not list it

    bus->add(FakeUsbBus::labelPrinter(1, 4));
    // The same model now succeeds without any startScan by the test, and the search has entered
    // the device among the known ones.
    EXPECT_TRUE(await(connector->connect(model)));
    EXPECT_EQ(connector->knownDevices().count(QStringLiteral("1:4")), 1u);

    // No scan answer within the limit: not found.
    await(connector->disconnect());
    // Turns the identifier into "2:4", which is not among the known devices. Otherwise connect
    // could use the entry for "1:4" and would need no scan.
    model->macLibusbDeviceModel->busNumber = 2;
    connector->setFindDeviceLimit(1ms);
    EXPECT_FALSE(await(connector->connect(model)));
}

// Drives the facade, the registry, the connector, the worker and the fake bus together. A second
// print then fails, to show that an error travels the same way back.
TEST_F(UsbConnectorTest, EndToEndFromTheFacadeScanThroughAPrint) {
    bus->add(FakeUsbBus::labelPrinter(1, 4));
    auto& registry = NpConnectors::instance();
    // With the USB connector as the only entry, the facade's scan and connect cannot reach another
    // transport.
    registry.reset();
    registry.macLibusbConnector = connector;
    EXPECT_EQ(registry.allAvailableConnectors(), std::vector<BaseConnector*>{connector});
    await(NorvoPrinter::init());
    EXPECT_EQ(LibusbLogger::instance().filterName(), QStringLiteral("ErrorFilter"));  // the SDK's start-up step
    EXPECT_TRUE(connector->isInitialised());
    PrinterTemplatesUtil::addPrinterInfoTemplates(  // the start-up reloaded the built-in list
        {usbTemplate(QStringLiteral("USB LP1"), QStringLiteral("0x1A86"), QStringLiteral("7584"), kDeviceId)});

    auto found = collect(NorvoPrinter::startScan());
    ASSERT_TRUE(spinUntil([&] { return found->devices.size() == 1; }));
    spinFor(1200ms);
    ASSERT_EQ(found->devices.size(), 1u);  // announced once
    ASSERT_TRUE(await(NorvoPrinter::connect(found->devices[0])));
    auto session = NorvoPrinter::printerCommands();
    ASSERT_TRUE(session);
    session->cancelBackgroundTask();  // no type poll on the wire: only the job goes out
    ASSERT_TRUE(spinUntil([] { return LibusbBulkUtil::instance().isReceivingData(); }));
    auto printer = bus->find(1, 4);
    // Forgets anything sent while connecting, so that the count of one transfer below speaks of
    // the print job alone.
    bus->with([&] { printer->outTransfers.clear(); });

    // A white image of 200 rows and 320 columns with a black dot on the diagonal in every third
    // row, which gives 67 dots from (0, 0) to (198, 198).
    cv::Mat mat(200, 320, CV_8UC1, cv::Scalar(255));
    for (int y = 0; y < 200; y += 3) {
        mat.at<uint8_t>(y, y) = 0;
    }
    const PrinterSetting setting{
        .speed = 4, .density = 8, .paperType = PaperType::gap, .paperWidth = 48, .paperHeight = 30};
    // The image is placed at (2, 1.5) with a size of 40 by 25, so it ends at (42, 26.5) and stays
    // inside the 48 by 30 paper. The threshold of 128 lies between the two grey values used, 0 and
    // 255.
    ProgressLog label(session->printSizeFitDotsBytes(
        ImageAfterDither(mat),
        ImageOnPaperSetting{QPointF(2, 1.5), QSizeF(40, 25), std::make_shared<StandardDither>(128)}, setting,
        PrintRotateType::rotate0));
    // The image work comes before the send, hence a longer limit than in the other waits.
    ASSERT_TRUE(spinUntil([&] { return label.done; }, 10s));
    EXPECT_TRUE(label.errors.empty()) << label.firstErrorText();
    const auto outs = bus->with([&] { return printer->outTransfers; });
    ASSERT_EQ(outs.size(), 1u);  // the whole job in one bulk OUT
    ASSERT_FALSE(label.events.empty());
    EXPECT_EQ(label.events.back().type, ProgressType::writeToPrinter);
    EXPECT_EQ(label.events.back().percent, 100.0);
    // The size reported by the last progress event has to be the number of bytes that really
    // crossed the bus.
    EXPECT_EQ(label.events.back().totalBytes, static_cast<qint64>(outs[0].size()));
    ASSERT_TRUE(spinUntil([] { return LibusbBulkUtil::instance().isReceivingData(); }));  // resumed after the send

    // Printer bytes reach the session's input.
    bus->queueIn(1, 4, {0x00});
    ASSERT_TRUE(spinUntil([&] { return !reads.empty(); }));

    // A bulk OUT that finds the device gone ends as a disconnection.
    bus->with([&] { printer->outError = LIBUSB_ERROR_IO; });
    states.clear();
    ProgressLog failed(session->printSizeFitDotsBytes(
        ImageAfterDither(mat),
        ImageOnPaperSetting{QPointF(2, 1.5), QSizeF(40, 25), std::make_shared<StandardDither>(128)}, setting,
        PrintRotateType::rotate0));
    ASSERT_TRUE(spinUntil([&] { return failed.done; }, 10s));
    EXPECT_FALSE(failed.errors.empty());
    ASSERT_TRUE(spinUntil([&] { return !states.empty(); }));
    EXPECT_EQ(states[0], ConnectionState::disconnected);
    // The transfer helper must have let go of the device too, not just the connector that reports
    // the state.
    EXPECT_FALSE(LibusbBulkUtil::instance().isConnected());
}

// Covers a loss that nobody asked for and that no write runs into.
TEST_F(UsbConnectorTest, UnpluggingReportsDisconnected) {
    bus->add(FakeUsbBus::labelPrinter(1, 4));
    auto scan = collect(connector->startScan());
    ASSERT_TRUE(spinUntil([&] { return scan->devices.size() == 1; }));
    ASSERT_TRUE(await(connector->connect(scan->devices[0])));
    ASSERT_TRUE(spinUntil([&] { return states.size() == 3; }));
    // Three states came from the connect, and pulling the plug adds exactly one. An explicit
    // disconnect adds two.
    bus->unplug(1, 4);
    ASSERT_TRUE(spinUntil([&] { return states.size() == 4; }));
    EXPECT_EQ(states[3], ConnectionState::disconnected);
    // Waits for a possible second report, which would make the count 5.
    spinFor(300ms);
    EXPECT_EQ(states.size(), 4u);
}
