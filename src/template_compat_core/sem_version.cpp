/*
 * Splits version texts with one regular expression and ranks the results. The numeric parts stay
 * digit strings from parsing to comparison, so their length is not bound by an integer type.
 * compare() relies on the form parse() guarantees, above all the absence of leading zeros. The
 * SemVersionCompare helpers take raw texts and turn a failed parse into "no answer" or false.
 */
#include "template_compat_core/sem_version.h"

#include <QRegularExpression>

namespace qp {

namespace {

bool isNumeric(const QString& s) {
    if (s.isEmpty()) {
        return false;
    }
    for (const QChar c : s) {
        if (c < u'0' || c > u'9') {
            return false;
        }
    }
    return true;
}

// Two digit strings without leading zeros: longer is greater, else lexicographic.
std::strong_ordering compareNumbers(const QString& a, const QString& b) {
    // "10" beats "9" by length alone; "12" and "15" have equal length, so the first differing
    // digit decides. A leading zero would break the length rule.
    if (a.size() != b.size()) {
        return a.size() <=> b.size();
    }
    const int c = QString::compare(a, b);
    return c <=> 0;
}

}  // namespace

std::optional<SemVersion> SemVersion::parse(const QString& text) {
    // "1.2.3-rc.1+b7" gives 1, 2, 3, the identifiers rc and 1, and the build b7. "1.2.3-01" is
    // refused for its leading zero, while "1.2.3-0a" passes because the letter makes it
    // non-numeric.
    static const QRegularExpression re(QStringLiteral(
        R"(^(0|[1-9]\d*)\.(0|[1-9]\d*)\.(0|[1-9]\d*))"
        R"((?:-((?:0|[1-9]\d*|\d*[a-zA-Z-][0-9a-zA-Z-]*)(?:\.(?:0|[1-9]\d*|\d*[a-zA-Z-][0-9a-zA-Z-]*))*))?)"
        R"((?:\+([0-9a-zA-Z-]+(?:\.[0-9a-zA-Z-]+)*))?$)"));
    const auto m = re.match(text);
    if (!m.hasMatch()) {
        return std::nullopt;
    }
    SemVersion v;
    v.major = m.captured(1);
    v.minor = m.captured(2);
    v.patch = m.captured(3);
    // Splitting an empty text would yield a list with one empty entry, and a release would then
    // look like a pre-release.
    if (!m.captured(4).isEmpty()) {
        v.preRelease = m.captured(4).split(QLatin1Char('.'));
    }
    if (!m.captured(5).isEmpty()) {
        v.build = m.captured(5).split(QLatin1Char('.'));
    }
    return v;
}

std::strong_ordering SemVersion::compare(const SemVersion& a, const SemVersion& b) {
    for (const auto& [x, y] :
         {std::pair{&a.major, &b.major}, std::pair{&a.minor, &b.minor}, std::pair{&a.patch, &b.patch}}) {
        if (const auto c = compareNumbers(*x, *y); c != 0) {
            return c;
        }
    }
    // Two releases give equal here, so the loop below sees two non-empty lists.
    if (a.preRelease.isEmpty() || b.preRelease.isEmpty()) {
        // A release ranks above any of its pre-releases.
        return a.preRelease.isEmpty() <=> b.preRelease.isEmpty();
    }
    const qsizetype n = std::min(a.preRelease.size(), b.preRelease.size());
    for (qsizetype i = 0; i < n; ++i) {
        const QString& x = a.preRelease[i];
        const QString& y = b.preRelease[i];
        const bool xn = isNumeric(x);
        const bool yn = isNumeric(y);
        std::strong_ordering c = std::strong_ordering::equal;
        if (xn && yn) {
            c = compareNumbers(x, y);
        } else if (xn != yn) {
            // 1.0.0-alpha.1 ranks below 1.0.0-alpha.beta.
            c = xn ? std::strong_ordering::less : std::strong_ordering::greater;
        } else {
            // Compares bytes, so case matters: "B" sorts before "a".
            c = x.toLatin1().compare(y.toLatin1()) <=> 0;
        }
        if (c != 0) {
            return c;
        }
    }
    // 1.0.0-alpha ranks below 1.0.0-alpha.1.
    return a.preRelease.size() <=> b.preRelease.size();
}

QString SemVersion::toString() const {
    QString s = major + QLatin1Char('.') + minor + QLatin1Char('.') + patch;
    if (!preRelease.isEmpty()) {
        s += QLatin1Char('-') + preRelease.join(QLatin1Char('.'));
    }
    if (!build.isEmpty()) {
        s += QLatin1Char('+') + build.join(QLatin1Char('.'));
    }
    return s;
}

std::optional<int> SemVersionCompare::compareTexts(const QString& a, const QString& b) {
    const auto x = SemVersion::parse(a);
    const auto y = SemVersion::parse(b);
    if (!x || !y) {
        return std::nullopt;
    }
    const auto c = SemVersion::compare(*x, *y);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// An empty optional never equals 1, so a text that does not parse gives false.
bool SemVersionCompare::isGreater(const QString& a, const QString& b) { return compareTexts(a, b) == 1; }

}  // namespace qp
