// The requests this client sends to a Wi-Fi access-point printer, one class per kind, and their HTTP
// transport. Every read of `package()` builds the attributes anew with a fresh request id.
#pragma once

#include <qcoro/qcorotask.h>

#include <QUrl>

#include "fluxon_component/async/stream.h"
#include "ipp/ipp/ipp_package.h"

namespace qp {

class IppRequestPackage {
  public:
    IppRequestPackage(QString host, QString port) : host_(std::move(host)), port_(std::move(port)) {}
    virtual ~IppRequestPackage() = default;

    const QString& host() const { return host_; }
    const QString& port() const { return port_; }
    virtual IppPackage package() const = 0;

    // http://<host>:<port>/ipp/print
    QString uri() const;
    QUrl url() const;
    // POSTs package().requestData() and decodes the answer; transport and decoding failures throw.
    QCoro::Task<IppPackage> request() const;
    // POSTs a body that arrives as a stream of chunks (chunked transfer coding).
    QCoro::Task<IppPackage> streamRequest(Stream<QByteArray> body) const;

  protected:
    IppAttributeList basicOperationAttributes() const;  // charset, language, printer-uri

  private:
    QString host_;
    QString port_;
};

class IppGetPrinterAttributes : public IppRequestPackage {
  public:
    using IppRequestPackage::IppRequestPackage;
    IppPackage package() const override;
};

class IppGetPrinterFirmwareVersion : public IppRequestPackage {
  public:
    using IppRequestPackage::IppRequestPackage;
    IppPackage package() const override;
};

class IppGetPrinterSN : public IppRequestPackage {
  public:
    using IppRequestPackage::IppRequestPackage;
    IppPackage package() const override;
};

// A request about one job of the printer.
class IppJobIdRequest : public IppRequestPackage {
  public:
    IppJobIdRequest(QString host, QString port, int jobId)
        : IppRequestPackage(std::move(host), std::move(port)), jobId(jobId) {}

    const int jobId;
};

// A request that opens a job with its print settings.
class IppJobTicketRequest : public IppRequestPackage {
  public:
    IppJobTicketRequest(QString host, QString port, int speed, int density, double width, double height,
                        bool lineDotted, int paperType)
        : IppRequestPackage(std::move(host), std::move(port)),
          speed(speed),
          density(density),
          width(width),
          height(height),
          lineDotted(lineDotted),
          paperType(paperType) {}

    const int speed;
    const int density;
    const double width;
    const double height;
    const bool lineDotted;
    const int paperType;

  protected:
    // The settings as job attributes, the document in `documentFormat`, gzip-compressed when `gzip`.
    IppAttributeList ticketAttributes(const QString& documentFormat, bool gzip) const;
};

class IppCreateJob : public IppJobTicketRequest {
  public:
    using IppJobTicketRequest::IppJobTicketRequest;
    IppPackage package() const override;
};

class IppSendDocumentStream : public IppJobIdRequest {
  public:
    using IppJobIdRequest::IppJobIdRequest;
    IppPackage package() const override;
};

class IppPrintJob : public IppJobTicketRequest {
  public:
    IppPrintJob(QString host, QString port, QByteArray data, int speed, int density, double width, double height,
                bool lineDotted, int paperType)
        : IppJobTicketRequest(std::move(host), std::move(port), speed, density, width, height, lineDotted, paperType),
          data(std::move(data)) {}
    // The document is sent as one gzip member.
    IppPackage package() const override;

    const QByteArray data;
};

class IppGetJobAttributes : public IppJobIdRequest {
  public:
    using IppJobIdRequest::IppJobIdRequest;
    IppPackage package() const override;
};

class IppCancelJob : public IppJobIdRequest {
  public:
    using IppJobIdRequest::IppJobIdRequest;
    IppPackage package() const override;
};

}  // namespace qp
