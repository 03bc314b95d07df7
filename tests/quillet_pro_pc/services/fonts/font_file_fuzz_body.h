// One fuzz input for the readers of font file bytes: the container header and the naming table. The
// rules: the engine takes exactly the single fonts, and a name, when one is found, is non-empty and
// has no white space at its ends.
#pragma once

#include <cstddef>
#include <cstdint>

#include "quillet_pro_pc/services/fonts/font_file_store.h"

namespace qp::fuzz {

inline bool readFontFile(const uint8_t* data, size_t size) {
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const FontContainerFormat format = FontFileHeader::probe(bytes);
    if (FontFileHeader::isEngineSupported(bytes) != (format == FontContainerFormat::sfnt)) {
        return false;
    }
    const std::optional<QString> name = FontNameParser::parse(bytes);
    return !name || (!name->isEmpty() && *name == name->trimmed());
}

}  // namespace qp::fuzz
