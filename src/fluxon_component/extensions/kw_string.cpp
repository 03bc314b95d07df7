/*
 * Tests, cuts, pads and cleans texts, returning new values and leaving the receiver as it was. The
 * padding and zero-trimming functions are built from the simpler cutting and suffix-removing ones.
 */
#include "fluxon_component/extensions/kw_string.h"

#include <QList>
#include <QStringView>

namespace qp {

namespace {
bool isEmojiCodePoint(uint c) {
    return (c >= 0x1F600 && c <= 0x1F64F) || (c >= 0x1F300 && c <= 0x1F5FF) || (c >= 0x1F680 && c <= 0x1F6FF) ||
           (c >= 0x2600 && c <= 0x26FF) || (c >= 0x2700 && c <= 0x27BF) || (c >= 0x1F1E0 && c <= 0x1F1FF);
}
}  // namespace

bool KWString::kwContainsEmoji(const QString& self) {
    // Surrogate pairs must be joined first, since most of the tested ranges lie above U+FFFF.
    for (const uint c : QStringView(self).toUcs4()) {
        if (isEmojiCodePoint(c)) {
            return true;
        }
    }
    return false;
}

QString KWString::kwSubString(const QString& self, qsizetype n) {
    if (n < 0) {
        n = 0;
    }
    return self.size() > n ? self.left(n) : self;
}

QString KWString::kwSubStringSplice(const QString& self, qsizetype n) {
    if (n < 0) {
        n = 0;
    }
    // Cutting handles long texts and padding short ones: "12" with n = 4 gives "1200".
    return kwSubString(self, n).leftJustified(n, QLatin1Char('0'));
}

QString KWString::kwReplaceNonDigits(const QString& self) {
    QString result = self;
    for (QChar& c : result) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            c = QLatin1Char('0');
        }
    }
    return result;
}

QString KWString::kwRemoveTrailing(const QString& self, const QString& suffix) {
    // Every text ends with the empty suffix, so without this check the loop below would never
    // finish.
    if (self.isEmpty() || suffix.isEmpty()) {
        return self;
    }
    QString result = self;
    while (result.endsWith(suffix)) {
        result.chop(suffix.size());
    }
    return result;
}

QString KWString::kwToRemoveTrailingZero(const QString& self) {
    // Zeros must go first to expose the point: "2.000" becomes "2.", then "2". A text of zeros
    // alone ends up empty.
    return kwRemoveTrailing(kwRemoveTrailing(self, QStringLiteral("0")), QStringLiteral("."));
}

}  // namespace qp
