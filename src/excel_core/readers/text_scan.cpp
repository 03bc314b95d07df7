/*
 * Finds elements, start tags, attributes and references in markup by plain forward searches,
 * without building a tree or checking that the text is well formed. Scanners remember a position
 * and give out one match per call to next until it returns false; elements and attributes are
 * views into the caller's text, so they are valid only as long as that text. Names are compared
 * without regard to ASCII case and must be passed in lower case. Removing tags and decoding
 * references produce new strings, and callers remove tags first so that decoded angle brackets
 * stay text.
 */
#include "excel_core/readers/text_scan.h"

#include <algorithm>
#include <cstdint>

namespace qp::TextScan {

namespace {

// Only A to Z are changed. Full Unicode folding would also equate some non-ASCII characters with
// ASCII letters, such as the Kelvin sign with "k".
inline char16_t lowerAscii(char16_t u) { return (u >= u'A' && u <= u'Z') ? char16_t(u + 32) : u; }

// [A-Za-z0-9_.-]: the characters of a namespace prefix.
inline bool isPrefixChar(QChar c) { return isWordChar(c) || c == QLatin1Char('.') || c == QLatin1Char('-'); }

}  // namespace

qsizetype find(QStringView text, qsizetype from, QLatin1StringView lower) {
    if (lower.isEmpty()) {
        return from <= text.size() ? from : -1;
    }
    const QChar first = QLatin1Char(lower.at(0).toLatin1());
    const bool letter = first.isLetter();
    // The next place of the first character in either case, each looked for again only once the
    // scan has passed it, so the text is read once.
    qsizetype lowerAt = -2;
    // For both places, -2 means not searched yet and -1 means none left. A first character that is
    // no letter has no second case, so that search is off from the start.
    qsizetype upperAt = letter ? -2 : -1;
    for (qsizetype pos = from; pos + lower.size() <= text.size();) {
        if (lowerAt != -1 && lowerAt < pos) {
            lowerAt = text.indexOf(first, pos);
        }
        if (upperAt != -1 && upperAt < pos) {
            upperAt = text.indexOf(first.toUpper(), pos);
        }
        // The nearer of the two places is tried. Looking for "name" in "n Name", the "n" at 0
        // fails, the scan moves to 1, no further "n" exists, and the remembered "N" at 2 matches.
        const qsizetype hit = lowerAt < 0 ? upperAt : (upperAt < 0 ? lowerAt : std::min(lowerAt, upperAt));
        if (hit < 0) {
            return -1;
        }
        if (startsWithAt(text, hit, lower)) {
            return hit;
        }
        pos = hit + 1;
    }
    return -1;
}

namespace {

// The code unit at a place of either view (a byte of UTF-8 as its value).
inline char16_t unitAt(QStringView text, qsizetype i) { return text[i].unicode(); }
// Without uchar, a byte from 0x80 up would be sign-extended where char is signed, so 0xC3 would
// become 0xFFC3.
inline char16_t unitAt(QByteArrayView text, qsizetype i) { return uchar(text[i]); }

inline qsizetype indexOfAscii(QStringView text, char c, qsizetype from) { return text.indexOf(QLatin1Char(c), from); }
inline qsizetype indexOfAscii(QByteArrayView text, char c, qsizetype from) { return text.indexOf(c, from); }

template <typename View>
bool unitsStartWithAt(View text, qsizetype pos, QLatin1StringView lower) {
    // Positions outside the text are answered with false, so callers may ask about the place after
    // a "<" that ends the text.
    if (pos < 0 || pos + lower.size() > text.size()) {
        return false;
    }
    for (qsizetype i = 0; i < lower.size(); ++i) {
        if (lowerAscii(unitAt(text, pos + i)) != char16_t(uchar(lower.at(i).toLatin1()))) {
            return false;
        }
    }
    return true;
}

template <typename View>
bool isWordUnit(View text, qsizetype i) {
    return isWordChar(QChar(unitAt(text, i)));
}

template <typename View>
bool isPrefixUnit(View text, qsizetype i) {
    return isPrefixChar(QChar(unitAt(text, i)));
}

}  // namespace

// The text and the names are views, so the characters behind both must outlive the scanner.
template <typename View>
BasicElementScanner<View>::BasicElementScanner(View text, std::initializer_list<QLatin1StringView> lowerNames,
                                               Mode mode, bool anyPrefix)
    : text_(text), names_(lowerNames), mode_(mode), anyPrefix_(anyPrefix) {}

template <typename View>
qsizetype BasicElementScanner<View>::nameAt(qsizetype pos) const {
    // Gives the length of the first listed name that fits and does not look at what follows;
    // findStart and findClose test the end of the name themselves. If one name began another,
    // their order in the list would decide.
    for (const QLatin1StringView& name : names_) {
        if (unitsStartWithAt(text_, pos, name)) {
            return name.size();
        }
    }
    return -1;
}

template <typename View>
qsizetype BasicElementScanner<View>::findStart(qsizetype from, qsizetype& nameEnd) const {
    for (qsizetype pos = from;;) {
        const qsizetype lt = indexOfAscii(text_, '<', pos);
        if (lt < 0) {
            return -1;
        }
        // Every failed candidate resumes right after its "<". A closing tag fails by itself, as
        // the slash does not match a name.
        pos = lt + 1;
        qsizetype nameStart = lt + 1;
        qsizetype length = nameAt(nameStart);
        // The plain name is tried first, then the part after a prefix: in "<ss:Row" the walk stops
        // at the colon and "Row" is compared.
        if (length < 0 && anyPrefix_) {
            qsizetype p = nameStart;
            while (p < text_.size() && isPrefixUnit(text_, p)) {
                ++p;
            }
            if (p > nameStart && p < text_.size() && unitAt(text_, p) == u':') {
                nameStart = p + 1;
                length = nameAt(nameStart);
            }
        }
        if (length < 0) {
            continue;
        }
        const qsizetype after = nameStart + length;
        // Keeps "<thead>" from being taken for "th".
        if (after < text_.size() && isWordUnit(text_, after)) {
            continue;  // a longer name
        }
        nameEnd = after;
        return lt;
    }
}

template <typename View>
qsizetype BasicElementScanner<View>::findClose(qsizetype from, qsizetype& closeEnd) const {
    for (qsizetype pos = from;;) {
        const qsizetype lt = indexOfAscii(text_, '<', pos);
        if (lt < 0) {
            return -1;
        }
        pos = lt + 1;
        if (lt + 1 >= text_.size() || unitAt(text_, lt + 1) != u'/') {
            continue;
        }
        qsizetype nameStart = lt + 2;
        qsizetype length = nameAt(nameStart);
        // Unlike in findStart, the prefix is also tried when the name fits but no ">" follows: for
        // "row", the tag "</row1:row>" first matches inside its prefix and is accepted only on
        // this second attempt.
        if ((length < 0 || nameStart + length >= text_.size() || unitAt(text_, nameStart + length) != u'>') &&
            anyPrefix_) {
            qsizetype p = nameStart;
            while (p < text_.size() && isPrefixUnit(text_, p)) {
                ++p;
            }
            if (p > nameStart && p < text_.size() && unitAt(text_, p) == u':') {
                nameStart = p + 1;
                length = nameAt(nameStart);
            }
        }
        // The ">" must follow the name directly. Any listed name closes the element and the prefix
        // is not compared with the start tag's, so "</th>" can end a cell opened by "<td>" and
        // "</row>" one opened by "<ss:row>".
        if (length >= 0 && nameStart + length < text_.size() && unitAt(text_, nameStart + length) == u'>') {
            closeEnd = nameStart + length + 1;
            return lt;
        }
    }
}

template <typename View>
bool BasicElementScanner<View>::next(BasicElement<View>& element) {
    if (done_) {
        return false;
    }
    qsizetype nameEnd = 0;
    const qsizetype start = findStart(pos_, nameEnd);
    if (start < 0) {
        done_ = true;
        return false;
    }
    // The first ">" ends the start tag, even one inside a quoted value.
    const qsizetype gt = indexOfAscii(text_, '>', nameEnd);
    if (gt < 0) {
        done_ = true;  // no later start tag can end either
        return false;
    }
    // Fields are filled before the element is known to be complete, so the caller may use them
    // only after a true result.
    element.start = start;
    element.attributes = text_.sliced(nameEnd, gt - nameEnd);
    element.selfClosing = false;
    // In the other mode the slash merely stays in the attributes and a closing tag is still
    // required. Here too the attributes keep their trailing slash.
    if (mode_ == Mode::elementsMayCloseThemselves && gt > nameEnd && unitAt(text_, gt - 1) == u'/') {
        element.selfClosing = true;
        element.content = View();
        element.end = gt + 1;
        pos_ = element.end;
        return true;
    }
    qsizetype closeEnd = 0;
    const qsizetype close = findClose(gt + 1, closeEnd);
    if (close < 0) {
        done_ = true;  // no closing tag after this start tag, so none after any later one
        return false;
    }
    // For "<td a>x</td>" nameEnd is 3 and gt is 5, so the attributes are " a", the content is the
    // one character at 6, and the end is 12, just past the closing tag.
    element.content = text_.sliced(gt + 1, close - gt - 1);
    element.end = closeEnd;
    // The scan continues behind the closing tag, so elements inside the content are not reported;
    // a new scanner over the content finds those.
    pos_ = closeEnd;
    return true;
}

// The member templates are defined in this source file, so these two instantiations are what other
// sources link against; another view type needs its own line here.
template class BasicElementScanner<QStringView>;
template class BasicElementScanner<QByteArrayView>;

bool startsWithAt(QStringView text, qsizetype pos, QLatin1StringView lower) {
    return unitsStartWithAt(text, pos, lower);
}

bool StartTagScanner::next(QStringView& attributes) {
    while (pos_ < text_.size()) {
        const qsizetype hit = text_.indexOf(QLatin1Char('<'), pos_);
        if (hit < 0) {
            pos_ = text_.size();
            return false;
        }
        // Moves past the "<" before any test, so each failed candidate still advances the scan.
        pos_ = hit + 1;
        if (!startsWithAt(text_, hit + 1, name_)) {
            continue;
        }
        const qsizetype after = hit + 1 + name_.size();
        if (after < text_.size() && isWordChar(text_[after])) {
            continue;
        }
        const qsizetype gt = text_.indexOf(QLatin1Char('>'), after);
        if (gt < 0) {
            pos_ = text_.size();
            return false;
        }
        // No closing tag is looked for, so empty elements and unclosed ones are reported alike; a
        // slash before the ">" stays in the attributes.
        attributes = text_.sliced(after, gt - after);
        pos_ = gt + 1;
        return true;
    }
    return false;
}

std::optional<Element> firstElement(QStringView text, QLatin1StringView lowerName, bool anyPrefix) {
    ElementScanner scanner(text, {lowerName}, Mode::pattern, anyPrefix);
    Element element;
    if (scanner.next(element)) {
        return element;
    }
    return std::nullopt;
}

std::optional<QStringView> attribute(QStringView tagText, QLatin1StringView lowerName) {
    const qsizetype n = tagText.size();
    const qsizetype len = lowerName.size();
    // The bound leaves room for the equals sign and the opening quote, so both can be read below
    // without further checks.
    for (qsizetype i = 0; i + len + 2 <= n; ++i) {
        if (!startsWithAt(tagText, i, lowerName)) {
            continue;
        }
        // The name must not be the tail of a longer or prefixed one: "index" is refused in
        // "ss:index", while a search for "ss:index" starts at its first letter and passes.
        if (i > 0 && (isWordChar(tagText[i - 1]) || tagText[i - 1] == QLatin1Char(':'))) {
            continue;
        }
        if (tagText[i + len] != QLatin1Char('=') || tagText[i + len + 1] != QLatin1Char('"')) {
            continue;
        }
        // In ' ss:Index="4"' the name of 8 characters starts at 1, so from is 11, the closing
        // quote is at 12 and the value is "4". References inside the value are left undecoded.
        const qsizetype from = i + len + 2;
        const qsizetype close = tagText.indexOf(QLatin1Char('"'), from);
        if (close < 0) {
            return std::nullopt;
        }
        return tagText.sliced(from, close - from);
    }
    return std::nullopt;
}

QString unescapeXml(QStringView text, qsizetype limit) {
    // A reference ("&#x10FFFF;" with leading zeros) takes at most 12 characters for one or two, so
    // this much of the text holds more than `limit` whole characters before a reference it may cut.
    const qsizetype enough = 12 * (std::max<qsizetype>(limit, 0) + 2);
    // Bounds the work by the limit instead of the text's length: with a limit of 10, at most 144
    // characters are decoded. A negative limit gives an empty string.
    QString out = unescapeXml(text.first(std::min(text.size(), enough)));
    if (out.size() > limit) {
        out.truncate(std::max<qsizetype>(limit, 0));
    }
    return out;
}

QString unescapeXml(QStringView text) {
    const qsizetype amp = text.indexOf(QLatin1Char('&'));
    if (amp < 0) {
        return text.toString();
    }
    QString out;
    out.reserve(text.size());
    out.append(text.first(amp));
    // Decoded characters go straight to the output and are not read again, so "&amp;lt;" gives
    // "&lt;". Each skip is one less than the reference's length because the loop adds the last
    // step.
    for (qsizetype i = amp; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('&')) {
            const QStringView rest = text.sliced(i);
            if (rest.startsWith(QLatin1String("&lt;"))) {
                out.append(QLatin1Char('<'));
                i += 3;
                continue;
            }
            if (rest.startsWith(QLatin1String("&gt;"))) {
                out.append(QLatin1Char('>'));
                i += 3;
                continue;
            }
            if (rest.startsWith(QLatin1String("&quot;"))) {
                out.append(QLatin1Char('"'));
                i += 5;
                continue;
            }
            if (rest.startsWith(QLatin1String("&apos;"))) {
                out.append(QLatin1Char('\''));
                i += 5;
                continue;
            }
            if (rest.startsWith(QLatin1String("&amp;"))) {
                out.append(QLatin1Char('&'));
                i += 4;
                continue;
            }
            if (rest.startsWith(QLatin1String("&#"))) {
                const bool hex = rest.size() > 2 && (rest[2] == QLatin1Char('x') || rest[2] == QLatin1Char('X'));
                const qsizetype from = hex ? 3 : 2;
                // Only the first ";" close enough to end a reference matters.
                const qsizetype semi = rest.first(std::min<qsizetype>(rest.size(), from + 9)).indexOf(QLatin1Char(';'));
                // One to eight digits are accepted. For "&#65;" from is 2 and semi is 4, and
                // skipping 4 plus the loop's step passes all five characters. A reference that is
                // longer, malformed or above U+10FFFF stays in the text, and no exception is
                // thrown.
                if (semi > from && semi - from <= 8) {
                    const auto cp = parseReference(rest.sliced(from, semi - from), hex ? 16 : 10);
                    if (cp && *cp <= 0x10FFFF) {
                        const char32_t c = char32_t(*cp);
                        out.append(QString::fromUcs4(&c, 1));
                        i += semi;
                        continue;
                    }
                }
            }
        }
        out.append(c);
    }
    return out;
}

QString removeTags(QStringView text) {
    QString out;
    out.reserve(text.size());
    qsizetype pos = 0;
    while (pos < text.size()) {
        const qsizetype lt = text.indexOf(QLatin1Char('<'), pos);
        if (lt < 0) {
            break;
        }
        // A "<" with no ">" behind it is text, so "a < b" is kept whole. Nothing is put in a
        // removed tag's place: "<b>x</b>y" gives "xy".
        const qsizetype gt = lt + 1 < text.size() ? text.indexOf(QLatin1Char('>'), lt + 1) : -1;
        if (gt < 0) {
            break;  // no tag from here on
        }
        if (gt == lt + 1) {
            out.append(text.sliced(pos, gt - pos));  // "<>" is no tag ("[^>]+" needs a character)
            pos = gt;
            continue;
        }
        out.append(text.sliced(pos, lt - pos));
        pos = gt + 1;
    }
    out.append(text.sliced(pos));
    return out;
}

std::optional<quint64> parseReference(QStringView digits, int base) {
    // No digits at all give 0, so callers make sure there is at least one. "1F" in base 16 goes
    // from 1 to 1 * 16 + 15 = 31.
    quint64 value = 0;
    for (const QChar c : digits) {
        const char16_t u = c.unicode();
        const int d = (u >= u'0' && u <= u'9')   ? u - u'0'
                      : (u >= u'a' && u <= u'f') ? u - u'a' + 10
                      : (u >= u'A' && u <= u'F') ? u - u'A' + 10
                                                 : 99;
        // Characters that are no digit count as 99 and fail in either base; "a" counts as 10 and
        // fails only in base 10.
        if (d >= base) {
            return std::nullopt;
        }
        // Tested before multiplying, so the value cannot wrap around and a result is at most
        // INT64_MAX.
        if (value > (quint64(INT64_MAX) - quint64(d)) / quint64(base)) {
            return std::nullopt;
        }
        value = value * quint64(base) + quint64(d);
    }
    return value;
}

}  // namespace qp::TextScan
