/*
 * Turns HTML text into sheets by nested scans: tables in the text, rows in a table's content,
 * cells in a row's content, then plain text from a cell's markup. Each level hands views into the
 * same decoded text to the next, so that text has to stay alive until the sheets are built. One
 * budget goes through the whole run and is charged for text, cells and rows as they come up, so
 * many small tables count together like one large one. No element tree is built: an element ends
 * at the first closing tag that fits.
 */
#include "excel_core/readers/html_table_strategy.h"

#include "excel_core/parse/excel_format_detector.h"
#include "excel_core/parse/excel_sheet_builder.h"
#include "excel_core/readers/text_scan.h"
#include "fluxon_component/format_exception.h"

namespace qp {

using namespace TextScan;

namespace {

// "\s" of the patterns: space, tab, line feed, vertical tab, form feed, carriage return.
bool isPatternSpace(QChar c) {
    const char16_t u = c.unicode();
    return u == u' ' || u == u'\t' || u == u'\n' || u == u'\v' || u == u'\f' || u == u'\r';
}

// "<br\s*/?>" and "</p\s*>" replaced by a line feed.
QString breaksToLineFeeds(QStringView html) {
    // Case is ignored, and what is no line break, such as "<b>" or "</pre>", is copied for
    // removeTags to handle later. In "a<br />b" the "<" is at 1, the blank at 4, the slash at 5
    // and the ">" at 6, so end becomes 7 and the line feed lands between "a" and "b".
    QString out;
    out.reserve(html.size());
    qsizetype pos = 0;
    while (pos < html.size()) {
        const qsizetype lt = html.indexOf(QLatin1Char('<'), pos);
        if (lt < 0) {
            break;
        }
        // Stays -1 unless a complete break tag is read. "<br" and "</p" are both three characters
        // long, hence lt + 3 in either branch.
        qsizetype end = -1;
        if (startsWithAt(html, lt + 1, QLatin1StringView("br"))) {
            qsizetype p = lt + 3;
            while (p < html.size() && isPatternSpace(html[p])) {
                ++p;
            }
            if (p < html.size() && html[p] == QLatin1Char('/')) {
                ++p;
            }
            if (p < html.size() && html[p] == QLatin1Char('>')) {
                end = p + 1;
            }
        } else if (startsWithAt(html, lt + 1, QLatin1StringView("/p"))) {
            qsizetype p = lt + 3;
            while (p < html.size() && isPatternSpace(html[p])) {
                ++p;
            }
            if (p < html.size() && html[p] == QLatin1Char('>')) {
                end = p + 1;
            }
        }
        if (end < 0) {
            // Only the "<" is passed, not everything up to the next ">", so in "<<br>" the break
            // is still found.
            out.append(html.sliced(pos, lt + 1 - pos));
            pos = lt + 1;
            continue;
        }
        out.append(html.sliced(pos, lt - pos));
        out.append(QLatin1Char('\n'));
        pos = end;
    }
    out.append(html.sliced(pos));
    return out;
}

QString replaceAll(QString text, QLatin1StringView from, QLatin1StringView to) {
    return text.contains(from) ? text.replace(from, to) : text;
}

// One pass over "&#x<hex>;" (hex) or "&#<digits>;" references.
QString replaceReferences(const QString& text, bool hex) {
    const QLatin1StringView lead = hex ? QLatin1StringView("&#x") : QLatin1StringView("&#");
    if (!text.contains(lead)) {
        return text;
    }
    QString out;
    out.reserve(text.size());
    qsizetype pos = 0;
    for (;;) {
        const qsizetype at = text.indexOf(lead, pos);
        if (at < 0) {
            break;
        }
        const qsizetype from = at + lead.size();
        qsizetype p = from;
        while (p < text.size()) {
            const char16_t u = text[p].unicode();
            const bool digit =
                (u >= u'0' && u <= u'9') || (hex && ((u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F')));
            if (!digit) {
                break;
            }
            ++p;
        }
        // Without a digit, or without ";" behind the digits, this is no reference: the lead is
        // copied as it stands and the search goes on right after it, so "&#;" stays in the text.
        if (p == from || p >= text.size() || text[p] != QLatin1Char(';')) {
            out.append(QStringView(text).sliced(pos, from - pos));
            pos = from;
            continue;
        }
        // For "&#65;" at 0, from is 2 and p is 4: "65" is read, "A" is appended and pos becomes 5.
        // Appended characters are not scanned again in the same pass.
        const auto cp = parseReference(QStringView(text).sliced(from, p - from), hex ? 16 : 10);
        out.append(QStringView(text).sliced(pos, at - pos));
        if (!cp) {
            out.append(QStringView(text).sliced(at, p + 1 - at));  // too large to read: unchanged
        } else if (*cp > 0x10FFFF) {
            throw FormatException(QStringLiteral("无效的字符引用：") + text.mid(at, p + 1 - at));
        } else if (*cp >= 0x10000) {
            // Above U+FFFF a character takes two UTF-16 code units, which fromUcs4 supplies; a
            // single QChar would drop the upper bits.
            const char32_t c = char32_t(*cp);
            out.append(QString::fromUcs4(&c, 1));
        } else {
            out.append(QChar(char16_t(*cp)));  // also a lone surrogate, kept as a code unit
        }
        pos = p + 1;
    }
    out.append(QStringView(text).sliced(pos));
    return out;
}

}  // namespace

QString HtmlTableStrategy::decodeEntities(const QString& input) {
    QString text = input;
    if (text.contains(QLatin1Char('&'))) {
        text = replaceAll(text, QLatin1StringView("&nbsp;"), QLatin1StringView(" "));
        text = replaceAll(text, QLatin1StringView("&lt;"), QLatin1StringView("<"));
        text = replaceAll(text, QLatin1StringView("&gt;"), QLatin1StringView(">"));
        text = replaceAll(text, QLatin1StringView("&quot;"), QLatin1StringView("\""));
        text = replaceAll(text, QLatin1StringView("&#39;"), QLatin1StringView("'"));
        text = replaceAll(text, QLatin1StringView("&apos;"), QLatin1StringView("'"));
        text = replaceReferences(text, true);
        text = replaceReferences(text, false);
        // Comes last so that an escaped ampersand cannot start a new reference: "&amp;lt;" ends as
        // "&lt;" and not as "<".
        text = replaceAll(text, QLatin1StringView("&amp;"), QLatin1StringView("&"));
    }
    return text;
}

QString HtmlTableStrategy::cellText(QStringView html) {
    // The order matters: breaks are converted while their tags still exist, and references are
    // decoded after tags are gone, so a cell holding "&lt;b&gt;" shows "<b>" instead of losing it
    // as a tag.
    const QString text = decodeEntities(removeTags(breaksToLineFeeds(html)));
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // Line feeds are left out of this set so that the breaks made above survive; a carriage
        // return before a line feed turns into a blank.
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r')) {
            while (i + 1 < text.size() && (text[i + 1] == QLatin1Char(' ') || text[i + 1] == QLatin1Char('\t') ||
                                           text[i + 1] == QLatin1Char('\r'))) {
                ++i;
            }
            out.append(QLatin1Char(' '));
        } else {
            out.append(c);
        }
    }
    return out.trimmed();
}

ExcelRawGrid HtmlTableStrategy::parseRows(QStringView text, ExcelGridBudget& budget) {
    ExcelRawGrid grid;
    ElementScanner rows(text, {QLatin1StringView("tr")});
    Element row;
    while (rows.next(row)) {
        ExcelRawRow cells;
        ElementScanner cellScanner(row.content, {QLatin1StringView("td"), QLatin1StringView("th")});
        Element cell;
        while (cellScanner.next(cell)) {
            // Both counts include the row and cell about to be added, and the check comes before
            // the cell's text is built.
            ExcelGridBudget::checkShape(grid.size() + 1, cells.size() + 1);
            ExcelCellValue value = cellText(cell.content);
            budget.charge(ExcelGridBudget::cellBytes(value));
            cells.append(std::move(value));
        }
        // A row without cells is dropped, so the grid's row count can be lower than the number of
        // row elements.
        if (!cells.isEmpty()) {
            budget.take(1, cells.size());
            budget.charge(qint64(sizeof(ExcelRawRow)));
            grid.append(std::move(cells));
        }
    }
    return grid;
}

ExcelSheetList HtmlTableStrategy::parseText(QStringView text) {
    ExcelGridBudget budget;
    // Two bytes for each UTF-16 code unit of the text.
    budget.charge(2 * text.size());
    ExcelSheetList sheets;
    ElementScanner tables(text, {QLatin1StringView("table")});
    Element table;
    int k = 0;
    while (tables.next(table)) {
        const ExcelRawGrid rows = parseRows(table.content, budget);
        // Counted before the test for rows, so a sheet's number is the table's place in the text:
        // if the first table is empty, the second is still "Sheet2".
        ++k;
        if (rows.isEmpty()) {
            continue;
        }
        ExcelSheetInfo sheet;
        sheet.name = QStringLiteral("Sheet") + QString::number(k);
        sheet.data = ExcelSheetBuilder::processSheetData(rows, 0, &budget);
        sheet.rowCount = int(rows.size());
        sheets.append(std::move(sheet));
    }
    return sheets;
}

QCoro::Task<ExcelSheetList> HtmlTableStrategy::parseAllSheets(const ExcelSource& source) const {
    QCoro::Task<QByteArray> reading = source.readBytes();
    const QByteArray bytes = co_await std::move(reading);
    const QString text = ExcelFormatDetector::decodeText(bytes);
    // The views used by parseText point into this local, which lives until the coroutine has
    // finished.
    co_return parseText(text);
}

}  // namespace qp
