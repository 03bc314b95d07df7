// The HTTP response reader of the IPP client on hostile answers, the replay of its fuzz inputs and
// of the IPP message reader's, and an answer that once hung the event loop, over a real socket.
#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>

#include "ipp/extensions/ipp_http_client.h"
#include "ipp/ipp_http_fuzz_body.h"
#include "ipp/ipp_message_fuzz_body.h"
#include "support/event_loop.h"
#include "support/fuzz_replay.h"

namespace qp {
namespace {

using State = IppHttpResponseReader::State;

// Feeds the answer as one piece by using its own size as the step, so the result can serve as the
// reference for split readings. The lower bound of 1 keeps the step positive. An empty answer is
// not fed at all, and the reader then sees only the close.
fuzz::IppHttpOutcome readWhole(const QByteArray& answer, qsizetype limit) {
    return fuzz::readIppHttpAnswer(answer, limit, std::max<qsizetype>(answer.size(), 1));
}

TEST(IppHttpResponseReader, LengthsAreHeldToTheLimitWithoutOverflow) {
    const QByteArray head = "HTTP/1.1 200 OK\r\n";
    struct Case {
        const char* name;
        QByteArray answer;
        State state;
        QByteArray body;
        std::string error;
    };
    // All cases run with a 16-byte limit. In "chunks over the limit", 10 bytes are held when a
    // size of 7 is announced, and 10 + 7 = 17 is refused at the size line, before that chunk's
    // data. 7fffffffffffffff is 2^63 - 1, the largest 64-bit signed value, so adding it to the one
    // byte already held would overflow. A failed case expects an empty body even where data had
    // already arrived.
    const Case cases[] = {
        {"declared length", head + "Content-Length: 3\r\n\r\nabcdef", State::complete, "abc", ""},
        {"chunks", head + "Transfer-Encoding: chunked\r\n\r\n2\r\nab\r\n1;x=y\r\nc\r\n0\r\n\r\n", State::complete,
         "abc", ""},
        {"to the end, at the limit", head + "\r\n" + QByteArray(16, 'x'), State::complete, QByteArray(16, 'x'), ""},
        {"to the end, one byte over", head + "\r\n" + QByteArray(17, 'x'), State::failed, "",
         "HTTP response too large"},
        {"declared over the limit", head + "Content-Length: 17\r\n\r\n", State::failed, "", "Bad HTTP Content-Length"},
        {"chunks over the limit", head + "Transfer-Encoding: chunked\r\n\r\na\r\n0123456789\r\n7\r\n", State::failed,
         "", "Malformed HTTP chunked response"},
        {"chunk size near 2^63", head + "Transfer-Encoding: chunked\r\n\r\n1\r\na\r\n7fffffffffffffff\r\n",
         State::failed, "", "Malformed HTTP chunked response"},
        {"chunk size of 2^64", head + "Transfer-Encoding: chunked\r\n\r\n10000000000000000\r\n", State::failed, "",
         "Malformed HTTP chunked response"},
        {"closed inside a chunk", head + "Transfer-Encoding: chunked\r\n\r\n5\r\nab", State::failed, "",
         "HTTP connection closed inside a chunked response"},
    };
    for (const auto& c : cases) {
        const fuzz::IppHttpOutcome whole = readWhole(c.answer, 16);
        EXPECT_EQ(whole.state, c.state) << c.name;
        EXPECT_EQ(whole.body, c.body) << c.name;
        EXPECT_EQ(whole.error, c.error) << c.name;
        // Small pieces split line ends, size lines and chunk data across calls to feed. The
        // comparison covers state, body and error text, so a split must not even change which
        // error is reported.
        for (qsizetype piece : {1, 2, 7}) {
            EXPECT_TRUE(fuzz::readIppHttpAnswer(c.answer, 16, piece) == whole) << c.name << " in pieces of " << piece;
        }
    }
}

TEST(IppHttpResponseReader, ManySmallChunksReadInOnePass) {
    QByteArray answer = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    // Each chunk takes 6 bytes, so 1.2 MB of input carries 200,000 body bytes. Moving the
    // remaining input after every chunk would make the work grow with the square of the chunk
    // count. The checks look only at the result, not at the time taken.
    for (int i = 0; i < 200000; ++i) {
        answer += "1\r\nx\r\n";
    }
    answer += "0\r\n\r\n";
    const fuzz::IppHttpOutcome out = readWhole(answer, IppHttpLimits().maxResponseBytes);
    EXPECT_EQ(out.state, State::complete);
    EXPECT_EQ(out.body, QByteArray(200000, 'x'));
}

TEST(IppHttpFuzzReplay, CorpusAndRegressions) {
    // The returned number is held to a floor, not an exact value, so inputs can be added without
    // touching the test.
    EXPECT_GE(test::replayFuzzInputs(QStringLiteral("ipp_http"), fuzz::readIppHttp), 9);
    // The answer without a declared length is held to the 256-byte limit its option byte chose.
    const QByteArray aboveMax = test::fixtureBytes(QStringLiteral("ipp_http/regressions/body-above-max.bin"));
    // Ties the fixture to the explicit 256 used next: if the top bit were clear, the fuzz body
    // would read these bytes with the default limit instead.
    ASSERT_EQ(quint8(aboveMax[0]) & 0x80, 0x80);
    EXPECT_EQ(readWhole(aboveMax.mid(1), 256).error, "HTTP response too large");
}

TEST(IppMessageFuzzReplay, CorpusAndRegressions) {
    EXPECT_GE(test::replayFuzzInputs(QStringLiteral("ipp_message"), fuzz::readIppMessage), 8);
}

// A host at the printer's address answers with a chunk size near 2^63 and keeps the connection
// open: the request fails at once instead of looping on the event-loop thread.
TEST(IppHttpPost, ChunkSizeNear2To63FailsPromptly) {
    const QByteArray answer =
        test::fixtureBytes(QStringLiteral("ipp_http/regressions/chunk-size-overflow-hang.bin")).mid(1);
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        QTcpSocket* peer = server.nextPendingConnection();
        // The peer is also the context object, so the connection ends with the socket. Peer and
        // answer are captured by value because the outer handler has returned by the time data
        // arrives.
        QObject::connect(peer, &QTcpSocket::readyRead, peer, [peer, answer] {
            if (peer->readAll().contains("\r\n\r\n")) {
                peer->write(answer);
            }
        });
    });
    IppHttpLimits limits;
    limits.receive = std::chrono::minutes(10);  // only the reader can end this exchange
    bool failed = false;
    std::string error;
    // The coroutine reads its captures through the lambda object, so request, failed and error
    // must all outlive the run.
    auto request = [&]() -> QCoro::Task<void> {
        try {
            auto post = ippHttpPost(QUrl(QStringLiteral("http://127.0.0.1:%1/ipp/print").arg(server.serverPort())),
                                    "application/ipp", QByteArray(9, '\0'), limits);
            co_await std::move(post);
        } catch (const IppHttpException& e) {
            error = e.what();
        }
        // Set on normal completion too. The wait then ends, and the empty error text makes the
        // last check fail.
        failed = true;
    };
    auto running = request();
    EXPECT_TRUE(test::spinUntil([&] { return failed; }, std::chrono::seconds(60)));
    EXPECT_EQ(error, "Malformed HTTP chunked response");
}

}  // namespace
}  // namespace qp
