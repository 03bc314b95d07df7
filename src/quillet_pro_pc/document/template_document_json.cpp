/*
 * Turns document bytes into a JSON object, checking the size before any parsing work is spent on
 * them.
 */
#include "quillet_pro_pc/document/template_document_json.h"

#include "fluxon_component/format_exception.h"
#include "fluxon_component/values/outside_json.h"

namespace qp {

ojson TemplateDocumentJson::decodeObject(const QByteArray& bytes) {
    if (bytes.size() > kMaxBytes) {
        throw FormatException(QStringLiteral("The template document is larger than %1 bytes").arg(kMaxBytes));
    }
    ojson value;
    try {
        value = OutsideJson::parse<ojson>(bytes, true, kMaxValues);
    } catch (const ojson::exception& error) {
        // Rethrown as FormatException, so callers need not know the parser's exception types.
        throw FormatException(QStringLiteral("Invalid JSON: %1").arg(QString::fromUtf8(error.what())));
    }
    // Valid JSON such as [1] or 42 parses and is refused here.
    if (!value.is_object()) {
        throw FormatException(QStringLiteral("The JSON value is not an object"));
    }
    return value;
}

}  // namespace qp
