// Self-test of the loopback HTTP server that the server-API tests share, driven by Qt's own HTTP
// client and, for what that client never sends (chunked bodies, pipelining, bad requests), by a
// raw socket.
#include "support/http_test_server.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <memory>

#include "support/event_loop.h"

namespace qp::test {
namespace {

using namespace std::chrono_literals;

// Each test gets a server of its own that already listens, so routes, recorded requests and
// connection numbers start afresh.
class HttpTestServerTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(server.listen()); }

    // Sends a request and waits for its end; the reply is owned by the caller.
    std::unique_ptr<QNetworkReply> send(const QByteArray& method, const QString& pathAndQuery,
                                        const QByteArray& body = {}, const HttpHeaderList& headers = {}) {
        QNetworkRequest request(server.url(pathAndQuery));
        for (const auto& [name, value] : headers) {
            request.setRawHeader(name, value);
        }
        // A GET goes out without the body argument, as get() takes none. Every other method goes
        // through sendCustomRequest(), which sends the method name as given.
        std::unique_ptr<QNetworkReply> reply(method == "GET" ? manager.get(request)
                                                             : manager.sendCustomRequest(request, method, body));
        // Large bodies take a while on a loaded machine; the deadline only bounds a hang.
        EXPECT_TRUE(spinUntil([&] { return reply->isFinished(); }, std::chrono::seconds(30)));
        return reply;
    }

    // Gives 0 when no HTTP answer arrived, since the attribute is then an invalid QVariant.
    static int status(const std::unique_ptr<QNetworkReply>& reply) {
        return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    }

    // Writes raw bytes on a fresh socket and reads until `done` says the answer is complete.
    QByteArray exchangeRaw(QTcpSocket& socket, const QByteArray& bytes,
                           const std::function<bool(const QByteArray&)>& done) {
        // A socket that is still connected is used again, so a test can carry on a conversation
        // over several calls, as the 100-continue test does.
        if (socket.state() != QAbstractSocket::ConnectedState) {
            socket.connectToHost(QHostAddress::LocalHost, server.port());
            EXPECT_TRUE(spinUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
        }
        socket.write(bytes);
        QByteArray received;
        // Reads before asking done, so bytes that arrive together with a close are still
        // collected. A timeout is not reported here: the caller gets what came so far and its own
        // checks fail on it.
        spinUntil([&] {
            received += socket.readAll();
            return done(received);
        });
        return received;
    }

    // Members are destroyed in reverse order, so the manager with its connections goes before the
    // server.
    HttpTestServer server;
    QNetworkAccessManager manager;
};

TEST_F(HttpTestServerTest, AnswersScriptedRoutesAndRecordsTheRequest) {
    HttpTestResponse scripted = HttpTestResponse::json(R"({"code":200})", 201);
    scripted.headers.emplace_back("X-Trace", "abc");
    // Routes are given as decoded paths without the query: "/list%20items?pageNum=1" in the
    // request finds "/list items".
    server.route("GET", QStringLiteral("/api/v1/list items"), scripted);

    const auto reply = send("GET", QStringLiteral("/api/v1/list%20items?pageNum=1&name=a%20b"), {},
                            {{"X-First", "1"}, {"X-Second", "2"}, {"Authorization", "tok"}});
    EXPECT_EQ(status(reply), 201);
    EXPECT_EQ(reply->rawHeader("X-Trace"), "abc");
    EXPECT_EQ(reply->header(QNetworkRequest::ContentTypeHeader).toString(), QStringLiteral("application/json"));
    EXPECT_EQ(reply->readAll(), R"({"code":200})");

    ASSERT_EQ(server.requests().size(), 1u);
    const RecordedRequest& recorded = server.requests().front();
    EXPECT_EQ(recorded.method, "GET");
    EXPECT_EQ(recorded.path, QStringLiteral("/api/v1/list items"));
    // The query is kept as it was sent, still percent-encoded; queryItems() is the way to decoded
    // values.
    EXPECT_EQ(recorded.query, "pageNum=1&name=a%20b");
    EXPECT_EQ(recorded.queryItems().queryItemValue(QStringLiteral("name"), QUrl::FullyDecoded), QStringLiteral("a b"));
    EXPECT_EQ(recorded.httpVersion, "HTTP/1.1");
    // Header names are looked up without regard to case, as HTTP demands.
    EXPECT_EQ(recorded.header("authorization"), QByteArray("tok"));
    EXPECT_TRUE(recorded.body.isEmpty());
    // Headers keep their order.
    qsizetype first = -1;
    qsizetype second = -1;
    for (size_t i = 0; i < recorded.headers.size(); ++i) {
        if (recorded.headers[i].first == "X-First") first = static_cast<qsizetype>(i);
        if (recorded.headers[i].first == "X-Second") second = static_cast<qsizetype>(i);
    }
    ASSERT_GE(first, 0);
    // The client may add headers of its own around these, so only their positions relative to each
    // other are compared.
    EXPECT_EQ(second, first + 1);
}

TEST_F(HttpTestServerTest, UnscriptedMethodOrPathGetsTheFallback) {
    server.route("POST", QStringLiteral("/a"), HttpTestResponse::text("posted"));
    // The path is scripted, but for POST only; method and path must both match for a route to
    // answer.
    EXPECT_EQ(status(send("GET", QStringLiteral("/a"))), 404);
    EXPECT_EQ(status(send("POST", QStringLiteral("/b"), "x")), 404);
    server.setFallback(
        [](const RecordedRequest& request) { return HttpTestResponse::text("fallback " + request.method, 418); });
    const auto reply = send("DELETE", QStringLiteral("/c"));
    EXPECT_EQ(status(reply), 418);
    EXPECT_EQ(reply->readAll(), "fallback DELETE");
    // Requests answered by the fallback are recorded too: two with 404 and one with 418.
    EXPECT_EQ(server.requests().size(), 3u);
}

TEST_F(HttpTestServerTest, HandlersSeeTheRequestAndLaterScriptsReplaceEarlierOnes) {
    server.route("POST", QStringLiteral("/echo"), HttpTestResponse::text("old"));
    // The method is compared without regard to case, so "post" replaces the route scripted for
    // "POST" instead of adding a second one.
    server.route("post", QStringLiteral("/echo"), [](const RecordedRequest& request) {
        return HttpTestResponse::text(request.body + "|" + request.header("X-Tag").value_or("none"));
    });
    const auto reply = send("POST", QStringLiteral("/echo"), "hello", {{"X-Tag", "t1"}});
    EXPECT_EQ(reply->readAll(), "hello|t1");
}

TEST_F(HttpTestServerTest, ReceivesLargeBodiesWhole) {
    // The odd 17 bytes keep the size off any round buffer length, and the fixed seed makes the
    // body the same in every run, so a failure can be repeated.
    QByteArray body(3 * 1024 * 1024 + 17, Qt::Uninitialized);
    QRandomGenerator generator(7);
    for (char& c : body) {
        c = static_cast<char>(generator.bounded(256));
    }
    server.route("PUT", QStringLiteral("/upload"), HttpTestResponse::text("ok"));
    const auto reply = send("PUT", QStringLiteral("/upload"), body, {{"Content-Type", "application/octet-stream"}});
    EXPECT_EQ(status(reply), 200);
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests().front().body, body);
    // The client knows the size of the body and sends a Content-Length; chunked bodies are covered
    // by the raw socket test.
    EXPECT_FALSE(server.requests().front().chunked);
}

TEST_F(HttpTestServerTest, CapturesMultipartFieldsAndFiles) {
    server.route("POST", QStringLiteral("/printer/excel/import"), HttpTestResponse::json("{}"));
    // File bytes that look like the delimiter's neighbours must stay intact.
    static const char kHead[] = "PK\x03\x04\r\n--not-a-boundary\r\n\r\n";
    // The length is passed explicitly, less the terminating NUL of the literal. The content ends
    // in a line break of its own, right before the one that belongs to the delimiter, so a parser
    // that strips more than one loses data.
    const QByteArray fileBytes = QByteArray(kHead, sizeof kHead - 1) + QByteArray(1000, '\0') + "\r\n";

    auto* multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    QHttpPart field;
    field.setHeader(QNetworkRequest::ContentDispositionHeader, QStringLiteral("form-data; name=\"sheet\""));
    field.setBody("第一页");
    multipart->append(field);
    QHttpPart file;
    // The semicolon stands inside a quoted value and must not be taken for the start of another
    // parameter.
    file.setHeader(QNetworkRequest::ContentDispositionHeader,
                   QStringLiteral("form-data; name=\"excelFile\"; filename=\"book; 1.xlsx\""));
    file.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/vnd.ms-excel"));
    file.setBody(fileBytes);
    multipart->append(file);
    // A part without a body still has to be recorded, with empty data.
    QHttpPart empty;
    empty.setHeader(QNetworkRequest::ContentDispositionHeader, QStringLiteral("form-data; name=\"note\""));
    multipart->append(empty);

    std::unique_ptr<QNetworkReply> reply(
        manager.post(QNetworkRequest(server.url(QStringLiteral("/printer/excel/import"))), multipart));
    // post() does not take ownership, and the multipart must live as long as the reply reads from
    // it. As the reply's child it is deleted along with it.
    multipart->setParent(reply.get());
    ASSERT_TRUE(spinUntil([&] { return reply->isFinished(); }));
    EXPECT_EQ(status(reply), 200);

    ASSERT_EQ(server.requests().size(), 1u);
    const RecordedRequest& recorded = server.requests().front();
    ASSERT_EQ(recorded.parts.size(), 3u);
    EXPECT_EQ(recorded.parts[0].name, "sheet");
    // A plain field has no filename at all, which is kept apart from an empty one.
    EXPECT_EQ(recorded.parts[0].filename, std::nullopt);
    EXPECT_EQ(QString::fromUtf8(recorded.parts[0].data), QStringLiteral("第一页"));
    const MultipartPart* excel = recorded.part("excelFile");
    ASSERT_NE(excel, nullptr);
    EXPECT_EQ(excel->filename, QByteArray("book; 1.xlsx"));
    EXPECT_EQ(excel->contentType, "application/vnd.ms-excel");
    EXPECT_EQ(excel->data, fileBytes);
    EXPECT_EQ(recorded.parts[2].name, "note");
    EXPECT_TRUE(recorded.parts[2].data.isEmpty());
}

TEST(MultipartParsing, HandWrittenBodies) {
    // Covers what the Qt client does not write: text before the first and after the last
    // delimiter, an escaped quote in a name, spaces after a delimiter and a part with no headers.
    // The spaces belong to the delimiter line and must not end up in the data.
    const QByteArray body =
        "preamble\r\n--b1\r\nContent-Disposition: form-data; name=\"a\\\"q\"\r\n\r\nA\r\n"
        "--b1  \r\n\r\nno headers\r\n--b1--\r\nepilogue";
    const auto parts = parseMultipartFormData("multipart/form-data; boundary=\"b1\"", body);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].name, "a\"q");
    EXPECT_EQ(parts[0].data, "A");
    EXPECT_TRUE(parts[1].headers.empty());
    EXPECT_EQ(parts[1].data, "no headers");

    // Another content type, or a multipart type without a boundary, yields an empty list and not
    // an error.
    EXPECT_TRUE(parseMultipartFormData("application/json", body).empty());
    EXPECT_TRUE(parseMultipartFormData("multipart/form-data", body).empty());
    // A body cut short yields the complete parts only.
    EXPECT_EQ(parseMultipartFormData("multipart/form-data; boundary=b1", body.left(body.indexOf("no headers"))).size(),
              1u);
}

TEST_F(HttpTestServerTest, KeepsConnectionsAlive) {
    server.route("GET", QStringLiteral("/a"), HttpTestResponse::text("1"));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(status(send("GET", QStringLiteral("/a"))), 200);
    }
    ASSERT_EQ(server.requests().size(), 3u);
    // The three requests run one after another, so the client can reuse its connection; a server
    // that closed after each answer would count three. Connection ids start at 1.
    EXPECT_EQ(server.acceptedConnections(), 1);
    for (const RecordedRequest& request : server.requests()) {
        EXPECT_EQ(request.connectionId, 1);
    }
}

TEST_F(HttpTestServerTest, DelaysTheAnswer) {
    HttpTestResponse slow = HttpTestResponse::text("late");
    slow.delay = 400ms;
    server.route("GET", QStringLiteral("/slow"), slow);
    QElapsedTimer sinceAsked;
    // Started before the request leaves, so the measured time cannot be shorter than the server's
    // delay by anything but timer tolerance: 400 ms less 5 % is 380.
    sinceAsked.start();
    std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(server.url(QStringLiteral("/slow")))));
    // The request is recorded on arrival, not when its delayed answer goes out.
    ASSERT_TRUE(server.waitForRequests(1));
    ASSERT_TRUE(spinUntil([&] { return reply->isFinished(); }));
    EXPECT_GE(sinceAsked.elapsed(), 380);  // a coarse timer may fire up to 5 % early
    EXPECT_EQ(reply->readAll(), "late");
}

TEST_F(HttpTestServerTest, StalledRouteNeverAnswers) {
    server.route("GET", QStringLiteral("/stall"), HttpTestResponse::stalled());
    QNetworkRequest request(server.url(QStringLiteral("/stall")));
    // Nothing else would end this request: the client gives up after 300 ms and reports it as
    // cancelled.
    request.setTransferTimeout(300);
    std::unique_ptr<QNetworkReply> reply(manager.get(request));
    ASSERT_TRUE(spinUntil([&] { return reply->isFinished(); }));
    EXPECT_EQ(reply->error(), QNetworkReply::OperationCanceledError);
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(HttpTestServerTest, DecodesChunkedBodiesAndAnswersPipelinedRequestsInOrder) {
    server.route("POST", QStringLiteral("/chunked"), [](const RecordedRequest& request) {
        HttpTestResponse response = HttpTestResponse::text("got " + request.body);
        response.delay = 50ms;  // the second answer must still come after this one
        return response;
    });
    server.route("GET", QStringLiteral("/next"), HttpTestResponse::text("second"));
    QTcpSocket socket;
    // Both requests go out in one write. Chunk sizes are hexadecimal, so "A" announces the 10
    // bytes of ", chunked!"; the extension after "5" and the trailer after the last chunk must not
    // reach the body.
    const QByteArray requests =
        "POST /chunked HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
        "5;ext=1\r\nhello\r\n"
        "A\r\n, chunked!\r\n"
        "0\r\nX-Trailer: t\r\n\r\n"
        "GET /next HTTP/1.1\r\nHost: x\r\n\r\n";
    const QByteArray answer =
        exchangeRaw(socket, requests, [](const QByteArray& received) { return received.endsWith("second"); });
    const qsizetype first = answer.indexOf("got hello, chunked!");
    // The second route has no delay, so its answer would overtake the first if the server did not
    // hold it back.
    const qsizetype second = answer.indexOf("second");
    ASSERT_GE(first, 0) << answer.toStdString();
    EXPECT_GT(second, first);
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 200 OK\r\n"));

    ASSERT_EQ(server.requests().size(), 2u);
    EXPECT_TRUE(server.requests()[0].chunked);
    EXPECT_EQ(server.requests()[0].body, "hello, chunked!");
    EXPECT_EQ(server.requests()[1].path, QStringLiteral("/next"));
    // Equal ids show that the second request was read from what followed the first on the same
    // connection.
    EXPECT_EQ(server.requests()[1].connectionId, server.requests()[0].connectionId);
}

TEST_F(HttpTestServerTest, ClosesWhenAskedAndRejectsMalformedRequests) {
    server.route("GET", QStringLiteral("/a"), HttpTestResponse::text("bye"));
    // The first two cases are valid requests after which the connection must not stay open; the
    // other three are refused with 400 and leave no record.
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* statusLine;
        size_t recorded;
    };
    const Case cases[] = {
        {"Connection: close", "GET /a HTTP/1.1\r\nConnection: close\r\n\r\n", "HTTP/1.1 200 OK", 1},
        {"HTTP/1.0 without keep-alive", "GET /a HTTP/1.0\r\n\r\n", "HTTP/1.1 200 OK", 1},
        {"bad chunk size", "POST /a HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", "HTTP/1.1 400 Bad Request",
         0},
        {"bad request line", "NONSENSE\r\n\r\n", "HTTP/1.1 400 Bad Request", 0},
        {"negative length", "POST /a HTTP/1.1\r\nContent-Length: -4\r\n\r\n", "HTTP/1.1 400 Bad Request", 0},
    };
    for (const Case& c : cases) {
        // The server is shared by the cases, so the record is emptied to let each count stand
        // alone.
        server.clearRequests();
        QTcpSocket socket;
        const QByteArray answer = exchangeRaw(
            socket, c.bytes, [&](const QByteArray&) { return socket.state() == QAbstractSocket::UnconnectedState; });
        EXPECT_TRUE(answer.startsWith(c.statusLine)) << c.name << ": " << answer.toStdString();
        EXPECT_EQ(socket.state(), QAbstractSocket::UnconnectedState) << c.name;
        EXPECT_EQ(server.requests().size(), c.recorded) << c.name;
    }
}

TEST_F(HttpTestServerTest, AnswersExpectContinueAndHead) {
    server.route("POST", QStringLiteral("/a"), HttpTestResponse::text("done"));
    server.route("HEAD", QStringLiteral("/a"), HttpTestResponse::text("body not sent"));
    QTcpSocket socket;
    // Only the head is sent. The server has to invite the body before it has seen any of it, and
    // the next call supplies the three bytes on the same socket.
    QByteArray answer = exchangeRaw(socket, "POST /a HTTP/1.1\r\nContent-Length: 3\r\nExpect: 100-continue\r\n\r\n",
                                    [](const QByteArray& received) { return received.contains("\r\n\r\n"); });
    EXPECT_EQ(answer, "HTTP/1.1 100 Continue\r\n\r\n");
    answer = exchangeRaw(socket, "abc", [](const QByteArray& received) { return received.endsWith("done"); });
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 200 OK\r\n"));
    ASSERT_TRUE(server.waitForRequests(1));
    // The request is recorded once, with the body that came after the interim answer.
    EXPECT_EQ(server.requests().back().body, "abc");

    answer = exchangeRaw(socket, "HEAD /a HTTP/1.1\r\n\r\n",
                         [](const QByteArray& received) { return received.endsWith("\r\n\r\n"); });
    // The length is that of the body a GET would carry, and "body not sent" has 13 characters.
    EXPECT_TRUE(answer.contains("Content-Length: 13\r\n"));
    spinFor(50ms);  // a short window for a wrong body to arrive
    EXPECT_TRUE(socket.readAll().isEmpty());
}

TEST_F(HttpTestServerTest, ClosingAllConnectionsDropsStalledOnes) {
    server.route("GET", QStringLiteral("/stall"), HttpTestResponse::stalled());
    QTcpSocket socket;
    // No bytes will ever come back, so the wait looks at the server's record instead: the request
    // has arrived and is being held.
    const QByteArray answer = exchangeRaw(socket, "GET /stall HTTP/1.1\r\n\r\n",
                                          [&](const QByteArray&) { return server.requests().size() == 1; });
    EXPECT_TRUE(answer.isEmpty());
    EXPECT_EQ(server.openConnections(), 1);
    server.closeAllConnections();
    // The client notices the close only when its event loop runs, hence the wait before the count
    // is checked.
    EXPECT_TRUE(spinUntil([&] { return socket.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(server.openConnections(), 0);
}

}  // namespace
}  // namespace qp::test
