// One fuzz input for the template document reader: arbitrary bytes through the whole read chain
// (size and depth bounds, inspection, upgrade, normalisation, typed read, bindings from the items),
// then written, and the written form read back. A read may fail with the reader's own errors
// (FormatException, JsonTypeError) only; it must never crash, a written document must read again,
// and after one round the written form is settled.
#pragma once

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "fluxon_component/format_exception.h"
#include "quillet_pro_pc/document/pattern_model.h"
#include "quillet_pro_pc/document/template_document_json.h"

namespace qp::fuzz {

// False when a read failed with another error, a written document did not read back, or its
// written form did not settle.
inline bool readTemplateDocument(const uint8_t* data, size_t size) {
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    std::string first;
    try {
        first = PatternModel::fromJson(TemplateDocumentJson::decodeObject(bytes), std::nullopt).toJson().dump();
    } catch (const FormatException&) {
        return true;  // a failed read is an answer, not a crash
    } catch (const JsonTypeError&) {
        return true;
    } catch (const std::exception&) {
        return false;
    }
    try {
        const auto again = [](const std::string& text) {
            return PatternModel::fromJson(TemplateDocumentJson::decodeObject(QByteArray::fromStdString(text)),
                                          std::nullopt)
                .toJson()
                .dump();
        };
        const std::string second = again(first);
        return again(second) == second;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace qp::fuzz
