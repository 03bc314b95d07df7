// The IPP client against the loopback fake printer: addressing, result mapping, streamed jobs and
// their failures, and the request time limits.
#include "ipp/ipp_printer/ipp_printer.h"

#include <gtest/gtest.h>

#include <QTcpServer>

#include "cups_oracle.h"
#include "ipp/extensions/ipp_http_client.h"
#include "support/event_loop.h"
#include "support/fake_ipp_printer.h"

namespace qp {
namespace {

using test::await;
using test::FakeIppPrinter;

// Restores the request limits a test shortened.
struct LimitsGuard {
    // Copied when the guard is created, so the guard must be declared before the limits are
    // changed. The destructor also runs when a fatal assertion leaves the test early, which keeps
    // a short limit from leaking into later tests through the shared defaults.
    IppHttpLimits saved = IppHttpLimits::defaults();
    ~LimitsGuard() { IppHttpLimits::defaults() = saved; }
};

class IppPrinterTest : public ::testing::Test {
  protected:
    // Declared before the printer because the printer's initializer asks it for host and port;
    // swapping the two would read an unconstructed object. Each test gets a new fixture, so
    // settings and recorded requests start fresh.
    FakeIppPrinter fake;
    IppPrinter printer{fake.host(), fake.port()};
};

TEST_F(IppPrinterTest, AddressesThePrinterAndSendsIppOverHttp) {
    const auto state = await(printer.getPrinterState());
    ASSERT_TRUE(state.has_value());
    ASSERT_EQ(fake.requests().size(), 1u);
    const auto& r = fake.requests()[0];
    EXPECT_EQ(r.requestLine, "POST /ipp/print HTTP/1.1");
    EXPECT_EQ(r.contentType, "application/ipp");
    EXPECT_FALSE(r.chunked);
    // The URI inside the message is a separate address from the HTTP request path and carries the
    // host at its end.
    EXPECT_EQ(r.textValue("printer-uri"), "ipp://localhost/printer/127.0.0.1");
    EXPECT_EQ(r.operation, 0x0B);
}

TEST_F(IppPrinterTest, PrinterStateMapping) {
    struct Case {
        QStringList reasons;
        int state;
        int status;
        std::optional<IppPrinterStateResponse> expected;
    };
    using R = IppPrinterStateReason;
    // State 6 is not a known printer state, so the whole result is empty even though the reason is
    // readable. When two reasons are sent, only the first appears in the result. A reason without
    // a match maps to unkown: "cover-open-error" does, while "cover-open" has its own value. An
    // error status gives no result, whatever the attributes say.
    const Case cases[] = {
        {{"media-empty-error"}, 3, 0, IppPrinterStateResponse{{R::mediaEmptyReport}, IppPrinterState::idle}},
        {{"media-empty-error"}, 6, 0, std::nullopt},
        {{"none", "cover-open-error"}, 4, 0, IppPrinterStateResponse{{R::none}, IppPrinterState::processing}},
        {{"cover-open-error"}, 5, 0, IppPrinterStateResponse{{R::unkown}, IppPrinterState::stopped}},
        {{"cover-open"}, 3, 0, IppPrinterStateResponse{{R::coverOpen}, IppPrinterState::idle}},
        {{"spool-area-full"}, 3, 0, IppPrinterStateResponse{{R::spoolAreaFull}, IppPrinterState::idle}},
        {{"media-needed-error"}, 3, 0x0400, std::nullopt},
    };
    for (const auto& c : cases) {
        fake.printerStateReasons = c.reasons;
        fake.printerState = c.state;
        // The same fake serves every case, so the status is written each time, including 0, to
        // replace the one left by the case before.
        fake.statusFor[0x0B] = c.status;
        EXPECT_EQ(await(printer.getPrinterState()), c.expected) << c.reasons.join(',').toStdString() << " " << c.state;
    }
    EXPECT_EQ(IppPrinterStateResponse({{R::mediaEmptyReport, R::none}, IppPrinterState::idle}).toString(),
              "IppPrinterStateResponse{printerStateReasons: [IppPrinterStateReason.mediaEmptyReport, "
              "IppPrinterStateReason.none], printerState: IppPrinterState.idle}");
}

TEST_F(IppPrinterTest, ValueOfTheWrongKindIsATypeError) {
    fake.printerStateAsText = true;
    // The message itself decodes; the failure comes from reading the state as a number. It is
    // thrown, unlike an unknown state number, which yields an empty result.
    EXPECT_THROW(await(printer.getPrinterState()), IppTypeError);
}

TEST_F(IppPrinterTest, FirmwareSerialCancelAndJobAttributes) {
    EXPECT_EQ(await(printer.getPrinterFirmwareVersion())->value, "1.2.7");
    // The surrounding spaces are expected back, so the serial number is not trimmed.
    EXPECT_EQ(await(printer.getPrinterSN())->value, "  SN0001  ");
    // This status stays set for the rest of the test but concerns operation 0x0B only, so the job
    // requests below still succeed.
    fake.statusFor[0x0B] = 0x0500;
    EXPECT_FALSE(await(printer.getPrinterSN()).has_value());

    fake.jobs[4] = {9, 4, {}};
    EXPECT_EQ(await(printer.getJobAttribuutes(4)),
              std::make_pair(std::optional(IppJobState::completed), std::optional(4)));
    // 12 is outside the IPP job states, so the state comes back empty without an exception.
    fake.jobs[5] = {12, std::nullopt, {}};
    EXPECT_EQ(await(printer.getJobAttribuutes(5)), std::make_pair(std::optional<IppJobState>(), std::optional<int>()));
    // Unknown job: an error status without a job group gives (none, none).
    EXPECT_EQ(await(printer.getJobAttribuutes(99)), std::make_pair(std::optional<IppJobState>(), std::optional<int>()));

    EXPECT_TRUE(await(printer.cancelJob(4)));
    // 7 is the canceled state in IPP, which shows that the request reached the fake and named the
    // right job.
    EXPECT_EQ(fake.jobs[4].state, 7);
    EXPECT_FALSE(await(printer.cancelJob(99)));
}

TEST_F(IppPrinterTest, CreateJobAndPrintJob) {
    const auto created = await(printer.createJob(7, true, 2, 3, 30.0, 50.8));
    ASSERT_TRUE(created.has_value());
    EXPECT_EQ(created->value, 17);
    fake.statusFor[0x05] = 0x0400;
    EXPECT_FALSE(await(printer.createJob(7, true, 2, 3, 30.0, 50.8)).has_value());
    fake.statusFor.erase(0x05);
    // The status is now successful but the answer has no job id, a second way to end without a
    // job.
    fake.giveJobId = false;
    EXPECT_FALSE(await(printer.createJob(7, true, 2, 3, 30.0, 50.8)).has_value());
    EXPECT_FALSE(await(printer.printJob("png", 7, true, 2, 3, 30.0, 50.8)).has_value());
    fake.giveJobId = true;
    EXPECT_TRUE(await(printer.printJob("png", 7, true, 2, 3, 30.0, 50.8)).has_value());
    const auto printJobs = fake.requestsFor(0x02);
    // The first printJob returned nothing for lack of a job id, yet its request was sent, so two
    // are recorded and the second is the one examined.
    ASSERT_EQ(printJobs.size(), 2u);
    // 1f 8b is the gzip signature: the document travels compressed, not as the bytes passed in.
    EXPECT_EQ(printJobs[1]->document.left(2), QByteArray::fromHex("1f8b"));
    EXPECT_EQ(printJobs[1]->intValue("print-darkness"), 7);
    EXPECT_EQ(printJobs[1]->intValue("print-speed"), 3);
    EXPECT_EQ(printJobs[1]->intValue("print-dotted"), 1);
}

TEST_F(IppPrinterTest, TransportFailures) {
    // An HTTP error throws, whereas an IPP error status inside a good HTTP answer gives an empty
    // result.
    fake.httpStatus = 500;
    EXPECT_THROW(await(printer.getPrinterState()), IppHttpException);
    fake.httpStatus.reset();

    // A port nobody listens on: connection refused.
    QTcpServer closed;
    // Port 0 lets the system pick a free port; closing the server then leaves that number without
    // a listener.
    closed.listen(QHostAddress::LocalHost, 0);
    const quint16 deadPort = closed.serverPort();
    closed.close();
    EXPECT_THROW(await(IppPrinter(fake.host(), deadPort).getPrinterState()), IppHttpException);
}

TEST_F(IppPrinterTest, SilentPrinterTimesOutAfterTheReceiveLimit) {
    LimitsGuard guard;
    IppHttpLimits::defaults().receive = std::chrono::milliseconds(300);
    // 0x09 is the job attributes request. The fake leaves it unanswered, so the shortened receive
    // limit must end the wait.
    fake.silentOperations.insert(0x09);
    EXPECT_THROW(await(printer.getJobAttribuutes(1)), IppHttpException);
}

// Makes a row-major page with one byte per pixel, white except for diagonal stripes in the left
// half. The seed shifts the stripes, so pages 1 and 2 differ. In an 8 by 8 page the row loop would
// run from 10 to below -2, so it never runs and the page is all white for any seed.
QByteArray greyPage(int width, int height, int seed) {
    QByteArray px(width * height, char(255));
    for (int y = 10; y < height - 10; ++y) {
        for (int x = 5; x < width / 2; ++x) {
            px[y * width + x] = char(((x + y + seed) % 5) ? 0 : 255);
        }
    }
    return px;
}

TEST_F(IppPrinterTest, StreamedJobSendsMessageThenPagesWhileTheBodyIsOpen) {
    auto job = await(IppPrinterStreamExt::startPrintStreamJob(printer, 7, false, 360, 2, 609, 30.0, 50.8, 3));
    ASSERT_TRUE(job);
    EXPECT_EQ(job->jobId(), 17);
    EXPECT_EQ(job->pageSizeInDots(), std::make_pair(609, 360));
    ASSERT_EQ(fake.requestsFor(0x05).size(), 1u);
    const auto* create = fake.requestsFor(0x05)[0];
    EXPECT_EQ(create->textValue("document-format"), "image/urf");

    // The Send-Document message arrives at once, in a chunked body that stays open.
    ASSERT_TRUE(test::spinUntil([&] { return fake.openBodies().size() == 1 && fake.openBodies()[0].size() > 8; }));
    const QByteArray start = fake.openBodies()[0];
    EXPECT_EQ(start.left(4), QByteArray::fromHex("02000006"));
    for (int i = 4; i < 8; ++i) {
        EXPECT_LT(uint8_t(start[i]), 0x80);
    }
    const auto message = test::parseWithCups(start);
    ASSERT_TRUE(message.ok);
    // Nothing follows the message yet: even the raster signature waits for the first page.
    EXPECT_TRUE(message.rest.isEmpty());
    // Baseline for the offsets below, which locate the document data within the same open body.
    const qsizetype messageSize = start.size();

    const QByteArray page1 = greyPage(610, 360, 1), page2 = greyPage(610, 360, 2);
    job->sendGrayImage(page1, 300, 300, 360, 610);
    ASSERT_TRUE(test::spinUntil([&] {
        return !fake.openBodies().empty() &&
               fake.openBodies()[0].size() == messageSize + 4 + job->document().pages()[0].encodedPageBytes().size();
    }));
    // The 4-byte signature precedes the first page only; the count further down confirms that the
    // second page doesn't repeat it.
    EXPECT_EQ(fake.openBodies()[0].mid(messageSize, 4), "RaS2");
    job->sendGrayImage(page2, 300, 300, 360, 610);
    // Both pages are handed over, but the job is done only after complete() ends the body and the
    // printer has answered.
    EXPECT_FALSE(job->isSendDone());
    job->complete();
    await(job->sendDoneFuture());
    EXPECT_TRUE(job->isSendDone());

    const auto sends = fake.requestsFor(0x06);
    ASSERT_EQ(sends.size(), 1u);
    EXPECT_TRUE(sends[0]->chunked);
    EXPECT_EQ(sends[0]->intValue("job-id", 1), 17);
    EXPECT_EQ(sends[0]->document.count("RaS2"), 1);
    // Decoding with libcups and comparing every pixel shows that the page encoding loses nothing.
    const auto pages = test::readRasterWithCups(sends[0]->document);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(pages[0].pixels.data()), qsizetype(pages[0].pixels.size())),
              page1);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(pages[1].pixels.data()), qsizetype(pages[1].pixels.size())),
              page2);
    // The page size comes from the job's 609 by 360 dots, while the raster width follows the
    // image, which is 610 pixels wide.
    EXPECT_EQ(pages[1].header.PageSize[0], 609u);
    EXPECT_EQ(pages[1].header.PageSize[1], 360u);
    EXPECT_EQ(pages[1].header.cupsWidth, 610u);

    // The job has finished: no more pages, and the document keeps what it had.
    EXPECT_THROW(job->sendGrayImage(page1, 300, 300, 360, 610), std::runtime_error);
    EXPECT_EQ(job->document().pages().size(), 2u);
}

TEST_F(IppPrinterTest, NoJobIdMeansNoSendDocument) {
    fake.statusFor[0x05] = 0x0400;
    auto job = await(IppPrinterStreamExt::startPrintStreamJob(printer, 7, false, 360, 2, 609, 30.0, 50.8, 3));
    EXPECT_FALSE(job);
    test::spinFor(std::chrono::milliseconds(100));  // a short window for a wrong request to show
    EXPECT_EQ(fake.requests().size(), 1u);
    EXPECT_EQ(fake.connectionsAccepted(), 1);
}

TEST_F(IppPrinterTest, SendDoneFailureTexts) {
    // Refused by the printer: the package's text form.
    fake.statusFor[0x06] = 0x040A;
    auto refused = await(IppPrinterStreamExt::startPrintStreamJob(printer, 7, false, 360, 2, 609, 30.0, 50.8, 3));
    ASSERT_TRUE(refused);
    // Ends the body without a page so that the fake can answer; the refusal then surfaces through
    // the future.
    refused->complete();
    try {
        await(refused->sendDoneFuture());
        FAIL() << "refusal accepted";
    } catch (const SendDocumentInStreamFailed& e) {
        EXPECT_TRUE(e.message().startsWith("发送文档流失败: IppPackage{ippVersion: 0x02 0x00")) << e.what();
        EXPECT_TRUE(e.message().contains("IppStatusCode.clientErrorDocumentFormatNotSupported"));
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith("SendDocumentInStreamFailed: 发送文档流失败: "));
    }

    // Connection lost while the body is open: the error text, and no page is accepted afterwards.
    fake.statusFor.erase(0x06);
    fake.dropSendDocument = true;
    auto lost = await(IppPrinterStreamExt::startPrintStreamJob(printer, 7, false, 360, 2, 609, 30.0, 50.8, 3));
    ASSERT_TRUE(lost);
    // complete() is never called here: losing the connection must finish the job by itself.
    // Awaiting the already finished future still throws.
    ASSERT_TRUE(test::spinUntil([&] { return lost->isSendDone(); }));
    try {
        await(lost->sendDoneFuture());
        FAIL() << "lost connection accepted";
    } catch (const SendDocumentInStreamFailed& e) {
        EXPECT_TRUE(e.message().startsWith("发送文档流异常: ")) << e.what();
    }
    try {
        lost->sendGrayImage(greyPage(8, 8, 0), 200, 200, 8, 8);
        FAIL() << "page accepted after the job finished";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "任务已完成，无法发送更多数据");
    }
    // The rejected page must not have been added to the document before the exception.
    EXPECT_TRUE(lost->document().pages().empty());
}

TEST_F(IppPrinterTest, ReceiveLimitWaitsForTheEndOfAStreamedBody) {
    LimitsGuard guard;
    // Three gaps of 150 ms add up to 450 ms, more than twice this limit, so a limit counted from
    // the start of the request would expire between pages.
    IppHttpLimits::defaults().receive = std::chrono::milliseconds(200);
    auto job = await(IppPrinterStreamExt::startPrintStreamJob(printer, 7, false, 8, 2, 8, 1.0, 1.0, 3));
    ASSERT_TRUE(job);
    // Pages keep coming for longer than the receive limit: the request must not time out meanwhile.
    for (int i = 0; i < 3; ++i) {
        test::spinFor(std::chrono::milliseconds(150));  // the gap between pages this test is about
        job->sendGrayImage(greyPage(8, 8, i), 200, 200, 8, 8);
    }
    EXPECT_FALSE(job->isSendDone());
    job->complete();
    await(job->sendDoneFuture());

    // A printer that never answers the finished body fails the job after the receive limit.
    fake.silentOperations.insert(0x06);
    auto silent = await(IppPrinterStreamExt::startPrintStreamJob(printer, 7, false, 8, 2, 8, 1.0, 1.0, 3));
    ASSERT_TRUE(silent);
    // The receive limit starts to count once the body has ended, so without this call the wait
    // below would have nothing to end it.
    silent->complete();
    // A timeout while streaming arrives as the job's own exception type, not as the
    // IppHttpException that plain requests throw.
    EXPECT_THROW(await(silent->sendDoneFuture()), SendDocumentInStreamFailed);
}

}  // namespace
}  // namespace qp
