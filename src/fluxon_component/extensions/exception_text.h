// The message of a caught failure, for log lines and error texts.
#pragma once

#include <QString>
#include <exception>

namespace qp {

// The text of an exception held in an exception pointer: its what() for a standard exception,
// "unknown error" for any other, "null" when the pointer holds nothing.
QString exceptionText(const std::exception_ptr& error);

}  // namespace qp
