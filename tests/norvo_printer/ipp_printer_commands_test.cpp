// Access-point printing over IPP against the loopback fake IPP printer: page layout and excess rows,
// streamed jobs (one PWG page per label, read back by libcups), the Print-Job fallback, job state,
// cancel and the IPP queries.
#include "norvo_printer/src/commands/ipp_printer_commands.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <opencv2/imgcodecs.hpp>

#include "norvo_picture/dithers/cv_image_utils.h"
#include "norvo_picture/dithers/threshold_filters.h"
#include "norvo_printer/models/image_on_paper_setting.h"
#include "norvo_printer/printer_info_template/local_support_printer.h"
#include "norvo_printer/printer_info_template/printer_templates_util.h"
#include "support/cups_reader.h"
#include "support/event_loop.h"
#include "support/fake_ipp_printer.h"
#include "support/scoped_subscription.h"

namespace qp {
namespace {

using test::await;
using test::FakeIppPrinter;
using test::spinUntil;

ImageOnPaperSetting onPaper(QPointF offset = {}) {
    return ImageOnPaperSetting(offset, QSizeF(10, 10), std::make_shared<StandardDither>(128));
}

class ApPrintingTest : public ::testing::Test {
  protected:
    void SetUp() override { PrinterTemplatesUtil::init(); }

    std::shared_ptr<IppPrinterCommands> session(LocalSupportPrinter model) {
        return session(LocalSupportPrinterExt::templateOf(model));
    }
    std::shared_ptr<IppPrinterCommands> session(const BasePrinterInfoTemplate& printerTemplate) {
        auto device = std::make_shared<PrinterDeviceModel>();
        device->printerInfoTemplate = std::make_shared<const BasePrinterInfoTemplate>(printerTemplate);
        device->availableConnectTypes = {ConnectType::wifiAp};
        device->ippDeviceModel =
            std::make_shared<const IppDeviceModel>(IppDeviceModel{"p", fake.host(), fake.port(), "u", "Cresto LM35"});
        return IppPrinterCommands::create(nullptr, device);
    }

    static PrinterSetting setting() {
        PrinterSetting s;
        s.speed = 4.0;
        s.density = 9;
        s.paperType = PaperType::noGap;
        s.paperWidth = 50.8;
        s.paperHeight = 30.0;
        s.autoDottedType = AutoDottedType::on;
        return s;
    }

    // Runs one label to the end of its stream: its events and its error, if any.
    static std::pair<std::vector<ProgressInPrint>, std::exception_ptr> run(Stream<ProgressInPrint> s) {
        std::vector<ProgressInPrint> events;
        std::exception_ptr error;
        bool done = false;
        test::ScopedSubscription sub = s.listen([&](const ProgressInPrint& p) { events.push_back(p); },
                                                [&](std::exception_ptr e) { error = e; }, [&] { done = true; });
        EXPECT_TRUE(spinUntil([&] { return done; }));
        return {events, error};
    }

    FakeIppPrinter fake;
};

// Label rows that carry their own canvas row number: column 0 black, the number in binary in
// columns 1 to 9 (black for a set bit), so the rows kept on a page can be read back off it.
cv::Mat numberedRows(int W, int firstRow, int count) {
    cv::Mat m(count, W, CV_8UC1, cv::Scalar(255));
    for (int i = 0; i < count; ++i) {
        m.at<uchar>(i, 0) = 0;
        for (int bit = 0; bit < 9; ++bit) {
            if ((firstRow + i) >> bit & 1) {
                m.at<uchar>(i, 1 + bit) = 0;
            }
        }
    }
    return m;
}

// The canvas row number of every page row, -1 for a white row.
std::vector<int> pageRows(const NpFileImage& page) {
    const cv::Mat grey = CvImageUtils::decodeImageSync(page.fileBytes);
    EXPECT_EQ(grey.cols, page.width);
    EXPECT_EQ(grey.rows, page.height);
    std::vector<int> rows;
    for (int r = 0; r < grey.rows; ++r) {
        int n = -1;
        if (grey.at<uchar>(r, 0) == 0) {
            n = 0;
            for (int bit = 0; bit < 9; ++bit) {
                n |= (grey.at<uchar>(r, 1 + bit) == 0) << bit;
            }
        }
        rows.push_back(n);
    }
    return rows;
}

TEST_F(ApPrintingTest, PageDropsTheRowsTheHeadCannotPrintWhiteRowsFirst) {
    // LM35: 1200 real dots over 101.6 mm at 12 dots per mm; a 30 mm page has 360 rows of which the
    // head prints 354.
    const BasePrinterInfoTemplate lm35 = LocalSupportPrinterExt::templateOf(LocalSupportPrinter::LM35);
    EXPECT_EQ(IppPrinterCommands::excessRows(lm35, 360, 30.0), 6);
    auto s = session(lm35);
    const int W = 40, H = 360;
    const QSizeF pageMm(W / 12.0, 30.0);

    struct Case {
        const char* name;
        int firstRow, count;            // the label's content rows on the canvas
        std::vector<int> expectedRows;  // canvas rows kept on the page, in order
    };
    auto range = [](int from, int to, std::vector<int> skip = {}) {  // [from, to)
        std::vector<int> rows;
        for (int r = from; r < to; ++r) {
            if (std::find(skip.begin(), skip.end(), r) == skip.end()) {
                rows.push_back(r);
            }
        }
        return rows;
    };
    const Case cases[] = {
        // Six white rows above the content go.
        {"content from row 10", 10, 100, range(6, H)},
        // Two white rows above, and white rows below it until the page has 354 rows.
        {"content rows 3 to 299", 3, 297, range(3, 3 + 354)},
        // Rows 0, 1, 358, 359 and then two rows spread through the content: step 178 from row 2.
        {"content rows 2 to 357", 2, 356, range(2, 358, {91, 269})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const NpFileImage page =
            await(s->layoutImageToPaper(numberedRows(W, c.firstRow, c.count), 0, c.firstRow, H, pageMm, W, 0, 0));
        EXPECT_EQ(page.width, W);
        std::vector<int> expected;
        for (int r : c.expectedRows) {
            expected.push_back(r >= c.firstRow && r < c.firstRow + c.count ? r : -1);
        }
        EXPECT_EQ(pageRows(page), expected);
    }

    // A blank label: rows 30, 90, … 330 go (all white, so only the count shows).
    const NpFileImage blank = await(s->layoutImageToPaper(cv::Mat(), 0, 0, H, pageMm, W, 0, 0));
    EXPECT_EQ(blank.height, 354);
    EXPECT_EQ(pageRows(blank), std::vector<int>(354, -1));
}

TEST_F(ApPrintingTest, WithoutARealHeadResolutionThePageIsTheWholeCanvas) {
    BasePrinterInfoTemplate plain = LocalSupportPrinterExt::templateOf(LocalSupportPrinter::LM35);
    plain.headMaxDots.reset();
    EXPECT_EQ(IppPrinterCommands::excessRows(plain, 360, 30.0), 0);
    auto s = session(plain);
    // Placed at (x + xr, y + yr) = (-3, 303) and cut off at the page's left and bottom edges.
    const cv::Mat block(100, 10, CV_8UC1, cv::Scalar(0));
    const NpFileImage page = await(s->layoutImageToPaper(block, -5, 300, 360, QSizeF(40 / 12.0, 30.0), 40, 2, 3));
    const cv::Mat grey = CvImageUtils::decodeImageSync(page.fileBytes);
    ASSERT_EQ(grey.rows, 360);
    EXPECT_EQ(cv::countNonZero(grey == 0), 7 * 57);
    EXPECT_EQ(cv::countNonZero(grey(cv::Rect(0, 303, 7, 57)) == 0), 7 * 57);
}

TEST(IppLayoutTest, IppSpeed) {
    const std::pair<double, int> cases[] = {{0.5, 0}, {1.0, 1}, {4.0, 7}, {8.0, 15}};
    for (auto [speed, expected] : cases) {
        EXPECT_EQ(PrinterSettingSpeedExt::ippSpeed(speed), expected) << speed;
    }
}

TEST_F(ApPrintingTest, StreamedJobOnePwgPagePerLabel) {
    auto s = session(LocalSupportPrinter::LM35);
    ASSERT_TRUE(await(s->beforePrint(setting())));
    ASSERT_TRUE(s->printTaskStream());
    EXPECT_EQ(s->printTaskStream()->pageSizeInDots(), std::make_pair(609, 360));
    const auto* create = fake.requestsFor(0x05).at(0);
    EXPECT_EQ(create->intValue("print-darkness"), 9);
    EXPECT_EQ(create->intValue("print-speed"), 7);
    EXPECT_EQ(create->intValue("print-paper-type"), 2);
    EXPECT_EQ(create->intValue("print-dotted"), 1);
    EXPECT_EQ(create->textValue("printer-uri"), "ipp://localhost/printer/127.0.0.1");

    // Two labels with a black block, then a blank one.
    const ImageAfterDither label(cv::Mat(120, 300, CV_8UC1, cv::Scalar(0)));
    const ImageAfterDither blank(cv::Mat(120, 300, CV_8UC1, cv::Scalar(255)));
    for (const ImageAfterDither* each : {&label, &label, &blank}) {
        auto [events, error] =
            run(s->printSizeFitDotsBytes(*each, onPaper(QPointF(5, 8)), setting(), PrintRotateType::rotate180));
        EXPECT_EQ(error, nullptr);
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.front(), (ProgressInPrint{ProgressType::compress, 0}));
        EXPECT_EQ(events.back(), (ProgressInPrint{ProgressType::writeToPrinter, 100}));
    }
    EXPECT_FALSE(s->hasSendDocumentDoneInAp());
    ASSERT_TRUE(await(s->afterPrint()));
    ASSERT_TRUE(spinUntil([&] { return s->hasSendDocumentDoneInAp(); }));

    const int jobId = s->printTaskStream()->jobId();
    const auto* send = fake.requestsFor(0x06).at(0);
    auto pages = test::readRasterWithCups(send->document);
    ASSERT_EQ(pages.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(pages[i].header.HWResolution[0], 300u);
        EXPECT_EQ(pages[i].header.cupsWidth, 610u);   // ceil(50.8 × 12)
        EXPECT_EQ(pages[i].header.cupsHeight, 354u);  // 360 rows less the 6 the head does not print
        EXPECT_EQ(pages[i].header.PageSize[0], 609u);
        EXPECT_EQ(pages[i].header.PageSize[1], 360u);
        EXPECT_EQ(std::count(pages[i].pixels.begin(), pages[i].pixels.end(), 0), i < 2 ? 120 * 300 : 0);
    }
    // Not turned on this head (rotate180): the block sits at the offset (60, 96), moved up by the six
    // white rows dropped above it.
    const cv::Mat first(354, 610, CV_8UC1, pages[0].pixels.data());
    EXPECT_EQ(first.at<uchar>(90, 60), 0);
    EXPECT_EQ(first.at<uchar>(89, 60), 255);
    EXPECT_EQ(first.at<uchar>(90, 59), 255);
    EXPECT_EQ(first.at<uchar>(209, 359), 0);
    EXPECT_EQ(first.at<uchar>(210, 359), 255);

    fake.jobs[jobId].state = 9;
    fake.jobs[jobId].sheetsCompleted = 2;
    EXPECT_EQ(await(s->getJobState(jobId)), std::make_pair(std::optional(IppJobState::completed), std::optional(2)));
    EXPECT_EQ(await(s->cancelPrintJobInAp(jobId)), std::optional(true));
    EXPECT_EQ(await(s->cancelPrintJobInAp(999)), std::optional(false));

    // The document was completed: a further label fails with the task's text and ends its stream.
    auto [events, error] = run(s->printSizeFitDotsBytes(label, onPaper(), setting(), PrintRotateType::rotate0));
    ASSERT_NE(error, nullptr);
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "任务已完成，无法发送更多数据");
    }
}

TEST_F(ApPrintingTest, EightDotsPerMillimetreGives200Dpi) {
    auto s = session(LocalSupportPrinter::LM34);
    ASSERT_TRUE(await(s->beforePrint(setting())));
    run(s->printSizeFitDotsBytes(ImageAfterDither(cv::Mat(10, 10, CV_8UC1, cv::Scalar(0))), onPaper(), setting(),
                                 PrintRotateType::rotate0));
    await(s->afterPrint());
    ASSERT_TRUE(spinUntil([&] { return s->hasSendDocumentDoneInAp(); }));
    const auto pages = test::readRasterWithCups(fake.requestsFor(0x06).at(0)->document);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].header.HWResolution[0], 200u);
    EXPECT_EQ(pages[0].header.PageSize[0], 406u);  // trunc(8 × 50.8)
    EXPECT_EQ(pages[0].header.cupsWidth, 407u);    // ceil(50.8 × 8)
}

QByteArray gunzip(const QByteArray& gz) {
    z_stream zs{};
    inflateInit2(&zs, 15 + 16);
    QByteArray out(8 << 20, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gz.constData()));
    zs.avail_in = uInt(gz.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = uInt(out.size());
    inflate(&zs, Z_FINISH);
    out.truncate(qsizetype(zs.total_out));
    inflateEnd(&zs);
    return out;
}

TEST_F(ApPrintingTest, WithoutAnOpenJobEachLabelIsAPrintJob) {
    auto s = session(LocalSupportPrinter::LM35);
    EXPECT_TRUE(await(s->afterPrintInAp()));  // nothing opened, nothing sent
    EXPECT_EQ(await(s->cancelPrintJobInAp(1)), std::nullopt);
    EXPECT_TRUE(fake.requests().empty());

    const ImageAfterDither label(cv::Mat(50, 60, CV_8UC1, cv::Scalar(0)));
    auto [events, error] = run(s->printSizeFitDotsBytes(label, onPaper(), setting(), PrintRotateType::rotate0));
    EXPECT_EQ(error, nullptr);
    EXPECT_EQ(events.back(), (ProgressInPrint{ProgressType::writeToPrinter, 100}));
    const auto* job = fake.requestsFor(0x02).at(0);
    EXPECT_EQ(job->textValue("document-format"), "image/pwg");
    EXPECT_EQ(job->textValue("compression"), "gzip");
    const cv::Mat page = CvImageUtils::decodeImageSync(gunzip(job->document));
    EXPECT_EQ(page.cols, 610);
    EXPECT_EQ(page.rows, 354);
    EXPECT_EQ(cv::countNonZero(page == 0), 50 * 60);

    // Refused: the label's stream carries ApPrinterPrintJobFailed.
    fake.statusFor[0x02] = 0x0400;
    auto [refusedEvents, refused] =
        run(s->printSizeFitDotsBytes(label, onPaper(), setting(), PrintRotateType::rotate0));
    ASSERT_NE(refused, nullptr);
    EXPECT_THROW(std::rethrow_exception(refused), ApPrinterPrintJobFailed);

    // A job that cannot be created: beforePrint gives false and no task stream is kept.
    fake.statusFor[0x05] = 0x0400;
    EXPECT_FALSE(await(s->beforePrint(setting())));
    EXPECT_EQ(s->printTaskStream(), nullptr);
}

TEST_F(ApPrintingTest, QueriesGoOverIpp) {
    auto s = session(LocalSupportPrinter::LM35);
    fake.printerStateReasons = {"media-empty-error", "cover-open"};
    EXPECT_EQ(await(s->getPrinterState()), std::optional(PrinterStateList{PrinterState::outOfPaper}));
    fake.printerStateReasons = {"cover-open"};
    EXPECT_EQ(await(s->getPrinterState()), std::optional(PrinterStateList{PrinterState::lidOpen}));
    fake.printerStateReasons = {"none"};
    EXPECT_EQ(await(s->getPrinterState()), std::optional(PrinterStateList{PrinterState::normal}));
    fake.printerStateReasons = {};
    EXPECT_EQ(await(s->getPrinterState()), std::nullopt);
    EXPECT_EQ(await(s->getSN()), std::optional<QString>("SN0001"));
    EXPECT_EQ(await(s->getFirmwareVersion()), std::optional<QString>("1.2.7"));
    EXPECT_EQ(s->firmwareInfo().firmwareVersion, std::optional<QString>("1.2.7"));
}

}  // namespace
}  // namespace qp

#include "norvo_printer/connector/ipp_connector.h"
#include "norvo_printer/norvo_printer.h"

namespace qp {
namespace {

class AnsweringPinger : public Pinger {
    class Session : public PingSession {
      public:
        Session() {
            QTimer::singleShot(5, [s = results_]() mutable {
                if (!s.isClosed()) {
                    s.add(PingResult{true, {}});
                }
            });
        }
        Stream<PingResult> results() override { return results_; }
        void stop() override {
            if (!results_.isClosed()) {
                results_.close();
            }
        }

      private:
        Stream<PingResult> results_;
    };

  public:
    std::unique_ptr<PingSession> start(const QHostAddress&, std::chrono::milliseconds,
                                       std::chrono::milliseconds) override {
        return std::make_unique<Session>();
    }
};

TEST_F(ApPrintingTest, FacadeConnectMakesAnApSessionForWifiApDevices) {
    IppConnector connector({nullptr, std::make_shared<AnsweringPinger>(), nullptr});
    NpConnectors::instance().ippConnector = &connector;
    NorvoPrinter::apSessionFactory() = [](BaseConnector* c, PrinterDeviceModelPtr m) -> PrinterCommandsPtr {
        return IppPrinterCommands::create(c, std::move(m));
    };
    auto device = std::make_shared<PrinterDeviceModel>();
    device->printerInfoTemplate =
        std::make_shared<const BasePrinterInfoTemplate>(LocalSupportPrinterExt::templateOf(LocalSupportPrinter::LM35));
    device->availableConnectTypes = {ConnectType::wifiAp};
    device->ippDeviceModel =
        std::make_shared<const IppDeviceModel>(IppDeviceModel{"p", "127.0.0.1", fake.port(), "u", "Cresto LM35"});
    EXPECT_TRUE(await(NorvoPrinter::connect(device)));
    auto ap = std::dynamic_pointer_cast<IppPrinterCommands>(NorvoPrinter::printerCommands());
    ASSERT_NE(ap, nullptr);
    EXPECT_EQ(ap->ippPrinter().port(), fake.port());
    await(NorvoPrinter::disconnect());
    EXPECT_EQ(NorvoPrinter::printerCommands(), nullptr);
    NorvoPrinter::apSessionFactory() = nullptr;
    NpConnectors::instance().reset();
}

}  // namespace
}  // namespace qp
