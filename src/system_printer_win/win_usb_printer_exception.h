// A failure of a Windows USB printer link: the failing operation, a code and a message.
#pragma once

#include <QString>
#include <cstdint>
#include <stdexcept>

namespace qp {

class WinUsbPrinterException : public std::runtime_error {
  public:
    static constexpr std::int64_t kDeviceNotOpen = -1001;
    static constexpr std::int64_t kPartialWrite = -1002;
    static constexpr std::int64_t kOverlappedResultFailed = -1004;
    static constexpr std::int64_t kTimedOut = 258;

    WinUsbPrinterException(QString op, std::int64_t code, QString msg)
        : std::runtime_error(text(op, code, msg).toStdString()),
          op_(std::move(op)),
          code_(code),
          msg_(std::move(msg)) {}
    // A Windows error code: "Win32 error <code>".
    static WinUsbPrinterException win32(const QString& op, std::uint32_t code) {
        return WinUsbPrinterException(op, code, QStringLiteral("Win32 error ") + QString::number(code));
    }

    const QString& op() const { return op_; }
    std::int64_t code() const { return code_; }
    const QString& msg() const { return msg_; }
    // "WinUsbPrinterException(<op>, code=<code>, msg=<msg>)"
    QString toString() const { return text(op_, code_, msg_); }

  private:
    static QString text(const QString& op, std::int64_t code, const QString& msg) {
        return QStringLiteral("WinUsbPrinterException(") + op + QStringLiteral(", code=") + QString::number(code) +
               QStringLiteral(", msg=") + msg + QLatin1Char(')');
    }

    QString op_;
    std::int64_t code_;
    QString msg_;
};

}  // namespace qp
