// One fuzz input for the stored spreadsheet links: arbitrary bytes parsed as an outside JSON document
// and read as a template's "excelItem", a tab's binding snapshot, a server file record, a per-item
// link and the file cache's index (every value read as text). A read may fail with JsonTypeError; it must never crash,
// and what was read must be written in a form that reads back to the same value.
#pragma once

#include <QByteArray>
#include <cstddef>
#include <cstdint>

#include "excel_core/binding/excel_binding.h"
#include "excel_core/binding/excel_semantics.h"
#include "fluxon_component/values/outside_json.h"

namespace qp::fuzz {

inline bool readExcelLink(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const ojson json = OutsideJson::parse(bytes, false);
    if (json.is_discarded()) {
        return true;
    }
    bool settled = true;
    try {
        ExcelTemplateInfo info = ExcelTemplateInfo::fromProJson(json);
        ExcelTemplateInfo back = ExcelTemplateInfo::fromProJson(info.toProJson());
        // The file name is not stored: it comes from the URL again.
        settled = settled && back.fileName == info.fileName;
        back.sheetDisplayName = info.sheetDisplayName;
        settled = settled && back.selectedRows == info.selectedRows && back.fileId == info.fileId &&
                  back.sheetName == info.sheetName;
    } catch (const JsonTypeError&) {
    }
    try {
        const ExcelBindingSnapshot snapshot = ExcelBindingSnapshot::fromJson(json);
        settled = settled && ExcelBindingSnapshot::fromJson(snapshot.toJson()) == snapshot;
    } catch (const JsonTypeError&) {
    }
    try {
        const ExcelFileModel model = ExcelFileModel::fromJson(json);
        settled = settled && ExcelFileModel::fromJson(model.toJson()) == model;
    } catch (const JsonTypeError&) {
    }
    try {
        if (const auto binding = bindingFromExcelDataItem(json, QStringLiteral("item"))) {
            settled = settled && bindingFromExcelDataItem(ExcelSemantics::excelDataItem({}, {}, *binding),
                                                          binding->drawItemId) == binding;
        }
    } catch (const JsonTypeError&) {
    }
    if (json.is_object()) {
        for (auto it = json.begin(); it != json.end(); ++it) {
            (void)ExcelFieldJson::textForm(it.value());
        }
    }
    return settled;
}

}  // namespace qp::fuzz
