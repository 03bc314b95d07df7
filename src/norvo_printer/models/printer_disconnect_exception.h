#pragma once

#include <QString>
#include <stdexcept>

namespace qp {

// Raised by every transport when the link is gone before or during a write.
class PrinterDisconnectException : public std::runtime_error {
  public:
    explicit PrinterDisconnectException(const QString& message = defaultMessage())
        : std::runtime_error(message.toStdString()), m_message(message) {}

    static QString defaultMessage() { return QStringLiteral("Printer disconnect"); }
    const QString& message() const { return m_message; }
    // "PrinterDisconnectException{message: Printer disconnect}"
    QString toString() const {
        return QStringLiteral("PrinterDisconnectException{message: ") + m_message + QLatin1Char('}');
    }

  private:
    QString m_message;
};

}  // namespace qp
