// What kind of spreadsheet content a byte array holds, by its content alone, and the text decoding
// the text-based readers share.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace qp {

enum class ExcelContentKind { zip, ole2, html, spreadsheetXml, text };

namespace ExcelFormatDetector {

ExcelContentKind detect(const QByteArray& bytes);

// At most `limit` bytes as text: a UTF-8 byte-order mark is dropped, UTF-16 with a byte-order mark
// (either order) is read unit by unit, everything else is UTF-8 with malformed sequences replaced by
// U+FFFD. Never fails.
QString decodeText(const QByteArray& bytes, std::optional<qsizetype> limit = std::nullopt);

}  // namespace ExcelFormatDetector

}  // namespace qp
