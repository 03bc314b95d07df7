/*
 * Judges whether the stored firmware facts are usable and ranks versions number by number. A fact
 * counts only when it is set, not empty and not the unknown text. A comparison first asks for a
 * usable version, then strips letters, splits both texts into integers and walks the two lists
 * from the left.
 */
#include "norvo_printer/models/firmware_base_info.h"

#include <QHash>
#include <QStringList>
#include <vector>

#include "norvo_printer/isa/isa_errors.h"

namespace qp {

namespace {

bool presentAndKnown(const std::optional<QString>& s) {
    return s && !s->isEmpty() && *s != FirmwareBaseInfo::unknownText();
}

// Every part a decimal integer (ASCII digits, an optional leading sign as an integer parser takes).
std::vector<qint64> versionNumbers(const QString& text) {
    // Splitting keeps empty parts, so "1..2" and an empty text both throw. Numbers rather than
    // text are compared later, which ranks "1.10" above "1.9".
    std::vector<qint64> out;
    for (const QString& part : text.split(QLatin1Char('.'))) {
        bool digits = !part.isEmpty();
        for (qsizetype i = 0; i < part.size(); ++i) {
            const char16_t c = part[i].unicode();
            const bool sign = i == 0 && part.size() > 1 && (c == u'-' || c == u'+');
            if (!sign && (c < u'0' || c > u'9')) digits = false;
        }
        bool ok = false;
        // The parser alone would accept surrounding spaces, which the digit scan refuses; its ok
        // flag catches values too large for 64 bits.
        const qint64 v = part.toLongLong(&ok, 10);
        if (!digits || !ok)
            throw FormatException("firmware version part is not a decimal integer: \"" + part.toStdString() + "\"");
        out.push_back(v);
    }
    return out;
}

}  // namespace

bool FirmwareBaseInfo::hasVersion() const { return presentAndKnown(firmwareVersion); }
bool FirmwareBaseInfo::hasPrinterType() const { return presentAndKnown(printerType); }

bool FirmwareBaseInfo::isVersionGreaterThan(const QString& reference) const {
    if (!hasVersion()) return false;
    QString stripped;
    for (QChar c : *firmwareVersion)
        if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'))) stripped.append(c);
    // Only letters were removed: "V1.3.1" becomes 1, 3, 1 and beats "1.3.0", while "1.3.1-beta"
    // leaves "1-" as its last part and throws.
    auto mine = versionNumbers(stripped);
    auto ref = versionNumbers(reference);
    const size_t n = std::max(mine.size(), ref.size());
    mine.resize(n, 0);
    ref.resize(n, 0);
    for (size_t i = 0; i < n; ++i) {
        if (mine[i] > ref[i]) return true;
        if (mine[i] < ref[i]) return false;
    }
    return false;
}

QString FirmwareBaseInfo::toString() const {
    return QStringLiteral("FirmwareBaseInfo{firmwareVersion: ") + firmwareVersion.value_or(QStringLiteral("null")) +
           QStringLiteral(", SN: ") + SN.value_or(QStringLiteral("null")) + QLatin1Char('}');
}

size_t qHash(const FirmwareBaseInfo& f, size_t seed) {
    const auto h = [](const std::optional<QString>& s) { return s ? ::qHash(*s) : size_t(0); };
    return (h(f.firmwareVersion) ^ h(f.SN)) ^ seed;
}

}  // namespace qp
