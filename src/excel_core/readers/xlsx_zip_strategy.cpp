/*
 * Opens the bytes as a zip archive and reads shared strings, styles and sheet names before the
 * worksheets, because cells refer to strings and styles by index. Each worksheet part is then
 * scanned into a grid and processed. What the sheets share stays charged to the budget to the end,
 * while a sheet's text is given back once its grid is built, so only one sheet's text counts at a
 * time. The scanners hand out views, so a text must outlive the elements found in it. Bytes that
 * are no archive give an empty list.
 */
#include "excel_core/readers/xlsx_zip_strategy.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "excel_core/decoder/table_accumulator.h"
#include "excel_core/decoder/zip_archive.h"
#include "excel_core/parse/excel_format_detector.h"
#include "excel_core/parse/excel_numbers.h"
#include "excel_core/parse/excel_sheet_builder.h"
#include "excel_core/readers/text_scan.h"

namespace qp {

using namespace TextScan;

namespace {

// A part as text. Its bytes and their text are charged to the budget; the caller gives them back
// with release when it lets the text go.
QString partText(ZipArchive& zip, const QString& name, ExcelGridBudget& budget, qint64& charged) {
    std::optional<QByteArray> bytes = zip.read(name);
    // A part that cannot be had reads as an empty text and charges nothing, so callers need no
    // test of their own for optional parts.
    if (!bytes) {
        return QString();
    }
    const qint64 size = bytes->size();
    // For a part of 1,000,000 bytes, 3,000,000 are charged before decoding, 1,000,000 go back when
    // the bytes are dropped and 2,000,000 stay for the text. charged is added to and not set, so
    // one counter can sum several parts.
    budget.charge(3 * size);  // the bytes and their text of two-byte units
    QString text = ExcelFormatDetector::decodeText(*bytes);
    bytes.reset();
    budget.release(size);
    charged += 2 * size;
    return text;
}

// The unescaped text of a run's content, read no further than `limit` characters need.
QString runText(QStringView content, qsizetype limit) { return unescapeXml(content, limit); }
// Decodes no more bytes than the limit can need, so that a huge run is not turned into text just
// to be cut: a limit of 5 decodes at most 12 * 7 = 84 bytes.
QString runText(QByteArrayView utf8, qsizetype limit) {
    // A character of the text takes at most 12 bytes (a reference): these bytes hold more than `limit`
    // whole characters before the one they may cut.
    const qsizetype enough = 12 * (std::max<qsizetype>(limit, 0) + 2);
    return unescapeXml(QString::fromUtf8(utf8.first(std::min(utf8.size(), enough))), limit);
}

// The concatenated, unescaped contents of every <t> element in the text (a cell's text at most,
// ExcelCellText).
template <typename View>
QString runTexts(View text) {
    QString out;
    BasicElementScanner<View> runs(text, {QLatin1StringView("t")});
    BasicElement<View> run;
    // Rich text is split over several runs, which are joined without a separator. Each run gets
    // only the room the earlier ones left, and once the text is full the remaining runs are not
    // scanned.
    while (out.size() < ExcelCellText::kMaxLength && runs.next(run)) {
        out.append(runText(run.content, ExcelCellText::kMaxLength - out.size()));
    }
    return ExcelCellText::bounded(std::move(out));
}

template <typename View>
QStringList sharedStringItems(View text) {
    QStringList strings;
    BasicElementScanner<View> items(text, {QLatin1StringView("si")});
    BasicElement<View> item;
    while (items.next(item)) {
        // An item without text still adds an empty string: cells name strings by position, and
        // leaving one out would shift all later ones.
        strings.append(runTexts(item.content));
    }
    return strings;
}

// A cell's value text.
QString valueText(QStringView text) { return ExcelCellText::bounded(unescapeXml(text, ExcelCellText::kMaxLength)); }

// A missing attribute and one that is not an integer are treated alike.
qint64 intAttribute(QStringView attrs, QLatin1StringView name, qint64 fallback) {
    const std::optional<QStringView> raw = attribute(attrs, name);
    if (!raw) {
        return fallback;
    }
    const std::optional<qint64> v = ExcelNumbers::parseInteger(*raw);
    return v ? *v : fallback;
}

// Sheet part path to sheet name, from the workbook part and its relationships.
QHash<QString, QString> parseSheetNames(ZipArchive& zip, QString* workbookText, ExcelGridBudget& budget,
                                        qint64& charged) {
    // Joins two parts by relationship id. With the target "worksheets/sheet1.xml" for rId1 and a
    // sheet "Data" with r:id="rId1", the result maps "xl/worksheets/sheet1.xml" to "Data".
    QHash<QString, QString> names;
    QHash<QString, QString> targets;
    const QString rels = partText(zip, QStringLiteral("xl/_rels/workbook.xml.rels"), budget, charged);
    StartTagScanner relationships(rels, QLatin1StringView("relationship"));
    QStringView attrs;
    while (relationships.next(attrs)) {
        const auto id = attribute(attrs, QLatin1StringView("id"));
        const auto target = attribute(attrs, QLatin1StringView("target"));
        if (id && target) {
            targets.insert(id->toString(), unescapeXml(*target));
        }
    }
    if (!zip.contains(QStringLiteral("xl/workbook.xml"))) {
        // workbookText stays as the caller gave it.
        return names;
    }
    *workbookText = partText(zip, QStringLiteral("xl/workbook.xml"), budget, charged);
    StartTagScanner sheets(*workbookText, QLatin1StringView("sheet"));
    int k = 0;
    while (sheets.next(attrs)) {
        const auto nameAttr = attribute(attrs, QLatin1StringView("name"));
        // Counts every sheet element, also those passed over below, so a made-up name follows the
        // sheet's place in the workbook.
        ++k;
        const QString name = nameAttr ? unescapeXml(*nameAttr) : QStringLiteral("Sheet") + QString::number(k);
        // The prefix has to be part of the name: the attribute search does not accept a name that
        // comes right after a colon, so "id" would not find "r:id".
        const auto rid = attribute(attrs, QLatin1StringView("r:id"));
        if (!rid) {
            continue;
        }
        const auto target = targets.constFind(rid->toString());
        if (target == targets.constEnd()) {
            continue;
        }
        // A target with a leading slash counts from the root of the archive, any other from xl/.
        // The paths must come out exactly like the archive's entry names, as they are looked up by
        // those later.
        QString path = target->startsWith(QLatin1Char('/')) ? target->mid(1) : QStringLiteral("xl/") + *target;
        path.replace(QLatin1Char('\\'), QLatin1Char('/'));
        names.insert(path, name);
    }
    return names;
}

// Only the first such element counts. Without it, or without the attribute, the 1900 system
// applies.
bool isDate1904(QStringView workbookText) {
    StartTagScanner properties(workbookText, QLatin1StringView("workbookpr"));
    QStringView attrs;
    if (!properties.next(attrs)) {
        return false;
    }
    const auto flag = attribute(attrs, QLatin1StringView("date1904"));
    return flag && (*flag == QLatin1String("1") || flag->compare(QLatin1String("true"), Qt::CaseInsensitive) == 0);
}

}  // namespace

// s is the cell's style number, an index into cellFormats. A number outside the list means no
// date, and the cell stays a number.
bool XlsxZipStrategy::DateStyle::isDate(qint64 s) const {
    if (s < 0 || s >= cellFormats.size()) {
        return false;
    }
    const int f = cellFormats.at(s);
    if (ExcelDates::isBuiltInDateFormat(f)) {
        return true;
    }
    const auto code = customFormats.constFind(f);
    return code != customFormats.constEnd() && ExcelDates::isDateFormatCode(*code);
}

QStringList XlsxZipStrategy::parseSharedStrings(QStringView text) { return sharedStringItems(text); }

QStringList XlsxZipStrategy::parseSharedStrings(const QByteArray& bytes) {
    const auto starts = [&bytes](std::initializer_list<uchar> mark) {
        return bytes.size() >= qsizetype(mark.size()) &&
               std::equal(mark.begin(), mark.end(), reinterpret_cast<const uchar*>(bytes.constData()));
    };
    // UTF-16 text has to be decoded as a whole before it can be scanned. Anything else is scanned
    // as UTF-8 bytes, and only the text of the runs is decoded, which avoids a second copy of the
    // part at twice the size.
    if (starts({0xFF, 0xFE}) || starts({0xFE, 0xFF})) {
        // The decoded text is a temporary that lives until the return expression is done; the
        // strings in the list are copies, so no view into it remains.
        return sharedStringItems(QStringView(ExcelFormatDetector::decodeText(bytes)));
    }
    return sharedStringItems(QByteArrayView(bytes).sliced(starts({0xEF, 0xBB, 0xBF}) ? 3 : 0));
}

XlsxZipStrategy::DateStyle XlsxZipStrategy::parseStyles(QStringView text) {
    DateStyle style;
    StartTagScanner formats(text, QLatin1StringView("numfmt"));
    QStringView attrs;
    while (formats.next(attrs)) {
        const auto id = attribute(attrs, QLatin1StringView("numfmtid"));
        const auto code = attribute(attrs, QLatin1StringView("formatcode"));
        const auto idValue = id ? ExcelNumbers::parseInteger(*id) : std::nullopt;
        // The map's keys are int, so an id that does not fit is dropped here instead of being cut
        // to some other format's id.
        if (idValue && code && *idValue >= INT_MIN && *idValue <= INT_MAX) {
            style.customFormats.insert(int(*idValue), unescapeXml(*code));
        }
    }
    // The search is limited to this element because xf entries also occur in cellStyleXfs;
    // counting those would shift the style numbers that cells use.
    if (const auto xfs = firstElement(text, QLatin1StringView("cellxfs"))) {
        StartTagScanner entries(xfs->content, QLatin1StringView("xf"));
        while (entries.next(attrs)) {
            const qint64 id = intAttribute(attrs, QLatin1StringView("numfmtid"), 0);
            // An unusable id becomes 0 and is not skipped, since the position in the list is the
            // style number.
            style.cellFormats.append(id >= INT_MIN && id <= INT_MAX ? int(id) : 0);
        }
    }
    return style;
}

// Reads the leading letters as a number in base 26 with digits 1 to 26, so columns count from 1.
// "AB12" gives 1, then 1 * 26 + 2 = 28, and stops at the digit. Without a leading letter the
// result is 0.
qint64 XlsxZipStrategy::columnIndex(QStringView reference) {
    qint64 index = 0;
    for (const QChar c : reference) {
        const char16_t u = c.unicode();
        int letter = 0;
        if (u >= u'A' && u <= u'Z') {
            letter = u - u'A' + 1;
        } else if (u >= u'a' && u <= u'z') {
            letter = u - u'a' + 1;
        } else {
            break;
        }
        // Saturates far beyond any column a grid may have.
        index = std::min<qint64>(index * 26 + letter, qint64(1) << 40);
    }
    return index;
}

ExcelRawGrid XlsxZipStrategy::parseSheet(QStringView text, const QStringList& sharedStrings, const DateStyle& styles,
                                         bool date1904, ExcelGridBudget& budget) {
    // Cells are placed as they are read, so the grid bounds and the memory budget hold while
    // reading; a later cell at the same place replaces an earlier one.
    TableAccumulator table(budget);
    qint64 rowNumber = 0;
    ElementScanner rows(text, {QLatin1StringView("row")});
    Element row;
    while (rows.next(row)) {
        const auto r = attribute(row.attributes, QLatin1StringView("r"));
        const auto number = r ? ExcelNumbers::parseInteger(*r) : std::nullopt;
        // Far beyond any grid bound, so the arithmetic below cannot overflow.
        constexpr qint64 kFar = qint64(1) << 40;
        // Row numbers count from 1. A row without a usable number follows the one before it: after
        // a row 5 it becomes 6.
        rowNumber = number ? std::clamp(*number, -kFar, kFar) : std::min(rowNumber + 1, kFar);
        const qint64 rowIndex = rowNumber - 1;
        qint64 position = 0;
        // An empty cell is often written as "<c r="A1"/>". In the other mode it would run on to
        // the closing tag of the next cell and take over that cell's value.
        ElementScanner cellScanner(row.content, {QLatin1StringView("c")}, Mode::elementsMayCloseThemselves);
        Element cell;
        // The step sits in the loop head so that it also happens after a continue. A cell without
        // a reference takes the column after the previous cell: after "D2" at position 3 it goes
        // to 4.
        for (; cellScanner.next(cell); ++position) {
            const auto ref = attribute(cell.attributes, QLatin1StringView("r"));
            if (ref && !ref->isEmpty()) {
                position = columnIndex(*ref) - 1;
            }
            // A reference without leading letters gives -1. The cell is dropped, and counting goes
            // on at column 0.
            if (position < 0) {
                continue;
            }
            // Takes counts and not indexes, hence the + 1. It comes before the value is worked
            // out, so a cell far outside the bounds costs no further reading.
            ExcelGridBudget::checkShape(rowIndex + 1, position + 1);
            const QStringView t = attribute(cell.attributes, QLatin1StringView("t")).value_or(QStringView());
            const qint64 style = intAttribute(cell.attributes, QLatin1StringView("s"), 0);
            std::optional<QStringView> v;
            std::optional<QStringView> inlineText;
            if (!cell.selfClosing) {
                if (const auto e = firstElement(cell.content, QLatin1StringView("v"))) {
                    v = e->content;
                }
                // Only this type keeps its text inside the cell, so the others are spared the
                // search.
                if (t == QLatin1String("inlineStr")) {
                    if (const auto e = firstElement(cell.content, QLatin1StringView("is"))) {
                        inlineText = e->content;
                    }
                }
            }
            ExcelCellValue value;
            if (t == QLatin1String("s")) {
                const auto n = v ? ExcelNumbers::parseInteger(*v) : std::nullopt;
                // An index that is missing, unreadable or outside the table gives an empty text,
                // not an error.
                value = (n && *n >= 0 && *n < sharedStrings.size()) ? sharedStrings.at(*n) : QString();
            } else if (t == QLatin1String("inlineStr")) {
                value = inlineText ? runTexts(*inlineText) : QString();
            } else if (t == QLatin1String("str") || t == QLatin1String("e")) {
                value = v ? valueText(*v) : QString();
            } else if (t == QLatin1String("b")) {
                // Only the exact text "1" is true; a cell without a value is false.
                value = v && *v == QLatin1String("1");
            } else {
                // The remaining types are taken as numbers. Integers are tried first so that "42"
                // stays an integer and only a value such as "42.5" becomes a double.
                const QStringView x = v ? v->trimmed() : QStringView();
                if (const auto integer = ExcelNumbers::parseInteger(x)) {
                    if (styles.isDate(style)) {
                        const auto date = ExcelDates::fromSerial(double(*integer), date1904);
                        // A serial number that makes no date is kept as the number it is.
                        value = date ? ExcelCellValue(*date) : ExcelCellValue(*integer);
                    } else {
                        value = *integer;
                    }
                } else if (const auto real = ExcelNumbers::parseReal(x)) {
                    const auto date = styles.isDate(style) ? ExcelDates::fromSerial(*real, date1904) : std::nullopt;
                    value = date ? ExcelCellValue(*date) : ExcelCellValue(*real);
                } else {
                    // Content that is no number is kept as text, with the spaces that were trimmed
                    // only for the attempt.
                    value = v ? valueText(*v) : QString();
                }
            }
            table.set(rowIndex, position, std::move(value));
        }
    }
    return table.finish(QString()).rows;
}

ExcelSheetList XlsxZipStrategy::parseBytes(const QByteArray& bytes) {
    std::optional<ZipArchive> zip;
    try {
        zip.emplace(bytes);
    } catch (const FormatException&) {
        return {};  // not readable as an archive: no sheets
    }
    QStringList parts;
    for (const QString& entry : zip->fileNames()) {
        if (entry.startsWith(QLatin1String("xl/worksheets/")) && entry.endsWith(QLatin1String(".xml"))) {
            parts.append(entry);
        }
    }
    // The sheets come out in this order, not in that of the workbook part. It compares text, so
    // "sheet10.xml" comes before "sheet2.xml".
    std::sort(parts.begin(), parts.end());
    const QStringList others{QStringLiteral("xl/sharedStrings.xml"), QStringLiteral("xl/styles.xml"),
                             QStringLiteral("xl/workbook.xml"), QStringLiteral("xl/_rels/workbook.xml.rels")};
    zip->expectToRead(parts + others);
    ExcelGridBudget budget;
    // The parts other than the sheets are held together with the largest sheet, each as bytes while
    // it is decoded and as text.
    qint64 largestSheet = 0;
    for (const QString& part : std::as_const(parts)) {
        largestSheet = std::max(largestSheet, zip->declaredSize({part}));
    }
    // The factor matches what partText charges at its peak, the bytes and twice as much for their
    // text. The largest sheet is enough, because one sheet's text is released before the next is
    // read.
    budget.expect(3 * (zip->declaredSize(others) + largestSheet));

    qint64 held = 0;
    QStringList sharedStrings;
    // Read as bytes and not through partText, so that the UTF-8 form can be scanned without
    // decoding the whole part.
    if (std::optional<QByteArray> bytes = zip->read(QStringLiteral("xl/sharedStrings.xml"))) {
        budget.charge(bytes->size());
        held += bytes->size();
        sharedStrings = parseSharedStrings(*bytes);
    }
    const DateStyle styles = parseStyles(partText(*zip, QStringLiteral("xl/styles.xml"), budget, held));
    QString workbookText;
    const QHash<QString, QString> names = parseSheetNames(*zip, &workbookText, budget, held);
    // Has to come after parseSheetNames, which fills workbookText.
    const bool date1904 = isDate1904(workbookText);

    ExcelSheetList sheets;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        qint64 sheetText = 0;
        ExcelRawGrid grid =
            parseSheet(partText(*zip, parts.at(i), budget, sheetText), sharedStrings, styles, date1904, budget);
        // The grid holds values of its own and the text was a temporary of the call above, so its
        // charge can go back before the next sheet.
        budget.release(sheetText);
        // A sheet without rows is left out of the result. i still counts it, so the made-up names
        // of later sheets do not move up.
        if (grid.isEmpty()) {
            continue;
        }
        // Rows may differ in length, so the widest one gives the width for processing.
        qsizetype width = 0;
        for (const ExcelRawRow& row : std::as_const(grid)) {
            width = std::max(width, row.size());
        }
        ExcelSheetInfo sheet;
        sheet.name = names.value(parts.at(i), QStringLiteral("Sheet") + QString::number(i + 1));
        sheet.rowCount = int(grid.size());
        sheet.data = ExcelSheetBuilder::processSheetData(grid, width, &budget);
        sheets.append(std::move(sheet));
    }
    return sheets;
}

// The source is taken by reference and must stay alive until its bytes have been read.
QCoro::Task<ExcelSheetList> XlsxZipStrategy::parseAllSheets(const ExcelSource& source) const {
    QCoro::Task<QByteArray> reading = source.readBytes();
    const QByteArray bytes = co_await std::move(reading);
    co_return parseBytes(bytes);
}

}  // namespace qp
