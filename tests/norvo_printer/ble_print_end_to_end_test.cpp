// A label printed over BLE from end to end: the SDK facade scans, finds a scripted printer,
// connects through the BLE connector, and the session prints a TSPL label whose bytes reach the
// printer whole, in order and in link-sized chunks, while the printer's replies reach the session.
// The same label printed on the in-memory fake printer is the oracle for the job bytes.
#include <opencv2/core.hpp>

#include "bluetooth_fixture.h"
#include "norvo_picture/dithers/threshold_filters.h"
#include "norvo_printer/connector/ble_connector.h"
#include "norvo_printer/isa/tspl.h"
#include "norvo_printer/norvo_printer.h"
#include "support/fake_printer.h"
#include "support/scoped_subscription.h"

using namespace qp;
using namespace qp::test;
using namespace std::chrono_literals;

namespace {

ImageAfterDither labelImage() {
    cv::Mat m(96, 160, CV_8UC1, cv::Scalar(255));
    for (int y = 0; y < m.rows; ++y)
        for (int x = 0; x < m.cols; ++x)
            if ((x * 5 + y * 3) % 13 == 0) m.at<uint8_t>(y, x) = 0;
    return ImageAfterDither(m);
}

const PrinterSetting kEndToEndSetting{
    .speed = 4, .density = 8, .paperType = PaperType::gap, .paperWidth = 40, .paperHeight = 30};
const ImageOnPaperSetting kEndToEndPlacement{QPointF(1.0, 1.0), QSizeF(20, 12), std::make_shared<StandardDither>()};
const QByteArray kFirmware = "1.3.1";

struct LabelLog {
    std::vector<ProgressInPrint> events;
    std::vector<std::exception_ptr> errors;
    bool done = false;
    qp::test::ScopedSubscription sub;
    explicit LabelLog(Stream<ProgressInPrint> s) {
        sub = s.listen([this](const ProgressInPrint& p) { events.push_back(p); },
                       [this](std::exception_ptr e) { errors.push_back(e); }, [this] { done = true; });
    }
};

class BlePrintEndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        PrinterTemplatesUtil::init();
        auto& registry = NpConnectors::instance();
        registry.reset();
        registry.bleConnector = &connector;
        registry.bleAdapterState = &connector;
        registry.bleSupportQuery = [this] { return central.isSupported(); };
        NorvoPrinter::printerCommands().reset();
    }
    void TearDown() override {
        if (auto s = NorvoPrinter::printerCommands()) s->cancelBackgroundTask();
        NorvoPrinter::printerCommands().reset();
        NpConnectors::instance().reset();
        flushEvents();
    }

    ScriptedBleCentral central;
    BLEConnector connector{central};
};

TEST_F(BlePrintEndToEnd, AScannedPrinterPrintsATsplLabelInLinkSizedChunks) {
    const TSPL tspl;
    auto& printer = central.addPeripheral(QStringLiteral("C0:FF:EE:00:00:01"), QStringLiteral("LM02-E2E"));
    givePrinterGatt(printer, false);
    printer.mtu = 185;
    printer.historyOnNotify = {"stale reply"};
    // The printer answers the firmware query with a notification.
    printer.responder = [&](const QByteArray& written) -> std::vector<QByteArray> {
        if (written == tspl.getFirmwareVersion_CMD()) return {FakeReplies::tsplLine(kFirmware)};
        return {};
    };

    await(NorvoPrinter::init());
    ASSERT_EQ(NpConnectors::instance().allAvailableConnectors(), std::vector<BaseConnector*>{&connector});
    PrinterDeviceModelPtr found;
    test::ScopedSubscription scan = NorvoPrinter::startScan().listen([&](const PrinterDeviceModelPtr& d) {
        if (!found) found = d;
    });
    central.advertise(printer.id);
    ASSERT_TRUE(spinUntil([&] { return found != nullptr; }, 20s));
    await(NorvoPrinter::stopScan());
    EXPECT_EQ(found->printerInfoTemplate->customerName, QStringLiteral("LM02"));

    ASSERT_TRUE(await(NorvoPrinter::connect(found)));
    auto session = NorvoPrinter::printerCommands();
    ASSERT_TRUE(session);

    LabelLog label(
        session->printSizeFitDotsBytes(labelImage(), kEndToEndPlacement, kEndToEndSetting, PrintRotateType::rotate0));
    ASSERT_TRUE(spinUntil([&] { return label.done; }, 30s));
    ASSERT_TRUE(label.errors.empty()) << exceptionText(label.errors.front()).toStdString();

    // The oracle: the same label on the in-memory printer, answering the same firmware version.
    FakePrinter oracle;
    oracle.on(tspl.getFirmwareVersion_CMD(), {{FakeReplies::tsplLine(kFirmware)}}, true);
    auto reference = PrinterCommands::create(&oracle, found, false);
    LabelLog referenceLabel(
        reference->printSizeFitDotsBytes(labelImage(), kEndToEndPlacement, kEndToEndSetting, PrintRotateType::rotate0));
    ASSERT_TRUE(spinUntil([&] { return referenceLabel.done; }, 30s));
    ASSERT_EQ(oracle.writes.size(), 2u);
    const QByteArray job = oracle.writes[1];
    EXPECT_TRUE(job.contains(",3,")) << "the firmware answer reached the session: the job is compressed";

    // The session may also ask for the printer type now and then; the label's own writes are the
    // firmware query and then the job, in chunks of MTU - 3 = 182 bytes, back to back.
    const auto& writes = central.writes();
    const auto query = std::find_if(writes.begin(), writes.end(),
                                    [&](const ScriptedWrite& w) { return w.value == tspl.getFirmwareVersion_CMD(); });
    ASSERT_NE(query, writes.end());
    const auto jobStart =
        std::find_if(query + 1, writes.end(), [&](const ScriptedWrite& w) { return w.value == job.left(182); });
    ASSERT_NE(jobStart, writes.end());
    QByteArray sent;
    for (auto it = jobStart; it != writes.end() && sent.size() < job.size(); ++it) {
        EXPECT_TRUE(it->withoutResponse);
        EXPECT_EQ(it->value.size(), std::min<qsizetype>(182, job.size() - sent.size()));
        sent += it->value;
    }
    EXPECT_EQ(sent, job);
    reference->cancelBackgroundTask();
}

}  // namespace
