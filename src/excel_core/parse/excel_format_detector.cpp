/*
 * Sorts spreadsheet content by its leading signature bytes and, when none match, by marker text
 * near its start. The marker search runs on text from decodeText, so it works for UTF-16 with a
 * byte-order mark as well as for UTF-8.
 */
#include "excel_core/parse/excel_format_detector.h"

#include <algorithm>
#include <cstring>

namespace qp::ExcelFormatDetector {

namespace {

uchar at(const QByteArray& b, qsizetype i) { return uchar(b.at(i)); }

// UTF-8 with malformed sequences replaced; a sequence cut off at the end is one replacement
// character.
QString utf8(const char* data, qsizetype n) {
    qsizetype lead = n;
    int continuation = 0;
    // Steps back over the continuation bytes at the end to reach the byte that should lead them.
    while (lead > 0 && continuation < 3 && (uchar(data[lead - 1]) & 0xC0) == 0x80) {
        --lead;
        ++continuation;
    }
    if (lead > 0) {
        const uchar b = uchar(data[lead - 1]);
        const int length = (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
        // The lead byte promises more bytes than follow. For a text ending in E4 B8, the length is
        // 3 but only 2 bytes are there, so both become one U+FFFD.
        if (length > continuation + 1) {
            return QString::fromUtf8(data, lead - 1) + QChar(QChar::ReplacementCharacter);
        }
    }
    return QString::fromUtf8(data, n);
}

}  // namespace

QString decodeText(const QByteArray& bytes, std::optional<qsizetype> limit) {
    const qsizetype count = bytes.size();
    const qsizetype n = limit && *limit < count ? std::max<qsizetype>(0, *limit) : count;
    // The mark is looked for in all the bytes, not just the first n, so a limit that falls inside
    // it gives an empty text rather than a broken character.
    if (count > 2 && at(bytes, 0) == 0xEF && at(bytes, 1) == 0xBB && at(bytes, 2) == 0xBF) {
        return n < 3 ? QString() : utf8(bytes.constData() + 3, n - 3);
    }
    if (count > 1 &&
        ((at(bytes, 0) == 0xFF && at(bytes, 1) == 0xFE) || (at(bytes, 0) == 0xFE && at(bytes, 1) == 0xFF))) {
        const bool little = at(bytes, 0) == 0xFF;
        QString text;
        text.reserve((n - 2) / 2 + 1);
        // The limit includes the two bytes of the mark, and an odd last byte is dropped. FF FE 41
        // 00 and FE FF 00 41 both give "A".
        for (qsizetype i = 2; i + 1 < n; i += 2) {
            const char16_t unit = little ? char16_t(at(bytes, i) | (at(bytes, i + 1) << 8))
                                         : char16_t((at(bytes, i) << 8) | at(bytes, i + 1));
            text.append(QChar(unit));
        }
        return text;
    }
    return utf8(bytes.constData(), n);
}

ExcelContentKind detect(const QByteArray& bytes) {
    if (bytes.size() >= 4 && at(bytes, 0) == 0x50 && at(bytes, 1) == 0x4B) {
        const uchar a = at(bytes, 2);
        const uchar b = at(bytes, 3);
        if ((a == 0x03 && b == 0x04) || (a == 0x05 && b == 0x06) || (a == 0x07 && b == 0x08)) {
            return ExcelContentKind::zip;
        }
    }
    static const uchar kOle2[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    if (bytes.size() >= 8 && memcmp(bytes.constData(), kOle2, 8) == 0) {
        return ExcelContentKind::ole2;
    }
    // Lower-cased so that tags match in any case; a marker beyond the first 8192 bytes is not
    // seen.
    const QString head = decodeText(bytes, 8192).toLower();
    // The XML checks must precede the HTML ones: a spreadsheet XML head can hold a <Table>
    // element, which would match "<table".
    if (head.contains(QLatin1String("urn:schemas-microsoft-com:office:spreadsheet"))) {
        return ExcelContentKind::spreadsheetXml;
    }
    if (head.contains(QLatin1String("<?xml")) && head.contains(QLatin1String("<workbook"))) {
        return ExcelContentKind::spreadsheetXml;
    }
    if (head.contains(QLatin1String("<!doctype html"))) {
        return ExcelContentKind::html;
    }
    if (head.contains(QLatin1String("<html")) || head.contains(QLatin1String("<table"))) {
        return ExcelContentKind::html;
    }
    return ExcelContentKind::text;
}

}  // namespace qp::ExcelFormatDetector
