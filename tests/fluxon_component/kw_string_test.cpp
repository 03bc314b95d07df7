// Text family: emoji detection, cutting and padding, digit normalisation, trailing removal.
#include "fluxon_component/extensions/kw_string.h"

#include <gtest/gtest.h>

namespace qp {
namespace {

// Checks emoji detection, cutting and padding, digit replacement and the removal of trailing text.
// Detection works on whole code points, while cutting and digit replacement count UTF-16 code
// units, so a character outside the basic plane counts as two there. The emoji table probes the
// edges of the listed blocks, including the code points just beyond them. Trailing removal repeats
// until the text no longer ends with the suffix.
TEST(KWStringTest, ContainsEmojiByCodePointBlocks) {
    struct Case {
        const char* text;  // UTF-8
        bool expected;
    } const cases[] = {
        {"", false},
        {"plain text 123", false},
        {"中文标签", false},
        {"smile \xF0\x9F\x98\x80", true},                 // U+1F600 first of its block
        {"\xF0\x9F\x99\x8F", true},                       // U+1F64F last of its block
        {"\xF0\x9F\x99\x90", false},                      // U+1F650 just after it
        {"\xF0\x9F\x8C\x80", true},                       // U+1F300
        {"\xF0\x9F\x9A\x80 rocket", true},                // U+1F680
        {"sun \xE2\x98\x80", true},                       // U+2600
        {"\xE2\x9E\xBF", true},                           // U+27BF
        {"\xE2\x9F\x80", false},                          // U+27C0
        {"flag \xF0\x9F\x87\xA8\xF0\x9F\x87\xB3", true},  // regional indicators
        {"\xF0\x9F\xA4\x94", false},                      // U+1F914 lies in no listed block
    };
    for (const auto& c : cases) {
        // Code points above U+FFFF arrive as two surrogates in a QString, so detection has to join
        // them before comparing with a block; looking at single units would miss U+1F600.
        EXPECT_EQ(KWString::kwContainsEmoji(QString::fromUtf8(c.text)), c.expected) << c.text;
    }
    // A lone high surrogate is no emoji.
    EXPECT_FALSE(KWString::kwContainsEmoji(QString(QChar(0xD83D))));
}

TEST(KWStringTest, SubStringAndSplice) {
    struct Case {
        const char* text;
        qsizetype n;
        const char* sub;
        const char* splice;
    } const cases[] = {
        {"12345", 8, "12345", "12345000"},
        {"12345", 3, "123", "123"},
        {"12345", 5, "12345", "12345"},
        {"", 2, "", "00"},
        {"abc", 0, "", ""},
        {"abc", -1, "", ""},
    };
    for (const auto& c : cases) {
        // Both calls cut to n units, but only the splice fills up with zeros: "12345" at 8 stays
        // as it is here and becomes "12345000" below. Zero and negative lengths give an empty text
        // in both.
        EXPECT_EQ(KWString::kwSubString(QString::fromLatin1(c.text), c.n), QString::fromLatin1(c.sub)) << c.text << c.n;
        EXPECT_EQ(KWString::kwSubStringSplice(QString::fromLatin1(c.text), c.n), QString::fromLatin1(c.splice))
            << c.text << c.n;
    }
    // Lengths count UTF-16 code units: an emoji is two of them.
    const QString emoji = QString::fromUtf8(
        "a\xF0\x9F\x98\x80"
        "b");
    // The text has four units, so three keep "a" and the whole emoji. Its literal is written in
    // two pieces because "\x80b" would read the b as another hex digit.
    EXPECT_EQ(KWString::kwSubString(emoji, 3), emoji.left(3));
    EXPECT_EQ(KWString::kwSubString(emoji, 3).size(), 3);
}

TEST(KWStringTest, ReplaceNonDigitsPerCodeUnit) {
    EXPECT_EQ(KWString::kwReplaceNonDigits(QStringLiteral("12-3")), QStringLiteral("1203"));
    EXPECT_EQ(KWString::kwReplaceNonDigits(QStringLiteral("")), QStringLiteral(""));
    EXPECT_EQ(KWString::kwReplaceNonDigits(QStringLiteral("a b")), QStringLiteral("000"));
    // The emoji is two code units and so leaves two zeros, which keeps the length in units
    // unchanged.
    EXPECT_EQ(KWString::kwReplaceNonDigits(QString::fromUtf8("1\xF0\x9F\x98\x80"
                                                             "2")),
              QStringLiteral("1002"));
    // U+FF11 is a digit in Unicode but is replaced all the same, so QChar::isDigit() would be too
    // wide a test here.
    EXPECT_EQ(KWString::kwReplaceNonDigits(QString::fromUtf8("\xEF\xBC\x91")), QStringLiteral("0"));  // full-width 1
}

TEST(KWStringTest, RemoveTrailing) {
    struct Case {
        const char* text;
        const char* suffix;
        const char* expected;
    } const cases[] = {
        {"abcabc", "bc", "abca"}, {"a...", ".", "a"}, {"", "0", ""},
        {"abc", "", "abc"},       {"xyxy", "xy", ""}, {"abc", "abcd", "abc"},
    };
    for (const auto& c : cases) {
        // "xyxy" loses "xy" twice and ends empty. Every text ends with the empty text, so an empty
        // suffix has to return at once or the repetition would not end. A suffix longer than the
        // text matches nothing.
        EXPECT_EQ(KWString::kwRemoveTrailing(QString::fromLatin1(c.text), QString::fromLatin1(c.suffix)),
                  QString::fromLatin1(c.expected))
            << c.text;
    }
}

TEST(KWStringTest, RemoveTrailingZeroTakesEveryTrailingZero) {
    struct Case {
        const char* text;
        const char* expected;
    } const cases[] = {
        {"10.500", "10.5"}, {"2.000", "2"}, {"100", "1"}, {"0", ""},   {"0.0", "0"},
        {"1.05", "1.05"},   {"", ""},       {"12", "12"}, {"5.", "5"},
    };
    for (const auto& c : cases) {
        // Zeros go first, then one trailing point: "0.0" becomes "0." and then "0", whose zero is
        // not removed again. No decimal point is required, so "100" shrinks to "1" and "0" to
        // nothing, unlike toStringRemoveAdditionZeroAsFixed, which keeps "100".
        EXPECT_EQ(KWString::kwToRemoveTrailingZero(QString::fromLatin1(c.text)), QString::fromLatin1(c.expected))
            << c.text;
    }
}

}  // namespace
}  // namespace qp
