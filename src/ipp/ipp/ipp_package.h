// One IPP message (request or response): building the request bytes and decoding a response body.
#pragma once

#include <array>
#include <optional>

#include "ipp/ipp/ipp_attribute.h"

namespace qp {

// A request id of four bytes, each 0 to 127.
struct IppRequestId {
    std::array<int, 4> values{};

    // Four values drawn uniformly from 0..127 from the system's secure random source.
    static IppRequestId random();
    QByteArray bytes() const;
    bool operator==(const IppRequestId&) const = default;
};

// A response body that cannot be read as an IPP message.
class IppDecodeException : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct IppPackage {
    QByteArray ippVersion = QByteArray("\x02\x00", 2);
    std::optional<IppOperationId> operationId;  // requests only
    std::optional<IppStatusCode> statusCode;    // responses only; none for a code outside the enum
    QByteArray requestId = QByteArray(4, '\0');
    IppAttributeList operationAttributes;
    IppAttributeList jobAttributes;
    IppAttributeList printerAttributes;
    IppAttributeList unsupportedAttributes;  // filled by decoding only
    std::optional<QByteArray> data;          // document data after the end tag (requests only)

    // A request of version 2.0 with a fresh request id.
    static IppPackage encode(IppAttributeList operationAttributes, IppOperationId operationId,
                             IppAttributeList jobAttributes = {}, std::optional<QByteArray> data = std::nullopt);
    // Reads a response body. Fails with IppDecodeException "response data length is too short" under
    // 10 bytes, std::invalid_argument for an unknown value tag and std::out_of_range for an attribute
    // that runs past the end.
    static IppPackage decode(const QByteArray& bytes);

    // The complete request message.
    QByteArray requestData() const;
    bool isSuccessful() const;
    QString toString() const;
};

namespace IppResponseDecodeExt {
QByteArray decodeVersion(const QByteArray& bytes);                       // bytes 0-1
std::optional<IppStatusCode> decodeStatusCode(const QByteArray& bytes);  // bytes 2-3
QByteArray decodeRequestId(const QByteArray& bytes);                     // bytes 4-7
}  // namespace IppResponseDecodeExt

// The first attribute of `list` with that name, as a response attribute; null when there is none.
std::shared_ptr<const IppAttributeResponse> ippFindResponseAttribute(const IppAttributeList& list, const QString& name);

}  // namespace qp
