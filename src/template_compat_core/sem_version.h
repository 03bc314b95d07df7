// Semantic versions (major.minor.patch, optional "-pre.release" and "+build") and their precedence.
#pragma once

#include <QString>
#include <QStringList>
#include <compare>
#include <optional>

namespace qp {

struct SemVersion {
    QString major;  // decimal digits without leading zeros (any length)
    QString minor;
    QString patch;
    QStringList preRelease;  // identifiers; empty for a release
    QStringList build;       // identifiers; ignored by precedence

    // None for anything but the full form: three numeric parts, then optionally "-" and dot-separated
    // identifiers of [0-9A-Za-z-] (numeric ones without leading zeros), then optionally "+" and
    // dot-separated identifiers. Nothing may surround it.
    static std::optional<SemVersion> parse(const QString& text);

    // Precedence: numeric parts, then a pre-release is lower than its release; identifiers compare
    // numerically when both are numbers, numbers before other identifiers, others in ASCII order, and
    // a shorter list of equal identifiers first. Build parts do not count.
    static std::strong_ordering compare(const SemVersion& a, const SemVersion& b);

    QString toString() const;
};

namespace SemVersionCompare {
// True only when both texts parse and a is strictly greater than b.
bool isGreater(const QString& a, const QString& b);
// -1, 0, 1 when both parse; none otherwise.
std::optional<int> compareTexts(const QString& a, const QString& b);
}  // namespace SemVersionCompare

}  // namespace qp
