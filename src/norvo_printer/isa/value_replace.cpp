/*
 * Maps bytes through a 256-entry table built at compile time, or copies them unchanged, depending
 * on the chosen utility; the result has the input's length either way.
 */
#include "norvo_printer/isa/value_replace.h"

namespace qp::ValueReplaceExt {

namespace {
constexpr ByteSubstitutionTable makeStandardTable() {
    ByteSubstitutionTable t{};
    for (int i = 0; i < 256; ++i) t[i] = static_cast<uint8_t>(i);
    return t;
}
constexpr ByteSubstitutionTable kStandardSubstitutionTable = makeStandardTable();
}  // namespace

const ByteSubstitutionTable& standardTable() { return kStandardSubstitutionTable; }

QByteArray applyTable(const ByteSubstitutionTable& table, QByteArrayView bytes) {
    QByteArray out(bytes.size(), Qt::Uninitialized);
    // Reading as uint8_t keeps each index within 0 to 255, so the 256-entry table needs no bounds
    // check.
    const auto* in = reinterpret_cast<const uint8_t*>(bytes.data());
    auto* dst = reinterpret_cast<uint8_t*>(out.data());
    for (qsizetype i = 0; i < bytes.size(); ++i) dst[i] = table[in[i]];
    return out;
}

QByteArray getBytesAfterReplace(ValueReplaceUtil util, QByteArrayView bytes) {
    if (util == ValueReplaceUtil::standard) return applyTable(standardTable(), bytes);
    return bytes.toByteArray();
}

}  // namespace qp::ValueReplaceExt
