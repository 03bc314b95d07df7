// A label printed over BLE from end to end: the SDK facade scans, finds a scripted printer,
// connects through the BLE connector, and the session prints a TSPL label whose bytes reach the
// printer whole, in order and in link-sized chunks, while the printer's replies reach the session.
// The same label printed on the in-memory fake printer is the oracle for the job bytes.
#include "bluetooth_fixture.h"
#include "support/fake_printer.h"

#include "norvo_printer/connector/ble_connector.h"
#include "norvo_printer/dithers/threshold_filters.h"
#include "norvo_printer/isa/tspl.h"
#include "norvo_printer/norvo_printer.h"

#include <opencv2/core.hpp>

using namespace qp;
using namespace qp::test;
using namespace std::chrono_literals;

namespace {

ImageAfterDither labelImage()
{
    cv::Mat m(96, 160, CV_8UC1, cv::Scalar(255));
    for (int y = 0; y < m.rows; ++y)
        for (int x = 0; x < m.cols; ++x)
            if ((x * 5 + y * 3) % 13 == 0)
                m.at<uint8_t>(y, x) = 0;
    return ImageAfterDither(m);
}

const PrinterSetting kSetting{.speed = 4, .density = 8, .paperType = PaperType::gap, .paperWidth = 40, .paperHeight = 30};
const ImageOnPaperSetting kPlacement{QPointF(1.0, 1.0), QSizeF(20, 12), std::make_shared<StandardDither>()};
const QByteArray kFirmware = "1.3.1";

struct LabelLog {
    std::vector<ProgressInPrint> events;
    std::vector<std::exception_ptr> errors;
    bool done = false;
    StreamSubscription sub;
    explicit LabelLog(Stream<ProgressInPrint> s)
    {
        sub = s.listen([this](const ProgressInPrint& p) { events.push_back(p); },
                       [this](std::exception_ptr e) { errors.push_back(e); }, [this] { done = true; });
    }
};

class BlePrintEndToEnd : public ::testing::Test {
  protected:
    void SetUp() override
    {
        PrinterTemplatesUtil::init();
        auto& registry = NpConnectors::instance();
        registry.reset();
        registry.bleConnector = &connector;
        registry.bleAdapterState = &connector;
        registry.bleSupportQuery = [this] { return central.isSupported(); };
        NorvoPrinter::printerCommands().reset();
    }
    void TearDown() override
    {
        if (auto s = NorvoPrinter::printerCommands())
            s->cancelBackgroundTask();
        NorvoPrinter::printerCommands().reset();
        NpConnectors::instance().reset();
        flushEvents();
    }

    ScriptedBleCentral central;
    BLEConnector connector{central};
};

TEST_F(BlePrintEndToEnd, AScannedPrinterPrintsATsplLabelInLinkSizedChunks)
{
    const TSPL tspl;
    auto& printer = central.addPeripheral(QStringLiteral("C0:FF:EE:00:00:01"), QStringLiteral("LM02-E2E"));
    givePrinterGatt(printer, false);
    printer.mtu = 185;
    printer.historyOnNotify = {"stale reply"};
    // The firmware answer comes in two notifications, as a real link splits it.
    printer.responder = [&](const QByteArray& written) -> std::vector<QByteArray> {
        if (written == tspl.getFirmwareVersion_CMD())
            return {"1.3", ".1\r\n"};
        return {};
    };
    printer.replyGapMs = 20;

    await(NorvoPrinter::init());
    ASSERT_EQ(NpConnectors::instance().allAvailableConnectors(), std::vector<BaseConnector*>{&connector});
    PrinterDeviceModelPtr found;
    auto scan = NorvoPrinter::startScan().listen([&](const PrinterDeviceModelPtr& d) {
        if (!found)
            found = d;
    });
    central.advertise(printer.id);
    ASSERT_TRUE(spinUntil([&] { return found != nullptr; }, 20s));
    await(NorvoPrinter::stopScan());
    EXPECT_EQ(found->printerInfoTemplate->customerName, QStringLiteral("LM02"));

    ASSERT_TRUE(await(NorvoPrinter::connect(found)));
    auto session = NorvoPrinter::printerCommands();
    ASSERT_TRUE(session);
    session->cancelBackgroundTask();  // no type queries between the label's writes
    flushEvents();
    const size_t before = central.writes().size();

    LabelLog label(session->printSizeFitDotsBytes(labelImage(), kPlacement, kSetting, PrintRotateType::rotate0));
    ASSERT_TRUE(spinUntil([&] { return label.done; }, 30s));
    ASSERT_TRUE(label.errors.empty()) << exceptionText(label.errors.front()).toStdString();

    // The oracle: the same label on the in-memory printer, answering the same firmware version.
    FakePrinter oracle;
    oracle.on(tspl.getFirmwareVersion_CMD(), {{FakeReplies::tsplLine(kFirmware)}}, true);
    auto reference = PrinterCommands::create(&oracle, found, false);
    LabelLog referenceLabel(reference->printSizeFitDotsBytes(labelImage(), kPlacement, kSetting, PrintRotateType::rotate0));
    ASSERT_TRUE(spinUntil([&] { return referenceLabel.done; }, 30s));
    ASSERT_EQ(oracle.writes.size(), 2u);
    const QByteArray job = oracle.writes[1];
    EXPECT_TRUE(job.contains(",3,")) << "the firmware answer reached the session: the job is compressed";

    std::vector<ScriptedWrite> writes(central.writes().begin() + static_cast<long>(before), central.writes().end());
    ASSERT_GE(writes.size(), 2u);
    EXPECT_EQ(writes[0].value, tspl.getFirmwareVersion_CMD());
    QByteArray sent;
    for (size_t i = 1; i < writes.size(); ++i) {
        sent += writes[i].value;
        EXPECT_TRUE(writes[i].withoutResponse);
        if (i + 1 < writes.size())
            EXPECT_EQ(writes[i].value.size(), 182) << "chunk " << i;
        else
            EXPECT_LE(writes[i].value.size(), 182);
    }
    EXPECT_EQ(sent, job);
    reference->cancelBackgroundTask();
}

}  // namespace
