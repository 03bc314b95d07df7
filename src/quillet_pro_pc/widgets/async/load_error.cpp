/*
 * Turns a caught exception into a stored error and picks the wording for whichever kind is held.
 */
#include "quillet_pro_pc/widgets/async/load_error.h"

#include "fluxon_component/extensions/exception_text.h"

namespace qp {

LoadError LoadError::fromException(const std::exception_ptr& error) {
    try {
        // Rethrowing a null pointer is undefined behaviour, so null skips to the text fallback.
        if (error) {
            std::rethrow_exception(error);
        }
    } catch (const NetworkException& network) {
        return LoadError(network);
    } catch (...) {
    }
    return LoadError(exceptionText(error));
}

QString LoadError::rawMessage() const {
    if (const auto* r = response()) {
        return r->msg.value_or(QStringLiteral("Unknown error"));
    }
    if (const auto* n = network()) {
        return n->details().value_or(n->message());
    }
    // Only the text alternative is left here, so std::get cannot throw.
    return std::get<QString>(value_);
}

}  // namespace qp
