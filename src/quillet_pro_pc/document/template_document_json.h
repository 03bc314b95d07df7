// The one entry through which template documents from outside (files on disk, downloads) are
// decoded: a size cap before parsing, a bound on nesting depth, so that no later step walks an
// unbounded structure, and a bound on the number of values, so that the read stays within its
// memory budget.
//
// Memory: the text of a document is held once more by the parsed value (its strings: pictures are
// Base64 text), and its pictures once more, decoded (three quarters of their text), while the
// document is read; everything else costs per value (an empty array takes some fifty bytes, an
// item of the label a few hundred). kMaxBytes and kMaxValues keep the largest document that is
// accepted under 1 GB at its peak (bench_template_document measures it).
#pragma once

#include <QByteArray>

#include "fluxon_component/values/json_read.h"

namespace qp {

namespace TemplateDocumentJson {
inline constexpr qsizetype kMaxBytes = qsizetype(256) * 1024 * 1024;
// Objects, arrays, texts, numbers, ... of one document: 524,288 (a label of 1,000 items holds some
// 40,000; a spreadsheet selection of 100,000 rows as many).
inline constexpr long long kMaxValues = 1LL << 19;

// The JSON object in UTF-8 bytes. Throws FormatException for more than kMaxBytes, malformed UTF-8
// or JSON, nesting deeper than OutsideJson::kMaxDepth, more than kMaxValues values, or a top-level
// value that is not an object.
ojson decodeObject(const QByteArray& bytes);
}  // namespace TemplateDocumentJson

}  // namespace qp
