// A loopback stand-in for a Wi-Fi access-point label printer's IPP service (POST /ipp/print on
// 127.0.0.1). It reads HTTP with the test HTTP server's reader and IPP with its own small reader,
// answers with this printer family's attributes (printer-state, printer-state-reasons, firmware
// text, serial number, job-id, job-state, job-media-sheets-completed), keeps a job table, and
// records every request. Request bodies may be chunked; the bytes of a body still being streamed
// are visible while it is open (`openBodies`).
#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <vector>

class QTcpServer;
class QTcpSocket;

namespace qp::test {

struct FakeIppAttribute {
    int group = 0;  // delimiter tag of its group (1 operation, 2 job, 4 printer)
    int valueTag = 0;
    QByteArray name;  // empty for an additional value or a collection member
    QByteArray value;
};

struct FakeIppRequest {
    QByteArray requestLine;  // "POST /ipp/print HTTP/1.1"
    QByteArray contentType;
    bool chunked = false;
    QByteArray body;      // the whole HTTP body, chunked coding removed
    bool parsed = false;  // the body held a readable IPP request
    int version = 0;      // major * 256 + minor
    int operation = 0;
    QByteArray requestId;  // 4 bytes
    std::vector<FakeIppAttribute> attributes;
    QByteArray document;  // bytes after the end-of-attributes tag

    // First attribute with that name (in any group), or none.
    const FakeIppAttribute* find(const QByteArray& name, int group = 0) const;
    qint64 intValue(const QByteArray& name, int group = 0) const;  // -1 when missing
    QByteArray textValue(const QByteArray& name, int group = 0) const;
};

struct FakeIppJob {
    int state = 3;  // pending
    std::optional<int> sheetsCompleted;
    QByteArray document;  // from Send-Document or Print-Job (as sent, gzip included)
};

class FakeIppPrinter : public QObject {
  public:
    explicit FakeIppPrinter(QObject* parent = nullptr);
    ~FakeIppPrinter() override;

    quint16 port() const;
    QString host() const { return QStringLiteral("127.0.0.1"); }

    // Printer description answered to Get-Printer-Attributes.
    int printerState = 3;
    bool printerStateAsText = false;  // sends printer-state as a keyword (a wrong kind)
    QStringList printerStateReasons{QStringLiteral("none")};
    QByteArray firmwareVersion = "1.2.7";
    QByteArray serialNumber = "  SN0001  ";

    // Status codes per operation (0 = successful-ok); Create-Job and Print-Job give no job id when
    // `giveJobId` is false.
    std::map<int, int> statusFor;
    bool giveJobId = true;
    // Operations that get no answer at all (the connection stays open).
    std::set<int> silentOperations;
    // HTTP status for every request when set (e.g. 500).
    std::optional<int> httpStatus;
    // Closes the connection of a Send-Document request as soon as its first body bytes arrive.
    bool dropSendDocument = false;

    std::map<int, FakeIppJob> jobs;
    int nextJobId = 17;

    const std::vector<FakeIppRequest>& requests() const { return requests_; }
    std::vector<const FakeIppRequest*> requestsFor(int operation) const;
    // Bodies of requests not yet complete, in arrival order (chunked coding removed).
    std::vector<QByteArray> openBodies() const;
    int connectionsAccepted() const { return accepted_; }

  private:
    class Connection;
    QByteArray answer(FakeIppRequest& request);

    QTcpServer* server_;
    std::vector<FakeIppRequest> requests_;
    std::vector<QPointer<Connection>> connections_;
    int accepted_ = 0;
};

}  // namespace qp::test
