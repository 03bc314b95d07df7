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

class IppCreateJob : public IppRequestPackage {
  public:
    IppCreateJob(QString host, QString port, int speed, int density, double width, double height, bool lineDotted,
                 int paperType)
        : IppRequestPackage(std::move(host), std::move(port)),
          speed(speed),
          density(density),
          width(width),
          height(height),
          lineDotted(lineDotted),
          paperType(paperType) {}
    IppPackage package() const override;

    const int speed;
    const int density;
    const double width;
    const double height;
    const bool lineDotted;
    const int paperType;
};

class IppSendDocumentStream : public IppRequestPackage {
  public:
    IppSendDocumentStream(QString host, QString port, int jobId)
        : IppRequestPackage(std::move(host), std::move(port)), jobId(jobId) {}
    IppPackage package() const override;

    const int jobId;
};

class IppPrintJob : public IppRequestPackage {
  public:
    IppPrintJob(QString host, QString port, QByteArray data, int speed, int density, double width, double height,
                bool lineDotted, int paperType)
        : IppRequestPackage(std::move(host), std::move(port)),
          data(std::move(data)),
          speed(speed),
          density(density),
          width(width),
          height(height),
          lineDotted(lineDotted),
          paperType(paperType) {}
    // The document is sent as one gzip member.
    IppPackage package() const override;

    const QByteArray data;
    const int speed;
    const int density;
    const double width;
    const double height;
    const bool lineDotted;
    const int paperType;
};

class IppGetJobAttributes : public IppRequestPackage {
  public:
    IppGetJobAttributes(QString host, QString port, int jobId)
        : IppRequestPackage(std::move(host), std::move(port)), jobId(jobId) {}
    IppPackage package() const override;

    const int jobId;
};

class IppCancelJob : public IppRequestPackage {
  public:
    IppCancelJob(QString host, QString port, int jobId)
        : IppRequestPackage(std::move(host), std::move(port)), jobId(jobId) {}
    IppPackage package() const override;

    const int jobId;
};

}  // namespace qp
