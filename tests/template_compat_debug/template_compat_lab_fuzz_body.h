// One fuzz input for the lab's readers of typed or pasted JSON and of template bytes: the text as a
// custom template's upload record, the preview's re-indenting, the validator, every item's summary
// and the upload form's reading of the paper shape and writer app. None of them throws on any input.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fluxon_component/values/outside_json.h"
#include "template_compat_debug/draft/compat_item_schema.h"
#include "template_compat_debug/draft/template_compat_draft.h"
#include "template_compat_debug/draft/template_validator.h"
#include "template_compat_debug/host/template_upload_contract.h"

namespace qp::fuzz {

// Returns false when the readers disagree on whether the input is a JSON object.
inline bool readLabTemplateJson(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString text = QString::fromUtf8(bytes);
    const TemplateCompatFixture fixture = fixtureFromDraftJson(QStringLiteral("fuzz"), text);
    if (fixture.bytes != text.toUtf8()) {
        return false;
    }
    uploadShapeAndWriter(bytes);
    const TemplateJson root = OutsideJson::parse(bytes, false);
    const bool isObject = root.is_object();
    // Re-indenting keeps the value: an object reads back equal.
    const QString pretty = compatPrettyJson(text);
    if (isObject && text.toUtf8() == bytes && OutsideJson::parse(pretty.toUtf8(), false) != root) {
        return false;
    }
    const QStringList errors = TemplateValidator::errors(isObject ? &root : nullptr);
    if ((errors == QStringList{TemplateValidator::kParseFailed}) != !isObject) {
        return false;
    }
    TemplateValidator::warnings(isObject ? &root : nullptr);
    compatItemSummary(root);
    if (const TemplateJson* items = compatReadPath(root, QStringLiteral("drawInfo")); items && items->is_array()) {
        for (const TemplateJson& item : *items) {
            compatItemSummary(item);
        }
    }
    return true;
}

}  // namespace qp::fuzz
