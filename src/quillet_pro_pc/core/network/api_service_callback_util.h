// The error toast of a failed API call.
#pragma once

#include <QString>
#include <exception>
#include <functional>

namespace qp {

class ApiServiceCallbackUtil {
  public:
    // The toast text of an error: a NetworkException's details, else its message; the translated
    // "Data Error" for any other error.
    static QString errorToastText(const std::exception_ptr& error);
    // Shows that text as an error toast (AppToast::error).
    static void showErrorToast(const std::exception_ptr& error);
    // Sends the toast text elsewhere instead (tests); an empty function restores AppToast::error.
    static void setErrorToastPresenter(std::function<void(const QString&)> presenter);
};

}  // namespace qp
