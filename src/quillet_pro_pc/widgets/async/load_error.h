// What failed in an asynchronous load: an unsuccessful server answer, a network failure or any
// other error, kept so that the error views can word it.
#pragma once

#include <QString>
#include <exception>
#include <optional>
#include <variant>

#include "quillet_pro_pc/core/network/api_response.h"
#include "quillet_pro_pc/core/network/network_exception.h"

namespace qp {

class LoadError {
  public:
    // An answer whose envelope says it failed.
    struct FailedResponse {
        int code = -1;
        std::optional<QString> msg;
    };

    explicit LoadError(FailedResponse response) : value_(std::move(response)) {}
    explicit LoadError(NetworkException exception) : value_(std::move(exception)) {}
    // Any other error, by its text.
    explicit LoadError(QString text) : value_(std::move(text)) {}

    template <typename T>
    static LoadError fromResponse(const ApiResponse<T>& response) {
        return LoadError(FailedResponse{response.code, response.msg});
    }
    // A caught exception: a NetworkException is kept as it is, anything else by its text.
    static LoadError fromException(const std::exception_ptr& error);

    const FailedResponse* response() const { return std::get_if<FailedResponse>(&value_); }
    const NetworkException* network() const { return std::get_if<NetworkException>(&value_); }
    // The text the error views show before the "Server Not Found" rule: the answer's msg (or
    // "Unknown error"), the network failure's details (or its message), or the error's text.
    QString rawMessage() const;

  private:
    std::variant<FailedResponse, NetworkException, QString> value_;
};

}  // namespace qp
