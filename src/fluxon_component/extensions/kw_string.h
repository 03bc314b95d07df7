// Extension family on text. Lengths and positions count UTF-16 code units.
#pragma once

#include <QString>

namespace qp::KWString {

// True when the text holds a code point in one of the emoji blocks U+1F600-1F64F, U+1F300-1F5FF,
// U+1F680-1F6FF, U+2600-26FF, U+2700-27BF or U+1F1E0-1F1FF.
bool kwContainsEmoji(const QString& self);

// The first n code units when the text is longer than n, else the text itself (a negative n counts as 0).
QString kwSubString(const QString& self, qsizetype n);

// kwSubString of n, right-padded with "0" to exactly n code units.
QString kwSubStringSplice(const QString& self, qsizetype n);

// Every code unit other than 0-9 replaced by "0" (a character outside the basic plane becomes "00").
QString kwReplaceNonDigits(const QString& self);

// The suffix removed from the end again and again while the text ends with it; an empty text or
// an empty suffix gives the text unchanged.
QString kwRemoveTrailing(const QString& self, const QString& suffix);

// kwRemoveTrailing of "0", then of ".". Every trailing zero goes, with or without a point:
// "10.500" -> "10.5", "2.000" -> "2", and "100" -> "1".
QString kwToRemoveTrailingZero(const QString& self);

}  // namespace qp::KWString
