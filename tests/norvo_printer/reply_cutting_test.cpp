/*
 * Feeds printer bytes through ReplyStreamHarness and checks that print reports are cut out while
 * the other bytes still answer a waiting request. A test may call waitForReply() first, then
 * passes chunks to receive() and looks at pieces, taskResults, reply and unroutedReplyBytes. By
 * default each chunk is cut on its own. With keepSplitFrames, a possible start of a report is held
 * until later chunks complete it or rule it out, or flush() releases it.
 */
#include <gtest/gtest.h>

#include "norvo_printer/isa/colorful_print_isa.h"
#include "norvo_printer/isa/ipp_isa.h"
#include "norvo_printer/isa/tspl.h"
#include "reply_stream_harness.h"
#include "support/byte_test_util.h"

using namespace qp;
using qp::test::ReplyStreamHarness;

namespace {

using qp::test::bytesOf;

// Builds an 11-byte report: the start 1F F0 00, pageId in byte 6, index in byte 10 and zeros
// between. report(7, 2) is read back as PrintTaskResult{7, 2}.
QByteArray report(uint8_t pageId, uint8_t index) {
    return bytesOf({0x1F, 0xF0, 0x00, 0, 0, 0, pageId, 0, 0, 0, index});
}

std::vector<std::shared_ptr<const BaseISA>> tsplFamily() {
    return {std::make_shared<TSPL>(), std::make_shared<TSPLOld>(), std::make_shared<CPCL>()};
}

}  // namespace

TEST(ReplyCutting, ReportInTheMiddleOfAChunkIsCutOutAndTheRestAnswersTheRequest) {
    for (const auto& isa : tsplFamily()) {
        ReplyStreamHarness h(isa);
        h.waitForReply();
        h.receive("V1." + report(7, 2) + "2\r\n");
        ASSERT_EQ(h.pieces.size(), 3u);
        EXPECT_FALSE(h.pieces[0].responseHelper.has_value());
        EXPECT_EQ(h.pieces[1].data, report(7, 2));
        EXPECT_EQ(h.pieces[2].data, "2\r\n");
        EXPECT_EQ(h.taskResults, std::vector{(PrintTaskResult{7, 2})});
        // The first unclaimed piece uses up the waiting request, so the piece after the report has
        // no taker and ends up unrouted.
        EXPECT_EQ(h.reply, QByteArray("V1."));
        EXPECT_EQ(h.unroutedReplyBytes, std::vector<QByteArray>{"2\r\n"});
    }
}

TEST(ReplyCutting, BackToBackReportsAndATrailingByte) {
    ReplyStreamHarness h(std::make_shared<TSPL>());
    h.receive(report(1, 0) + report(2, 1) + bytesOf({0x55}));
    ASSERT_EQ(h.pieces.size(), 3u);
    EXPECT_TRUE(h.pieces[0].responseHelper && h.pieces[1].responseHelper);
    EXPECT_EQ(h.pieces[2].data, bytesOf({0x55}));
    EXPECT_EQ(h.taskResults, (std::vector{PrintTaskResult{1, 0}, PrintTaskResult{2, 1}}));
    // The label takes 26 characters and the hex text 19, so the cut falls inside the seventh byte,
    // 01.
    EXPECT_EQ(h.pieces[0].toString().left(45), "ReceivedDataSegment{data: 1f f0 00 00 00 00 0");
}

TEST(ReplyCutting, ShortForeignAndEmptyChunks) {
    ReplyStreamHarness h(std::make_shared<TSPL>());
    h.waitForReply();
    h.receive(QByteArray());
    EXPECT_TRUE(h.pieces.empty());
    // A status byte and a partial report: nothing claimed, one unclaimed piece.
    h.receive(bytesOf({0x00}) + report(3, 3).first(6));
    ASSERT_EQ(h.pieces.size(), 1u);
    EXPECT_EQ(h.reply, bytesOf({0x00}) + report(3, 3).first(6));
    EXPECT_TRUE(h.taskResults.empty());
}

TEST(ReplyCutting, LanguagesThatCutNothing) {
    for (std::shared_ptr<const BaseISA> isa : {std::shared_ptr<const BaseISA>(std::make_shared<IppISA>()),
                                               std::shared_ptr<const BaseISA>(std::make_shared<ColorfulPrintISA>())}) {
        ReplyStreamHarness h(isa);
        h.waitForReply();
        h.receive("Home\n" + report(1, 1));
        // The report is complete, but no recogniser of these languages claims it, so it stays
        // inside the one piece.
        ASSERT_EQ(h.pieces.size(), 1u);
        EXPECT_TRUE(h.taskResults.empty());
    }
}

TEST(ReplyCutting, ChunkByChunkASplitReportIsNotRecognised) {
    ReplyStreamHarness h(std::make_shared<TSPL>());
    // The halves have 4 and 7 bytes, and neither is a whole report by itself.
    h.receive(report(9, 9).first(4));
    h.receive(report(9, 9).mid(4));
    EXPECT_TRUE(h.taskResults.empty());
}

TEST(ReplyCutting, StreamCutterKeepsASplitReportTogether) {
    ReplyStreamHarness h(std::make_shared<TSPL>(), /*keepSplitFrames=*/true);
    h.waitForReply();
    // The report arrives as 2 + 5 + 4 bytes. The text before it is passed on at once; only 1F F0
    // is held.
    h.receive("12\r\n" + report(9, 9).first(2));
    EXPECT_EQ(h.reply, QByteArray("12\r\n"));
    h.receive(report(9, 9).mid(2, 5));
    EXPECT_TRUE(h.taskResults.empty());
    h.receive(report(9, 9).mid(7) + "tail");
    EXPECT_EQ(h.taskResults, std::vector{(PrintTaskResult{9, 9})});
    EXPECT_EQ(h.unroutedReplyBytes, std::vector<QByteArray>{"tail"});
}

TEST(ReplyCutting, StreamCutterHandsOnBytesThatNeverBecomeAFrame) {
    ReplyStreamHarness h(std::make_shared<TSPL>(), /*keepSplitFrames=*/true);
    h.waitForReply();
    h.receive(bytesOf({0x1F}));
    EXPECT_FALSE(h.reply.has_value());
    // 20 cannot follow 1F in a report, so the held byte is released together with the new ones, in
    // order.
    h.receive(bytesOf({0x20, 0x21}));
    EXPECT_EQ(h.reply, bytesOf({0x1F, 0x20, 0x21}));

    ReplyStreamHarness held(std::make_shared<TSPL>(), true);
    held.waitForReply();
    held.receive(bytesOf({0x1F, 0xF0}));
    held.flush();
    EXPECT_EQ(held.reply, bytesOf({0x1F, 0xF0}));
}

TEST(ReplyCutting, StreamCutterFindsEveryReportWhereverTheChunksBreak) {
    // The lone 1F F0 01 begins like a report but differs in its third byte, so it has to come out
    // as ordinary bytes.
    const QByteArray stream =
        "LM02\r\n" + report(1, 0) + report(2, 1) + bytesOf({0x1F, 0xF0, 0x01}) + report(3, 2) + "x";
    const std::vector<PrintTaskResult> expected{{1, 0}, {2, 1}, {3, 2}};
    for (qsizetype cut1 = 0; cut1 <= stream.size(); ++cut1) {
        // Starting at cut1 makes the middle chunk empty in the first round.
        for (qsizetype cut2 = cut1; cut2 <= stream.size(); cut2 += 3) {
            ReplyStreamHarness h(std::make_shared<TSPL>(), true);
            h.receive(stream.first(cut1));
            h.receive(stream.sliced(cut1, cut2 - cut1));
            h.receive(stream.sliced(cut2));
            h.flush();
            ASSERT_EQ(h.taskResults, expected) << cut1 << " " << cut2;
            // Where the chunks break changes how the other bytes are divided, so only their joined
            // text is compared.
            QByteArray rest;
            for (const auto& b : h.unroutedReplyBytes) rest += b;
            ASSERT_EQ(rest, "LM02\r\n" + bytesOf({0x1F, 0xF0, 0x01}) + "x") << cut1 << " " << cut2;
        }
    }
}
