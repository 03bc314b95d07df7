// A loopback HTTP/1.1 server for tests. It listens on 127.0.0.1 on a free port, answers each
// request from a script keyed by method and path (status, headers, body, a delay, or no answer at
// all), and records every request it receives, with multipart/form-data bodies split into parts.
// Request bodies may come with Content-Length or chunked; connections are kept alive and requests
// on one connection are answered in order.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QUrlQuery>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QTcpServer;
class QTcpSocket;

namespace qp::test {

using HttpHeaderList = std::vector<std::pair<QByteArray, QByteArray>>;

// The value of the first header of that name (case-insensitive), or none.
std::optional<QByteArray> findHeader(const HttpHeaderList& headers, QByteArrayView name);

// One part of a multipart/form-data body.
struct MultipartPart {
    QByteArray name;
    // The file name, none for a plain field.
    std::optional<QByteArray> filename;
    // The part's Content-Type, empty when it has none.
    QByteArray contentType;
    HttpHeaderList headers;
    QByteArray data;

    bool operator==(const MultipartPart&) const = default;
};

// Splits a multipart/form-data body; empty when the content type is not multipart/form-data with a
// boundary or the body has no part.
std::vector<MultipartPart> parseMultipartFormData(const QByteArray& contentType, const QByteArray& body);

struct RecordedRequest {
    // Connections are numbered from 1 in the order they were accepted.
    int connectionId = 0;
    QByteArray method;
    // The request target as sent, the path decoded, and the raw query without '?'.
    QByteArray target;
    QString path;
    QByteArray query;
    QByteArray httpVersion;
    // Headers in the order they were sent.
    HttpHeaderList headers;
    // The body, with any chunked transfer coding removed.
    QByteArray body;
    bool chunked = false;
    // The parts of a multipart/form-data body.
    std::vector<MultipartPart> parts;

    std::optional<QByteArray> header(QByteArrayView name) const { return findHeader(headers, name); }
    QUrlQuery queryItems() const { return QUrlQuery(QString::fromUtf8(query)); }
    // The first part of that name, or nullptr.
    const MultipartPart* part(QByteArrayView name) const;
};

enum class HttpReadStatus { incomplete, complete, malformed };

// Reads one HTTP/1.1 request (request line, headers, then a body sized by Content-Length or sent
// chunked) from the start of `buffer`. Complete: `request` holds it and `consumed` is its length in
// the buffer. Incomplete once the head is in: `request` holds the head, and `request.body` the body
// bytes received so far (chunked coding removed).
HttpReadStatus readHttpRequest(const QByteArray& buffer, RecordedRequest& request, qsizetype& consumed);

struct HttpTestResponse {
    int status = 200;
    // The reason phrase; the standard one for the status when empty.
    QByteArray reason;
    // Sent in this order. Content-Length is added unless given here (or Transfer-Encoding is).
    HttpHeaderList headers;
    QByteArray body;
    // Waits this long after receiving the request before answering.
    std::chrono::milliseconds delay{0};
    // Never answers; the connection stays open (later requests on it are not answered either).
    bool stall = false;

    static HttpTestResponse json(const QByteArray& body, int status = 200);
    static HttpTestResponse text(const QByteArray& body, int status = 200);
    static HttpTestResponse stalled();
};

class HttpTestServer : public QObject {
    Q_OBJECT

  public:
    using Handler = std::function<HttpTestResponse(const RecordedRequest&)>;

    explicit HttpTestServer(QObject* parent = nullptr);
    ~HttpTestServer() override;

    // Starts listening on 127.0.0.1 with a port chosen by the system.
    bool listen();
    quint16 port() const;
    // "http://127.0.0.1:<port>"
    QUrl baseUrl() const;
    // The base URL followed by a path (and query), e.g. url("/api/list?pageNum=1").
    QUrl url(const QString& pathAndQuery) const;

    // Scripts the answer for a method and a decoded path (no query); replaces an earlier script.
    void route(const QByteArray& method, const QString& path, HttpTestResponse response);
    void route(const QByteArray& method, const QString& path, Handler handler);
    // The answer for requests no route matches; 404 with an empty body unless set.
    void setFallback(Handler handler);
    void clearRoutes();

    const std::vector<RecordedRequest>& requests() const { return m_requests; }
    void clearRequests() { m_requests.clear(); }
    // Spins the event loop until at least `count` requests were recorded.
    bool waitForRequests(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(5));

    // Connections accepted so far, and those still open.
    int acceptedConnections() const { return m_nextConnectionId - 1; }
    int openConnections() const;
    // Drops every open connection (stalled ones included).
    void closeAllConnections();
    // Stops listening and drops every connection: the server is unreachable (connections refused)
    // until comeBack() listens again on the same port.
    void goAway();
    bool comeBack();

  signals:
    // A request was recorded; `index` is its position in requests().
    void requestReceived(int index);

  protected:
    // For variants with another transport (a QSslServer for TLS): takes over a server whose
    // accepted sockets are QTcpSocket subclasses, and the URL scheme to report.
    HttpTestServer(std::unique_ptr<QTcpServer> server, QString scheme, QObject* parent);

  private:
    class Connection;
    friend class Connection;

    void acceptPending();
    HttpTestResponse answer(const RecordedRequest& request);
    void record(RecordedRequest request);

    std::unique_ptr<QTcpServer> m_server;
    QString m_scheme;
    QHash<QPair<QByteArray, QString>, Handler> m_routes;
    Handler m_fallback;
    std::vector<RecordedRequest> m_requests;
    QList<QPointer<Connection>> m_connections;
    int m_nextConnectionId = 1;
    quint16 m_lastPort = 0;
};

}  // namespace qp::test
