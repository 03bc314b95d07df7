/*
 * Turns a held exception into text by rethrowing it and catching it by type.
 */
#include "fluxon_component/extensions/exception_text.h"

namespace qp {

QString exceptionText(const std::exception_ptr& error) {
    // Rethrowing a null pointer is undefined behaviour.
    if (!error) {
        return QStringLiteral("null");
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

}  // namespace qp
