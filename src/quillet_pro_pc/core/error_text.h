// The text of a caught error, appended to a log line.
#pragma once

#include <QString>
#include <exception>

namespace qp {

inline QString errorSuffix(const std::exception& error) {
    return QStringLiteral(": ") + QString::fromUtf8(error.what());
}

}  // namespace qp
