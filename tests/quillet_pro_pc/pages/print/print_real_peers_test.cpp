// Print jobs on real transports and peers: a TSPL printer on the fake USB bus under the real libusb
// wrapper, worker and connector, whose status replies come from a responder on the bus; an
// access-point printer over IPP against the loopback fake IPP printer, its document read back by
// libcups; and the queues of a private cupsd, one backed by ippeveprinter whose kept pages are read
// back and their codes decoded with zxing-cpp (suite PrintSystemQueueCupsd, run by the CTest entry
// quillet_pro_pc.cups).
#include <cups/cups.h>

#include <QDir>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <set>

#include "../../usb_stack_support.h"
#include "../edit_main/code_decoders.h"
#include "../image/pdf_sheets.h"
#include "fluxon_component/async/completer.h"
#include "hostspool/printer_process_commands.h"
#include "norvo_printer/connector/mac_libusb_connector.h"
#include "norvo_printer/connector/np_connectors.h"
#include "norvo_printer/printer_info_template/printer_templates_util.h"
#include "norvo_printer/src/commands/ipp_printer_commands.h"
#include "norvo_printer_support/libusb_logger/libusb_logger.h"
#include "norvo_printer_support/libusb_wrapper/libusb_wrapper.h"
#include "print_job_fixture.h"
#include "print_preview_fixture.h"
#include "quillet_pro_pc/document/excel/excel_content_resolver.h"
#include "quillet_pro_pc/document/excel/excel_state.h"
#include "quillet_pro_pc/pages/image/ip_picture_image_item.h"
#include "quillet_pro_pc/pages/image/pdf_state.h"
#include "quillet_pro_pc/pages/print_preview/print_preview_print_action.h"
#include "support/cups_reader.h"
#include "support/fake_ipp_printer.h"
#include "support/fake_usb_bus.h"
#include "support/scoped_subscription.h"

namespace qp::test {
namespace {

using namespace std::chrono_literals;
using Type = PrintProgressStateType;
using Kind = PrintProgressState::Kind;

// The BITMAP commands of TSPL bytes, each up to its PRINT, in order.
std::vector<QByteArray> tsplBitmaps(const QByteArray& all) {
    std::vector<QByteArray> out;
    for (qsizetype at = all.indexOf("BITMAP "); at >= 0; at = all.indexOf("BITMAP ", at + 1)) {
        out.push_back(all.mid(at, all.indexOf("PRINT 1,1", at) - at));
    }
    return out;
}

// The first column of the middle row whose dot differs from the row's first dot (the left edge of
// the pictures' black block), or -1.
int blockLeftEdge(const QByteArray& bitmap) {
    const QImage dots = tsplBitmapDots(bitmap);
    const int y = dots.height() / 2;
    for (int x = 1; x < dots.width(); ++x) {
        if (dots.pixel(x, y) != dots.pixel(0, y)) {
            return x;
        }
    }
    return -1;
}

// Events of the runner, kept for the checks.
struct RunnerLog {
    std::vector<PrintProgressState> states;
    bool has(Type type) const {
        return std::any_of(states.begin(), states.end(),
                           [&](const PrintProgressState& s) { return s.kind == Kind::update && s.stateType == type; });
    }
    int count(Kind kind) const {
        return int(
            std::count_if(states.begin(), states.end(), [&](const PrintProgressState& s) { return s.kind == kind; }));
    }
};

QPointer<PrintJobRunner> startRunner(std::vector<PrintTaskModel> tasks, RunnerLog& log) {
    QPointer<PrintJobRunner> runner = new PrintJobRunner(std::move(tasks), false);
    QObject::connect(runner, &PrintJobRunner::stateChanged,
                     [&log](const PrintProgressState& s) { log.states.push_back(s); });
    return runner;
}

void quiet() {
    if (qEnvironmentVariableIsEmpty("QP_TEST_LOGS")) {
        AppLogger::resetForTesting(std::nullopt, [](LogLevel, const QString&) {});
        NPLogger::setLevel(NPLogger::Level::error);
        LibusbLogger::setGlobalLevel(LibusbLogLevel::error);
    }
}

// ---------------------------------------------------------------- USB

class PrintUsbPeer : public ::testing::Test {
  protected:
    void SetUp() override {
        // Earlier tests of this process may have started the USB stack on the real libusb.
        resetUsbPrinterStack();
        quiet();
        PrintJobRunner::randomSource() = [] { return 0.5; };
        bus = std::make_shared<FakeUsbBus>();
        LibusbWrapper::setLibraryCandidates({bus->candidate()});
        FakeUsbDevice printer = FakeUsbBus::labelPrinter(1, 4);
        // A status query gets the scripted byte, other queries an empty line; print data no answer.
        const std::vector<uint8_t> query = [] {
            const QByteArray q = TSPL().getPrinterStatus_CMD();
            return std::vector<uint8_t>(q.begin(), q.end());
        }();
        printer.responder = [this, query](const std::vector<uint8_t>& out) -> std::vector<FakeInChunk> {
            if (out == query) {
                ++statusQueries;
                return {FakeInChunk{{status.load()}}};
            }
            const QByteArray text(reinterpret_cast<const char*>(out.data()), qsizetype(out.size()));
            if (text.contains("BITMAP") || text.contains("PRINT")) {
                return {};
            }
            return {FakeInChunk{{'\r', '\n'}}};
        };
        bus->add(std::move(printer));

        auto& registry = NpConnectors::instance();
        registry.reset();
        registry.macLibusbConnector = &MacLibusbConnector::instance();
        await(NorvoPrinter::init());
        quiet();
        BasePrinterInfoTemplate t = LocalSupportPrinterExt::templateOf(LocalSupportPrinter::LM01);
        t.customerName = QStringLiteral("USB LP1");
        t.isas = {DeviceISA::TSPL};
        t.canzip = false;
        t.vid = QStringLiteral("0x1A86");
        t.pid = QStringLiteral("7584");
        t.ieee1284DeviceId = QStringLiteral("MFG:ACME;MDL:LP1;CMD:TSPL;");
        t.connectTypes = {ConnectType::macLibusb};
        PrinterTemplatesUtil::addPrinterInfoTemplates({t});

        std::vector<PrinterDeviceModelPtr> found;
        test::ScopedSubscription scan =
            NorvoPrinter::startScan().listen([&](const PrinterDeviceModelPtr& d) { found.push_back(d); });
        ASSERT_TRUE(spinUntil([&] { return !found.empty(); }, 20s));
        scan.cancel();
        await(NorvoPrinter::stopScan());
        ASSERT_TRUE(await(NorvoPrinter::connect(found[0])));
        ASSERT_TRUE(NorvoPrinter::printerCommands());
        ASSERT_TRUE(spinUntil([] { return LibusbBulkUtil::instance().isReceivingData(); }, 10s));
    }
    void TearDown() override {
        if (runner) {
            runner->closeAndDelete();
        }
        spinUntil([&] { return !runner; }, 5s);
        if (auto s = NorvoPrinter::printerCommands()) {
            s->cancelBackgroundTask();
        }
        NorvoPrinter::printerCommands().reset();
        resetUsbPrinterStack();
        AppLogger::resetForTesting();
        NPLogger::setLevel(NPLogger::Level::all);
    }

    // Everything the printer took by bulk OUT, in order.
    QByteArray written() {
        auto printer = bus->find(1, 4);
        if (!printer) {
            printer = bus->with([&] { return bus->retired.empty() ? nullptr : bus->retired.back(); });
        }
        return bus->with([&] {
            QByteArray all;
            for (const auto& t : printer->outTransfers) {
                all.append(reinterpret_cast<const char*>(t.data()), qsizetype(t.size()));
            }
            return all;
        });
    }
    int printedPages() { return int(written().count("PRINT 1,1")); }

    std::vector<PrintTaskModel> tasks(int n) {
        std::vector<PrintTaskModel> out;
        for (int i = 0; i < n; ++i) {
            out.push_back(PrintTaskModel{labelSetting(), PDirectionType::d0, pictureItem(50, 30, 4 + 20 * i)});
        }
        return out;
    }

    std::shared_ptr<FakeUsbBus> bus;
    std::atomic<uint8_t> status{0x00};
    std::atomic<int> statusQueries{0};
    QPointer<PrintJobRunner> runner;
    RunnerLog log;
};

TEST_F(PrintUsbPeer, ItemsTwoToThreeInTwoCopiesReachThePrinterCollatedOrNotInThatOrder) {
    // The 80-dot blocks start 40 (B) and 80 (C) dots in; the printer's bytes run the label mirrored,
    // so B's block starts at 400 - 40 - 80 = 280 and C's at 240.
    struct Case {
        bool collate;
        std::vector<int> edges;
    };
    for (const Case& c : {Case{true, {280, 240, 280, 240}}, Case{false, {280, 280, 240, 240}}}) {
        SCOPED_TRACE(c.collate ? "collated" : "not collated");
        const QByteArray before = written();
        PrintPreviewBloc preview({pictureItem(50, 30, 0), pictureItem(50, 30, 40), pictureItem(50, 30, 80)},
                                 []() -> QCoro::Task<std::optional<PrinterSettingData>> { co_return std::nullopt; });
        preview.add(PrintPreviewInitialEvent{});
        preview.add(PrintPreviewEventUpdatePrintRange{2, 3});
        preview.add(PrintPreviewPrintCountChanged{2});
        preview.add(PrintPreviewEventUpdatePrintByCollate{c.collate});
        ASSERT_TRUE(
            spinUntil([&] { return preview.pendingTasks() == 0 && preview.state().finalPrintItems.size() == 4; }));
        const int queriesBefore = statusQueries;
        log = {};
        runner = startRunner(await(PrintPreviewPrintAction::generatePrintTasks(preview.state(), nullptr)), log);
        ASSERT_TRUE(spinUntil([&] { return log.has(Type::done) || log.has(Type::failed); }, 60s));
        ASSERT_TRUE(log.has(Type::done));
        EXPECT_GE(statusQueries - queriesBefore, 4) << "each page waited for the printer's answer";
        std::vector<int> edges;
        for (const QByteArray& b : tsplBitmaps(written().mid(before.size()))) {
            edges.push_back(blockLeftEdge(b));
        }
        EXPECT_EQ(edges, c.edges);
        ASSERT_TRUE(spinUntil([&] { return log.count(Kind::needClose) == 1; }, 10s))
            << "closed two seconds after the end";
        runner->closeAndDelete();
        spinUntil([&] { return !runner; }, 5s);
        preview.close();
    }
}

TEST_F(PrintUsbPeer, ALabelSheetPdfIsCutIntoItsLabelsAndEachPrintsAsOnePage) {
    QTemporaryDir dir;
    const QString path = write24Up(dir, QStringLiteral("24-up labels 70 x 36 mm on A4 (1).pdf"), 2);
    auto pdf = PdfSessionManager::instance().create(PdfStateConfig::make(
        PdfDitherSettings(PictureDitherSettingsDy::defaultSettings(CanvasGeometry::rectangle({50, 30})), true,
                          RotateOptions::counterClockwise90)));
    auto cleanup = qScopeGuard([] {
        await(PdfSessionManager::instance().dispose());
        PdfSessionManager::resetInstance();
    });
    pdf->addOrGetPdfFile(PdfFile::fromPath(path));
    await(pdf->prepareEditSessionForPdfFiles({0}, {}));
    ASSERT_TRUE(spinUntil(
        [&] { return !pdf->isLoadingValue() && ImageContentItemListExt::isProcessFinish(pdf->printList()); }, 120s));
    ASSERT_EQ(pdf->printList().size(), 48);
    const QList<IpBaseItemPtr> items = ImageStateManager::printItems(*pdf);
    std::vector<IpBaseItemPtr> list(items.begin(), items.end());

    const QByteArray before = written();
    PrintPreviewBloc preview(list, []() -> QCoro::Task<std::optional<PrinterSettingData>> { co_return std::nullopt; });
    preview.add(PrintPreviewInitialEvent{});
    ASSERT_TRUE(
        spinUntil([&] { return preview.pendingTasks() == 0 && preview.state().finalPrintItems.size() == 48; }, 60s));
    log = {};
    runner = startRunner(await(PrintPreviewPrintAction::generatePrintTasks(preview.state(), nullptr)), log);
    ASSERT_TRUE(spinUntil([&] { return log.has(Type::done) || log.has(Type::failed); }, 120s));
    ASSERT_TRUE(log.has(Type::done));
    const QByteArray sent = written().mid(before.size());
    EXPECT_EQ(int(sent.count("PRINT 1,1")), 48);
    // Each page carries its own label's dots.
    const auto bitmaps = tsplBitmaps(sent);
    ASSERT_EQ(int(bitmaps.size()), 48);
    EXPECT_EQ(std::set<QByteArray>(bitmaps.begin(), bitmaps.end()).size(), 48u);
    preview.close();
}

TEST_F(PrintUsbPeer, AStatusAnsweredWhileTheQueryIsStillBeingWrittenReachesTheSession) {
    // The printer answers "out of paper" at once; the job waits, then goes on when paper is loaded.
    status = 0x04;
    runner = startRunner(tasks(2), log);
    ASSERT_TRUE(spinUntil(
        [&] {
            return std::any_of(log.states.begin(), log.states.end(), [](const PrintProgressState& s) {
                return s.printerStates && s.printerStates->size() == 1 &&
                       s.printerStates->front() == PrinterState::outOfPaper;
            });
        },
        20s));
    EXPECT_EQ(printedPages(), 0);
    status = 0x00;
    ASSERT_TRUE(spinUntil([&] { return log.has(Type::done) || log.has(Type::failed); }, 30s));
    EXPECT_TRUE(log.has(Type::done));
    EXPECT_EQ(printedPages(), 2);
}

TEST_F(PrintUsbPeer, CancelAfterPageTwoLeavesOnlyWholePagesOnThePrinter) {
    runner = startRunner(tasks(5), log);
    ASSERT_TRUE(spinUntil([&] { return printedPages() >= 2; }, 30s));
    const int atCancel = printedPages();
    runner->cancel();
    runner->closeAndDelete();
    ASSERT_TRUE(spinUntil([&] { return !runner; }, 5s));
    spinFor(1500ms);  // a window for wrong further pages to reach the printer
    const QByteArray all = written();
    EXPECT_LE(printedPages(), atCancel + 1) << "at most the page already handed to the session";
    EXPECT_LT(printedPages(), 5);
    EXPECT_EQ(int(tsplBitmaps(all).size()), printedPages()) << "every BITMAP is followed by its PRINT";
    EXPECT_LT(all.lastIndexOf("BITMAP "), all.lastIndexOf("PRINT 1,1")) << "nothing of a further page";
    EXPECT_FALSE(log.has(Type::done));
}

TEST_F(PrintUsbPeer, UnpluggedAfterPageTwoFailsWithOneDisconnectAndNeverDone) {
    runner = startRunner(tasks(5), log);
    ASSERT_TRUE(spinUntil([&] { return printedPages() >= 2; }, 30s));
    bus->unplug(1, 4);
    ASSERT_TRUE(spinUntil([&] { return log.has(Type::failed); }, 20s));
    ASSERT_TRUE(spinUntil([&] { return log.count(Kind::needClose) == 1; }, 10s)) << "closed two seconds later";
    EXPECT_EQ(log.count(Kind::disconnected), 1);
    EXPECT_FALSE(log.has(Type::done));
    EXPECT_LT(printedPages(), 5);
}

// ---------------------------------------------------------------- access point (IPP)

// A picture page whose rendering waits until the test opens its gate (holds the job at that page).
class GatedPicture : public IpImageItem {
  public:
    explicit GatedPicture(int mark) : IpImageItem(source(mark)) {}
    QCoro::Task<NpFileImage> oriImageBeforeDitherAsync(int page) override {
        co_await gate.future();
        auto picture = IpImageItem::oriImageBeforeDitherAsync(page);
        co_return co_await std::move(picture);
    }
    Completer<void> gate;

  private:
    static Source source(int mark) {
        Source s;
        s.image = NpFileImage{pagePicture(400, 240, mark), 400, 240};
        s.geometry.width = 50;
        s.geometry.height = 30;
        s.printParams = ImagePrintItemParams{QSizeF(50, 30), {}, 0};
        return s;
    }
};

class PrintApPeer : public ::testing::Test {
  protected:
    void SetUp() override {
        quiet();
        PrintJobRunner::randomSource() = [] { return 0.5; };
        PrinterTemplatesUtil::init();
        auto device = std::make_shared<PrinterDeviceModel>();
        device->printerInfoTemplate = std::make_shared<const BasePrinterInfoTemplate>(
            LocalSupportPrinterExt::templateOf(LocalSupportPrinter::LM35));
        device->availableConnectTypes = {ConnectType::wifiAp};
        device->ippDeviceModel =
            std::make_shared<const IppDeviceModel>(IppDeviceModel{"p", fake.host(), fake.port(), "u", "Cresto LM35"});
        session = IppPrinterCommands::create(nullptr, device);
        NorvoPrinter::printerCommands() = session;
    }
    void TearDown() override {
        if (runner) {
            runner->closeAndDelete();
        }
        spinUntil([&] { return !runner; }, 5s);
        for (auto& held : gates) {
            held->gate.complete();
        }
        // Short windows in which the released pages and then the dropped session's queued events run
        // (nothing tells when the last of them has).
        spinFor(50ms);
        NorvoPrinter::printerCommands().reset();
        session.reset();
        spinFor(50ms);
        AppLogger::resetForTesting();
        NPLogger::setLevel(NPLogger::Level::all);
    }
    std::vector<PrintTaskModel> tasks(const std::vector<IpBaseItemPtr>& items) {
        std::vector<PrintTaskModel> out;
        for (const auto& item : items) {
            out.push_back(PrintTaskModel{labelSetting(), PDirectionType::d0, item});
        }
        return out;
    }
    // Pages of the document stream so far (each PWG page starts with its header).
    int streamedPages() const {
        int n = 0;
        for (const QByteArray& body : fake.openBodies()) {
            n += int(body.count("PwgRaster"));
        }
        for (const FakeIppRequest* r : fake.requestsFor(0x06)) {
            n += int(r->document.count("PwgRaster"));
        }
        return n;
    }

    FakeIppPrinter fake;
    std::vector<std::shared_ptr<GatedPicture>> gates;
    std::shared_ptr<IppPrinterCommands> session;
    QPointer<PrintJobRunner> runner;
    RunnerLog log;
};

TEST_F(PrintApPeer, OneJobOneStreamedDocumentReadBackByLibcupsAndDoneWhenTheSheetsAreCompleted) {
    auto a = pictureItem(50, 30, 8), b = pictureItem(50, 30, 200);
    runner = startRunner(tasks({a, b, a}), log);
    ASSERT_TRUE(spinUntil([&] { return session->printTaskStream() && streamedPages() == 3; }, 30s));
    ASSERT_TRUE(spinUntil([&] { return !fake.requestsFor(0x06).empty(); }, 10s)) << "the stream is ended";
    EXPECT_EQ(fake.requestsFor(0x05).size(), 1u) << "one Create-Job";
    ASSERT_EQ(fake.requestsFor(0x06).size(), 1u) << "one Send-Document";
    const auto pages = readRasterWithCups(fake.requestsFor(0x06)[0]->document);
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[0].pixels, pages[2].pixels) << "copies of one item";
    EXPECT_NE(pages[0].pixels, pages[1].pixels);
    EXPECT_GT(std::count(pages[0].pixels.begin(), pages[0].pixels.end(), 0), 0) << "the black block";
    EXPECT_FALSE(log.has(Type::done)) << "not before the printer reports the sheets";

    // Polled once a second; done when the printer reports all three sheets.
    const int jobId = session->printTaskStream()->jobId();
    fake.jobs[jobId].state = 5;
    fake.jobs[jobId].sheetsCompleted = 2;
    ASSERT_TRUE(spinUntil([&] { return !log.states.empty() && log.states.back().currentIndex == 2; }, 5s));
    EXPECT_FALSE(log.has(Type::done));
    fake.jobs[jobId].state = 9;
    fake.jobs[jobId].sheetsCompleted = 3;
    ASSERT_TRUE(spinUntil([&] { return log.has(Type::done); }, 5s));
    const auto polls = fake.requestsFor(0x09);
    ASSERT_GE(polls.size(), 2u);
    EXPECT_EQ(polls.back()->intValue("job-id"), jobId);
}

TEST_F(PrintApPeer, CancelAfterPageTwoCancelsTheJobAndAgainAfterEndingTheStream) {
    // The third page is held back, so the upload is still open after page two.
    auto held = std::make_shared<GatedPicture>(84);
    gates.push_back(held);
    runner = startRunner(tasks({pictureItem(50, 30, 4), pictureItem(50, 30, 44), held, pictureItem(50, 30, 124),
                                pictureItem(50, 30, 164)}),
                         log);
    ASSERT_TRUE(spinUntil([&] { return session->printTaskStream() && streamedPages() >= 2; }, 30s));
    spinFor(200ms);  // a window for a wrong third page to show
    EXPECT_EQ(streamedPages(), 2);
    const int jobId = session->printTaskStream()->jobId();
    ASSERT_TRUE(fake.requestsFor(0x06).empty()) << "the upload is still open";
    runner->cancel();
    runner->closeAndDelete();
    ASSERT_TRUE(spinUntil([&] { return fake.requestsFor(0x08).size() >= 2; }, 10s));
    for (const FakeIppRequest* cancel : fake.requestsFor(0x08)) {
        EXPECT_EQ(cancel->intValue("job-id"), jobId);
    }
    EXPECT_EQ(fake.requestsFor(0x06).size(), 1u) << "the stream was ended";
    EXPECT_EQ(streamedPages(), 2);
    EXPECT_FALSE(log.has(Type::done));
}

// ---------------------------------------------------------------- system queue

// A job's attributes as the scheduler holds them.
ipp_t* jobAttributes(int jobId) {
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    const QByteArray uri = "ipp://localhost/jobs/" + QByteArray::number(jobId);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.constData());
    return cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
}
// A text attribute of a job as the scheduler holds it ("media", or an option the job was sent with).
QByteArray jobAttribute(int jobId, const char* name) {
    ipp_t* response = jobAttributes(jobId);
    ipp_attribute_t* found = ippFindAttribute(response, name, IPP_TAG_ZERO);
    QByteArray out = found ? QByteArray(ippGetString(found, 0, nullptr)) : QByteArray();
    ippDelete(response);
    return out;
}
QByteArray jobMedia(int jobId) { return jobAttribute(jobId, "media"); }
// The media size of a job as the printer holds it, in hundredths of a millimetre.
QSize printerJobMediaSize(const QUrl& printer, int jobId) {
    http_t* http = httpConnect2(printer.host().toUtf8().constData(), printer.port(), nullptr, AF_UNSPEC,
                                HTTP_ENCRYPTION_NEVER, 1, 30000, nullptr);
    if (!http) {
        return {};
    }
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                 printer.toString().toUtf8().constData());
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", jobId);
    ipp_t* response = cupsDoRequest(http, request, printer.path().toUtf8().constData());
    QSize size;
    if (ipp_attribute_t* media = ippFindAttribute(response, "media-col", IPP_TAG_BEGIN_COLLECTION)) {
        if (ipp_attribute_t* dimensions =
                ippFindAttribute(ippGetCollection(media, 0), "media-size", IPP_TAG_BEGIN_COLLECTION)) {
            ipp_t* xy = ippGetCollection(dimensions, 0);
            ipp_attribute_t* x = ippFindAttribute(xy, "x-dimension", IPP_TAG_INTEGER);
            ipp_attribute_t* y = ippFindAttribute(xy, "y-dimension", IPP_TAG_INTEGER);
            if (x && y) {
                size = QSize(ippGetInteger(x, 0), ippGetInteger(y, 0));
            }
        }
    }
    ippDelete(response);
    httpClose(http);
    return size;
}
int jobState(int jobId) {
    ipp_t* response = jobAttributes(jobId);
    ipp_attribute_t* state = ippFindAttribute(response, "job-state", IPP_TAG_ENUM);
    const int out = state ? ippGetInteger(state, 0) : 0;
    ippDelete(response);
    return out;
}

class PrintSystemQueueCupsd : public PrintPreviewFixture {
  protected:
    void SetUp() override {
        if (const QByteArray why = qgetenv("QP_PRIVATE_CUPSD_UNAVAILABLE"); !why.isEmpty()) {
            GTEST_SKIP() << "no private cupsd: " << why.constData();
        }
        if (qgetenv("QP_PRIVATE_CUPSD") != "1") {
            GTEST_SKIP() << "needs a private cupsd (ctest -R quillet_pro_pc.cups)";
        }
        PrintPreviewFixture::SetUp();
        IpLabelItem::capture() = savedCapture;  // the editor's own capture of the label view
        saved = PrintActionServices::current();
        PrintActionServices::current().uploadPrintLog = [](PrintRecord) {};
        everywhere = {qEnvironmentVariable("QP_PRIVATE_CUPSD_EVERYWHERE_QUEUE"),
                      qEnvironmentVariable("QP_PRIVATE_CUPSD_IPPEVE_URI")};
        schedulerBefore = schedulerSpool.entryList({"d*"}, QDir::Files, QDir::Name);
        printerBefore = printerSpool.entryList({"*.png"}, QDir::Files);
    }
    void TearDown() override {
        if (!IsSkipped()) {
            PrintActionServices::current() = saved;
            PrintPreviewFixture::TearDown();
        }
    }

    // "Print" in the preview with the queue selected; true when "Has Sent To Printer" was shown.
    bool print(const PrintPreviewState& state, const SystemProfilerModel& queue,
               std::shared_ptr<const PPDInfo> options = nullptr) {
        PrinterBlocState printerState;
        printerState.selectedMacSystemPrinter = queue;
        printerState.macSystemPrinterPPDInfo = std::move(options);
        int notices = 0;
        auto task =
            PrintPreviewPrintAction::onPrint(QPointer<QWidget>(&window_), state, printerState, [&] { ++notices; });
        EXPECT_TRUE(spinUntil([&] { return task.isReady(); }, 180s));
        return notices == 1;
    }
    // The documents the scheduler took since the test began: "d<job>-<document>", in order.
    QStringList schedulerDocuments() const {
        QStringList documents = schedulerSpool.entryList({"d*"}, QDir::Files, QDir::Name);
        for (const QString& name : schedulerBefore) {
            documents.removeOne(name);
        }
        return documents;
    }
    static int jobOf(const QString& document) { return document.mid(1, document.indexOf('-') - 1).toInt(); }
    // The PNG documents the printer kept since the test began, in the order it received them, once
    // the scheduler's jobs since then have ended.
    QStringList printerDocuments() const {
        const QStringList documents = schedulerDocuments();
        EXPECT_TRUE(spinUntil(
            [&] {
                return std::all_of(documents.begin(), documents.end(),
                                   [](const QString& d) { return jobState(jobOf(d)) >= IPP_JSTATE_CANCELED; });
            },
            180s))
            << "the jobs did not end in time";
        QStringList kept = printerSpool.entryList({"*.png"}, QDir::Files);
        for (const QString& name : printerBefore) {
            kept.removeOne(name);
        }
        std::sort(kept.begin(), kept.end(), [](const QString& a, const QString& b) {
            return a.section('-', 0, 0).toInt() < b.section('-', 0, 0).toInt();
        });
        return kept;
    }
    // What the code on each page the printer kept decodes to, in the order it received them.
    std::vector<std::string> printedCodes() const {
        std::vector<std::string> codes;
        for (const QString& name : printerDocuments()) {
            const QImage page = QImage(printerSpool.filePath(name)).convertToFormat(QImage::Format_Grayscale8);
            codes.push_back(decodeZxing(page).value_or("<no code on " + name.toStdString() + ">"));
        }
        return codes;
    }

    PrintActionServices saved;
    SystemProfilerModel everywhere;
    const QDir schedulerSpool{qEnvironmentVariable("QP_PRIVATE_CUPSD_SPOOL")};
    const QDir printerSpool{qEnvironmentVariable("QP_PRIVATE_CUPSD_IPPEVE_SPOOL")};
    QStringList schedulerBefore;
    QStringList printerBefore;
};

// The box of the dark, opaque dots of `picture` within `region`.
QRect inkBox(const QImage& picture, const QRect& region) {
    const QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
    QRect box;
    for (int y = region.top(); y <= region.bottom() && y < argb.height(); ++y) {
        for (int x = region.left(); x <= region.right() && x < argb.width(); ++x) {
            const QRgb p = argb.pixel(x, y);
            if (qAlpha(p) > 128 && qGray(p) < 128) {
                box |= QRect(x, y, 1, 1);
            }
        }
    }
    return box;
}

// The fixture's label with its QR code numbered from page to page ("QP-1", "QP-2", ...) and without
// its serial text.
std::shared_ptr<IpLabelItem> serialCodeLabel() {
    const PatternModel doc = printFixtureDocument();
    auto items = std::make_shared<QList<DrawAttributeItem>>();
    for (DrawAttributeItem item : doc.drawInfo) {
        if (item.id == "serial") {
            continue;
        }
        if (item.id == "qr") {
            item.codeItem->contentType = CodeContentType::serial;
            item.codeItem->serialNumberItem = VEKSerialNumberItem{QStringLiteral("QP-"), {}, QStringLiteral("1"), 1};
        }
        items->append(item);
    }
    return std::make_shared<IpLabelItem>(items, geometryOf(doc.canvasInfo.size.width(), doc.canvasInfo.size.height()));
}

TEST_F(PrintSystemQueueCupsd, EachPageIsAJobOfItsOwnAtTheTurnedLabelSizeAndReachesThePrinterAsSent) {
    // The serial label of the fixture, pages 1 to 3, turned by 90 degrees.
    auto bloc = makeBloc({fixtureLabel()});
    bloc->add(PrintPreviewDirectionChanged{PDirectionType::d90});
    bloc->add(PrintPreviewEventUpdateStartEndPage{1, 3});
    drain(*bloc);
    ASSERT_EQ(bloc->state().finalPrintItems.size(), 3u);
    ASSERT_TRUE(print(bloc->state(), everywhere)) << "\"Has Sent To Printer\" after lp succeeded";

    // The scheduler keeps the documents of its jobs: one job of one page file per task, in order.
    const QStringList documents = schedulerDocuments();
    ASSERT_EQ(documents.size(), 3) << documents.join(' ').toStdString();
    // The rectangle at (2, 2) mm, 12 x 8 mm (inked where the editor paints it), as the label's own
    // page shows it unturned; turned clockwise on the queue's page, its column is 239 - its row
    // there and its row its column.
    const QImage unturned =
        QImage::fromData(await(bloc->state().finalPrintItems[0]->previewImageModelAsync()).fileBytes);
    const QRect at0 = inkBox(unturned, QRect(0, 0, 124, 110));
    ASSERT_FALSE(at0.isEmpty());
    const QRect expected(QPoint(239 - at0.bottom(), at0.left()), QPoint(239 - at0.top(), at0.right()));
    std::vector<QByteArray> sent;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(documents[i], QStringLiteral("d%1-001").arg(jobOf(documents[0]) + i, 5, 10, QLatin1Char('0')));
        EXPECT_EQ(jobMedia(jobOf(documents[i])), "Custom.30.0x50.0mm") << "the label's page size turned";
        QFile file(schedulerSpool.filePath(documents[i]));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        sent.push_back(file.readAll());
        const QImage page = QImage::fromData(sent.back());
        ASSERT_EQ(page.size(), QSize(240, 400)) << "30 x 50 mm at 8 dots per mm";
        const QRect box = inkBox(page, QRect(0, 0, 240, 124));
        EXPECT_LE(std::abs(box.left() - expected.left()), 1);
        EXPECT_LE(std::abs(box.right() - expected.right()), 1);
        EXPECT_LE(std::abs(box.top() - expected.top()), 1);
        EXPECT_LE(std::abs(box.bottom() - expected.bottom()), 1);
    }
    EXPECT_EQ(std::set<QByteArray>(sent.begin(), sent.end()).size(), 3u) << "each page has its own serial number";

    // The printer got every page as it was sent, in order.
    const QStringList kept = printerDocuments();
    ASSERT_EQ(kept.size(), 3) << "the printer got " << kept.join(' ').toStdString();
    for (int i = 0; i < 3; ++i) {
        QFile atPrinter(printerSpool.filePath(kept[i]));
        ASSERT_TRUE(atPrinter.open(QIODevice::ReadOnly));
        EXPECT_EQ(atPrinter.readAll(), sent[i]) << i;
    }
}

// Pages 1 to 3 of a label whose code is numbered, two copies, collated: the printer gets six pages
// whose codes read back in that order.
TEST_F(PrintSystemQueueCupsd, EveryPageAndEveryCopyOfANumberedCodeReachesThePrinter) {
    auto bloc = makeBloc({serialCodeLabel()});
    bloc->add(PrintPreviewEventUpdateStartEndPage{1, 3});
    bloc->add(PrintPreviewPrintCountChanged{2});
    drain(*bloc);
    ASSERT_EQ(bloc->state().finalPrintItems.size(), 6u);
    ASSERT_TRUE(bloc->state().printByCollate);
    ASSERT_TRUE(print(bloc->state(), everywhere));
    EXPECT_EQ(printedCodes(), (std::vector<std::string>{"QP-1", "QP-2", "QP-3", "QP-1", "QP-2", "QP-3"}));
}

// A label whose code is bound to a spreadsheet column, printed for three rows as the editor hands
// them to the preview: one page per row, each with its row's value.
TEST_F(PrintSystemQueueCupsd, EveryRowOfASpreadsheetJobReachesThePrinter) {
    ExcelState sheet;
    await(sheet.loadBytes("Name,Code\nAnn,A1\nBob,B2\nCid,C3\n", QStringLiteral("people.csv")));
    ASSERT_EQ(sheet.selectedRows(), (QList<int>{0, 1, 2}));
    sheet.bind(QStringLiteral("qr"), QStringLiteral("Code"), {}, false);
    const PatternModel doc = printFixtureDocument();
    std::vector<IpBaseItemPtr> rows;
    for (const ExcelPrintPage& page : ExcelContentResolver::resolvePrintPages(doc.drawInfo, sheet)) {
        auto label =
            std::make_shared<IpLabelItem>(std::make_shared<QList<DrawAttributeItem>>(page.drawInfo),
                                          geometryOf(doc.canvasInfo.size.width(), doc.canvasInfo.size.height()));
        label->setPage(page.page);
        rows.push_back(std::move(label));
    }
    ASSERT_EQ(rows.size(), 3u);
    auto bloc = makeBloc(rows);
    ASSERT_EQ(bloc->state().finalPrintItems.size(), 3u);
    ASSERT_TRUE(print(bloc->state(), everywhere));
    EXPECT_EQ(printedCodes(), (std::vector<std::string>{"A1", "B2", "C3"}));
}

// A choice made in the queue's settings (its PPD options) goes with the job to the scheduler.
TEST_F(PrintSystemQueueCupsd, TheQueuesChosenSettingReachesTheJob) {
    const SystemProfilerModel queue{qEnvironmentVariable("QP_PRIVATE_CUPSD_PPD_QUEUE"),
                                    qEnvironmentVariable("QP_PRIVATE_CUPSD_PPD_URI")};
    const std::optional<PPDInfo> info = await(PrinterProcessCommands::getPrinterPPDInfo(queue));
    ASSERT_TRUE(info);
    auto bloc = makeBloc({fixtureLabel()});
    drain(*bloc);
    // Away from its default "Normal".
    ASSERT_TRUE(print(bloc->state(), queue,
                      std::make_shared<const PPDInfo>(info->updateGroupOptionValue("General", "Darkness", "Light"))))
        << "lp failed";
    const QStringList documents = schedulerDocuments();
    ASSERT_FALSE(documents.isEmpty());
    EXPECT_EQ(jobAttribute(jobOf(documents[0]), "Darkness"), "Light");
    EXPECT_EQ(jobAttribute(jobOf(documents[0]), "LabelFinish"), "None") << "an option at its default goes too";
    EXPECT_EQ(jobAttribute(jobOf(documents[0]), "Resolution"), "203dpi") << "and one outside the groups";
}

// The driverless queue's PPD puts every option outside the groups; a page size chosen there goes
// with the job to the scheduler and on to the printer.
TEST_F(PrintSystemQueueCupsd, APageSizeChosenForTheDriverlessQueueReachesThePrinter) {
    const std::optional<PPDInfo> info = await(PrinterProcessCommands::getPrinterPPDInfo(everywhere));
    ASSERT_TRUE(info);
    ASSERT_TRUE(info->groups.empty());
    auto bloc = makeBloc({fixtureLabel()});
    bloc->add(PrintPreviewEventUpdateStartEndPage{1, 1});
    drain(*bloc);
    ASSERT_TRUE(print(bloc->state(), everywhere,
                      std::make_shared<const PPDInfo>(info->updateUngroupedOptionValue("PageSize", "A4"))));
    const QStringList documents = schedulerDocuments();
    ASSERT_EQ(documents.size(), 1);
    EXPECT_EQ(jobAttribute(jobOf(documents[0]), "PageSize"), "A4");
    const QStringList kept = printerDocuments();
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(printerJobMediaSize(QUrl(everywhere.uri), kept[0].section('-', 0, 0).toInt()), QSize(21000, 29700));
}

}  // namespace
}  // namespace qp::test
