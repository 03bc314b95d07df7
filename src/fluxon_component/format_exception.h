// The error of a parser given text (or bytes) it cannot read.
#pragma once

#include <QString>
#include <stdexcept>
#include <string>

namespace qp {

class FormatException : public std::runtime_error {
  public:
    explicit FormatException(const QString& message) : std::runtime_error(message.toStdString()) {}
    explicit FormatException(const std::string& message) : std::runtime_error(message) {}
    explicit FormatException(const char* message) : std::runtime_error(message) {}

    QString message() const { return QString::fromStdString(what()); }
};

}  // namespace qp
