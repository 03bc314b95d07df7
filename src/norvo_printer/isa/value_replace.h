#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <array>
#include <cstdint>

#include "norvo_printer/printer_info_template/template_enums.h"

namespace qp {

using ByteSubstitutionTable = std::array<uint8_t, 256>;

namespace ValueReplaceExt {

// The `standard` substitution table: one replacement byte for each byte value, applied to raster
// data before compression. Its values belong to the printer firmware; until the maker's table is
// known this is the identity, so printers of models that name `standard` need the maker's table
// put here. This is the one place the table lives.
const ByteSubstitutionTable& standardTable();

// `standard`: every byte b replaced by entry b of the standard table; `unknown`: the bytes unchanged.
QByteArray getBytesAfterReplace(ValueReplaceUtil util, QByteArrayView bytes);

QByteArray applyTable(const ByteSubstitutionTable& table, QByteArrayView bytes);

}  // namespace ValueReplaceExt

}  // namespace qp
