/*
 * Runs a small HTTP server for tests on the Qt event loop. Each connection gathers incoming bytes
 * in a buffer, and parseHead and then parseBody read requests from its start, beginning again on
 * every read until one is whole. A whole request is recorded, then answered by a matching route,
 * the fallback or a 404, and the answers leave through a queue in request order. The parsing
 * functions keep no state, so readHttpRequest offers them without a socket. listen must succeed
 * before baseUrl can lead to the server, and comeBack relies on the port goAway saved.
 */
#include "support/http_test_server.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <deque>

#include "support/event_loop.h"

namespace qp::test {

namespace {

// Largest request head (request line and headers) and largest body the server accepts.
constexpr qsizetype kMaxHeadBytes = 64 * 1024;
// Compared with the declared length or chunk size, so an oversized body is refused before its data
// is buffered.
constexpr qsizetype kMaxBodyBytes = 256 * 1024 * 1024;

QByteArray reasonPhrase(int status) {
    switch (status) {
        case 100:
            return "Continue";
        case 200:
            return "OK";
        case 201:
            return "Created";
        case 202:
            return "Accepted";
        case 204:
            return "No Content";
        case 206:
            return "Partial Content";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 304:
            return "Not Modified";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 408:
            return "Request Timeout";
        case 413:
            return "Content Too Large";
        case 429:
            return "Too Many Requests";
        case 431:
            return "Request Header Fields Too Large";
        case 500:
            return "Internal Server Error";
        case 501:
            return "Not Implemented";
        case 502:
            return "Bad Gateway";
        case 503:
            return "Service Unavailable";
        case 504:
            return "Gateway Timeout";
        default:
            return "Status";
    }
}

// Compares whole comma-separated items, so "keep-alive, Close" holds the token "close" but
// "closed" does not.
bool hasToken(const QByteArray& headerValue, QByteArrayView token) {
    for (const QByteArray& item : headerValue.split(',')) {
        if (item.trimmed().compare(token, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

// Splits "value; a=1; b=\"x;y\"" into its first item and its parameters (names lower-cased).
std::pair<QByteArray, QHash<QByteArray, QByteArray>> splitParameters(const QByteArray& text) {
    QList<QByteArray> items;
    QByteArray current;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // An escaped pair is copied whole, so \" does not end the quoted text. The backslash stays
        // in for the unquoting step below.
        if (quoted && c == '\\' && i + 1 < text.size()) {
            current += c;
            current += text[++i];
            continue;
        }
        if (c == '"') {
            quoted = !quoted;
        }
        if (c == ';' && !quoted) {
            items << current;
            current.clear();
            continue;
        }
        current += c;
    }
    // The last item has no semicolon after it. Adding it here also means items is never empty,
    // which first() below needs.
    items << current;

    QHash<QByteArray, QByteArray> parameters;
    for (qsizetype i = 1; i < items.size(); ++i) {
        const QByteArray item = items[i].trimmed();
        const qsizetype eq = item.indexOf('=');
        if (eq <= 0) {
            continue;
        }
        QByteArray value = item.mid(eq + 1).trimmed();
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"')) {
            QByteArray unquoted;
            for (qsizetype j = 1; j + 1 < value.size(); ++j) {
                // The second test keeps a backslash just before the closing quote from skipping
                // onto that quote. For "a\"b" with its outer quotes (size 6), j takes a at 1,
                // steps from 2 to 3 for the quote and takes b at 4.
                if (value[j] == '\\' && j + 2 < value.size()) {
                    ++j;
                }
                unquoted += value[j];
            }
            value = unquoted;
        }
        // A repeated parameter replaces the earlier one, so the last value wins.
        parameters.insert(item.left(eq).trimmed().toLower(), value);
    }
    return {items.first().trimmed(), parameters};
}

// Parses "Name: value" lines; false on a line without a colon.
bool parseHeaderLines(QByteArrayView block, HttpHeaderList& headers) {
    // Splitting at the line feed and then dropping a carriage return accepts both line endings.
    // Empty lines are skipped, so an empty block succeeds with no headers.
    for (const QByteArray& line : block.toByteArray().split('\n')) {
        const QByteArray trimmedLine = line.endsWith('\r') ? line.chopped(1) : line;
        if (trimmedLine.isEmpty()) {
            continue;
        }
        const qsizetype colon = trimmedLine.indexOf(':');
        if (colon <= 0) {
            return false;
        }
        // Only the first colon separates, so a value such as "host:80" keeps its own. Repeated
        // names are all kept, in order.
        headers.emplace_back(trimmedLine.left(colon).trimmed(), trimmedLine.mid(colon + 1).trimmed());
    }
    return true;
}

// Incomplete means that more bytes may finish the request; malformed means that none can, and the
// connection is given up.
enum class ParseStatus { incomplete, complete, malformed };

struct ParsedHead {
    RecordedRequest request;
    qsizetype headEnd = 0;  // offset of the first body byte
};

// Reads the request line and headers from the start of the buffer and leaves the buffer as it is,
// so it can be called again when more bytes arrive.
ParseStatus parseHead(const QByteArray& buffer, ParsedHead& head) {
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0) {
        // Without this limit a head that never ends would keep the buffer growing.
        return buffer.size() > kMaxHeadBytes ? ParseStatus::malformed : ParseStatus::incomplete;
    }
    if (end > kMaxHeadBytes) {
        return ParseStatus::malformed;
    }
    const qsizetype lineEnd = buffer.indexOf("\r\n");
    // split keeps empty pieces, so a doubled space gives more than three parts and is refused.
    const QList<QByteArray> requestLine = buffer.left(lineEnd).split(' ');
    if (requestLine.size() != 3 || requestLine[0].isEmpty() || requestLine[1].isEmpty() ||
        !requestLine[2].startsWith("HTTP/")) {
        return ParseStatus::malformed;
    }
    RecordedRequest& request = head.request;
    request.method = requestLine[0];
    request.target = requestLine[1];
    request.httpVersion = requestLine[2];
    QByteArray target = request.target;
    if (target.startsWith("http://") || target.startsWith("https://")) {
        // Absolute form: keep the path and query.
        const qsizetype slash = target.indexOf('/', target.indexOf("//") + 2);
        target = slash < 0 ? QByteArray("/") : target.mid(slash);
    }
    const qsizetype hash = target.indexOf('#');
    if (hash >= 0) {
        target.truncate(hash);
    }
    const qsizetype question = target.indexOf('?');
    const QByteArray rawPath = question < 0 ? target : target.left(question);
    // The query stays percent-encoded while the path is decoded. Splitting comes before decoding,
    // so an encoded question mark stays part of the path.
    request.query = question < 0 ? QByteArray() : target.mid(question + 1);
    request.path = QUrl::fromPercentEncoding(rawPath);
    // With no headers, lineEnd equals end and the length would come out as -2, hence the empty
    // view.
    const QByteArrayView headerBlock =
        lineEnd < end ? QByteArrayView(buffer).sliced(lineEnd + 2, end - lineEnd - 2) : QByteArrayView();
    if (!parseHeaderLines(headerBlock, request.headers)) {
        return ParseStatus::malformed;
    }
    head.headEnd = end + 4;
    return ParseStatus::complete;
}

// Reads the body after the head; `consumed` is set to the end of the request in the buffer.
ParseStatus parseBody(const QByteArray& buffer, ParsedHead& head, qsizetype& consumed) {
    RecordedRequest& request = head.request;
    // Chunked encoding is looked at first, so a Content-Length beside it is ignored.
    const std::optional<QByteArray> transferEncoding = request.header("Transfer-Encoding");
    if (transferEncoding && hasToken(*transferEncoding, "chunked")) {
        request.chunked = true;
        QByteArray body;
        // pos stands at the next chunk-size line. The body is rebuilt from the first chunk on
        // every call, as nothing is kept between calls.
        qsizetype pos = head.headEnd;
        while (true) {
            const qsizetype lineEnd = buffer.indexOf("\r\n", pos);
            if (lineEnd < 0) {
                // The part that has arrived is stored even when the request is incomplete, so a
                // caller of readHttpRequest can see it.
                request.body = body;
                return buffer.size() - pos > 1024 ? ParseStatus::malformed : ParseStatus::incomplete;
            }
            QByteArray sizeText = buffer.mid(pos, lineEnd - pos);
            const qsizetype semicolon = sizeText.indexOf(';');
            if (semicolon >= 0) {
                sizeText.truncate(semicolon);
            }
            sizeText = sizeText.trimmed();
            bool ok = false;
            const qulonglong size = sizeText.toULongLong(&ok, 16);
            // Twelve hex digits stay below 2^48, so the cast cannot turn negative in a 64-bit
            // qsizetype. Subtracting the body so far, rather than adding the new size, avoids an
            // overflow.
            if (!ok || sizeText.size() > 12 || static_cast<qsizetype>(size) > kMaxBodyBytes - body.size()) {
                return ParseStatus::malformed;
            }
            pos = lineEnd + 2;
            if (size == 0) {
                // Trailer fields, then an empty line.
                while (true) {
                    // Trailer lines are skipped, not stored. After "0\r\n\r\n" the search finds a
                    // line end right at pos, which is the empty line that ends the request.
                    const qsizetype trailerEnd = buffer.indexOf("\r\n", pos);
                    if (trailerEnd < 0) {
                        request.body = body;
                        return ParseStatus::incomplete;
                    }
                    const bool last = trailerEnd == pos;
                    pos = trailerEnd + 2;
                    if (last) {
                        break;
                    }
                }
                request.body = body;
                consumed = pos;
                return ParseStatus::complete;
            }
            // The 2 is the line end after the data. mid stops at size, so a carriage return that
            // is already here does not slip into the partial body.
            if (buffer.size() - pos < static_cast<qsizetype>(size) + 2) {
                request.body = body + buffer.mid(pos, static_cast<qsizetype>(size));
                return ParseStatus::incomplete;
            }
            if (buffer.mid(pos + static_cast<qsizetype>(size), 2) != "\r\n") {
                return ParseStatus::malformed;
            }
            body += buffer.mid(pos, static_cast<qsizetype>(size));
            // For "4\r\nabcd\r\n" read from 0, the data starts at 3 and pos moves to 3 + 4 + 2 =
            // 9, the next size line.
            pos += static_cast<qsizetype>(size) + 2;
        }
    }
    // Without a Content-Length the body is empty and the request ends with its head.
    qsizetype length = 0;
    if (const std::optional<QByteArray> contentLength = request.header("Content-Length")) {
        bool ok = false;
        const qlonglong value = contentLength->trimmed().toLongLong(&ok);
        if (!ok || value < 0 || value > kMaxBodyBytes) {
            return ParseStatus::malformed;
        }
        length = static_cast<qsizetype>(value);
    }
    if (buffer.size() - head.headEnd < length) {
        request.body = buffer.mid(head.headEnd);
        return ParseStatus::incomplete;
    }
    request.body = buffer.mid(head.headEnd, length);
    // Bytes beyond this point belong to the next request on the connection.
    consumed = head.headEnd + length;
    return ParseStatus::complete;
}

HttpReadStatus toReadStatus(ParseStatus status) {
    switch (status) {
        case ParseStatus::complete:
            return HttpReadStatus::complete;
        case ParseStatus::malformed:
            return HttpReadStatus::malformed;
        case ParseStatus::incomplete:
            break;
    }
    return HttpReadStatus::incomplete;
}

// HTTP/1.0 closes unless keep-alive is asked for; other versions stay open unless close is asked
// for.
bool wantsClose(const RecordedRequest& request) {
    const QByteArray connection = request.header("Connection").value_or(QByteArray());
    if (request.httpVersion == "HTTP/1.0") {
        return !hasToken(connection, "keep-alive");
    }
    return hasToken(connection, "close");
}

}  // namespace

// request is replaced as soon as the head is whole, even if the body is then incomplete or
// malformed. consumed is set only for a complete request.
HttpReadStatus readHttpRequest(const QByteArray& buffer, RecordedRequest& request, qsizetype& consumed) {
    ParsedHead head;
    ParseStatus status = parseHead(buffer, head);
    if (status == ParseStatus::complete) {
        status = parseBody(buffer, head, consumed);
        request = std::move(head.request);
    }
    return toReadStatus(status);
}

// Names match without regard to case, and the first of several equal headers wins.
std::optional<QByteArray> findHeader(const HttpHeaderList& headers, QByteArrayView name) {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return std::nullopt;
}

// The pointer leads into parts, so it holds only while the request lives and parts is unchanged.
// Names are case-sensitive and the first match wins.
const MultipartPart* RecordedRequest::part(QByteArrayView name) const {
    for (const MultipartPart& p : parts) {
        if (p.name == name) {
            return &p;
        }
    }
    return nullptr;
}

// Another media type or a missing boundary gives no parts. A body that breaks off midway gives the
// parts that were whole before the break.
std::vector<MultipartPart> parseMultipartFormData(const QByteArray& contentType, const QByteArray& body) {
    std::vector<MultipartPart> parts;
    const auto [mediaType, parameters] = splitParameters(contentType);
    const QByteArray boundary = parameters.value("boundary");
    if (mediaType.compare("multipart/form-data", Qt::CaseInsensitive) != 0 || boundary.isEmpty()) {
        return parts;
    }
    const QByteArray delimiter = "--" + boundary;
    // A delimiter counts only at the start of the body or after a line end, so text before the
    // first one is skipped.
    qsizetype pos = body.startsWith(delimiter) ? 0 : body.indexOf("\r\n" + delimiter);
    if (pos < 0) {
        return parts;
    }
    pos = body.indexOf(delimiter, pos) + delimiter.size();
    // Here pos is just past a delimiter, and two dashes at that place mark the closing one.
    while (pos + 2 <= body.size() && body.mid(pos, 2) != "--") {
        // Rest of the delimiter line (transport padding), then the part's headers.
        const qsizetype lineEnd = body.indexOf("\r\n", pos);
        if (lineEnd < 0) {
            break;
        }
        pos = lineEnd + 2;
        MultipartPart part;
        qsizetype dataStart = pos;
        // A part without headers has its empty line right here. Searching for the end of the
        // headers would run on into its data.
        if (body.mid(pos, 2) != "\r\n") {
            const qsizetype headEnd = body.indexOf("\r\n\r\n", pos);
            if (headEnd < 0 || !parseHeaderLines(QByteArrayView(body).sliced(pos, headEnd - pos), part.headers)) {
                break;
            }
            dataStart = headEnd + 4;
        } else {
            dataStart = pos + 2;
        }
        // The line end before a delimiter belongs to the delimiter, so the data stops ahead of it
        // and may itself contain line ends.
        const qsizetype next = body.indexOf("\r\n" + delimiter, dataStart);
        if (next < 0) {
            break;
        }
        part.data = body.mid(dataStart, next - dataStart);
        if (const auto disposition = findHeader(part.headers, "Content-Disposition")) {
            const auto [kind, dispositionParameters] = splitParameters(*disposition);
            part.name = dispositionParameters.value("name");
            // Testing for presence, not for a value, lets an empty filename still be stored.
            if (dispositionParameters.contains("filename")) {
                part.filename = dispositionParameters.value("filename");
            }
        }
        part.contentType = findHeader(part.headers, "Content-Type").value_or(QByteArray());
        parts.push_back(std::move(part));
        pos = next + 2 + delimiter.size();
    }
    return parts;
}

HttpTestResponse HttpTestResponse::json(const QByteArray& body, int status) {
    HttpTestResponse response;
    response.status = status;
    response.headers = {{"Content-Type", "application/json"}};
    response.body = body;
    return response;
}

HttpTestResponse HttpTestResponse::text(const QByteArray& body, int status) {
    HttpTestResponse response;
    response.status = status;
    response.headers = {{"Content-Type", "text/plain; charset=utf-8"}};
    response.body = body;
    return response;
}

// Such an answer is never written and also holds back the later ones on its connection, though
// their requests are still recorded.
HttpTestResponse HttpTestResponse::stalled() {
    HttpTestResponse response;
    response.stall = true;
    return response;
}

// One accepted connection: parses requests as they arrive and answers them in order.
class HttpTestServer::Connection : public QObject {
  public:
    Connection(HttpTestServer* server, QTcpSocket* socket, int id)
        : QObject(server), m_server(server), m_socket(socket), m_id(id) {
        // The socket now belongs to the connection and is deleted with it.
        m_socket->setParent(this);
        connect(m_socket, &QTcpSocket::readyRead, this, &Connection::onReadyRead);
        connect(m_socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
        // Bytes may have arrived before the signal was connected, and no new readyRead would
        // announce them.
        onReadyRead();
    }

    // deleteLater is called here as well because an already disconnected socket emits no further
    // signal; calling it twice does no harm.
    void abort() {
        m_socket->abort();
        deleteLater();
    }

  private:
    // An answer waiting for its turn. The request is gone by the time it is written, so what
    // matters of it, HEAD and close, is kept here.
    struct Pending {
        HttpTestResponse response;
        QDeadlineTimer due;
        bool head = false;
        bool close = false;
    };

    // One read can bring part of a request or several, so the loop runs until the rest is
    // incomplete or a request asks to close.
    void onReadyRead() {
        m_buffer += m_socket->readAll();
        while (!m_closing) {
            ParsedHead head;
            ParseStatus status = parseHead(m_buffer, head);
            qsizetype consumed = 0;
            if (status == ParseStatus::complete) {
                // Must come before the body is awaited, since the client may hold the body back
                // until it gets this reply.
                maybeSendContinue(head.request);
                status = parseBody(m_buffer, head, consumed);
            }
            if (status == ParseStatus::incomplete) {
                break;
            }
            if (status == ParseStatus::malformed) {
                rejectMalformed();
                return;
            }
            m_buffer.remove(0, consumed);
            m_continueSent = false;
            head.request.connectionId = m_id;
            if (const auto contentType = head.request.header("Content-Type")) {
                head.request.parts = parseMultipartFormData(*contentType, head.request.body);
            }
            const bool close = wantsClose(head.request);
            const bool isHead = head.request.method == "HEAD";
            // Recording comes first, so requestReceived is emitted before the handler runs.
            m_server->record(head.request);
            HttpTestResponse response = m_server->answer(head.request);
            const auto delay = response.delay;
            // The handler has already run; only the writing is delayed. Delays count from arrival,
            // so two requests arriving together with 100 ms each are both due after about 100 ms,
            // not 200.
            m_pending.push_back({std::move(response), QDeadlineTimer(delay), isHead, close});
            if (close) {
                m_closing = true;
            }
        }
        pump();
    }

    // The head is parsed again on every read, so the flag keeps the reply from being repeated. It
    // is sent only with no answer waiting, as it would otherwise overtake that answer.
    void maybeSendContinue(const RecordedRequest& request) {
        const auto expect = request.header("Expect");
        if (!m_continueSent && expect && expect->compare("100-continue", Qt::CaseInsensitive) == 0 &&
            m_pending.empty()) {
            m_socket->write("HTTP/1.1 100 Continue\r\n\r\n");
            m_continueSent = true;
        }
    }

    // Drops the answers still queued and sends the 400 at once. disconnectFromHost lets written
    // data go out before it closes.
    void rejectMalformed() {
        m_closing = true;
        m_pending.clear();
        HttpTestResponse response = HttpTestResponse::text("malformed request", 400);
        write(response, false, true);
        m_socket->disconnectFromHost();
    }

    // Writes the answers that are due, in order; waits for a delayed one; stops at a stalled one.
    void pump() {
        while (!m_pending.empty()) {
            Pending& next = m_pending.front();
            if (next.response.stall) {
                return;
            }
            if (!next.due.hasExpired()) {
                // pump runs after every read, so the flag keeps it to one timer at a time. It is
                // cleared before pump runs again, which may then arm the timer for the next
                // answer.
                if (!m_timerArmed) {
                    m_timerArmed = true;
                    QTimer::singleShot(std::max<qint64>(next.due.remainingTime(), 0), this, [this] {
                        m_timerArmed = false;
                        pump();
                    });
                }
                return;
            }
            // next refers into the queue, so the answer is moved out before pop_front destroys it.
            const Pending done = std::move(next);
            m_pending.pop_front();
            write(done.response, done.head, done.close);
            if (done.close) {
                m_socket->disconnectFromHost();
                return;
            }
        }
    }

    void write(const HttpTestResponse& response, bool head, bool close) {
        QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' +
                         (response.reason.isEmpty() ? reasonPhrase(response.status) : response.reason) + "\r\n";
        for (const auto& [name, value] : response.headers) {
            out += name + ": " + value + "\r\n";
        }
        // Headers set by the response take precedence, so it can carry its own length or a body
        // already in chunks. For HEAD the length is still that of the body left out below.
        if (!findHeader(response.headers, "Content-Length") && !findHeader(response.headers, "Transfer-Encoding")) {
            out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
        }
        if (close && !findHeader(response.headers, "Connection")) {
            out += "Connection: close\r\n";
        }
        out += "\r\n";
        if (!head) {
            out += response.body;
        }
        m_socket->write(out);
    }

    HttpTestServer* m_server;
    QTcpSocket* m_socket;
    int m_id;
    QByteArray m_buffer;
    std::deque<Pending> m_pending;
    bool m_continueSent = false;
    bool m_timerArmed = false;
    bool m_closing = false;
};

HttpTestServer::HttpTestServer(QObject* parent)
    : HttpTestServer(std::make_unique<QTcpServer>(), QStringLiteral("http"), parent) {}

HttpTestServer::HttpTestServer(std::unique_ptr<QTcpServer> server, QString scheme, QObject* parent)
    : QObject(parent), m_server(std::move(server)), m_scheme(std::move(scheme)) {
    // The signal comes once a connection is in the pending queue, so acceptPending can take it
    // straight away.
    connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, this, &HttpTestServer::acceptPending);
}

// Connections are aborted while the members they use still exist. Their deletion is only
// scheduled, and as children of this object they go with it at the latest.
HttpTestServer::~HttpTestServer() {
    closeAllConnections();
    m_server->close();
}

// Port 0 lets the system choose a free port, so servers running at the same time do not collide.
bool HttpTestServer::listen() { return m_server->listen(QHostAddress::LocalHost, 0); }

quint16 HttpTestServer::port() const { return m_server->isListening() ? m_server->serverPort() : m_lastPort; }

QUrl HttpTestServer::baseUrl() const {
    QUrl url;
    url.setScheme(m_scheme);
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(port());
    return url;
}

QUrl HttpTestServer::url(const QString& pathAndQuery) const { return QUrl(baseUrl().toString() + pathAndQuery); }

void HttpTestServer::route(const QByteArray& method, const QString& path, HttpTestResponse response) {
    route(method, path, [response = std::move(response)](const RecordedRequest&) { return response; });
}

// The path must equal the decoded request path, without a query. A second route for the same
// method and path replaces the first.
void HttpTestServer::route(const QByteArray& method, const QString& path, Handler handler) {
    m_routes.insert({method.toUpper(), path}, std::move(handler));
}

void HttpTestServer::setFallback(Handler handler) { m_fallback = std::move(handler); }

// The fallback stays in place.
void HttpTestServer::clearRoutes() { m_routes.clear(); }

// Compares with all of m_requests, so requests recorded before the call count too.
bool HttpTestServer::waitForRequests(size_t count, std::chrono::milliseconds limit) {
    return spinUntil([this, count] { return m_requests.size() >= count; }, limit);
}

// A closed connection still counts until the event loop has carried out its deleteLater.
int HttpTestServer::openConnections() const {
    int open = 0;
    for (const QPointer<Connection>& connection : m_connections) {
        open += connection ? 1 : 0;
    }
    return open;
}

void HttpTestServer::closeAllConnections() {
    for (const QPointer<Connection>& connection : std::as_const(m_connections)) {
        if (connection) {
            connection->abort();
        }
    }
    m_connections.clear();
}

// The port is saved first because a closed server reports 0. Listening ends before the connections
// drop, so a client cannot reconnect in between.
void HttpTestServer::goAway() {
    m_lastPort = m_server->serverPort();
    m_server->close();
    closeAllConnections();
}

// Uses the saved port, so URLs given out earlier work again; false if the port cannot be bound.
bool HttpTestServer::comeBack() { return m_server->listen(QHostAddress::LocalHost, m_lastPort); }

void HttpTestServer::acceptPending() {
    while (m_server->hasPendingConnections()) {
        QTcpSocket* socket = m_server->nextPendingConnection();
        if (socket == nullptr) {
            break;
        }
        // Deleted connections leave null pointers behind, which are cleared out here so the list
        // does not keep growing.
        m_connections.removeAll(QPointer<Connection>());
        m_connections << QPointer<Connection>(new Connection(this, socket, m_nextConnectionId++));
    }
}

HttpTestResponse HttpTestServer::answer(const RecordedRequest& request) {
    const auto it = m_routes.constFind({request.method.toUpper(), request.path});
    if (it != m_routes.constEnd()) {
        return it.value()(request);
    }
    if (m_fallback) {
        return m_fallback(request);
    }
    HttpTestResponse notFound;
    notFound.status = 404;
    return notFound;
}

// The request is stored before the signal, so a slot can already read it at the index it is given.
void HttpTestServer::record(RecordedRequest request) {
    m_requests.push_back(std::move(request));
    emit requestReceived(static_cast<int>(m_requests.size()) - 1);
}

}  // namespace qp::test
