// The printer holder end to end on real transports and test peers: a USB printer on the fake USB
// bus under the libusb wrapper, a network printer announced through a private avahi-daemon and
// answered by the loopback fake IPP printer, and a scripted BLE printer, all found in one scan and
// each connected; then the USB printer is unplugged during a write. The USB model template comes
// from the loopback server. The CTest entry quillet_pro_pc.dnssd runs this suite under
// tests/support/run_with_private_dnssd.sh.
#include <QTemporaryDir>
#include <opencv2/core.hpp>

#include "../../core/network/network_fixture.h"
#include "../../usb_stack_support.h"
#include "norvo_picture/dithers/threshold_filters.h"
#include "norvo_printer/connector/ble_connector.h"
#include "norvo_printer/connector/mac_libusb_connector.h"
#include "norvo_printer/connector/network_connectors.h"
#include "norvo_printer/isa/tspl.h"
#include "norvo_printer/norvo_printer.h"
#include "norvo_printer/printer_info_template/printer_templates_util.h"
#include "norvo_printer_support/libusb_logger/libusb_logger.h"
#include "norvo_printer_support/libusb_wrapper/libusb_wrapper.h"
#include "quillet_pro_pc/core/file_paths.h"
#include "quillet_pro_pc/core/printer/printer_template_cache_util.h"
#include "quillet_pro_pc/printing/printer_bloc.h"
#include "quillet_pro_pc/utils/logger/app_logger.h"
#include "support/fake_ipp_printer.h"
#include "support/fake_printer.h"
#include "support/fake_usb_bus.h"
#include "support/published_dns_sd_service.h"
#include "support/scoped_subscription.h"
#include "support/scripted_bluetooth.h"

namespace qp::test {
namespace {

using namespace std::chrono_literals;

// Puts the real connectors on top of test peers. Much of what SetUp() changes is global (connector
// registry, template and icon caches, log, printer session), so it is set before the bloc is built
// and cleared around each test.
class PrinterEndToEndDnsSd : public NetworkFixture {
  protected:
    // Both skips come before anything is set up. GoogleTest still calls TearDown() after a skip,
    // so that method may find no bloc, no session and no connector.
    void SetUp() override {
        // The variable carries the reason as text, which goes into the skip message. It is looked
        // at first, so that a daemon that failed to start is told apart from a plain run without
        // one.
        if (const QByteArray why = qgetenv("QP_PRIVATE_DNSSD_UNAVAILABLE"); !why.isEmpty()) {
            GTEST_SKIP() << "no private DNS-SD daemon: " << why.constData();
        }
        if (qgetenv("QP_PRIVATE_DNSSD") != "1") {
            GTEST_SKIP() << "needs a DNS-SD daemon of its own (ctest -R quillet_pro_pc.dnssd)";
        }
        NetworkFixture::SetUp();
        AppLogger::resetForTesting(std::nullopt, [](LogLevel, const QString&) {});
        CurrentLanguage::set(SupportedLanguage::english);
        ASSERT_TRUE(dir.isValid());
        // The template cache below takes its folder from FilePaths, so the paths have to be ready
        // first.
        await(FilePaths::init(dir.filePath(QStringLiteral("support"))));
        PrinterTemplateCacheUtil::resetInstance(FilePaths::printerTemplateFolderPath());
        // Icons are answered with nothing, so this test asks no server for pictures.
        PrinterIconCacheManager::resetInstance(
            dir.filePath(QStringLiteral("icons")),
            [](QString) -> QCoro::Task<std::optional<QByteArray>> { co_return std::nullopt; });
        // The USB model arrives as a server template.
        Json usbModel = Json::parse(R"({"factoryName":"Acme","customerName":"USB LP1","printerNameRegExp":"^LP1",
            "maxPaperWidthInDots":384,"maxPaperHeightInDots":2400,"dotsPerMM":8,"canzip":0,"defaultDensity":8,
            "defaultSpeed":4,"defaultXOffset":0,"defaultYOffset":0,"defaultXReference":0,"defaultYReference":0,
            "enable":1,"isas":["TSPL"],"connectTypes":["macLibusb"],"type":"label","vid":"0x1A86","pid":"7584",
            "ieee1284DeviceId":"MFG:ACME;MDL:LP1;CMD:TSPL;"})");
        // The route has to stand before the test builds the bloc, since the test then waits for
        // this model to be loaded.
        server.route("GET", "/api/printer/printerConfig/list",
                     HttpTestResponse::json(
                         QByteArray::fromStdString(Json({{"code", 200}, {"data", Json::array({usbModel})}}).dump())));
        server.route("POST", "/api/printer/record/linkedRecord", HttpTestResponse::json(R"({"code":200})"));

        bus = std::make_shared<FakeUsbBus>();
        LibusbWrapper::setLibraryCandidates({bus->candidate()});
        auto& registry = NpConnectors::instance();
        // Starts from an empty registry, so no connector of an earlier test stays in place. The
        // pointers set below include addresses of this fixture's members and hold only as long as
        // it lives.
        registry.reset();
        registry.macLibusbConnector = &MacLibusbConnector::instance();
        installNetworkConnectors();
        // The same object serves as connector and as source of the adapter state, while the
        // question of BLE support goes to the scripted central.
        registry.bleConnector = &ble;
        registry.bleAdapterState = &ble;
        registry.bleSupportQuery = [this] { return central.isSupported(); };
        NorvoPrinter::printerCommands().reset();
    }

    // Works from the top down: bloc, session, scan, then the USB stack. The bloc may finish its
    // pending tasks first, and this is an EXPECT so that the rest is still cleaned up if they do
    // not end.
    void TearDown() override {
        if (bloc) {
            EXPECT_TRUE(spinUntil([&] { return bloc->pendingTasks() == 0; }));
            bloc.reset();
        }
        // The local copy keeps the session alive while its background task is cancelled. The
        // global one is let go just after.
        if (auto s = NorvoPrinter::printerCommands()) {
            s->cancelBackgroundTask();
        }
        NorvoPrinter::printerCommands().reset();
        if (NpConnectors::instance().ippConnector) {
            await(NpConnectors::instance().ippConnector->stopScan());
        }
        resetUsbPrinterStack();
        // A short window in which the reset stacks' last queued events run (nothing tells when the last
        // of them has).
        spinFor(50ms);
        AppLogger::resetForTesting();
        NetworkFixture::TearDown();
    }

    const PrinterBlocState& state() const { return bloc->state(); }
    // Gives the first match in the scan results or null, so it can be polled while printers are
    // still coming in.
    PrinterDeviceModelPtr foundBy(const std::function<bool(const PrinterDeviceModel&)>& match) const {
        for (const auto& d : *state().scanResults) {
            if (match(*d)) {
                return d;
            }
        }
        return nullptr;
    }
    // Waits for the released lock as well as for the printer, so that the next connection can be
    // started right after. The long limit is there because real transports are at work.
    void connectAndWait(const PrinterDeviceModelPtr& printer) {
        bloc->add(PrinterEventConnectPrinter{printer});
        ASSERT_TRUE(spinUntil([&] { return state().connectedPrinter == printer && !bloc->isConnectLocked(); }, 20s))
            << printer->toString().toStdString();
    }

    QTemporaryDir dir;
    std::shared_ptr<FakeUsbBus> bus;
    ScriptedBleCentral central;
    // Built on a reference to central, which therefore has to be declared before it. The bloc is
    // the last member and so the first to be destroyed, should TearDown() not have released it.
    BLEConnector ble{central};
    FakeIppPrinter ipp;
    std::unique_ptr<PrinterBloc> bloc;
};

TEST_F(PrinterEndToEndDnsSd, UsbNetworkAndBlePrintersAreFoundAndConnectAndAnUnpluggedOneLetsGo) {
    PrinterBlocServices services = PrinterBlocServices::defaults();
    services.showToast = [](const QString&) {};
    services.showErrorToast = [](const QString&) {};
    bloc = std::make_unique<PrinterBloc>(nullptr, services);
    ASSERT_TRUE(spinUntil([&] { return bloc->listenersRegistered(); }, 20s));
    // The USB printer can be recognised only when its model is known, so the template from the
    // server is awaited before the printer is put on the bus.
    ASSERT_TRUE(spinUntil(
        [] { return PrinterTemplatesUtil::getPrinterInfoTemplateByCustomerName("USB LP1") != nullptr; }, 20s));

    bus->add(FakeUsbBus::labelPrinter(1, 4));
    PublishedService network("LM34-E2E", ipp.port(),
                             {{"rp", QByteArray("ipp/print")},
                              {"ty", QByteArray("Pelsa LM34 A4")},
                              {"UUID", QByteArray("0b7e6a10-2c44-4d1e-9f3a-5a6b7c8d9e0f")}});
    // An empty text means that the service is announced. Otherwise the returned text appears in
    // the failure message.
    ASSERT_EQ(network.waitUntilEstablished(), "");
    auto& peripheral = central.addPeripheral(QStringLiteral("C0:FF:EE:00:00:01"), QStringLiteral("LM02-E2E"));
    // Writing and notifying are split over two characteristics: commands go out on one without a
    // response, and the printer's answers come back on the other.
    BleCharacteristicProperties write;
    write.writeWithoutResponse = true;
    BleCharacteristicProperties notify;
    notify.notify = true;
    peripheral.services = {{QStringLiteral("49535343-fe7d-4ae5-8fa9-9fafd205e455"),
                            {{QString::fromLatin1(kDefaultBleNotifyCharacteristic), notify},
                             {QString::fromLatin1(kDefaultBleWriteCharacteristic), write}}}};
    const TSPL tspl;
    // Holds its own copy of tspl, because the peripheral belongs to the fixture and outlives the
    // locals of this test. Commands other than the two recognised here are answered with an empty
    // line.
    peripheral.responder = [tspl](const QByteArray& written) -> std::vector<QByteArray> {
        if (written == tspl.getSN_CMD()) {
            return {FakeReplies::tsplLine("BLE-SN-1")};
        }
        if (written == tspl.getFirmwareVersion_CMD()) {
            return {FakeReplies::tsplLine("1.3.1")};
        }
        return {FakeReplies::tsplLine("")};
    };

    bloc->add(PrinterEventStartScan{});
    ASSERT_TRUE(spinUntil([&] { return state().isBTScanning == true; }, 20s));
    PrinterDeviceModelPtr usb, net, bt;
    ASSERT_TRUE(spinUntil(
        [&] {
            // Advertised again on each turn of the wait, so that the printer is still found if an
            // earlier advertisement came before anyone was listening.
            central.advertise(peripheral.id);
            usb = foundBy([](const PrinterDeviceModel& d) { return d.macLibusbDeviceModel.has_value(); });
            net = foundBy([](const PrinterDeviceModel& d) { return d.ippDeviceModel != nullptr; });
            bt = foundBy([](const PrinterDeviceModel& d) { return d.bluetoothDeviceModels.has_value(); });
            return usb && net && bt;
        },
        30s))
        << "usb " << bool(usb) << ", network " << bool(net) << ", BLE " << bool(bt) << ", scanning "
        << state().isBTScanning.value_or(false);
    EXPECT_EQ(usb->printerInfoTemplate->customerName, QStringLiteral("USB LP1"));
    EXPECT_EQ(bt->printerInfoTemplate->customerName, QStringLiteral("LM02"));
    EXPECT_TRUE(net->printerInfoTemplate->isApPrinter());
    // Repeated advertising must not add rows: there is one result for each of the three printers.
    EXPECT_EQ(state().scanResults->size(), 3u);

    // Each connection sends its record (after the printer's serial number and firmware) before the
    // next printer is connected.
    auto records = [&] {
        std::vector<Json> out;
        for (const RecordedRequest& r : server.requests()) {
            if (r.path == QStringLiteral("/api/printer/record/linkedRecord")) {
                out.push_back(Json::parse(r.body.toStdString()));
            }
        }
        return out;
    };
    // USB comes last so that it holds the session afterwards, which the check of the connector and
    // the unplugging below depend on.
    for (const PrinterDeviceModelPtr& printer : {bt, net, usb}) {
        SCOPED_TRACE(printer->deviceUniqueId().toStdString());
        // Counted before connecting, so that the wait below is for this printer's own record and
        // not for one sent earlier.
        const size_t sent = records().size();
        connectAndWait(printer);
        ASSERT_TRUE(spinUntil([&] { return records().size() == sent + 1; }, 30s));
    }
    EXPECT_EQ(NorvoPrinter::printerCommands()->printerConnector(), &MacLibusbConnector::instance());
    ASSERT_TRUE(spinUntil([&] { return records().size() == 3; }, 30s));
    // The field bluetoothAddress identifies the printer on every transport here: the BLE address,
    // the UUID from the network announcement, or the unique id of the USB device.
    std::map<std::string, Json> byAddress;
    for (const Json& r : records()) {
        byAddress[r["bluetoothAddress"].get<std::string>()] = r;
    }
    EXPECT_EQ(byAddress["C0:FF:EE:00:00:01"]["sn"], "BLE-SN-1");
    EXPECT_EQ(byAddress["0b7e6a10-2c44-4d1e-9f3a-5a6b7c8d9e0f"]["customerName"], "LM34_Pelsa");
    EXPECT_EQ(byAddress[usb->deviceUniqueId().toStdString()]["customerName"], "USB LP1");

    // Unplugged during a write: the write fails, the printer is no longer connected, no session.
    cv::Mat page(200, 320, CV_8UC1, cv::Scalar(255));
    // Puts a black dot on the diagonal in every third row. The last one is at 198, inside the 200
    // rows and the 320 columns.
    for (int y = 0; y < page.rows; y += 3) {
        page.at<uint8_t>(y, y) = 0;
    }
    const PrinterSetting setting{
        .speed = 4, .density = 8, .paperType = PaperType::gap, .paperWidth = 48, .paperHeight = 30};
    std::vector<std::exception_ptr> errors;
    bool done = false;
    // The subscription is kept to the end of the test. Its callbacks write to errors and done,
    // which are declared earlier and so outlive it.
    test::ScopedSubscription job =
        NorvoPrinter::printerCommands()
            ->printSizeFitDotsBytes(
                ImageAfterDither(page),
                ImageOnPaperSetting{QPointF(2, 1.5), QSizeF(40, 25), std::make_shared<StandardDither>(128)}, setting,
                PrintRotateType::rotate0)
            .listen([](const ProgressInPrint&) {}, [&](std::exception_ptr e) { errors.push_back(e); },
                    [&] { done = true; });
    // Follows the start of the job with no turn of the event loop in between, so the printer is
    // gone before the job can have been reported as finished.
    bus->unplug(1, 4);
    // The stream has to end even though the write fails. The error alone would not be enough,
    // since a job that never closes would keep its listener waiting.
    ASSERT_TRUE(spinUntil([&] { return done; }, 20s));
    EXPECT_FALSE(errors.empty());
    // The global session and the bloc's state are cleared separately, so both are awaited.
    ASSERT_TRUE(spinUntil([&] { return !NorvoPrinter::printerCommands() && !state().connectedPrinter; }, 20s));
    EXPECT_FALSE(state().isBTPrinterConnected);
}

}  // namespace
}  // namespace qp::test
