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
    // Shows that text through the presenter: the application's error toast, installed when its root
    // view is built, or a test's. Without one the text is only logged.
    static void showErrorToast(const std::exception_ptr& error);
    // Installs the presenter (kept in the DependencyContainer; an empty function removes it).
    static void setErrorToastPresenter(std::function<void(const QString&)> presenter);
};

}  // namespace qp
