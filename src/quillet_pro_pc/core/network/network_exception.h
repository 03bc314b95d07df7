// The one error type that leaves the HTTP client.
#pragma once

#include <QString>
#include <exception>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace qp {

// How a transfer failed, as the HTTP engine reports it.
enum class TransportFailureKind {
    connectionTimeout,
    sendTimeout,
    receiveTimeout,
    badCertificate,
    badResponse,
    cancel,
    connectionError,
    unknown,
};

// A transport failure as the client sees it, before it becomes a NetworkException.
struct TransportFailure {
    TransportFailureKind kind = TransportFailureKind::unknown;
    // For a bad response: the HTTP status (none when the answer has none), its status text and body.
    std::optional<int> statusCode;
    QString statusText;
    std::optional<nlohmann::ordered_json> responseBody;
    // The engine's own message.
    QString message;
};

class NetworkException : public std::exception {
  public:
    NetworkException(int code, QString message, std::optional<QString> details = std::nullopt,
                     std::optional<nlohmann::ordered_json> data = std::nullopt);

    // The exception of a transport failure, with its fixed negative code and translated texts.
    static NetworkException fromTransportException(const TransportFailure& failure);
    // A failure that is no transport failure: code -1, no details, the prefix then the error's text.
    static NetworkException fromOtherError(const QString& prefix, const QString& errorText);
    // The translated title of an HTTP status.
    static QString getErrorMessage(int status);

    int code() const { return code_; }
    const QString& message() const { return message_; }
    const std::optional<QString>& details() const { return details_; }
    const std::optional<nlohmann::ordered_json>& data() const { return data_; }

    // "NetworkException(code: <code>, message: <message>, details: <details>)"
    QString toString() const;
    const char* what() const noexcept override { return what_.c_str(); }

  private:
    int code_;
    QString message_;
    std::optional<QString> details_;
    std::optional<nlohmann::ordered_json> data_;
    std::string what_;
};

// Transport codes.
inline constexpr int kNetworkUnknownCode = -1000;
inline constexpr int kNetworkConnectTimeoutCode = -1001;
inline constexpr int kNetworkSendTimeoutCode = -1002;
inline constexpr int kNetworkReceiveTimeoutCode = -1003;
inline constexpr int kNetworkNoStatusCode = -1004;
inline constexpr int kNetworkCancelledCode = -1005;
inline constexpr int kNetworkConnectErrorCode = -1006;
inline constexpr int kNetworkBadCertificateCode = -1007;
inline constexpr int kNetworkOtherErrorCode = -1;

}  // namespace qp
