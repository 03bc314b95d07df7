/*
 * Turns the bytes of a zipped xlsx or OpenDocument workbook, or CSV text, into tables of cell
 * values. decodeArchive picks the reader from the archive's entries. The xlsx reader goes from the
 * workbook to its relationships, shared strings and styles, and then to each sheet, while the
 * OpenDocument reader takes all tables from one scan of content.xml. Large parts go through
 * ElementStream, which parses one row or string item at a time, and the values end up in a
 * TableAccumulator. One ExcelGridBudget is handed through all these steps and counts the memory
 * held; malformed input leaves as an exception.
 */
#include "excel_core/decoder/table_decoder.h"

#include <QHash>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <pugixml.hpp>
#include <vector>

#include "excel_core/decoder/table_accumulator.h"
#include "excel_core/decoder/zip_archive.h"
#include "excel_core/parse/excel_format_detector.h"
#include "fluxon_component/format_exception.h"

namespace qp::TableDecoder {

namespace {

// ---- XML helpers ---------------------------------------------------------------------------------

// The name without its namespace prefix.
const char* localName(const char* name) {
    // The last colon decides, so "x:row" gives "row". The result points into the given name and
    // lives as long as it does.
    const char* colon = std::strrchr(name, ':');
    return colon ? colon + 1 : name;
}

bool isNamed(const pugi::xml_node& node, const char* name) { return std::strcmp(localName(node.name()), name) == 0; }

// Looks at direct children alone. A null node gives a null child, so calls can be nested as in
// child(child(root, "sheets"), "sheet") without a check at each level.
pugi::xml_node child(const pugi::xml_node& node, const char* name) {
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_element && isNamed(c, name)) {
            return c;
        }
    }
    return {};
}

// The attribute with this local name (any prefix, or none).
pugi::xml_attribute attr(const pugi::xml_node& node, const char* name) {
    // When nothing matches, the null attribute returned has "" as its value, which callers rely on
    // when they read value() without testing it.
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
        if (std::strcmp(localName(a.name()), name) == 0) {
            return a;
        }
    }
    return {};
}

QString text(const char* utf8) { return QString::fromUtf8(utf8); }

// Puts the part's name in front, so the message tells which entry of the archive is malformed. It
// does not return, so callers need no value after it.
[[noreturn]] void xmlError(const QString& name, const QString& what) {
    throw FormatException(name + QStringLiteral(": XML 格式错误（") + what + QStringLiteral("）"));
}

// The sizes of the parser's element and attribute records.
constexpr qint64 kNodeBytes = 64;
constexpr qint64 kAttributeBytes = 40;

// What the parser builds for this XML text at most: a node for each "<" (an element, or the text
// before it) and an attribute for each "=".
qint64 domBytes(const char* data, size_t size) {
    // An upper estimate, taken before anything is built. For <a b="1"><c/></a> it finds three "<"
    // and one "=", so 3 * 64 + 40 = 232 bytes. End tags count too, which covers the text in front
    // of them.
    const char* end = data + size;
    return qint64(std::count(data, end, '<')) * kNodeBytes + qint64(std::count(data, end, '=')) * kAttributeBytes;
}

// A parsed XML part; the document reads the part's own buffer in place. No DTD is read and no entity
// beyond the five predefined ones and character references is expanded. The part's bytes and its
// nodes are charged to the budget before they are built and given back when the part goes.
struct XmlPart {
    explicit XmlPart(ExcelGridBudget& budget) : budget(budget) {}
    // Gives back exactly what load charged, 0 when the part was absent or empty. The budget must
    // outlive the part.
    ~XmlPart() { budget.release(charged); }
    // A copy would release the same charge a second time, and its document would point into the
    // other part's buffer.
    XmlPart(const XmlPart&) = delete;
    XmlPart& operator=(const XmlPart&) = delete;

    ExcelGridBudget& budget;
    qint64 charged = 0;
    // Declared before doc, so it is destroyed after it: the nodes point into this buffer. It must
    // not be changed once load has parsed it.
    QByteArray bytes;
    pugi::xml_document doc;

    // Returns false for an absent or empty part and leaves doc empty, so its nodes are null.
    // Malformed XML throws instead. The charge comes before the parse, and charged grows after the
    // budget has accepted it, so a refused amount is not given back later.
    bool load(std::optional<QByteArray> content, const QString& name) {
        if (!content) {
            return false;
        }
        bytes = std::move(*content);
        if (bytes.isEmpty()) {
            return false;
        }
        const qint64 cost = bytes.size() + domBytes(bytes.constData(), size_t(bytes.size()));
        budget.charge(cost);
        charged += cost;
        // The parser writes into the buffer while it reads. The extra flag keeps text made of
        // white space when it is an element's sole content, so <t> </t> still yields a space.
        const auto result = doc.load_buffer_inplace(bytes.data(), size_t(bytes.size()),
                                                    pugi::parse_default | pugi::parse_ws_pcdata_single);
        if (!result) {
            xmlError(name, QString::fromUtf8(result.description()));
        }
        return true;
    }
};

// The length is compared first, so memcmp does not read past end.
bool startsWith(const char* p, const char* end, const char* literal) {
    const size_t n = std::strlen(literal);
    return size_t(end - p) >= n && std::memcmp(p, literal, n) == 0;
}

// Works on a bounded range without a terminator and gives null when the literal is absent. from
// must not lie beyond end, as the length is taken as unsigned.
const char* findText(const char* from, const char* end, const char* literal) {
    return static_cast<const char*>(memmem(from, size_t(end - from), literal, std::strlen(literal)));
}

bool isXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Compares names that still lie in the raw part, where a length takes the place of a terminator.
// "table:table-row" with length 15 matches "table-row". The lengths are compared before the bytes,
// so nothing past the name is read.
bool sameLocalName(const char* name, size_t length, const char* local) {
    const char* colon = static_cast<const char*>(std::memchr(name, ':', length));
    const char* begin = colon ? colon + 1 : name;
    const size_t n = size_t(name + length - begin);
    return std::strlen(local) == n && std::memcmp(begin, local, n) == 0;
}

// The names of the open elements of a scan, outermost first.
using OpenTags = std::vector<std::pair<const char*, size_t>>;

bool localNameIs(const std::pair<const char*, size_t>& tag, const char* local) {
    return sameLocalName(tag.first, tag.second, local);
}

// Reads the elements of a part one at a time instead of building the whole part. The scan checks
// that the tags nest, keeps no more than the names of the open elements, and asks a handler:
//   bool capture(const OpenTags& ancestors, const char* name, size_t length): whether the element
//     starting here is parsed alone, into one reused document;
//   void visit(const pugi::xml_node& element): such an element, charged to the budget while it lives;
//   void opened(const OpenTags& ancestors, const std::pair<const char*, size_t>& name, const char* tag,
//     size_t length, bool selfClosing) and
//   void closed(const OpenTags& ancestors, const std::pair<const char*, size_t>& name): the start tags
//     (the whole "<...>") and ends of the other elements, outside captured ones.
class ElementStream {
  public:
    // The stream refers to the caller's bytes and does not copy them. Captured elements are parsed
    // in place, which rewrites those bytes, so a stream serves for one scan.
    ElementStream(QByteArray& bytes, QString partName, ExcelGridBudget& budget)
        : bytes_(bytes), name_(std::move(partName)), budget_(budget) {}

    // Every element whose ancestors below the document element have the local names `path` and
    // whose own local name is `name`, parsed alone and handed to visit.
    template <typename Visit>
    void forEach(std::initializer_list<const char*> path, const char* name, Visit&& visit) {
        // Adapts a path and a callback to the handler that scan expects. Start and end tags
        // outside the captured elements are of no interest here, hence the empty opened and
        // closed.
        struct Handler {
            std::initializer_list<const char*> path;
            const char* name;
            Visit& visitor;
            bool capture(const OpenTags& open, const char* tag, size_t length) const {
                // The extra 1 is the document element, whose name is not checked. For the path
                // {"sheetData"} and the name "row", two elements must be open. This depth test
                // comes first because onPath indexes open without a check of its own.
                return open.size() == path.size() + 1 && sameLocalName(tag, length, name) && onPath(open, path);
            }
            void visit(const pugi::xml_node& element) { visitor(element); }
            void opened(const OpenTags&, const std::pair<const char*, size_t>&, const char*, size_t, bool) {}
            void closed(const OpenTags&, const std::pair<const char*, size_t>&) {}
        } handler{path, name, visit};
        scan(handler);
    }

    template <typename Handler>
    void scan(Handler& handler) {
        // The open names are pointers into this buffer, so the bytes must not be reallocated until
        // the scan ends.
        char* const data = bytes_.data();
        const char* const end = data + bytes_.size();
        OpenTags open;
        // Null while no element is being captured. During a capture it marks the element's "<",
        // captureDepth holds the number of elements around it, and captureCost the estimated size
        // of its nodes so far.
        const char* captureStart = nullptr;
        size_t captureDepth = 0;
        qint64 captureCost = 0;
        const char* p = data;
        for (;;) {
            // Jumps from tag to tag; the text between them is read later, and just for captured
            // elements.
            const char* lt = static_cast<const char*>(std::memchr(p, '<', size_t(end - p)));
            if (lt == nullptr) {
                break;
            }
            if (lt + 1 >= end) {
                xmlError(name_, QStringLiteral("意外的结尾"));
            }
            // Comments and CDATA sections may contain "<" and ">" that are not tags, so they are
            // passed over as a whole, inside captured elements too.
            if (lt[1] == '?' || lt[1] == '!') {
                p = skipMarkup(lt, end);
                continue;
            }
            const bool closing = lt[1] == '/';
            const char* nameStart = lt + (closing ? 2 : 1);
            const char* n = nameStart;
            // The slash ends the name as well, so <row/> gives "row" and not "row/".
            while (n < end && !isXmlSpace(*n) && *n != '>' && *n != '/') {
                ++n;
            }
            if (n == nameStart) {
                xmlError(name_, QStringLiteral("标签名为空"));
            }
            // The end of the tag, past quoted attribute values.
            const char* q = n;
            qint64 attributes = 0;
            for (; q < end && *q != '>'; ++q) {
                if (*q == '=') {
                    ++attributes;
                } else if (*q == '"' || *q == '\'') {
                    // Moves to the closing quote, and the loop's step then goes past it. A ">" or
                    // "=" inside a value, as in v="a>b=c", thus neither ends the tag nor counts as
                    // an attribute.
                    q = static_cast<const char*>(std::memchr(q + 1, *q, size_t(end - q - 1)));
                    if (q == nullptr) {
                        xmlError(name_, QStringLiteral("属性值未结束"));
                    }
                }
            }
            if (q >= end) {
                xmlError(name_, QStringLiteral("标签未结束"));
            }
            p = q + 1;
            const size_t nameLength = size_t(n - nameStart);
            if (closing) {
                // The full names are compared, prefix included, so <x:row> is not closed by
                // </row>. A closing tag with nothing open fails here too.
                if (open.empty() || open.back().second != nameLength ||
                    std::memcmp(open.back().first, nameStart, nameLength) != 0) {
                    xmlError(name_, QStringLiteral("开始标签与结束标签不匹配"));
                }
                // Copied before the pop, which destroys the stack's entry. Popping first means
                // that handlers see just the ancestors, and that no open name points into the
                // bytes the in-place parse is about to rewrite.
                const std::pair<const char*, size_t> closed = open.back();
                open.pop_back();
                if (captureStart == nullptr) {
                    handler.closed(open, closed);
                } else if (open.size() == captureDepth) {
                    visitElement(const_cast<char*>(captureStart), size_t(p - captureStart), captureCost, handler);
                    captureStart = nullptr;
                }
                continue;
            }
            const bool selfClosing = q[-1] == '/';
            if (captureStart != nullptr) {
                // Two nodes at most for each tag inside (the element and the text before it).
                captureCost += 2 * kNodeBytes + attributes * kAttributeBytes;
                // The growing estimate is put to the budget at each tag inside, before any of
                // these nodes is built; the charge itself follows in visitElement.
                budget_.expect(captureCost);
            } else if (handler.capture(open, nameStart, nameLength)) {
                // Starts with two nodes for the element's own tag. <row r="1" spans="1:2"> costs 2
                // * 64 + 2 * 40 = 208, and a cell <c r="A1"> inside adds 168, which makes 376.
                captureCost = 2 * kNodeBytes + attributes * kAttributeBytes;
                // No end tag will follow, so the element is visited at once and is not put on the
                // stack.
                if (selfClosing) {
                    visitElement(const_cast<char*>(lt), size_t(p - lt), captureCost, handler);
                    continue;
                }
                captureStart = lt;
                captureDepth = open.size();
            } else {
                // Called before the element is pushed, so open holds its ancestors without the
                // element itself. A self-closing element gets this call but no call of closed.
                handler.opened(open, {nameStart, nameLength}, lt, size_t(p - lt), selfClosing);
            }
            if (!selfClosing) {
                open.emplace_back(nameStart, nameLength);
            }
        }
        // Reached when the text runs out while elements are still open, as in a part that was cut
        // short.
        if (!open.empty()) {
            xmlError(name_, QStringLiteral("元素未闭合"));
        }
    }

  private:
    static bool onPath(const OpenTags& open, std::initializer_list<const char*> path) {
        // Begins after the document element at index 0. The caller has made sure that open has an
        // entry for each name of the path.
        size_t i = 1;
        for (const char* local : path) {
            if (!sameLocalName(open[i].first, open[i].second, local)) {
                return false;
            }
            ++i;
        }
        return true;
    }

    // Past a declaration, processing instruction, comment, CDATA section or document type.
    const char* skipMarkup(const char* lt, const char* end) const {
        // Stays null when the end mark is not found, which all four kinds of markup report through
        // the one error below. skip is the length of that end mark.
        const char* close = nullptr;
        size_t skip = 0;
        if (lt[1] == '?') {
            close = findText(lt + 2, end, "?>");
            skip = 2;
        } else if (startsWith(lt, end, "<!--")) {
            // The search starts after the opening "<!--", so the dashes of "<!-->" are not taken
            // for the end of the comment.
            close = findText(lt + 4, end, "-->");
            skip = 3;
        } else if (startsWith(lt, end, "<![CDATA[")) {
            close = findText(lt + 9, end, "]]>");
            skip = 3;
        } else {
            // A document type: to its ">" outside the internal subset and quoted values.
            int brackets = 0;
            // Holds the quote character that is open, 0 for none. In <!DOCTYPE a [<!ENTITY b
            // "]>">]> it hides the "]>" inside the value, and the bracket count hides the ">" that
            // ends the entity, so the last ">" is the one found.
            char quote = 0;
            for (const char* q = lt + 2; q < end; ++q) {
                if (quote != 0) {
                    quote = *q == quote ? 0 : quote;
                } else if (*q == '"' || *q == '\'') {
                    quote = *q;
                } else if (*q == '[') {
                    ++brackets;
                } else if (*q == ']') {
                    --brackets;
                } else if (*q == '>' && brackets <= 0) {
                    close = q;
                    skip = 1;
                    break;
                }
            }
        }
        if (close == nullptr) {
            xmlError(name_, QStringLiteral("标记未结束"));
        }
        return close + skip;
    }

    template <typename Handler>
    void visitElement(char* begin, size_t length, qint64 cost, Handler& handler) {
        // The charge is held from before the parse until the handler returns and is released on
        // each way out. A visitor must copy what it wants to keep, since the next captured element
        // replaces the nodes in doc_.
        budget_.charge(cost);
        const auto result = doc_.load_buffer_inplace(begin, length, pugi::parse_default | pugi::parse_ws_pcdata_single);
        if (!result) {
            budget_.release(cost);
            xmlError(name_, QString::fromUtf8(result.description()));
        }
        try {
            handler.visit(doc_.document_element());
        } catch (...) {
            // The handler may throw, for instance when a cell passes the grid bounds. The charge
            // is given back first and the exception then goes on unchanged.
            budget_.release(cost);
            throw;
        }
        budget_.release(cost);
    }

    QByteArray& bytes_;
    QString name_;
    ExcelGridBudget& budget_;
    pugi::xml_document doc_;
};

// The bytes of a part as UTF-8 (parts with a UTF-16 byte-order mark are converted), charged to the
// budget while they are held.
struct PartBytes {
    // An absent part leaves bytes empty with no charge, so callers test bytes.isEmpty() for absent
    // and empty alike.
    PartBytes(ExcelGridBudget& budget, std::optional<QByteArray> content) : budget(budget) {
        if (!content) {
            return;
        }
        bytes = std::move(*content);
        // The scan looks for single bytes such as "<", which works for UTF-8 but not for two-byte
        // units, hence the conversion when either byte order is marked.
        const bool utf16 = bytes.size() >= 2 && ((uchar(bytes[0]) == 0xFF && uchar(bytes[1]) == 0xFE) ||
                                                 (uchar(bytes[0]) == 0xFE && uchar(bytes[1]) == 0xFF));
        // Two bytes of UTF-16 become at most three of UTF-8: 1000 bytes may grow to 1500, which
        // the charge of 3000 covers. The charge is made before the conversion allocates anything.
        // If it throws, the destructor does not run and nothing is given back.
        charged = bytes.size() * (utf16 ? 3 : 1);
        budget.charge(charged);
        if (utf16) {
            bytes = ExcelFormatDetector::decodeText(bytes).toUtf8();
        }
    }
    ~PartBytes() { budget.release(charged); }
    PartBytes(const PartBytes&) = delete;
    PartBytes& operator=(const PartBytes&) = delete;

    ExcelGridBudget& budget;
    QByteArray bytes;
    qint64 charged = 0;
};

// ---- number formats -----------------------------------------------------------------------------

enum class DateKind { none, date, time };

struct XlsxStyles {
    // The position in this list is what a cell's "s" attribute refers to, so it must have one
    // entry for each xf, in file order.
    QList<DateKind> kindOfXf;

    DateKind kind(qint64 s) const { return s >= 0 && s < kindOfXf.size() ? kindOfXf.at(s) : DateKind::none; }
};

// The ids of the built-in date and time formats are decided first, so a custom code under the same
// id has no effect on them. Other ids need a custom code that is recognized as a date format;
// without one the cell stays a plain number.
DateKind kindOfFormat(int id, const QHash<int, QString>& custom) {
    if ((id >= 14 && id <= 17) || id == 22) {
        return DateKind::date;
    }
    if ((id >= 18 && id <= 21) || (id >= 45 && id <= 47)) {
        return DateKind::time;
    }
    const auto code = custom.constFind(id);
    if (code == custom.constEnd() || !ExcelDates::isDateFormatCode(*code)) {
        return DateKind::none;
    }
    // A code that shows a date counts as a date even when it shows a time as well; what remains
    // shows a time alone.
    return ExcelDates::formatCodeShowsDate(*code) ? DateKind::date : DateKind::time;
}

// The whole value must be a decimal integer in range. A missing attribute, an empty value, " 14",
// "+14", "14x" and an overflowing number all give the fallback.
int intOf(const pugi::xml_attribute& a, int fallback) {
    const char* s = a.value();
    int v = 0;
    const auto r = std::from_chars(s, s + std::strlen(s), v);
    return (r.ec == std::errc() && *r.ptr == 0 && r.ptr != s) ? v : fallback;
}

XlsxStyles readStyles(ZipArchive& zip, ExcelGridBudget& budget) {
    XlsxStyles styles;
    XmlPart part(budget);
    if (!part.load(zip.read(QStringLiteral("xl/styles.xml")), QStringLiteral("xl/styles.xml"))) {
        // Without a styles part no cell counts as a date or time, and numbers are kept as they
        // stand.
        return styles;
    }
    const pugi::xml_node root = part.doc.document_element();
    // Must be filled before the xf entries are read, since kindOfFormat looks the custom codes up
    // in it.
    QHash<int, QString> custom;
    for (pugi::xml_node f = child(child(root, "numFmts"), "numFmt"); f; f = f.next_sibling()) {
        if (f.type() == pugi::node_element && isNamed(f, "numFmt")) {
            custom.insert(intOf(attr(f, "numFmtId"), -1), text(attr(f, "formatCode").value()));
        }
    }
    for (pugi::xml_node xf = child(child(root, "cellXfs"), "xf"); xf; xf = xf.next_sibling()) {
        if (xf.type() == pugi::node_element && isNamed(xf, "xf")) {
            // Appends for plain formats too, to keep the positions right. Format ids 0, 14 and 21
            // give none, date and time, so a cell with s="1" is a date.
            styles.kindOfXf.append(kindOfFormat(intOf(attr(xf, "numFmtId"), 0), custom));
        }
    }
    return styles;
}

// ---- xlsx ---------------------------------------------------------------------------------------

// The text of a string item: its own <t> and the <t> of its runs, without phonetic runs (a cell's
// text at most, ExcelCellText).
QString stringItemText(const pugi::xml_node& item) {
    // Elements other than "t" and "r" are passed over, which leaves out the phonetic text. Two
    // runs "Ab" and "c" give "Abc". The loop stops once the maximum length is reached, and the
    // final call bounds the sum of the pieces.
    QString out;
    for (pugi::xml_node c = item.first_child(); c && out.size() < ExcelCellText::kMaxLength; c = c.next_sibling()) {
        if (c.type() != pugi::node_element) {
            continue;
        }
        if (isNamed(c, "t")) {
            out.append(ExcelCellText::fromUtf8(c.child_value()));
        } else if (isNamed(c, "r")) {
            out.append(ExcelCellText::fromUtf8(child(c, "t").child_value()));
        }
    }
    return ExcelCellText::bounded(std::move(out));
}

// The list keeps the order of the part because cells refer to strings by position. An absent part
// gives an empty list, and cells that point into it then stay absent.
QStringList readSharedStrings(ZipArchive& zip, ExcelGridBudget& budget) {
    QStringList strings;
    const QString name = QStringLiteral("xl/sharedStrings.xml");
    PartBytes part(budget, zip.read(name));
    if (part.bytes.isEmpty()) {
        return strings;
    }
    ElementStream(part.bytes, name, budget).forEach({}, "si", [&](const pugi::xml_node& si) {
        const QString text = stringItemText(si);
        // Charged for each string and not given back here, since the list is in use until the last
        // sheet has been read. An empty string is appended like the others, or later indexes would
        // shift.
        budget.charge(qint64(sizeof(QString)) + 2 * text.size());
        strings.append(text);
    });
    return strings;
}

// A part path relative to the folder of the workbook part, with "." and ".." resolved.
QString resolveTarget(const QString& target) {
    // "worksheets/sheet1.xml" and "/xl/worksheets/sheet1.xml" both give
    // "xl/worksheets/sheet1.xml", and "../a.xml" gives "a.xml". A ".." at the top of the archive
    // is dropped.
    QString path = target;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString joined = path.startsWith(QLatin1Char('/')) ? path.mid(1) : QStringLiteral("xl/") + path;
    QStringList parts;
    for (const QString& segment : joined.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (segment == QLatin1String(".")) {
            continue;
        }
        if (segment == QLatin1String("..")) {
            if (!parts.isEmpty()) {
                parts.removeLast();
            }
            continue;
        }
        parts.append(segment);
    }
    return parts.join(QLatin1Char('/'));
}

// Blank text means no cell. Text that is not a finite number is kept as text, and a number takes
// its date or time form when its style asks for one.
std::optional<ExcelCellValue> numberCell(const char* v, DateKind kind, bool date1904) {
    const char* end = v + std::strlen(v);
    while (v < end && (*v == ' ' || *v == '\t' || *v == '\n' || *v == '\r')) {
        ++v;
    }
    while (end > v && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\n' || end[-1] == '\r')) {
        --end;
    }
    if (v == end) {
        return std::nullopt;
    }
    double number = 0;
    // from_chars does not accept a leading plus, so "+5" is parsed from the digit on.
    const char* start = *v == '+' ? v + 1 : v;
    const auto r = std::from_chars(start, end, number);
    // The whole text must be used up. "12a", an out-of-range "1e999" and "inf" end as text,
    // without the white space around them.
    if (r.ec != std::errc() || r.ptr != end || !std::isfinite(number)) {
        return ExcelCellValue(ExcelCellText::fromUtf8(v, end - v));
    }
    // When the serial has no date or time, control falls through to the end and the plain number
    // is stored.
    if (kind == DateKind::date) {
        if (const auto d = ExcelDates::fromSerial(number, date1904)) {
            return ExcelCellValue(d->toIsoText());
        }
    } else if (kind == DateKind::time) {
        if (const auto d = ExcelDates::fromSerialAllowZero(number, date1904)) {
            return ExcelCellValue(d->toTimeText());
        }
    }
    return ExcelCellValue(number);
}

// 1-based column of the letters of a cell reference, 0 without letters (saturating).
qint64 columnOfReference(const char* ref) {
    // Letters count as digits of base 26 from 1 to 26. For "AB12", A gives 1, B gives 1 * 26 + 2 =
    // 28, and the digit ends the loop. The cap keeps a long run of letters from overflowing; the
    // bounds check then refuses such a column.
    qint64 index = 0;
    for (const char* p = ref; *p; ++p) {
        const char c = *p;
        int letter;
        if (c >= 'A' && c <= 'Z') {
            letter = c - 'A' + 1;
        } else if (c >= 'a' && c <= 'z') {
            letter = c - 'a' + 1;
        } else {
            break;
        }
        index = std::min<qint64>(index * 26 + letter, qint64(1) << 40);
    }
    return index;
}

// Streams the rows of one sheet, so no more than one row's nodes are held at a time. A missing or
// empty part gives a table with the name and no rows.
DecodedTable readXlsxSheet(ZipArchive& zip, const QString& path, const QString& name, const QStringList& strings,
                           const XlsxStyles& styles, bool date1904, ExcelGridBudget& budget) {
    TableAccumulator table(budget);
    PartBytes part(budget, zip.read(path));
    if (part.bytes.isEmpty()) {
        return table.finish(name);
    }
    // The zero-based row read last, -1 before the first. A row without "r" follows it: after r="5"
    // this is 4, and the next row gets number 4 + 2 = 6.
    qint64 rowIndex = -1;
    ElementStream(part.bytes, path, budget).forEach({"sheetData"}, "row", [&](const pugi::xml_node& row) {
        const pugi::xml_attribute r = attr(row, "r");
        constexpr qint64 kFar = qint64(1) << 40;  // beyond every bound, no overflow below
        const qint64 rowNumber = r ? std::clamp<qint64>(r.as_llong(0), -kFar, kFar) : std::min(rowIndex + 2, kFar);
        // Row numbers below 1 are skipped and leave rowIndex as it was, so the row after them
        // continues from the last valid one.
        if (rowNumber < 1) {
            return;
        }
        rowIndex = rowNumber - 1;
        qint64 column = -1;
        for (pugi::xml_node c = row.first_child(); c; c = c.next_sibling()) {
            if (c.type() != pugi::node_element || !isNamed(c, "c")) {
                continue;
            }
            const qint64 fromRef = columnOfReference(attr(c, "r").value());
            // Uses the letters of the reference and ignores its row digits. A cell without a
            // reference stands right of the one before: after "C1" at index 2 comes index 3.
            column = fromRef > 0 ? fromRef - 1 : column + 1;
            // Made before the value is read, and for cells without a value too, which do not reach
            // table.set.
            ExcelGridBudget::checkShape(rowIndex + 1, column + 1);
            const char* t = attr(c, "t").value();
            const pugi::xml_node v = child(c, "v");
            std::optional<ExcelCellValue> value;
            if (std::strcmp(t, "s") == 0) {
                if (v) {
                    // The value is a position in the shared strings. One outside the list leaves
                    // the cell absent rather than failing the file.
                    const qint64 index = v.text().as_llong(-1);
                    if (index >= 0 && index < strings.size()) {
                        value = strings.at(index);
                    }
                }
            } else if (std::strcmp(t, "inlineStr") == 0) {
                // Stores a value even when the item is missing or empty; the cell then holds empty
                // text.
                value = stringItemText(child(c, "is"));
            } else if (std::strcmp(t, "str") == 0 || std::strcmp(t, "e") == 0 || std::strcmp(t, "d") == 0) {
                // Results of text formulas, error codes such as "#N/A" and ISO dates are stored as
                // they are written.
                if (v) {
                    value = ExcelCellText::fromUtf8(v.child_value());
                }
            } else if (std::strcmp(t, "b") == 0) {
                if (v) {
                    const char* b = v.child_value();
                    value = std::strcmp(b, "1") == 0 || std::strcmp(b, "true") == 0;
                }
            } else if (v) {
                // Covers numbers, whether the type is given or not, and types not named above. A
                // missing "s" reads as 0 and takes the first format.
                value = numberCell(v.child_value(), styles.kind(attr(c, "s").as_llong(0)), date1904);
            }
            if (value) {
                table.set(rowIndex, column, std::move(*value));
            }
        }
    });
    return table.finish(name);
}

QList<DecodedTable> decodeXlsx(ZipArchive& zip, ExcelGridBudget& budget) {
    XmlPart workbook(budget);
    // The result may be ignored: an empty part leaves root null, the sheet loop does not start and
    // the list stays empty. Malformed XML throws from load.
    workbook.load(zip.read(QStringLiteral("xl/workbook.xml")), QStringLiteral("xl/workbook.xml"));
    const pugi::xml_node root = workbook.doc.document_element();
    const pugi::xml_attribute flag = attr(child(root, "workbookPr"), "date1904");
    const bool date1904 = std::strcmp(flag.value(), "1") == 0 || std::strcmp(flag.value(), "true") == 0;

    QHash<QString, QString> targets;
    {
        XmlPart rels(budget);
        if (rels.load(zip.read(QStringLiteral("xl/_rels/workbook.xml.rels")),
                      QStringLiteral("xl/_rels/workbook.xml.rels"))) {
            for (pugi::xml_node r = rels.doc.document_element().first_child(); r; r = r.next_sibling()) {
                if (r.type() == pugi::node_element && isNamed(r, "Relationship")) {
                    targets.insert(text(r.attribute("Id").value()), text(r.attribute("Target").value()));
                }
            }
        }
    }
    // The archive is told of the parts before the first of them is read. Targets of relationships
    // that are not sheets are in the list as well.
    QStringList toRead{QStringLiteral("xl/sharedStrings.xml"), QStringLiteral("xl/styles.xml")};
    for (const QString& target : std::as_const(targets)) {
        toRead.append(resolveTarget(target));
    }
    zip.expectToRead(toRead);
    // Strings and styles are read once, ahead of the sheets, because cells refer to both by index.
    const QStringList strings = readSharedStrings(zip, budget);
    const XlsxStyles styles = readStyles(zip, budget);
    QList<DecodedTable> tables;
    for (pugi::xml_node sheet = child(child(root, "sheets"), "sheet"); sheet; sheet = sheet.next_sibling()) {
        if (sheet.type() != pugi::node_element || !isNamed(sheet, "sheet")) {
            continue;
        }
        // The relationship id is the "id" attribute with a namespace prefix (r:id).
        QString id;
        for (pugi::xml_attribute a = sheet.first_attribute(); a; a = a.next_attribute()) {
            if (std::strchr(a.name(), ':') != nullptr && std::strcmp(localName(a.name()), "id") == 0) {
                id = text(a.value());
                break;
            }
        }
        const QString name = text(sheet.attribute("name").value());
        const auto target = targets.constFind(id);
        if (target == targets.constEnd()) {
            // A sheet whose relationship is missing still gets an empty table, so the tables keep
            // the number and order of the workbook's sheets.
            tables.append(TableAccumulator(budget).finish(name));
            continue;
        }
        tables.append(readXlsxSheet(zip, resolveTarget(*target), name, strings, styles, date1904, budget));
    }
    return tables;
}

// ---- OpenDocument ---------------------------------------------------------------------------------

// The next node after `node` in document order inside `top`, not entering node's children; null at
// the end of top. Walks use it instead of recursion, so any nesting depth is read.
pugi::xml_node nextOutside(pugi::xml_node node, const pugi::xml_node& top) {
    // Climbs through the parents until one has a next sibling. Reaching top or running out of
    // parents ends the walk.
    while (node && node != top) {
        if (const pugi::xml_node sibling = node.next_sibling()) {
            return sibling;
        }
        node = node.parent();
    }
    return {};
}

// The text of a paragraph and its spans. The spaces of <text:s text:c="n"/> are taken from
// spacesLeft; a file that asks for more than it allows is refused.
void appendParagraphText(const pugi::xml_node& paragraph, QString& out, qint64& spacesLeft) {
    pugi::xml_node c = paragraph.first_child();
    while (c) {
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) {
            out.append(text(c.value()));
        } else if (c.type() == pugi::node_element) {
            if (isNamed(c, "s")) {
                // A missing or unreadable count and one below 1 all mean one space. spacesLeft is
                // shared by the whole file, because a few bytes of markup can ask for up to 65536
                // characters.
                const int count = std::clamp(intOf(attr(c, "c"), 1), 1, 65536);
                if (count > spacesLeft) {
                    throw FormatException(QStringLiteral("content.xml: 连续空格（text:s）多于文件所能容纳的数量"));
                }
                spacesLeft -= count;
                out.append(QString(count, QLatin1Char(' ')));
            } else if (isNamed(c, "tab")) {
                out.append(QLatin1Char('\t'));
            } else if (isNamed(c, "line-break")) {
                out.append(QLatin1Char('\n'));
            } else if (!isNamed(c, "annotation") && !isNamed(c, "note") && c.first_child()) {
                c = c.first_child();
                continue;
            }
        }
        c = nextOutside(c, paragraph);
    }
}

QString odsCellText(const pugi::xml_node& cell, qint64& spacesLeft) {
    QString out;
    // A flag instead of a test for empty text, so an empty first paragraph still counts: "" and
    // "B" give a line feed followed by "B".
    bool first = true;
    for (pugi::xml_node p = cell.first_child(); p; p = p.next_sibling()) {
        if (p.type() == pugi::node_element && isNamed(p, "p")) {
            if (!first) {
                out.append(QLatin1Char('\n'));
            }
            first = false;
            appendParagraphText(p, out, spacesLeft);
        }
    }
    return out;
}

// "2024-01-01" or "2024-01-01T18:00:00[.5]" as "2024-01-01T18:00:00.500".
std::optional<QString> odsDate(const QString& value) {
    // Ten characters are the date. Anything after them must be "T" and three parts split by
    // colons; "2024-01-01T18:00" has two and gives none, upon which the caller keeps the
    // attribute's own text.
    const QDate date = QDate::fromString(value.left(10), Qt::ISODate);
    if (!date.isValid()) {
        return std::nullopt;
    }
    int ms = 0;
    if (value.size() > 10) {
        if (value[10] != QLatin1Char('T')) {
            return std::nullopt;
        }
        const QStringList hms = value.mid(11).split(QLatin1Char(':'));
        if (hms.size() != 3) {
            return std::nullopt;
        }
        bool okH = false, okM = false, okS = false;
        const int h = hms[0].toInt(&okH);
        const int m = hms[1].toInt(&okM);
        const double s = hms[2].toDouble(&okS);
        if (!okH || !okM || !okS || h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s >= 60) {
            return std::nullopt;
        }
        ms = int(std::llround((h * 3600 + m * 60 + s) * 1000));
    }
    // Rounding to milliseconds can reach a full day: 23:59:59.9996 becomes 86,400,000, which the
    // division turns into one more day and the remainder into 0.
    return ExcelDateTime{date.addDays(ms / 86'400'000), ms % 86'400'000}.toIsoText();
}

// "PT18H00M00S" as "18:00:00" (the time of day).
std::optional<QString> odsTime(const QString& value) {
    // Digits are collected until a unit letter multiplies them into seconds. "PT18H30M00S" gives
    // 64800 + 1800 + 0 = 66600, that is 18:30:00. A unit without digits or an unknown unit gives
    // none.
    if (!value.startsWith(QLatin1String("PT"))) {
        return std::nullopt;
    }
    double total = 0;
    QString number;
    for (qsizetype i = 2; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c.isDigit() || c == QLatin1Char('.')) {
            number.append(c);
            continue;
        }
        bool ok = false;
        const double n = number.toDouble(&ok);
        if (!ok) {
            return std::nullopt;
        }
        number.clear();
        if (c == QLatin1Char('H')) {
            total += n * 3600;
        } else if (c == QLatin1Char('M')) {
            total += n * 60;
        } else if (c == QLatin1Char('S')) {
            total += n;
        } else {
            return std::nullopt;
        }
    }
    // Digits left over here had no unit after them, as in "PT18", and are refused.
    if (!number.isEmpty() || !std::isfinite(total)) {
        return std::nullopt;
    }
    const qint64 ms = std::llround(total * 1000);
    // Whole days fall away, so "PT25H" gives 01:00:00. The date is there just to fill the
    // structure, since the time text alone is taken.
    return ExcelDateTime{QDate(1899, 12, 30), int(((ms % 86'400'000) + 86'400'000) % 86'400'000)}.toTimeText();
}

std::optional<ExcelCellValue> odsValue(const pugi::xml_node& cell, qint64& spacesLeft) {
    const QString type = text(attr(cell, "value-type").value());
    // A cell without a value type counts as absent. Filler cells are of this kind, and visit just
    // counts them.
    if (type.isEmpty()) {
        return std::nullopt;
    }
    if (type == QLatin1String("float") || type == QLatin1String("percentage") || type == QLatin1String("currency")) {
        // The attribute holds the full value, while the paragraphs hold what is displayed: 25% has
        // the value 0.25. The displayed text is used when the attribute is not a finite number.
        const char* v = attr(cell, "value").value();
        double number = 0;
        const auto r = std::from_chars(v, v + std::strlen(v), number);
        if (r.ec == std::errc() && *r.ptr == 0 && std::isfinite(number)) {
            return ExcelCellValue(number);
        }
        return ExcelCellValue(ExcelCellText::bounded(odsCellText(cell, spacesLeft)));
    }
    if (type == QLatin1String("boolean")) {
        return ExcelCellValue(std::strcmp(attr(cell, "boolean-value").value(), "true") == 0);
    }
    if (type == QLatin1String("date")) {
        const QString v = text(attr(cell, "date-value").value());
        const auto iso = odsDate(v);
        // A date or time that cannot be converted is kept as the attribute's text, so the cell is
        // not lost.
        return ExcelCellValue(iso ? *iso : v);
    }
    if (type == QLatin1String("time")) {
        const QString v = text(attr(cell, "time-value").value());
        const auto t = odsTime(v);
        return ExcelCellValue(t ? *t : v);
    }
    // The attribute wins over the paragraphs whenever it is present, even if it is empty.
    const pugi::xml_attribute stringValue = attr(cell, "string-value");
    return ExcelCellValue(stringValue ? ExcelCellText::fromUtf8(stringValue.value())
                                      : ExcelCellText::bounded(odsCellText(cell, spacesLeft)));
}

qint64 repeatCount(const pugi::xml_node& node, const char* name) {
    // A missing attribute means 1, and zero or a negative number is raised to 1, so each node
    // stands for at least one cell or row.
    const qint64 n = attr(node, name).as_llong(1);
    return std::clamp<qint64>(n, 1, qint64(1) << 40);  // far beyond every bound, no overflow
}

// The tables of content.xml, read row by row: the rows of each table in order, through header rows,
// row groups and row blocks at any depth.
class OdsReader {
  public:
    // Serves as the handler of ElementStream::scan. The allowance for repeated spaces is one for
    // the whole file and is not renewed for each table.
    OdsReader(ExcelGridBudget& budget, qint64 spacesLeft) : budget_(budget), spacesLeft_(spacesLeft) {}

    QList<DecodedTable> tables;

    bool capture(const OpenTags& open, const char* name, size_t length) const {
        // Four open elements are the document element, the body, the spreadsheet and the table.
        // table_ holds a value just between the start and end of such a table, so the names of
        // these four need no second check.
        if (!table_ || !sameLocalName(name, length, "table-row") || open.size() < 4) {
            return false;
        }
        // Rows may lie deeper, but just inside the three row containers. A row of a table nested
        // in a cell has the cell among its ancestors and is not captured.
        for (size_t i = 4; i < open.size(); ++i) {
            if (!localNameIs(open[i], "table-header-rows") && !localNameIs(open[i], "table-row-group") &&
                !localNameIs(open[i], "table-rows")) {
                return false;
            }
        }
        return true;
    }

    void opened(const OpenTags& open, const std::pair<const char*, size_t>& name, const char* tag, size_t length,
                bool selfClosing) {
        // Fixes the exact place of a table, so tables inside cells or drawings do not start one
        // here.
        if (open.size() != 3 || !localNameIs(name, "table") || !localNameIs(open[1], "body") ||
            !localNameIs(open[2], "spreadsheet")) {
            return;
        }
        // The table's name from its start tag, read alone as an empty element.
        std::string alone(tag, length);
        if (!selfClosing) {
            // A start tag alone is not well-formed XML. The slash before ">" turns <table:table
            // table:name="A"> into an empty element that can be parsed.
            alone.insert(alone.size() - 1, "/");
        }
        pugi::xml_document start;
        if (!start.load_buffer(alone.data(), alone.size())) {
            xmlError(QStringLiteral("content.xml"), QStringLiteral("表格开始标签无效"));
        }
        table_.emplace(budget_);
        tableName_ = text(attr(start.document_element(), "name").value());
        row_ = 0;
        // The scan sends no closed call for a self-closing element, so an empty table has to be
        // finished here.
        if (selfClosing) {
            finishTable();
        }
    }

    void closed(const OpenTags& open, const std::pair<const char*, size_t>& name) {
        // The table has been taken off the stack by now, so the depth is 3 again, as it was in
        // opened.
        if (table_ && open.size() == 3 && localNameIs(name, "table")) {
            finishTable();
        }
    }

    void visit(const pugi::xml_node& rowNode) {
        // The cells of one copy of the row; absent runs are only counted, never stored.
        QList<std::pair<qint64, ExcelCellValue>> cells;
        qint64 column = 0;
        for (pugi::xml_node c = rowNode.first_child(); c; c = c.next_sibling()) {
            if (c.type() != pugi::node_element || !(isNamed(c, "table-cell") || isNamed(c, "covered-table-cell"))) {
                continue;
            }
            const qint64 repeat = repeatCount(c, "number-columns-repeated");
            // Read once and copied for each repeat, so the spaces of a repeated cell are taken
            // from the allowance once.
            const std::optional<ExcelCellValue> value = odsValue(c, spacesLeft_);
            if (value) {
                // Ahead of the loop, so a huge repeat count is refused before any copy is made.
                // Runs without a value skip the check, as they store nothing.
                ExcelGridBudget::checkShape(1, column + repeat);
                for (qint64 k = 0; k < repeat; ++k) {
                    cells.append({column + k, *value});
                }
            }
            // Stopping one past the last column avoids overflow and still makes a later cell with
            // a value fail the bounds check.
            column = std::min(column + repeat, ExcelGridBudget::kMaxColumns + 1);
        }
        const qint64 repeat = repeatCount(rowNode, "number-rows-repeated");
        if (!cells.isEmpty()) {
            // Checked just for rows that hold values. A long run of empty rows merely moves row_
            // on.
            ExcelGridBudget::checkShape(row_ + repeat, 1);
            // The whole run is tested at once: 1000 copies of a row with 20 values ask for 20000
            // cells before the first is stored.
            table_->expectCells(repeat * cells.size());  // both bounded, no overflow
            for (qint64 k = 0; k < repeat; ++k) {
                for (const auto& [col, value] : cells) {
                    table_->set(row_ + k, col, value);
                }
            }
        }
        row_ = std::min(row_ + repeat, ExcelGridBudget::kMaxRows + 1);
    }

  private:
    void finishTable() {
        tables.append(table_->finish(tableName_));
        // Until the next table starts, capture refuses all rows.
        table_.reset();
    }

    ExcelGridBudget& budget_;
    qint64 spacesLeft_;
    std::optional<TableAccumulator> table_;
    QString tableName_;
    qint64 row_ = 0;
};

// Reads all tables in a single pass. Unlike a missing xlsx sheet part, a missing or empty
// content.xml is an error, because it is the sole source of the tables.
QList<DecodedTable> decodeOds(ZipArchive& zip, ExcelGridBudget& budget) {
    zip.expectToRead({QStringLiteral("content.xml")});
    PartBytes content(budget, zip.read(QStringLiteral("content.xml")));
    if (content.bytes.isEmpty()) {
        throw FormatException(QStringLiteral("OpenDocument 表格缺少 content.xml"));
    }
    // Repeated spaces: no more in all than the part has bytes, and a page's worth for small files.
    OdsReader reader(budget, content.bytes.size() + 65536);
    ElementStream(content.bytes, QStringLiteral("content.xml"), budget).scan(reader);
    return std::move(reader.tables);
}

}  // namespace

// For callers without a budget of their own; the limits then apply to this archive alone.
QList<DecodedTable> decodeArchive(const QByteArray& bytes) {
    ExcelGridBudget budget;
    return decodeArchive(bytes, budget);
}

QList<DecodedTable> decodeArchive(const QByteArray& bytes, ExcelGridBudget& budget) {
    ZipArchive zip(bytes);
    // The workbook part decides first, and the mimetype entry is looked at when it is absent.
    if (zip.contains(QStringLiteral("xl/workbook.xml"))) {
        return decodeXlsx(zip, budget);
    }
    if (zip.contains(QStringLiteral("mimetype"))) {
        const QByteArray mime = zip.read(QStringLiteral("mimetype")).value_or(QByteArray()).trimmed();
        // Compares the beginning alone, so the type of spreadsheet templates, which continues with
        // "-template", is accepted too.
        if (mime.startsWith("application/vnd.oasis.opendocument.spreadsheet")) {
            return decodeOds(zip, budget);
        }
    }
    throw FormatException("Table format unsupported");
}

// Checks each sequence before converting, since QString::fromUtf8 would replace invalid bytes
// instead of reporting them. The position in the message counts from 0 and names the first byte of
// the bad sequence.
QString decodeStrictUtf8(const QByteArray& bytes) {
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        const uchar b = p[i];
        int extra;
        // The smallest code point that needs a sequence of this length; anything below it was
        // written longer than necessary and is refused.
        char32_t min;
        if (b < 0x80) {
            ++i;
            continue;
        } else if ((b & 0xE0) == 0xC0) {
            extra = 1;
            min = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            extra = 2;
            min = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            extra = 3;
            min = 0x10000;
        } else {
            throw FormatException(QStringLiteral("CSV 文本不是有效的 UTF-8（第 %1 字节）").arg(i));
        }
        // The shifted mask keeps the payload bits of the first byte: five, four or three. For E4
        // B8 AD it leaves 4, then 0x138, then 0x4E2D.
        char32_t cp = b & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) {
            // The end is tested before the byte is read, so a sequence cut off at the end is
            // reported and not read past.
            if (i + k >= n || (p[i + k] & 0xC0) != 0x80) {
                throw FormatException(QStringLiteral("CSV 文本不是有效的 UTF-8（第 %1 字节）").arg(i));
            }
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        // Refuses overlong forms such as C0 80, values beyond the Unicode range, and surrogates,
        // which are not characters of their own.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            throw FormatException(QStringLiteral("CSV 文本不是有效的 UTF-8（第 %1 字节）").arg(i));
        }
        i += extra + 1;
    }
    QString text = QString::fromUtf8(bytes);
    // A byte-order mark still in the text is dropped, or it would become part of the first field.
    if (text.startsWith(QChar(0xFEFF))) {
        text.remove(0, 1);
    }
    return text;
}

DecodedTable decodeCsv(QStringView text) {
    ExcelGridBudget budget;
    return decodeCsv(text, budget);
}

// Goes through the text once, character by character, and gives one table. All values are stored
// as text, with no numbers or dates recognized.
DecodedTable decodeCsv(QStringView text, ExcelGridBudget& budget) {
    TableAccumulator table(budget);
    qint64 row = 0;
    QStringList fields;
    QString field;
    bool quoted = false;        // the current field began with a double quote
    bool inQuotes = false;      // inside the quotes of the current field
    bool fieldStarted = false;  // any character of the current field was read
    auto endField = [&] {
        fields.append(field);
        field.clear();
        quoted = false;
        fieldStarted = false;
    };
    auto endRecord = [&] {
        // Worked out before endField, which clears quoted and field. A line of white space alone
        // is blank, while "" in quotes or a single comma makes a row.
        const bool blank = fields.isEmpty() && !quoted && field.trimmed().isEmpty();
        endField();
        if (!blank) {
            for (qsizetype c = 0; c < fields.size(); ++c) {
                table.set(row, c, fields.at(c));
            }
            // Blank lines do not advance the row, so they leave no gaps in the table.
            ++row;
        }
        fields.clear();
    };
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (inQuotes) {
            if (c == QLatin1Char('"')) {
                // Two quotes inside a quoted field stand for one, and the second is skipped:
                // "a""b" gives a"b. A single quote ends the quoted stretch.
                if (i + 1 < n && text[i + 1] == QLatin1Char('"')) {
                    field.append(QLatin1Char('"'));
                    ++i;
                } else {
                    inQuotes = false;
                }
            } else if (!(c == QLatin1Char('\r') && i + 1 < n && text[i + 1] == QLatin1Char('\n'))) {
                field.append(c);
            }
            continue;
        }
        // A quote opens a quoted field just at its start; in a"b it is an ordinary character.
        // Since fieldStarted stays set after the closing quote, text that follows it is added to
        // the same field.
        if (c == QLatin1Char('"') && !fieldStarted) {
            quoted = true;
            inQuotes = true;
            fieldStarted = true;
        } else if (c == QLatin1Char(',')) {
            endField();
        } else if (c == QLatin1Char('\n')) {
            endRecord();
        } else if (c == QLatin1Char('\r') && i + 1 < n && text[i + 1] == QLatin1Char('\n')) {
            continue;  // a carriage return before a line feed is dropped
        } else {
            field.append(c);
            fieldStarted = true;
        }
    }
    // Stores a last record that has no line feed. The text "a," still gives two fields, as fields
    // is not empty, while a text that ends with a line feed adds no further row.
    if (!fields.isEmpty() || fieldStarted || !field.isEmpty()) {
        endRecord();
    }
    return table.finish(QStringLiteral("Sheet1"));
}

}  // namespace qp::TableDecoder
