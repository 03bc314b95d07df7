/*
 * Turns a failed call's exception into one line of text and hands it to a replaceable presenter
 * function, or to the log when none is installed. The presenter is looked up through the container
 * hook at each use.
 */
#include "quillet_pro_pc/core/network/api_service_callback_util.h"

#include "fluxon_component/async/container_hook.h"
#include "quillet_pro_pc/core/network/network_exception.h"
#include "quillet_pro_pc/l10n/translate_keys.h"
#include "quillet_pro_pc/utils/logger/app_logger.h"

namespace qp {

namespace {
struct ErrorToastPresenterHook : ContainerHook<void(const QString&)> {};

std::function<void(const QString&)>& presenterSlot() { return containerHook<ErrorToastPresenterHook>(); }
}  // namespace

QString ApiServiceCallbackUtil::errorToastText(const std::exception_ptr& error) {
    try {
        if (error) {
            std::rethrow_exception(error);
        }
    } catch (const NetworkException& e) {
        return e.details() ? *e.details() : e.message();
    } catch (...) {
    }
    // Reached for a null pointer, which is never rethrown, and for an exception of another type,
    // which the empty catch swallows.
    return translate(QStringLiteral("Data Error"));
}

void ApiServiceCallbackUtil::showErrorToast(const std::exception_ptr& error) {
    const QString text = errorToastText(error);
    if (presenterSlot()) {
        presenterSlot()(text);
    } else {
        AppLogger::warning(QStringLiteral("API error without a toast presenter: ") + text);
    }
}

void ApiServiceCallbackUtil::setErrorToastPresenter(std::function<void(const QString&)> presenter) {
    presenterSlot() = std::move(presenter);
}

}  // namespace qp
