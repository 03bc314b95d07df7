/*
 * Reads the server's version answer leniently and decides whether it announces an update. fromJson
 * fills the record through readCode and firstNonBlank, which fall back to 0 or an absent text
 * instead of throwing on a value of the wrong type. hasUpdateOver then combines the code with
 * isVersionGreater, which compares versions part by part as digit strings, so the length of a
 * number does not matter.
 */
#include "fluxon_component/models/version_check_result.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace qp {

namespace {

using Json = nlohmann::ordered_json;

// Casting an out-of-range floating value to int is undefined, so the value is limited first:
// 3000000000 becomes 2147483647. NaN would pass through the clamp, so callers must exclude it.
int clampToInt(long double v) {
    constexpr long double lo = std::numeric_limits<int>::min();
    constexpr long double hi = std::numeric_limits<int>::max();
    return static_cast<int>(std::clamp(v, lo, hi));
}

int readCode(const Json& json) {
    const auto it = json.find("code");
    if (it == json.end()) {
        return 0;
    }
    // Must come before the integer test, which is also true for unsigned values; read as long
    // long, 18446744073709551615 would turn into -1.
    if (it->is_number_unsigned()) {
        return clampToInt(static_cast<long double>(it->get<unsigned long long>()));
    }
    if (it->is_number_integer()) {
        return clampToInt(static_cast<long double>(it->get<long long>()));
    }
    if (it->is_number_float()) {
        const double d = it->get<double>();
        // Truncation goes towards zero, so 2.9 gives 2 and -0.5 gives 0.
        return std::isfinite(d) ? clampToInt(std::trunc(d)) : 0;
    }
    if (it->is_string()) {
        bool ok = false;
        // The whole text must be an integer that fits: " 2 " gives 2, while "2.0" or a number too
        // large for int gives 0 and is not clamped.
        const int parsed = QString::fromStdString(it->get<std::string>()).trimmed().toInt(&ok);
        return ok ? parsed : 0;
    }
    return 0;
}

// The order of the keys is their priority. A blank or non-text value does not end the search: with
// "newestVersion" blank and "version" set to "2.1", the result is "2.1".
std::optional<QString> firstNonBlank(const Json& json, std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
        const auto it = json.find(key);
        if (it != json.end() && it->is_string()) {
            const QString text = QString::fromStdString(it->get<std::string>()).trimmed();
            if (!text.isEmpty()) {
                return text;
            }
        }
    }
    return std::nullopt;
}

// Each part as its leading digits without leading zeros ("" for zero); none when not a version.
std::optional<std::vector<QString>> parseVersion(const std::optional<QString>& text) {
    if (!text) {
        return std::nullopt;
    }
    QString t = text->trimmed();
    if (t.isEmpty()) {
        return std::nullopt;
    }
    if (t.startsWith(QLatin1Char('v')) || t.startsWith(QLatin1Char('V'))) {
        t.remove(0, 1);
    }
    std::vector<QString> parts;
    // split keeps empty parts, so "1..2" and a lone "v" reach the digit test with an empty part
    // and make no version.
    for (const QString& part : t.split(QLatin1Char('.'))) {
        qsizetype n = 0;
        while (n < part.size() && part[n] >= QLatin1Char('0') && part[n] <= QLatin1Char('9')) {
            ++n;
        }
        if (n == 0) {
            return std::nullopt;
        }
        QString digits = part.left(n);
        qsizetype zeros = 0;
        // Stripping zeros gives each number one spelling, "010" and "10" both becoming "10", which
        // compareDigits relies on.
        while (zeros < digits.size() && digits[zeros] == QLatin1Char('0')) {
            ++zeros;
        }
        parts.push_back(digits.mid(zeros));
    }
    return parts;
}

// Compares two digit strings without leading zeros as numbers of any length.
int compareDigits(const QString& a, const QString& b) {
    // Without leading zeros the longer number is the larger one, so "10" beats "9" before any
    // digit is compared.
    if (a.size() != b.size()) {
        return a.size() < b.size() ? -1 : 1;
    }
    // At equal length, text order and numeric order agree.
    const int c = QString::compare(a, b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

QString orNull(const std::optional<QString>& text) { return text ? *text : QStringLiteral("null"); }

}  // namespace

VersionCheckResult VersionCheckResult::fromJson(const Json& json) {
    VersionCheckResult r;
    if (!json.is_object()) {
        return r;
    }
    r.updateCode = readCode(json);
    r.latestVersion = firstNonBlank(json, {"newestVersion", "version"});
    r.downloadUrl = firstNonBlank(json, {"downloadUrl", "url", "download"});
    return r;
}

bool VersionCheckResult::hasUpdateOver(const QString& currentVersion) const {
    return updateCode != 0 || isVersionGreater(latestVersion, currentVersion);
}

bool VersionCheckResult::isVersionGreater(const std::optional<QString>& a, const std::optional<QString>& b) {
    const auto pa = parseVersion(a);
    const auto pb = parseVersion(b);
    // False also covers unreadable versions, so it does not prove that b is at least as new as a.
    if (!pa || !pb) {
        return false;
    }
    const std::size_t n = std::max(pa->size(), pb->size());
    for (std::size_t i = 0; i < n; ++i) {
        // The padding equals what parseVersion stores for zero, so "1.2" and "1.2.0" compare as
        // equal.
        const QString x = i < pa->size() ? (*pa)[i] : QString();
        const QString y = i < pb->size() ? (*pb)[i] : QString();
        // The first differing part decides: for 1.10.0 against 1.9.5, "10" against "9" gives true
        // and the 5 is never looked at.
        if (const int c = compareDigits(x, y); c != 0) {
            return c > 0;
        }
    }
    return false;
}

QString VersionCheckResult::toString() const {
    return QStringLiteral("VersionCheckResult(updateCode: %1, latestVersion: %2, downloadUrl: %3)")
        .arg(QString::number(updateCode), orNull(latestVersion), orNull(downloadUrl));
}

}  // namespace qp
