/*
 * Builds the attribute lists for each kind of printer request and carries the message over HTTP.
 * Each class supplies only package(); the base class turns host and port into the URL, posts the
 * bytes and decodes the answer. Job-opening requests share ticketAttributes for their settings,
 * and most others extend the basic operation attributes with what they ask for or the job they
 * concern.
 */
#include "ipp/ipp/ipp_request_package.h"

#include <QDebug>

#include "ipp/extensions/ipp_gzip.h"
#include "ipp/extensions/ipp_http_client.h"
#include "ipp/ipp/ipp_attributes.h"

namespace qp {

namespace A = IppAttributes;

QUrl IppRequestPackage::url() const {
    // The host is an address found by discovery; setHost keeps it from changing the rest of the URL.
    QUrl u;
    u.setScheme(QStringLiteral("http"));
    u.setHost(host_);
    bool ok = false;
    const int p = port_.toInt(&ok);
    // A port of -1 means none in QUrl, so text such as "abc", "0" or "70000" gives a URL without a
    // port, which for http means 80.
    u.setPort(ok && p > 0 && p <= 65535 ? p : -1);
    u.setPath(QStringLiteral("/ipp/print"));
    return u;
}

QString IppRequestPackage::uri() const { return url().toString(); }

// Everything needed from this object is read before the co_await, and package() is called just
// once because each call draws a new request id.
QCoro::Task<IppPackage> IppRequestPackage::request() const {
    const QUrl target = url();
    const QByteArray body = package().requestData();
    auto pending = ippHttpPost(target, QByteArrayLiteral("application/ipp"), body);
    const QByteArray answer = co_await std::move(pending);
    co_return IppPackage::decode(answer);
}

// Does not call package(), so the stream has to bring the IPP message bytes ahead of the document.
QCoro::Task<IppPackage> IppRequestPackage::streamRequest(Stream<QByteArray> body) const {
    const QUrl target = url();
    try {
        auto pending = ippHttpPostStream(target, QByteArrayLiteral("application/ipp"), std::move(body));
        const QByteArray answer = co_await std::move(pending);
        co_return IppPackage::decode(answer);
    } catch (const std::exception& e) {
        qDebug().noquote() << "Error during IPP request: " + QString::fromUtf8(e.what());
        // Rethrows the same exception with its type intact, so callers can still tell a decoding
        // failure from others.
        throw;
    }
}

IppAttributeList IppRequestPackage::basicOperationAttributes() const {
    // IPP requires the charset first and the natural language second, so further attributes are
    // appended after these.
    return {A::charsetUTF8(), A::naturalLanguage(), A::printerUri(host_)};
}

IppPackage IppGetPrinterAttributes::package() const {
    auto ops = basicOperationAttributes();
    ops.push_back(A::printerStateReason());
    ops.push_back(A::printerStateWithoutNameAdditional());
    return IppPackage::encode(std::move(ops), IppOperationId::getPrinterAttributes);
}

// Uses the same operation as IppGetPrinterAttributes and differs only in the attribute it asks
// for.
IppPackage IppGetPrinterFirmwareVersion::package() const {
    auto ops = basicOperationAttributes();
    ops.push_back(A::printerFirmwareStringVersion());
    return IppPackage::encode(std::move(ops), IppOperationId::getPrinterAttributes);
}

IppPackage IppGetPrinterSN::package() const {
    auto ops = basicOperationAttributes();
    ops.push_back(A::printerSerialNumber());
    return IppPackage::encode(std::move(ops), IppOperationId::getPrinterAttributes);
}

IppAttributeList IppJobTicketRequest::ticketAttributes(const QString& documentFormat, bool gzip) const {
    IppAttributeList job{A::jobCopies(),
                         A::jobSides(),
                         A::darkness(density),
                         A::speed(speed),
                         A::printScaling(),
                         A::printQuality(),
                         A::documentFormat(documentFormat)};
    // This only declares the compression; the caller must compress the document itself.
    if (gzip) {
        job.push_back(A::compression());
    }
    job.push_back(A::printPaperType(paperType));
    job.push_back(A::lineDotted(lineDotted));
    // The size is a nested collection laid out as a flat run of attributes, so they must be
    // appended together and in the order given.
    for (auto& a : A::mediaSize(width, height)) {
        job.push_back(std::move(a));
    }
    return job;
}

IppPackage IppCreateJob::package() const {
    return IppPackage::encode(basicOperationAttributes(), IppOperationId::createJob,
                              ticketAttributes(QStringLiteral("image/urf"), false));
}

// Carries no data, so requestData() stops at the end tag and the document bytes can follow
// straight on in a stream.
IppPackage IppSendDocumentStream::package() const {
    auto ops = basicOperationAttributes();
    ops.push_back(A::jobId(jobId));
    ops.push_back(A::lastDocument());
    IppAttributeList job{A::jobId(jobId),
                         A::jobCopies(),
                         A::jobName(),
                         A::jobSides(),
                         A::printScaling(),
                         A::printQuality(),
                         A::documentFormat(QStringLiteral("image/pwg"))};
    return IppPackage::encode(std::move(ops), IppOperationId::sendDocument, std::move(job));
}

IppPackage IppPrintJob::package() const {
    // The true flag and ippGzip belong together: changing one alone would make the declared
    // compression disagree with the bytes. The document is compressed again at each call.
    return IppPackage::encode(basicOperationAttributes(), IppOperationId::printJob,
                              ticketAttributes(QStringLiteral("image/pwg"), true), ippGzip(data));
}

IppPackage IppGetJobAttributes::package() const {
    // Lists its attributes itself because this request goes without the printer-uri that
    // basicOperationAttributes would add.
    return IppPackage::encode({A::charsetUTF8(), A::naturalLanguage(), A::jobId(jobId)},
                              IppOperationId::getJobAttributes);
}

IppPackage IppCancelJob::package() const {
    auto ops = basicOperationAttributes();
    ops.push_back(A::jobId(jobId));
    return IppPackage::encode(std::move(ops), IppOperationId::cancelJob);
}

}  // namespace qp
