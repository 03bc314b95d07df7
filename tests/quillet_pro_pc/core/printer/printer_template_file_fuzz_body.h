// One fuzz input for the printer template folder: the bytes of one cache file through the reader
// the start-up load uses. A file may be refused with any std::exception (the load logs and deletes
// it); a template that is read must write back to a file that reads as the same template.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>

#include "quillet_pro_pc/core/printer/printer_template_cache_util.h"

namespace qp::fuzz {

inline bool readPrinterTemplateFile(const uint8_t* data, size_t size) {
    const QByteArray content(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    std::optional<BasePrinterInfoTemplate> read;
    try {
        read = PrinterTemplateCacheUtil::readTemplateFile(content);
    } catch (const std::exception&) {
        return true;
    }
    if (!read) {
        return true;
    }
    const QByteArray written = QByteArray::fromStdString(read->toJson().dump());
    try {
        const std::optional<BasePrinterInfoTemplate> again = PrinterTemplateCacheUtil::readTemplateFile(written);
        return again && *again == *read;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace qp::fuzz
