// Linear-time scanning of markup text for the text-based readers. Each scanner gives the matches of
// one fixed, case-insensitive, lazy pattern such as "<row\b([^>]*)>([\s\S]*?)</row>", scanning the
// text once: when the closing tag of a match is missing, no later match can exist and the scan ends
// instead of searching again from every later start tag. Tag names compare ASCII letters without
// regard to case.
#pragma once

#include <QByteArrayView>
#include <QLatin1StringView>
#include <QString>
#include <QStringView>
#include <initializer_list>
#include <optional>
#include <vector>

namespace qp::TextScan {

// [A-Za-z0-9_]
inline bool isWordChar(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_';
}

// The text at pos starts with `lower` (lower-case ASCII), ignoring the case of ASCII letters.
bool startsWithAt(QStringView text, qsizetype pos, QLatin1StringView lower);

// The first place at or after `from` where `lower` starts (case of ASCII letters ignored); -1 when
// none.
qsizetype find(QStringView text, qsizetype from, QLatin1StringView lower);

// One match; View is the scanned text's view: QStringView, or QByteArrayView for UTF-8 bytes (the
// markup the patterns read is ASCII, which UTF-8 keeps as it is, so the same elements are found in
// the bytes as in their decoded text).
template <typename View>
struct BasicElement {
    qsizetype start = 0;       // of the "<"
    qsizetype end = 0;         // after the closing tag (or after "/>")
    View attributes;           // the start tag's text after the name, up to its ">"
    View content;              // between the start tag and the closing tag
    bool selfClosing = false;  // only with Mode::elementsMayCloseThemselves
};
using Element = BasicElement<QStringView>;
using Utf8Element = BasicElement<QByteArrayView>;

enum class Mode {
    // "<NAME\b[^>]*>([\s\S]*?)</NAME>": a start tag ending in "/>" still runs to the next closing tag.
    pattern,
    // A start tag ending in "/>" is an element without content.
    elementsMayCloseThemselves,
};

// The elements of one or more alternative names, in order of their start tags. With `anyPrefix`,
// start and closing tags may carry a namespace prefix ("ss:Row").
template <typename View>
class BasicElementScanner {
  public:
    BasicElementScanner(View text, std::initializer_list<QLatin1StringView> lowerNames, Mode mode = Mode::pattern,
                        bool anyPrefix = false);

    bool next(BasicElement<View>& element);

  private:
    // The position of the next start tag at or after from with its name's end, or -1.
    qsizetype findStart(qsizetype from, qsizetype& nameEnd) const;
    qsizetype findClose(qsizetype from, qsizetype& closeEnd) const;
    qsizetype nameAt(qsizetype pos) const;  // length of the matching name at pos, or -1

    View text_;
    std::vector<QLatin1StringView> names_;
    Mode mode_;
    bool anyPrefix_;
    qsizetype pos_ = 0;
    bool done_ = false;
};
using ElementScanner = BasicElementScanner<QStringView>;
using Utf8ElementScanner = BasicElementScanner<QByteArrayView>;
extern template class BasicElementScanner<QStringView>;
extern template class BasicElementScanner<QByteArrayView>;

// Start tags "<NAME\b[^>]*>" alone; the element's content is not looked for.
class StartTagScanner {
  public:
    StartTagScanner(QStringView text, QLatin1StringView lowerName) : text_(text), name_(lowerName) {}
    // The attribute text of the next start tag.
    bool next(QStringView& attributes);

  private:
    QStringView text_;
    QLatin1StringView name_;
    qsizetype pos_ = 0;
};

// The first "<NAME\b[^>]*>([\s\S]*?)</NAME>" in the text.
std::optional<Element> firstElement(QStringView text, QLatin1StringView lowerName, bool anyPrefix = false);

// The value of attribute `name`: at the first place where the name (case ignored, not preceded by a
// letter, digit, underscore or colon) is directly followed by `="`; the value runs to the next
// double quote and is returned as written.
std::optional<QStringView> attribute(QStringView tagText, QLatin1StringView lowerName);

// "&lt;", "&gt;", "&quot;", "&apos;", "&amp;" and character references ("&#21517;", "&#x4E2D;")
// replaced by their characters, in one pass ("&amp;lt;" gives "&lt;"). A reference beyond U+10FFFF
// stays as written.
QString unescapeXml(QStringView text);
// The same cut to at most `limit` characters; only as much of the text is read as that needs.
QString unescapeXml(QStringView text, qsizetype limit);

// Every "<...>" tag removed ("<[^>]+>").
QString removeTags(QStringView text);

// The text between "&#" / "&#x" and ";" as a code point, decimal or hexadecimal; none when the digits
// do not fit in 63 bits.
std::optional<quint64> parseReference(QStringView digits, int base);

}  // namespace qp::TextScan
