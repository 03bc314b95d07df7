// The print pipeline and the per-language steps: progress events, placement, clipping, the
// compression gate, pre- and post-print steps and their order on the wire, failures.
#include <opencv2/core.hpp>

#include "norvo_picture/dithers/threshold_filters.h"
#include "norvo_picture/utils/binary_util.h"
#include "norvo_printer/isa/kpl.h"
#include "norvo_printer/isa/tspl.h"
#include "session_fixture.h"

using namespace qp;
using namespace qp::test;
using namespace std::chrono_literals;

namespace {

// A mono image without symmetry, so a wrong turn shows.
ImageAfterDither imageOf(int width, int height) {
    cv::Mat m(height, width, CV_8UC1, cv::Scalar(255));
    // Black dots lie where 7x + 3y is a multiple of 11, plus a solid block of 5 by 9 dots in the
    // top left corner. At (5, 0) the sum is 35, which leaves 2, so that dot stays white.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if ((x * 7 + y * 3) % 11 == 0 || (x < 5 && y < 9)) m.at<uint8_t>(y, x) = 0;
    return ImageAfterDither(m);
}

// A negative code means no turn. Zero cannot serve for that, because OpenCV's ROTATE_90_CLOCKWISE
// is 0.
QByteArray dotsOf(const cv::Mat& m, int rotateCode = -1) {
    cv::Mat t = m;
    if (rotateCode >= 0) cv::rotate(m, t, rotateCode);
    return BinaryUtil::binaryPotsBytesWithMat(t);
}

// At 8 dots per mm the 48 x 30 mm paper is 384 x 240 dots, the default page size in expectedTspl.
const PrinterSetting kSetting{
    .speed = 4, .density = 8, .paperType = PaperType::gap, .paperWidth = 48, .paperHeight = 30};
// In dots this is an offset of (16, 12) and a size of 320 x 200, which is why several tests use an
// image of just that size.
const ImageOnPaperSetting kPlacement{QPointF(2.0, 1.5), QSizeF(40, 25), std::make_shared<StandardDither>()};

// Compression is off, so the job can be compared byte for byte with one built from plain dots. The
// head direction and the type text are what the rotation table further down depends on.
PrinterDeviceModelPtr tsplDevice(PrinterHeadDirection head = PrinterHeadDirection::normal, QString type = "4") {
    return deviceWith(LocalSupportPrinter::LM01, [&](BasePrinterInfoTemplate& t) {
        t.canzip = false;
        t.headDirection = head;
        t.type = type;
    });
}

// The expected job goes through the same TSPL builder as the session's own job. These tests
// therefore check raster, size and placement, and would not notice a mistake inside the builder
// itself.
PrintImageRequest expectedTspl(QByteArray dots, int w, int h, int x, int y, int pageW = 384, int pageH = 240) {
    PrintImageRequest r;
    r.canvasWidth = pageW;
    r.canvasHeight = pageH;
    r.rasterBytes = std::move(dots);
    r.imageWidth = w;
    r.imageHeight = h;
    r.dotsPerMM = 8;
    r.x = x;
    r.y = y;
    r.setting = kSetting;
    return r;
}

using P = ProgressInPrint;

TEST_F(SessionTest, LabelGivesTheExactProgressSequenceAndOneWriteOfTheWholeJob) {
    connect(tsplDevice());
    const ImageAfterDither image = imageOf(320, 200);
    ProgressLog log(session->printSizeFitDotsBytes(image, kPlacement, kSetting, PrintRotateType::rotate0));
    ASSERT_TRUE(spinUntil([&] { return log.done; }));
    // A normal head turns the image by 180 degrees, so its offset is measured from the opposite
    // corner: x = 384 - 16 - 320 = 48 and y = 240 - 12 - 200 = 28.
    const QByteArray job = TSPL().buildPrintImage(expectedTspl(dotsOf(image.mat(), cv::ROTATE_180), 320, 200, 48, 28));
    ASSERT_EQ(printer.writes.size(), 1u);
    EXPECT_EQ(printer.writes[0], job);
    // The compress event at 50 belongs to a job whose image is turned; the reversed head below
    // goes straight from 0 to 100. The last write event also carries the number of bytes in the
    // job.
    EXPECT_EQ(log.events, (std::vector<P>{{ProgressType::compress, 0},
                                          {ProgressType::compress, 50},
                                          {ProgressType::compress, 100},
                                          {ProgressType::dither, 0},
                                          {ProgressType::dither, 100},
                                          {ProgressType::writeToPrinter, 0},
                                          {ProgressType::writeToPrinter, 100, job.size()}}));
    EXPECT_TRUE(log.errors.empty());
    EXPECT_EQ(session->sendFinishedTimes().count(0), 1u);
}

TEST_F(SessionTest, DeviceRotationFollowsHeadDirectionAndHalfDotTemplates) {
    // The table holds indexes into this list. A cell is the requested row plus a shift, modulo 4:
    // a reversed head adds 2 and the "0.5" type adds 1. For rotate90 on a reversed "0.5" template,
    // 1 + 3 = 4 wraps to 0, rotate0.
    const std::vector<PrintRotateType> all{PrintRotateType::rotate0, PrintRotateType::rotate90,
                                           PrintRotateType::rotate180, PrintRotateType::rotate270};
    // Columns: normal, reverse, normal "0.5", reverse "0.5"; rows: requested rotate0..rotate270.
    const int table[4][4] = {{0, 2, 1, 3}, {1, 3, 2, 0}, {2, 0, 3, 1}, {3, 1, 0, 2}};
    int column = 0;
    for (auto [head, type] :
         {std::pair{PrinterHeadDirection::normal, QString("4")}, std::pair{PrinterHeadDirection::reverse, QString("4")},
          std::pair{PrinterHeadDirection::normal, QString("0.5")},
          std::pair{PrinterHeadDirection::reverse, QString("0.5")}}) {
        auto s = PrinterCommands::create(&printer, tsplDevice(head, type), false);
        for (int row = 0; row < 4; ++row)
            EXPECT_EQ(s->getDeviceRotateType(all[row]), all[table[row][column]]) << row << "," << column;
        // The sessions in this loop share one fake printer, so the background task is stopped
        // before the next session is created.
        s->cancelBackgroundTask();
        ++column;
    }
}

TEST_F(SessionTest, ReversedHeadPrintsUnturnedAtTheOffsetWithoutTheMiddleEvent) {
    connect(tsplDevice(PrinterHeadDirection::reverse));
    const ImageAfterDither image = imageOf(320, 200);
    ProgressLog log(session->printSizeFitDotsBytes(image, kPlacement, kSetting, PrintRotateType::rotate0));
    ASSERT_TRUE(spinUntil([&] { return log.done; }));
    // The raster is not turned here, so the offset is used directly: 2.0 mm gives 16 dots and 1.5
    // mm gives 12.
    const QByteArray job = TSPL().buildPrintImage(expectedTspl(dotsOf(image.mat()), 320, 200, 16, 12));
    EXPECT_EQ(printer.writes, std::vector<QByteArray>{job});
    // This has to stop the test on failure, because the comparison below reads up to begin() + 5.
    ASSERT_GE(log.events.size(), 5u);
    EXPECT_EQ(std::vector<P>(log.events.begin(), log.events.begin() + 5),
              (std::vector<P>{{ProgressType::compress, 0},
                              {ProgressType::compress, 100},
                              {ProgressType::dither, 0},
                              {ProgressType::dither, 100},
                              {ProgressType::writeToPrinter, 0}}));
}

TEST_F(SessionTest, QuarterTurnOnReversedHalfDotTemplatePlacesTheImageByTheRotationTable) {
    connect(tsplDevice(PrinterHeadDirection::reverse, "0.5"));
    const ImageAfterDither image = imageOf(160, 96);
    ProgressLog log(session->printSizeFitDotsBytes(image, kPlacement, kSetting, PrintRotateType::rotate0));
    ASSERT_TRUE(spinUntil([&] { return log.done; }));
    // rotate270 on the device: page 30 x 48 mm turned, image a quarter turn clockwise at (oy, H - ox - w0).
    const int H = 384, ox = 16, oy = 12;
    // The 160 x 96 image becomes 96 x 160 on a 240 x 384 page. It sits at x = 12 and y = 384 - 16
    // - 160 = 208, so it ends at row 368, inside the page.
    const QByteArray job = TSPL().buildPrintImage(
        expectedTspl(dotsOf(image.mat(), cv::ROTATE_90_CLOCKWISE), 96, 160, oy, H - ox - 160, 240, 384));
    EXPECT_EQ(printer.writes, std::vector<QByteArray>{job});
}

TEST_F(SessionTest, JobIsClippedToThePrintableWidth) {
    // The head limit of 576 dots is narrower than the 640-dot paper set below, which is what
    // forces the clipping.
    connect(deviceWith(LocalSupportPrinter::LM01, [](BasePrinterInfoTemplate& t) {
        t.canzip = false;
        t.maxPaperWidthInDots = 576;
    }));
    PrinterSetting setting = kSetting;
    setting.paperWidth = 80;  // 640 dots
    setting.xReference = 2;   // 16 dots
    const ImageAfterDither image = imageOf(600, 40);
    ProgressLog log(session->printSizeFitDotsBytes(
        image, ImageOnPaperSetting{QPointF(0, 0), QSizeF(), std::make_shared<StandardDither>()}, setting,
        PrintRotateType::rotate180));
    ASSERT_TRUE(spinUntil([&] { return log.done; }));
    // On a normal head rotate180 leaves the raster unturned. The page is cut from 640 to 576 dots
    // and the x reference takes 16 of them, so the left 560 of the image's 600 columns remain.
    const QByteArray dots = dotsOf(image.mat());
    PrintImageRequest r =
        expectedTspl(BinaryUtil::cropPotsBytesLeftJustify(560, 40, dots, 600), 560, 40, 0, 0, 576, 240);
    r.setting = setting;
    r.xReference = 16;
    EXPECT_EQ(printer.writes, std::vector<QByteArray>{TSPL().buildPrintImage(r)});
    // 560 dots packed eight to a byte are 70 bytes a row, over 40 rows. This checks the cropped
    // raster the expected job was built from.
    EXPECT_EQ(r.rasterBytes.size(), 70 * 40);
}

TEST_F(SessionTest, Lm02CompressesOnlyAboveFirmwareOneThreeZero) {
    // The answers are the firmware replies in the order in which the queries get them. Three empty
    // replies mean three queries, after which the label still prints, uncompressed.
    struct Case {
        std::vector<QByteArray> answers;
        bool compressed;
    };
    const TSPL tspl;
    for (const Case& c :
         {Case{{"1.3.0"}, false}, Case{{"1.3.1"}, true}, Case{{"V1.4"}, true}, Case{{"", "", ""}, false}}) {
        // Clearing the record lets each case index its writes from 0.
        printer.writes.clear();
        connect(deviceOf(LocalSupportPrinter::LM02));
        for (const auto& a : c.answers) printer.on(tspl.getFirmwareVersion_CMD(), {{FakeReplies::tsplLine(a)}}, true);
        ProgressLog log(
            session->printSizeFitDotsBytes(imageOf(64, 16), kPlacement, kSetting, PrintRotateType::rotate0));
        ASSERT_TRUE(spinUntil([&] { return log.done; }));
        // One write for each firmware query plus one for the job. The assertion also protects the
        // indexing in the next line.
        ASSERT_EQ(printer.writes.size(), c.answers.size() + 1) << c.answers.front().toStdString();
        for (size_t i = 0; i < c.answers.size(); ++i) EXPECT_EQ(printer.writes[i], tspl.getFirmwareVersion_CMD());
        // The text ",3," in the job is how this test tells a compressed raster from a plain one.
        EXPECT_EQ(printer.writes.back().contains(",3,"), c.compressed) << c.answers.front().toStdString();
        // The loop connects again for the next case, so this session's background task is ended
        // first.
        session->cancelBackgroundTask();
    }
}

TEST_F(SessionTest, FirmwareQueryWithoutAnswerFailsTheLabel) {
    connect(deviceOf(LocalSupportPrinter::LM02));
    ProgressLog log(session->printSizeFitDotsBytes(imageOf(64, 16), kPlacement, kSetting, PrintRotateType::rotate0));
    // The label fails once the query has timed out, so the wait is given a longer limit than in
    // the other tests. Silence is treated differently from an empty reply, which is asked for
    // again and then lets the label print.
    ASSERT_TRUE(spinUntil([&] { return log.done; }, 8s));
    ASSERT_EQ(log.errors.size(), 1u);
    // The log stores exception pointers, so the error is thrown again here to check its type.
    EXPECT_THROW(std::rethrow_exception(log.errors[0]), TimeoutError);
    EXPECT_EQ(printer.writes.size(), 1u) << "only the firmware query";
}

TEST_F(SessionTest, ConnectorErrorIsRelayedAndEndsTheLabel) {
    connect(tsplDevice());
    // With the failure set after two steps, 40 and 80 are reported and 100 never arrives.
    printer.progressSteps = {40, 80, 100};
    printer.failWriteAfterSteps = 2;
    ProgressLog log(session->printSizeFitDotsBytes(imageOf(64, 16), kPlacement, kSetting, PrintRotateType::rotate0));
    ASSERT_TRUE(spinUntil([&] { return log.done; }));
    // The failed write is still recorded, so its size gives the total that the progress events
    // must carry.
    const qint64 total = printer.writes[0].size();
    EXPECT_EQ(std::vector<P>(log.events.end() - 2, log.events.end()),
              (std::vector<P>{{ProgressType::writeToPrinter, 40, total}, {ProgressType::writeToPrinter, 80, total}}));
    ASSERT_EQ(log.errors.size(), 1u);
    EXPECT_THROW(std::rethrow_exception(log.errors[0]), PrinterDisconnectException);
    // The write lock is free again.
    printer.failWriteAfterSteps = -1;
    // This completes only if the failed label released the write lock. Otherwise the following
    // write would be stuck behind it.
    await(session->writeDataWithoutResponse("NEXT\r\n"));
    EXPECT_EQ(printer.writes.back(), "NEXT\r\n");
}

TEST_F(SessionTest, OtherLanguagesSetPaperAndDensityWithoutWaitingAndNeedNoJobHooks) {
    connect(tsplDevice());
    const TSPL tspl;
    // For TSPL this hook succeeds at once and writes nothing, so paper type and density have to be
    // set by the separate calls below.
    EXPECT_EQ(await(session->beforePrint(kSetting)), true);
    EXPECT_TRUE(printer.writes.empty());
    // No reply has been registered on the fake printer, so a true result shows that the call does
    // not wait for one.
    EXPECT_EQ(await(session->setPaperType(PaperType::blackMark)), std::optional<bool>(true));
    EXPECT_EQ(await(session->setDensity(9)), std::optional<bool>(true));
    // The empty optional is neither success nor refusal: TSPL has no such step. The comparison
    // after it also shows that nothing was written for it.
    EXPECT_EQ(await(session->startPrint()), std::nullopt);
    EXPECT_EQ(printer.writes,
              (std::vector<QByteArray>{tspl.getSetPaperType_CMD(PaperType::blackMark), tspl.getSetDensity_CMD(9)}));
    EXPECT_EQ(await(session->afterPrint()), true);
}

// Connects a KPL device to a fake printer that answers request frames, so the steps that wait for
// a reply can finish. A test picks the functions to be refused by filling the refused set.
class KplJobTest : public SessionTest {
  protected:
    void SetUp() override {
        SessionTest::SetUp();
        connect(deviceWith(LocalSupportPrinter::LM14,
                           [](BasePrinterInfoTemplate& t) { t.headDirection = PrinterHeadDirection::normal; }));
        // Every request frame is answered in the KPL reply format; settings get no answer.
        printer.setResponder([this](const QByteArray& w) -> std::optional<FakeReply> {
            // Writes that do not parse as a KPL frame, frames of another type and function 27 stay
            // unanswered, so the session must not wait on them. The other requests get a reply
            // whose success depends on the refused set.
            const auto frame = KPLStruct::fromBTBytes(w);
            if (!frame || frame->ioType != KPLResponseIOType::request || frame->function == 27) return std::nullopt;
            // The set is read at each write, through the captured fixture, so a test can change it
            // between two calls.
            return FakeReply{{FakeReplies::kplResponseTo(w, !refused.contains(frame->function))}};
        });
    }
    std::set<int> refused;
    KPL& kpl() { return *KPL::instance(); }
};

TEST_F(KplJobTest, JobHooksAndLabelStepsGoOnTheWireInOrder) {
    ASSERT_TRUE(await(session->beforePrint(kSetting)));
    const ImageAfterDither image = imageOf(320, 200);
    ProgressLog first(session->printSizeFitDotsBytes(image, kPlacement, kSetting, PrintRotateType::rotate0));
    ASSERT_TRUE(spinUntil([&] { return first.done; }));
    // The next label starts as soon as the first is done.
    ProgressLog second(session->printSizeFitDotsBytes(image, kPlacement, kSetting, PrintRotateType::rotate0));
    ASSERT_TRUE(spinUntil([&] { return second.done; }));
    ASSERT_TRUE(await(session->afterPrint()));
    spinFor(50ms);  // a short window for a wrong extra write to show

    QByteArray feed;
    // There is one such line for each dot row above the image, 28 = 240 - 12 - 200. The explicit
    // length of 2 is needed because the zero byte would otherwise end the literal.
    for (int i = 0; i < 28; ++i) feed += QByteArray("\x18\x00", 2);
    // The position is left at its default here, because the label steps around the job carry it:
    // feed lines for y and the x reference for x.
    PrintImageRequest r;
    r.rasterBytes = dotsOf(image.mat(), cv::ROTATE_180);
    r.imageWidth = 320;
    r.imageHeight = 200;
    r.dotsPerMM = 8;
    const QByteArray job = kpl().buildPrintImage(r);
    // Widths and the x reference are in bytes of eight dots: 384 / 8 = 48, 320 / 8 = 40 and 48 / 8
    // = 6. The print width is 0 while the feed lines go out and is set to 40 before the job.
    const std::vector<QByteArray> label{
        kpl().getSetCanvasWidthWithoutResponse_CMD(48), kpl().getSetPrintWidthWithoutResponse_CMD(0), feed,
        kpl().getSetPrintWidthWithoutResponse_CMD(40),  kpl().getSetXReferenceWithoutResponse_CMD(6), job,
        kpl().getStartPaperLocateWithoutResponse_CMD()};
    // The job hooks frame both labels and are sent once: four commands, two times seven label
    // writes, then two closing commands, 20 writes in all.
    std::vector<QByteArray> expected{kpl().getSetPaperType_CMD(PaperType::gap), kpl().getSetDensity_CMD(8),
                                     kpl().getStartPrint_CMD(), kpl().getFirstTaskPaperWithdrawal_CMD()};
    expected.insert(expected.end(), label.begin(), label.end());
    expected.insert(expected.end(), label.begin(), label.end());
    expected.push_back(kpl().getEndTaskFormfeed_CMD());
    expected.push_back(kpl().getEndPrint_CMD());
    EXPECT_EQ(printer.writes, expected);
}

TEST_F(KplJobTest, BeforePrintStopsAtTheFirstRefusal) {
    // The density command is the last one written, so it is the one refused here. The start and
    // withdrawal commands must not follow it.
    refused = {17};
    EXPECT_FALSE(await(session->beforePrint(kSetting)));
    EXPECT_EQ(printer.writes,
              (std::vector<QByteArray>{kpl().getSetPaperType_CMD(PaperType::gap), kpl().getSetDensity_CMD(8)}));
    refused = {26};
    EXPECT_FALSE(await(session->afterPrint()));
}

TEST_F(KplJobTest, NoFeedLinesWhenTheImageStartsAtTheTop) {
    // The canvas width rounds up to whole bytes and the x reference rounds down: 385 dots give 49
    // bytes, 7 dots give 0. Without feed lines the step that sets the print width to 0 is dropped
    // too.
    ASSERT_TRUE(await(session->beforeEveryPrint(385, {}, 320, 7, 0, 0, 0)));
    EXPECT_EQ(printer.writes, (std::vector<QByteArray>{kpl().getSetCanvasWidthWithoutResponse_CMD(49),
                                                       kpl().getSetPrintWidthWithoutResponse_CMD(40),
                                                       kpl().getSetXReferenceWithoutResponse_CMD(0)}));
}

class VxlinkJobTest : public SessionTest {
  protected:
    void SetUp() override {
        SessionTest::SetUp();
        connect(deviceOf(LocalSupportPrinter::LM01, std::vector{DeviceISA::VXLINK}));
    }
    // Installs the responder for one group and command, replacing the previous one. The data is
    // captured by value because the responder is used after this call has returned.
    void answer(uint8_t group, uint8_t command, QByteArray data) {
        printer.setResponder([=](const QByteArray& w) -> std::optional<FakeReply> {
            if (w.size() > 5 && static_cast<uint8_t>(w[4]) == group && static_cast<uint8_t>(w[5]) == command)
                return FakeReply{{FakeReplies::vxlink(group, command, data)}};
            // Other commands of group 6 get a single 0 byte, which counts as success, so a test
            // has to spell out just the reply it is about. The specific match comes first and
            // therefore wins.
            if (w.size() > 5 && static_cast<uint8_t>(w[4]) == 6)
                return FakeReply{{FakeReplies::vxlink(6, static_cast<uint8_t>(w[5]), bytesOf({0}))}};
            return std::nullopt;
        });
    }
};

TEST_F(VxlinkJobTest, ConsecutiveTaskNumbersAndTheFinishStep) {
    answer(6, 4, FakeReplies::tlv(1, bytesOf({0, 0})) + FakeReplies::tlv(2, bytesOf({0})));
    // The counter is not tied to a session and may have moved in earlier tests, so the expected
    // numbers are relative to its value at this point: n and n + 1.
    const int n = PrinterCommands::printTaskCounter();
    const QByteArray dots(100, '\0');
    ASSERT_TRUE(await(session->beforeEveryPrint(384, dots, 320, 0, 0, 0, 0)));
    ASSERT_TRUE(await(session->beforeEveryPrint(384, dots, 320, 0, 0, 0, 0)));
    EXPECT_EQ(printer.writes, (std::vector<QByteArray>{VXLinkFuncDefines::setPrintQuality().requestBytes(),
                                                       VXLinkFuncDefines::startPrintTask(100, n).requestBytes(),
                                                       VXLinkFuncDefines::setPrintQuality().requestBytes(),
                                                       VXLinkFuncDefines::startPrintTask(100, n + 1).requestBytes()}));
    EXPECT_TRUE(await(session->afterEveryPrint()));
    // The finish step names the task started last, n + 1, and not the first one.
    EXPECT_EQ(printer.writes.back(), VXLinkFuncDefines::finishPrintTask(n + 1).requestBytes());
    // The same reply with 3 instead of 0 in the second field turns the finish step into a failure.
    answer(6, 4, FakeReplies::tlv(1, bytesOf({0, 0})) + FakeReplies::tlv(2, bytesOf({3})));
    EXPECT_EQ(failureOf(session->afterEveryPrint()), "打印任务数据发送完成命令执行失败");
}

TEST_F(VxlinkJobTest, RefusedPrePrintStepFailsTheLabelBeforeAnyJobIsWritten) {
    answer(6, 7, bytesOf({1}));  // print quality refused
    ProgressLog log(session->printSizeFitDotsBytes(imageOf(64, 16), kPlacement, kSetting, PrintRotateType::rotate0));
    ASSERT_TRUE(spinUntil([&] { return log.done; }));
    EXPECT_EQ(log.firstErrorText(), "task before print failed");
    // Two writes show that the start command went out as well, although the print quality was
    // refused, and that the raster did not.
    EXPECT_EQ(printer.writes.size(), 2u) << "quality and start task only";
}

}  // namespace
