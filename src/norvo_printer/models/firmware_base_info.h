#pragma once

#include <QString>
#include <optional>

namespace qp {

// What the session has learnt about the connected printer's firmware. Equal (and hashed) by
// firmwareVersion and SN; printerType takes no part.
struct FirmwareBaseInfo {
    std::optional<QString> firmwareVersion{};
    std::optional<QString> SN{};
    std::optional<QString> printerType{};

    // The text the session stores when a query got no usable reply.
    static QString unknownText() { return QStringLiteral("未知"); }

    bool hasVersion() const;
    bool hasPrinterType() const;
    // Whether the firmware version is strictly greater than the reference, compared number by
    // number after the letters are removed (the shorter list padded with zeros). False without a
    // version. A part that is not a decimal integer fails with FormatException.
    bool isVersionGreaterThan(const QString& reference = QStringLiteral("1.3.0")) const;

    // "FirmwareBaseInfo{firmwareVersion: 1.3.1, SN: null}"
    QString toString() const;

    friend bool operator==(const FirmwareBaseInfo& a, const FirmwareBaseInfo& b) {
        return a.firmwareVersion == b.firmwareVersion && a.SN == b.SN;
    }
};

size_t qHash(const FirmwareBaseInfo& f, size_t seed = 0);

}  // namespace qp
